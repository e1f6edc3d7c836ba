#pragma once
// The fields both truck camera rigs declare (TruckCam, QVX_Camera2), written once: the rig
// classes derive from this block with themselves as `Rig`, so each keeps its own CameraMode and
// spawn-event types and its own subscriber list, and the steps of CameraRigSteps.h read the same
// names in both. The private fields are the rig's own running state; only the rig class and its
// steps see them.

#include <cstdint>
#include <functional>

#include "camera/SubscriberList.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"

template <class Rig> struct CameraRigSteps;

template <class Rig> class CameraRigFields : public tw::Component {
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
    // The chase distance and height; each rig class sets its own in its constructor, and the
    // closer rig also stores them with the scene.
    float TPSDistance = 12; // m behind the truck
    float TPSHeight = 6;    // m above it

public:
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
    // Metres the pivot is thrown per unit of the impact vector (the impact in m/s over 30): at 5
    // a 15 m/s knock throws it 2.5 m. The trucks set a smaller throw in their scene data, so a
    // knock reads as a shake in the chase view rather than a jump.
    float shakeScale = 5;
    tw::Vec3 TPSOffset{0, 0, 0.25f}; // m in truck axes, the aim point
    tw::Vec3 TPSStartRotation;       // degrees, orbit angles of the first reset

    // What the modes ask for: a field of view, or TOP's orthographic size; whether the lens
    // follows it is the rig class's own choice.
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
    // Raised on every enabling of any rig of this class; each class has a list of its own. Lives
    // for the whole run, across scenes.
    static inline SubscriberList<Rig, tw::SceneObject*> OnZMDCameraSpawned;

    // The collision shake as it stands, read-only (the HUD, tests): where the pivot is heading,
    // and the last impact in rig axes, scaled down by 30.
    tw::Vec3 shakeOffset() const { return collisionPos; }
    tw::Quat shakeRotation() const { return collisionRot; }
    tw::Vec3 lastImpact() const { return collisionVector; }

private:
    friend Rig;
    friend struct CameraRigSteps<Rig>;
    // Only the rig class itself is made from this block.
    CameraRigFields() = default;
};
