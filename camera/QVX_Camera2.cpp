/*
 * Runs a camera rig by handing itself to the static steps of CameraRigSteps, which do the work on
 * the fields it inherits. What is decided here is small: the lens easing that follows each
 * completed frame step, the drag divisor, the focus durations and the modes left empty.
 */
#include "camera/QVX_Camera2.h"

#include "camera/CameraRigSteps.h"
#include "platform/core/Time.h"

using Steps = CameraRigSteps<QVX_Camera2>;

void QVX_Camera2::onCreate() { Steps::create(*this); }

void QVX_Camera2::onEnable() {
    // Unlike TruckCam, this rig is not placed on enable; its first placing is left to
    // onAfterFrame.
    if (OnZMDCameraSpawned.hasSubscribers()) OnZMDCameraSpawned.raise(&object());
}

void QVX_Camera2::onFrame() {
    // A false result skips the lens too. Otherwise the lens closes part of the gap each frame:
    // with a delta of 0.02 s the factor is 0.1, so 60 heading for 50 becomes 59.
    if (!Steps::frame(*this)) return;
    // This rig zooms: the lens follows what the modes ask for.
    if (tw::Camera* cam = thisCam.get())
        cam->fieldOfView = tw::lerp(cam->fieldOfView, targetFieldOfView, tw::Time::delta() * 5);
}

void QVX_Camera2::onAfterFrame() { Steps::afterFrame(*this); }

void QVX_Camera2::SetTarget(tw::SceneObject* /*player*/) { GetTarget(); }
void QVX_Camera2::RemoveTarget() { Steps::removeTarget(*this); }
void QVX_Camera2::ChangeCamera() { Steps::changeCamera(*this); }
void QVX_Camera2::ChangeCamera(CameraMode mode) { cameraMode = mode; }
// 250 pixels of drag per unit of orbit speed: 2 degrees a pixel at the default 500.
void QVX_Camera2::OnDrag(const tw::DragEvent& pointerData) { Steps::drag(*this, pointerData, 250); }
void QVX_Camera2::OnDrag(float x, float y) { Steps::drag(*this, x, y); }
void QVX_Camera2::ToggleCamera(bool state) { isRendering = state; }
void QVX_Camera2::Collision(const tw::Collision& collision) { Steps::collision(*this, collision); }

// The bounds are ignored and only their number counts: three ask for 5, fewer for 3.
tw::Routine QVX_Camera2::AutoFocus() { return Steps::focusCountdown(3); }
tw::Routine QVX_Camera2::AutoFocus(tw::Transform*) { return Steps::focusCountdown(3); }
tw::Routine QVX_Camera2::AutoFocus(tw::Transform*, tw::Transform*) { return Steps::focusCountdown(3); }
tw::Routine QVX_Camera2::AutoFocus(tw::Transform*, tw::Transform*, tw::Transform*) { return Steps::focusCountdown(5); }

void QVX_Camera2::GetTarget() { Steps::getTarget(*this); }
void QVX_Camera2::Inputs() {}
void QVX_Camera2::FPS() { Steps::hood(*this); }
void QVX_Camera2::WHEEL() {}
void QVX_Camera2::TPS() { Steps::chase(*this); }
void QVX_Camera2::FIXED() {}
void QVX_Camera2::TOP() { Steps::top(*this); }
void QVX_Camera2::ORBIT() { Steps::orbit(*this); }
void QVX_Camera2::CINEMATIC() {}
void QVX_Camera2::ResetCamera() { Steps::resetCamera(*this); }
void QVX_Camera2::OccludeRay(tw::Vec3 targetFollow) { Steps::occludeRay(*this, targetFollow); }
bool QVX_Camera2::Occluding(tw::Vec3 /*targetFollow*/) { return false; }

void QVX_Camera2::describe(tw::Describe<QVX_Camera2>& d) {
    Steps::describe(d);
    d.field("TPSDistance", &QVX_Camera2::TPSDistance);
    d.field("TPSHeight", &QVX_Camera2::TPSHeight);
}
