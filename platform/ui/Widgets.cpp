/*
 * Keeps the widgets' state and decides when listeners hear of it: the notifying setters of Toggle
 * and Slider store through their WithoutNotify twins and fire only if the stored value differs
 * from before. Scene data writes the described fields directly, so Image, Toggle and Slider put
 * themselves in order in onCreate().
 */
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Math.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace tw {

void Canvas::describe(Describe<Canvas>& d) { d.field("order", &Canvas::order); }

// Not a number (0 / 0 from a bar with no length) shows as empty.
void Image::setFillAmount(float amount) { fill = std::isnan(amount) ? 0.0f : clamp01(amount); }

void Image::describe(Describe<Image>& d) {
    d.field("color", &Image::color);
    d.field("sprite", &Image::sprite);
    d.field("fillMethod", &Image::fillMethod);
    d.field("fillAmount", &Image::fill);
    d.field("raycastTarget", &Image::raycastTarget);
}

void Text::describe(Describe<Text>& d) {
    d.field("text", &Text::text);
    d.field("color", &Text::color);
    d.field("fontSize", &Text::fontSize);
    d.field("align", &Text::align);
}

void Button::click() {
    if (interactable && isActiveAndEnabled()) fire(onClick, this);
}

void Button::press() {
    if (!interactable || !isActiveAndEnabled()) return;
    held = true;
    fire(onPress, this);
}

// held is cleared before the list fires, so a listener that disables the button, and so comes back
// here through onDisable(), does not fire the release twice.
void Button::release() {
    if (!held) return;
    held = false;
    fire(onRelease, this);
}

void Button::describe(Describe<Button>& d) {
    d.field("interactable", &Button::interactable);
    d.field("onClick", &Button::onClick);
    d.field("onPress", &Button::onPress);
    d.field("onRelease", &Button::onRelease);
    d.field("disabledTint", &Button::disabledTint);
}

// Turning B on while A of its group is on stores B, switches A off and fires A's list, then fires
// B's. The inner calls pass false, so they skip the group walk. Turning the lit toggle off leaves
// the group with none on.
void Toggle::setIsOn(bool value) {
    if (value == on) return;
    setIsOnWithoutNotify(value);
    if (value && group) {
        // The others of the group go off first, each firing its own change list, so that every
        // listener (this toggle's included) sees the group as it ends up: one on.
        for (Toggle* t : object().scene().findObjectsOfType<Toggle>(true))
            if (t != this && t->group == group.get() && t->on) t->setIsOn(false);
    }
    fire(onChange, this);
}

void Toggle::setIsOnWithoutNotify(bool value) {
    on = value;
    showCheckmark();
}

void Toggle::showCheckmark() {
    if (SceneObject* c = checkmark.get()) c->setActive(on);
}

void Toggle::describe(Describe<Toggle>& d) {
    d.field("interactable", &Toggle::interactable);
    d.field("isOn", &Toggle::on);
    d.field("onChange", &Toggle::onChange);
    d.field("group", &Toggle::group);
    d.field("checkmark", &Toggle::checkmark);
}

// Compared after limiting: on a 0..1 slider at 1, setting 5 stores 1 again and fires nothing.
void Slider::setValue(float v) {
    float before = current;
    setValueWithoutNotify(v);
    if (current != before) fire(onChange, this);
}

void Slider::setValueWithoutNotify(float v) {
    if (std::isnan(v)) return; // keeps the value it has
    // Scene data can write hi below lo, and std::clamp is undefined for reversed bounds.
    current = std::clamp(v, lo, std::max(lo, hi));
}

// Bounds of 5 and 2 become 5 and 5, which moves the value to 5; no change list fires for that.
void Slider::setRange(float min, float max) {
    lo = min;
    hi = std::max(min, max);
    setValueWithoutNotify(current);
}

void Slider::describe(Describe<Slider>& d) {
    d.field("interactable", &Slider::interactable);
    d.field("minValue", &Slider::lo);
    d.field("maxValue", &Slider::hi);
    d.field("value", &Slider::current);
    d.field("onChange", &Slider::onChange);
}

} // namespace tw
