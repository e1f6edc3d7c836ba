/*
 * Works out whether an on-screen control is held, from its latch or from the current touches, and
 * sets its Image's pressed look to match after the frame.
 */
#include "platform/vehicle/HoldButton.h"

#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"

namespace tw {

bool HoldButton::held() const {
    if (!isActiveAndEnabled()) return false;
    if (latched) return true;
    auto* rt = object().getComponent<RectTransform>();
    // A finger on a full-screen layer over the controls (an advert) holds nothing behind it.
    if (!rt || Input::touchCount() == 0 || !EventSystem::instance().reachable(object())) return false;
    // Touches are in pixels and the rectangle in canvas units: on a 2560x1440 screen the scale is
    // 2, so pixel (200, 100) is tested as (100, 50).
    UiRect r = rt->canvasRect();
    auto m = UiRenderer::Mapping::forScreen(Input::screenSize());
    for (const Touch& t : Input::touches())
        if (t.phase != Touch::Phase::Ended && r.contains(m.toCanvas(t.position))) return true;
    return false;
}

void HoldButton::onDisable() {
    latched = false;
    heldElsewhere = false;
    if (auto* img = object().getComponent<Image>()) img->pressed = false;
}

// The showHeld() mark is read and then cleared, so it must be set again each frame for the look to
// last.
void HoldButton::onAfterFrame() {
    if (auto* img = object().getComponent<Image>()) img->pressed = heldElsewhere || held();
    heldElsewhere = false;
}

void HoldButton::describe(Describe<HoldButton>& d) {
    d.op("Press", &HoldButton::press);
    d.op("Release", &HoldButton::release);
}

} // namespace tw
