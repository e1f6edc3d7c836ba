/*
 * Turns presses on the winch's HUD controls into the state the truck's winch reads. The slider's
 * value and the open or closed mode go into static members of `winch`, so they need no truck to
 * exist; the pull press and release are passed to a winch object looked up at that moment. Opening
 * and closing are mirror images and must switch the same objects.
 */
#include "mission/winchUI.h"

#include <cstdio>
#include <string>

#include "mission/AnchorOpen.h"
#include "mission/winch.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Widgets.h"

void winchUI::onStart() {
    // The list is a snapshot of the markers in the scene at start; one created later is not
    // switched by `showMarkers`.
    anchorOpen.clear();
    for (AnchorOpen* a : object().scene().findObjectsOfType<AnchorOpen>())
        anchorOpen.emplace_back(a);
}

void winchUI::CalculateWinchCount() {
    tw::Slider* s = slider.get();
    if (!s) return;
    // The factor changes only when this runs, so the slider has to call it on a change for the
    // winch to feel it.
    winch::deger = s->value();
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(winch::deger));
    tw::Log::info(std::string(text) + "AAAAAAAAA");
}

void winchUI::showMarkers(bool on) {
    // Both the marker and its renderer are checked, so a missing one is skipped and the rest still
    // switch.
    for (tw::Ref<AnchorOpen>& a : anchorOpen)
        if (AnchorOpen* marker = a.get())
            if (tw::MeshRenderer* r = marker->anchorObject.get()) r->setEnabled(on);
}

void winchUI::OpenSlider() {
    if (tw::SceneObject* o = sliderButton.get()) o->setActive(true);
    if (tw::SceneObject* o = winchButton.get()) o->setActive(false);
    if (tw::SceneObject* o = winchCloseButton.get()) o->setActive(true);
    winch::isOpenWinch = true;
    showMarkers(true);
}

void winchUI::CloseSlider() {
    if (tw::SceneObject* o = sliderButton.get()) o->setActive(false);
    if (tw::SceneObject* o = winchButton.get()) o->setActive(true);
    if (tw::SceneObject* o = winchCloseButton.get()) o->setActive(false);
    winch::isOpenWinch = false;
    if (tw::Slider* s = slider.get()) s->setValue(0);
    showMarkers(false);
}

void winchUI::Pull() {
    // Looked up on each press and not kept from start, when the truck may not exist yet; without a
    // winch the press does nothing.
    if (winch* w = object().scene().findObjectOfType<winch>()) w->Pull();
}

void winchUI::rele() {
    if (winch* w = object().scene().findObjectOfType<winch>()) w->rele();
}

void winchUI::describe(tw::Describe<winchUI>& d) {
    d.field("slider", &winchUI::slider);
    d.field("sliderButton", &winchUI::sliderButton);
    d.field("winchButton", &winchUI::winchButton);
    d.field("winchCloseButton", &winchUI::winchCloseButton);
    d.op("CalculateWinchCount", &winchUI::CalculateWinchCount);
    d.op("OpenSlider", &winchUI::OpenSlider);
    d.op("CloseSlider", &winchUI::CloseSlider);
    d.op("Pull", &winchUI::Pull);
    d.op("rele", &winchUI::rele);
}
