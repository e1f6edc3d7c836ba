#pragma once
// The second truck camera rig. It has the same objects, fields (CameraRigFields.h) and steps
// (CameraRigSteps.h) as TruckCam, its own spawn event, and these differences: a closer chase (6 m
// behind, 2 m up, both stored with the scene), a lens that eases toward the field of view the
// modes ask for, and a drag divisor of 250. Nothing else in the game refers to it; it is used
// where a scene places it.

#include "camera/CameraRigFields.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Collider.h"
#include "platform/ui/DragHandler.h"

class QVX_Camera2 : public CameraRigFields<QVX_Camera2> {
public:
    QVX_Camera2() {
        TPSDistance = 6;
        TPSHeight = 2;
    }
    // Stored with the scene in this rig.
    using CameraRigFields::TPSDistance;
    using CameraRigFields::TPSHeight;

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

    static void describe(tw::Describe<QVX_Camera2>& d);

private:
    friend struct CameraRigSteps<QVX_Camera2>;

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
