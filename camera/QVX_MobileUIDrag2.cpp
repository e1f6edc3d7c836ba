/*
 * Finds the level's rig some time after the start, then passes drags on to it and keeps the press
 * flag in step.
 */
#include "camera/QVX_MobileUIDrag2.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

void QVX_MobileUIDrag2::onStart() {
    invoke([this] { cagır(); }, 2);
}

void QVX_MobileUIDrag2::cagır() { qvxcamera = object().scene().findObjectOfType<TruckCam>(); }

// The flag is set on each movement, since no begin event is handled here.
void QVX_MobileUIDrag2::OnDrag(const tw::DragEvent& data) {
    isPressing = true;
    if (TruckCam* rig = qvxcamera.get()) rig->OnDrag(data);
}

void QVX_MobileUIDrag2::OnEndDrag(const tw::DragEvent&) { isPressing = false; }

void QVX_MobileUIDrag2::describe(tw::Describe<QVX_MobileUIDrag2>& d) {
    d.field("qvxcamera", &QVX_MobileUIDrag2::qvxcamera);
    d.op("cagır", &QVX_MobileUIDrag2::cagır);
}
