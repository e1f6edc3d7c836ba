#include "camera/TruckCam.h"

#include "camera/CameraRigSteps.h"

using Steps = CameraRigSteps<TruckCam>;

void TruckCam::onCreate() { Steps::create(*this); }

void TruckCam::onEnable() {
    if (OnZMDCameraSpawned.hasSubscribers()) OnZMDCameraSpawned.raise(&object());
    // A rig made with its truck at level start gets its first after-frame step only on the next
    // frame, and the frame it was made in would be drawn from where the template put it (inside
    // the truck). Place it now: it starts at rest behind the truck.
    if (playerCar && isRendering) {
        if (!playerRigid) GetTarget();
        Steps::afterFrame(*this);
    }
}

void TruckCam::onFrame() {
    if (!Steps::frame(*this)) return;
    // This rig keeps one lens whatever the modes ask for; targetFieldOfView is left unused.
    if (tw::Camera* cam = thisCam.get()) cam->fieldOfView = 45;
}

void TruckCam::onAfterFrame() { Steps::afterFrame(*this); }

void TruckCam::SetTarget(tw::SceneObject* /*player*/) { GetTarget(); }
void TruckCam::RemoveTarget() { Steps::removeTarget(*this); }
void TruckCam::ChangeCamera() { Steps::changeCamera(*this); }
void TruckCam::ChangeCamera(CameraMode mode) { cameraMode = mode; }
// 3500 pixels of drag per unit of orbit speed: 1/7 degree a pixel at the default 500.
void TruckCam::OnDrag(const tw::DragEvent& pointerData) { Steps::drag(*this, pointerData, 3500); }
void TruckCam::OnDrag(float x, float y) { Steps::drag(*this, x, y); }
void TruckCam::ToggleCamera(bool state) { isRendering = state; }
void TruckCam::Collision(const tw::Collision& collision) { Steps::collision(*this, collision); }

tw::Routine TruckCam::AutoFocus() { return Steps::focusCountdown(3); }
tw::Routine TruckCam::AutoFocus(tw::Transform*) { return Steps::focusCountdown(3); }
tw::Routine TruckCam::AutoFocus(tw::Transform*, tw::Transform*) { return Steps::focusCountdown(3); }
tw::Routine TruckCam::AutoFocus(tw::Transform*, tw::Transform*, tw::Transform*) { return Steps::focusCountdown(5); }

void TruckCam::GetTarget() { Steps::getTarget(*this); }
void TruckCam::Inputs() {}
void TruckCam::FPS() { Steps::hood(*this); }
void TruckCam::WHEEL() {}
void TruckCam::TPS() { Steps::chase(*this); }
void TruckCam::FIXED() {}
void TruckCam::TOP() { Steps::top(*this); }
void TruckCam::ORBIT() { Steps::orbit(*this); }
void TruckCam::CINEMATIC() {}
void TruckCam::ResetCamera() { Steps::resetCamera(*this); }
void TruckCam::OccludeRay(tw::Vec3 targetFollow) { Steps::occludeRay(*this, targetFollow); }
bool TruckCam::Occluding(tw::Vec3 /*targetFollow*/) { return false; }

void TruckCam::describe(tw::Describe<TruckCam>& d) { Steps::describe(d); }
