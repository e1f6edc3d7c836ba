#pragma once
// The second truck camera rig. It has the same objects, fields and steps as TruckCam (the steps
// live in CameraRigSteps.h, shared by both), its own spawn event, and these differences: a closer
// chase (6 m behind, 2 m up, both stored with the scene), a lens that eases toward the field of
// view the modes ask for, and a drag divisor of 250. Nothing else in the game refers to it; it is
// used where a scene places it.

#include <cstdint>
#include <functional>

#include "camera/SubscriberList.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/ui/DragHandler.h"

template <class Rig> struct CameraRigSteps;

class QVX_Camera2 : public tw::Component {
public:
    enum class CameraMode : int32_t {
        TPS = 0,       // chase view behind the truck
        FPS = 1,       // turns with the truck (hood view)
        WHEEL = 2,     // no placement
        FIXED = 3,     // no placement
        CINEMATIC = 4, // no placement
        TOP = 5,       // from above, ahead of the truck
    };

    // Handed the rig's own scene object when a rig is enabled.
    using onZMDCameraSpawned = std::function<void(tw::SceneObject* ZMDCamera)>;

    // Fields in the rig's declaration order. Private ones are the rig's own running state, never
    // stored with the scene; targetFieldOfView, cameraSwitchCount, orbitX and orbitY are open to
    // the rest of the game but not stored either.
    bool isRendering = true;
    // The truck followed; the rig only ever clears it (RemoveTarget).
    tw::Ref<tw::SceneObject> playerCar;

private:
    tw::Ref<tw::RigidBody> playerRigid;
    float playerSpeed = 0;   // m/s of world z, eased every frame
    tw::Vec3 playerVelocity; // m/s in the truck's own axes

public:
    tw::Ref<tw::Camera> thisCam; // found on creation
    tw::Ref<tw::SceneObject> pivot;
    CameraMode cameraMode = CameraMode::TPS;
    CameraMode lastCameraMode = CameraMode::TPS;
    // The use*CameraMode flags other than the orbit ones are scene configuration nothing reads.
    bool useTopCameraMode = false;
    bool useHoodCameraMode = true;
    bool useOrbitInTPSCameraMode = true;
    bool useOrbitInHoodCameraMode = true;
    bool useWheelCameraMode = true;
    bool useFixedCameraMode = true;
    bool useCinematicCameraMode = true;
    bool useOrthoForTopCamera = false;
    bool useOcclusion = true;
    uint32_t occlusionLayerMask = 0xFFFFFFFFu;
    bool useAutoChangeCamera = false;

private:
    float autoChangeCameraTimer = 0; // s since the last automatic advance

public:
    tw::Vec3 topCameraAngle{45, 45, 0}; // degrees, the rig's world rotation in TOP

private:
    float distanceOffset = 0; // m, TOP's current lead ahead of the truck

public:
    float maximumZDistanceOffset = 10; // m, TOP's lead at full speed
    float topCameraDistance = 100;     // m, TOP's pull-back of the pivot

private:
    tw::Vec3 targetPosition;
    // Travel direction for the chase view's auto-reverse; nothing changes it, so it stays forward.
    int32_t direction = 1;
    [[maybe_unused]] int32_t lastDirection = 1;

public:
    float TPSDistance = 6;        // m behind the truck
    float TPSHeight = 2;          // m above it
    float TPSHeightDamping = 10;  // per s
    float TPSRotationDamping = 5; // per s
    float TPSTiltMaximum = 15;    // degrees
    float TPSTiltMultiplier = 2;

private:
    float TPSTiltAngle = 0; // degrees of roll from sideways speed

public:
    float TPSYawAngle = 0;   // degrees added to the chase view's roll
    float TPSPitchAngle = 7; // degrees down at rest
    float TPSOffsetX = 0;    // m along the rig's right after aiming
    float TPSOffsetY = 0.5f; // m along the rig's up after aiming
    bool TPSAutoFocus = true;
    bool TPSAutoReverse = true;
    bool TPSCollision = true;
    tw::Vec3 TPSOffset{0, 0, 0.25f}; // m in truck axes, the aim point
    tw::Vec3 TPSStartRotation;       // degrees, orbit angles of the first reset

    // What the modes ask for: a field of view, or TOP's orthographic size. The lens eases
    // toward it every frame.
    float targetFieldOfView = 60;

    float TPSMinimumFOV = 50; // degrees at rest
    float TPSMaximumFOV = 70; // degrees at a speed signal of 150
    float hoodCameraFOV = 60;
    float wheelCameraFOV = 60;
    float minimumOrtSize = 10; // m at rest
    float maximumOrtSize = 20; // m at a speed signal of 100
    // Advanced by ChangeCamera(), 0..5; the mode does not follow it.
    int32_t cameraSwitchCount = 0;

private:
    tw::Vec3 collisionVector;
    tw::Vec3 collisionPos; // m, where the pivot's local position is heading
    tw::Quat collisionRot; // where the pivot's local rotation is heading
    tw::Quat orbitRotation;

public:
    float orbitX = 0; // degrees of orbit heading asked by the player
    float orbitY = 0; // degrees of orbit pitch
    float minOrbitY = -20;
    float maxOrbitY = 80;
    float orbitXSpeed = 500;
    float orbitYSpeed = 500;
    float orbitSmooth = 10; // per s
    bool orbitReset = false;

private:
    float orbitResetTimer = 0; // s
    float oldOrbitX = 0;

public:
    float oldOrbitY = 0;

private:
    tw::Quat currentRotation;
    tw::Quat wantedRotation;
    float currentHeight = 0;
    float wantedHeight = 0;

public:
    // Raised on every enabling of any QVX_Camera2; a list of its own, apart from TruckCam's. Lives
    // for the whole run, across scenes.
    static inline SubscriberList<QVX_Camera2, tw::SceneObject*> OnZMDCameraSpawned;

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
