/*
 * Passes the HUD's clicks and the held reel control on to the level's kanca, then matches the
 * controls' look to its state. Each handler gets the hook through found(), so the controls start
 * working once a hook exists, and do nothing before.
 */
#include "mission/HookControls.h"

#include "mission/kanca.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/HoldButton.h"

kanca* HookControls::found() {
    if (!hook) hook = object().scene().findObjectOfType<kanca>();
    return hook.get();
}

// Touches the objects only on a change. shownOut begins as true, so the call with false in onStart
// does hide both controls.
void HookControls::showOut(bool out) {
    if (out == shownOut) return;
    shownOut = out;
    if (tw::HoldButton* r = reelButton.get()) r->object().setActive(out);
    if (tw::SceneObject* r = releaseButton.get()) r->setActive(out);
}

void HookControls::onStart() { showOut(false); }

void HookControls::Aim() {
    if (kanca* k = found()) k->Aim();
}

void HookControls::Release() {
    if (kanca* k = found()) k->Release();
}

void HookControls::onFrame() {
    kanca* k = found();
    if (k && kanca::isflaying)
        if (tw::HoldButton* r = reelButton.get(); r && r->held()) k->Flying();
}

// Runs after the frame's updates, so the controls show the state that this frame's reeling left.
void HookControls::onAfterFrame() {
    kanca* k = found();
    showOut(k && kanca::isflaying);
    if (tw::SceneObject* a = aimButton.get())
        if (auto* img = a->getComponent<tw::Image>()) img->pressed = k && k->armed();
}

void HookControls::describe(tw::Describe<HookControls>& d) {
    d.field("aimButton", &HookControls::aimButton);
    d.field("reelButton", &HookControls::reelButton);
    d.field("releaseButton", &HookControls::releaseButton);
    d.op("Aim", &HookControls::Aim);
    d.op("Release", &HookControls::Release);
}
