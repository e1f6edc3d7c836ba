#pragma once
// The screen area whose drags orbit the chase and hood views. It sits on a UI element that takes
// pointer events (a raycast image), and hands each movement of a drag that began on it to the
// level's TruckCam. A drag that began on another control (a pedal, the wheel) never reaches it,
// and a tap on it that does not move is left to the level behind it.
//
// The rig comes with the truck, which is made at level start, so the rig is looked up once, 2 s
// into the level; a rig preset by scene data is overwritten by that look-up, and until then a
// drag only marks the press. It is never looked up again, on purpose: the chase rig lives as long
// as the level, and a restart loads the level and this area afresh. So a view changed within
// those 2 s (the chase rig switched off at the look-up) leaves the level's drags with the top rig
// or with none; the hood and top views are not orbited anyway.

#include "camera/TruckCam.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/ui/DragHandler.h"

class QVX_MobileUIDrag2 : public tw::Component, public tw::DragHandler {
private:
    bool isPressing = false; // from the first drag movement until the drag ends

public:
    tw::Ref<TruckCam> qvxcamera;

    void onStart() override;
    // A tap on the area is a tap on the level (the hook aims there); only a drag turns the view.
    bool leavesTapsToWorld() const override { return true; }
    void onDrag(const tw::DragEvent& data) override { OnDrag(data); }
    void onEndDrag(const tw::DragEvent& data) override { OnEndDrag(data); }

    void cagır();
    void OnDrag(const tw::DragEvent& data);
    void OnEndDrag(const tw::DragEvent& data);
    bool pressing() const { return isPressing; }

    static void describe(tw::Describe<QVX_MobileUIDrag2>& d);
};
