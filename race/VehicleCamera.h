#pragma once
// The race camera: a chase view behind the player's car that follows its heading and pitch with
// smoothing, leans with the phone's sideways tilt and pulls in against walls; fixed views the
// player cycles through; and, after the finish (and as the last place of the cycle), a cinematic
// view from a point above the track ahead that keeps turning towards the car.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

class VehicleCamera : public tw::Component {
public:
    static inline tw::Ref<VehicleCamera> manage;

    float smooth = 0.3f; // s, smoothing time of the chase view's angles
    float distance = 5;  // m
    float height = 1;    // m, the chase pivot above the target
    float angle = 20;    // degrees of pitch added to the target's
    uint32_t lineOfSightMask = 0;
    tw::Ref<tw::SceneObject> target;
    std::vector<tw::Ref<tw::SceneObject>> cameraSwitchView;
    bool farCameraView = false;
    tw::Vec3 farCameraPosition;
    tw::Vec3 velocity; // smoothing velocities: x pitch, y heading (degrees per second)
    float Xsmooth = 0;
    float farDistance = 0;
    float zAngleAmount = 0; // degrees of roll from the tilt
    float timeScale = 0;
    float currentDistance = 0;
    // -1 chase, 0.. the fixed views, beyond them the cinematic view.
    int32_t Switch = -1;

    // What the camera needs of the player's car.
    struct CarView {
        float speed = 0;                   // the car's speed figure
        int32_t switchViews = 0;           // fixed view points the car offers
        tw::Ref<tw::SceneObject> nextNode; // the node its lap timing heads for
    };
    // Fills the view of the player's car; false when there is none (the camera then keeps to
    // what needs none). Unset, the camera reads AIControl.CurrentVehicle; tests put a stand-in here.
    static inline std::function<bool(CarView&)> readPlayerCar;
    static bool readCurrentVehicle(CarView& v);

    void CameraSwitch();
    // The roll after this frame's easing towards the tilt.
    float AccelerationAngle(float dt);
    // Distance to the first obstacle along the ray, or currentDistance without one.
    float AdjustLineOfSight(tw::Vec3 from, tw::Vec3 direction);

    void onCreate() override;
    void onStart() override;
    void onAfterFrame() override;
    static void describe(tw::Describe<VehicleCamera>& d);

    // Critically damped easing of an angle (degrees) towards a target over `smoothTime`, with no
    // speed limit; `speed` carries the rate between calls.
    static float smoothDampAngle(float current, float target, float& speed, float smoothTime, float dt);

private:
    static bool readCar(CarView& v);
    // The node `steps` along the chain from `from` (stopping early at a broken link).
    static tw::SceneObject* nodeAhead(tw::SceneObject* from, int steps);
    void placeFarCamera(tw::SceneObject* from, int steps, float lowY, float highY);
};
