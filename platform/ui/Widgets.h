#pragma once
// The UI widgets as behaviour: values, change and click lists, and the rules the game relies on
// (a disabled button ignores taps, fill is limited to 0..1, a change list fires only on a change).
// Drawing and pointer hit-testing belong to the UI renderer.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Canvas : public Component {
public:
    // Canvases draw in ascending order; widgets inside one draw in hierarchy order.
    int order = 0;
    static constexpr float kReferenceWidth = 1280, kReferenceHeight = 720;
    static void describe(Describe<Canvas>& d);
};

class Image : public Component {
public:
    enum class Fill { None = 0, Horizontal = 1, Radial = 2 };

    Color color = Color::white();
    // Name of the picture drawn (empty: a plain rectangle); pictures are the UI renderer's.
    std::string sprite;
    Fill fillMethod = Fill::None;
    // Whether taps on this image count as taps on its object (buttons, drag areas).
    bool raycastTarget = true;
    // Drawn pressed (darker and a little smaller about its centre) while set: a control held by
    // something the UI does not see (a pedal held by a finger or a key). A Button under a finger
    // is drawn pressed without it.
    bool pressed = false;

    float fillAmount() const { return fill; }
    // Limited to 0..1.
    void setFillAmount(float amount);
    // Scene data sets the fill as it is written; it is limited here.
    void onCreate() override { setFillAmount(fill); }

    static void describe(Describe<Image>& d);

private:
    float fill = 1;
};

class Text : public Component {
public:
    std::string text;
    Color color = Color::white();
    float fontSize = 28;
    // -1 left, 0 centre, 1 right.
    int align = 0;
    static void describe(Describe<Text>& d);
};

// Heard on every press of a button or toggle, in every scene: the game sets it once (its UI
// click); empty for none. Called as the press lands (pointer down on the widget, or a button's
// key), so the click answers the finger rather than the lift.
inline std::function<void()> widgetPressFeedback;

class Button : public Component {
public:
    bool interactable = true;
    EventList onClick;
    // Pressed and released (horns, pedals); fired by pointer input.
    EventList onPress, onRelease;
    Color disabledTint{0.6f, 0.6f, 0.6f, 0.8f};

    // A tap: fires the click list when interactable and active.
    void click();
    // A finger or key coming down on it: fires the press list when interactable and active, and
    // holds the button until release(). Each press sees one release: a finger lifting, the key
    // coming up, or the button going away while held (hidden, disabled, made not interactable:
    // a horn must not go on sounding under the pause panel).
    void press();
    void release();
    bool isHeld() const { return held; }
    void onDisable() override { release(); }
    static void describe(Describe<Button>& d);

private:
    bool held = false;
};

// Toggles that share a group object are exclusive: turning one on turns the others off.
class Toggle : public Component {
public:
    bool interactable = true;
    EventList onChange;
    Ref<SceneObject> group;
    // The object shown while the toggle is on (its check mark).
    Ref<SceneObject> checkmark;

    bool isOn() const { return on; }
    // Fires the change list when the value changes.
    void setIsOn(bool value);
    void setIsOnWithoutNotify(bool value);
    void click() {
        if (interactable && isActiveAndEnabled()) setIsOn(!on);
    }
    void onCreate() override { showCheckmark(); }
    static void describe(Describe<Toggle>& d);

private:
    void showCheckmark();
    bool on = false;
};

class Slider : public Component {
public:
    bool interactable = true;
    EventList onChange;

    float minValue() const { return lo; }
    float maxValue() const { return hi; }
    float value() const { return current; }
    // Limited to min..max; fires the change list when the value changes.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    void setRange(float min, float max);
    // The value at a position 0..1 along the track.
    void setNormalized(float t) { setValue(lo + (hi - lo) * t); }
    float normalized() const { return hi > lo ? (current - lo) / (hi - lo) : 0; }
    // Scene data sets range and value as they are written; they are put in order here.
    void onCreate() override { setRange(lo, hi); }

    static void describe(Describe<Slider>& d);

private:
    float lo = 0, hi = 1, current = 0;
};

} // namespace tw
