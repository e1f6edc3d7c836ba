/*
 * Turns the zone's enter and leave events into the lamp's colour and the HUD's park button. No
 * count of colliders inside is kept: the latest event from a "park" collider decides both.
 */
#include "mission/Finish.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"

namespace {
constexpr tw::Color kIdle{1, 1, 1, 1}, kOccupied{0, 1, 0, 1};

// Through the HUD, which keeps the button hidden while it is paused or finished.
void showPark(const tw::Ref<CanvasControl>& hud, bool shown) {
    if (CanvasControl* c = hud.get()) shown ? c->ParkEtsinMi() : c->ParkEtmeDursun();
}
} // namespace

// The lamp's material is shared, so its colour is set to idle here rather than taken as it comes.
// Without a CanvasControl the lamp still works.
void Finish::onStart() {
    if (ParkLight) ParkLight->setColor("_Color", kIdle);
    CsControl = object().scene().findObjectOfType<CanvasControl>();
}

void Finish::onTriggerEnter(tw::Collider& other) {
    if (other.object().tag != "park") return;
    if (ParkLight) ParkLight->setColor("_Color", kOccupied);
    showPark(CsControl, true);
}

void Finish::onTriggerLeave(tw::Collider& other) {
    if (other.object().tag != "park") return;
    if (ParkLight) ParkLight->setColor("_Color", kIdle);
    showPark(CsControl, false);
}

void Finish::describe(tw::Describe<Finish>& d) { d.field("ParkLight", &Finish::ParkLight); }
