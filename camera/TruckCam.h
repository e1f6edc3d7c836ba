#pragma once
// The chase camera rig of a mission level. Three objects: the rig object carrying this component,
// which the placements move and turn; a pivot below it, which carries the collision shake and the
// top view's pull-back; the camera below the pivot. The rig follows `playerCar` (wired by the
// truck's template), keeps a smoothed speed signal of it every frame, and after every other
// per-frame update places itself by `cameraMode` and resets the camera when the mode has changed.
//
// Its fields are the block of CameraRigFields.h and its steps live in CameraRigSteps.h, both
// shared with QVX_Camera2; this class keeps the two points where it differs: a fixed 45 degree
// lens and a drag divisor of 3500.

#include "camera/CameraRigFields.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Collider.h"
#include "platform/ui/DragHandler.h"

class TruckCam : public CameraRigFields<TruckCam> {
public:
    void onCreate() override;
    void onEnable() override;
    void onFrame() override;
    void onAfterFrame() override;

    // The target is always playerCar; `player` is not kept.
    void SetTarget(tw::SceneObject* player);
    void RemoveTarget();
    void ChangeCamera();
    void ChangeCamera(CameraMode mode);
    void OnDrag(const tw::DragEvent& pointerData);
    void OnDrag(float x, float y);
    void ToggleCamera(bool state);
    // The collision shake, for an impact report of the truck (CameraImpactRelay hands them over).
    void Collision(const tw::Collision& collision);
    // Timed focus routines, handed back unstarted.
    tw::Routine AutoFocus();
    tw::Routine AutoFocus(tw::Transform* bounds);
    tw::Routine AutoFocus(tw::Transform* bounds1, tw::Transform* bounds2);
    tw::Routine AutoFocus(tw::Transform* bounds1, tw::Transform* bounds2, tw::Transform* bounds3);

    static void describe(tw::Describe<TruckCam>& d);

private:
    friend struct CameraRigSteps<TruckCam>;

    void GetTarget();
    void Inputs();
    void FPS();
    void WHEEL();
    void TPS();
    void FIXED();
    void TOP();
    void ORBIT();
    void CINEMATIC();
    void ResetCamera();
    void OccludeRay(tw::Vec3 targetFollow);
    bool Occluding(tw::Vec3 targetFollow);
};
