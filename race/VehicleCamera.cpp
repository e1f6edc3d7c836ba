/*
 * Places the race camera once a frame, after the frame's updates, in one of three ways chosen by
 * Switch: chase, a fixed view point, or a cinematic point near the track. onAfterFrame first asks
 * readCar for the car's speed, view count and next node, then runs the branch for the current
 * mode. CameraSwitch steps the mode, and a finished game forces it. The cinematic point outlives
 * the frame: placeFarCamera picks it along the AINode chain, and farCameraView holds it until the
 * car has come near.
 */
#include "race/VehicleCamera.h"

#include <algorithm>
#include <cmath>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/ShaderGlobals.h"
#include "race/AIVehicle.h"
#include "race/GameUI.h"
#include "race/VehicleControl.h"

namespace {

// Into (-180, 180].
float wrapAngle(float a) {
    // fmod keeps the sign and leaves less than a full turn, so one correction each way is enough:
    // 350 becomes -10, and -180 becomes 180.
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

// Euler angles as signed degrees, for smoothing across 0.
float signedAngle(float a) { return wrapAngle(a); }

// How bright the lens flare is drawn (0 none): the renderer reads it as a shader global.
void setLensFlare(float strength) { tw::ShaderGlobals::setFloat("_LensFlareStrength", strength); }

} // namespace

// With no car `v` keeps its defaults: speed 0, no views, no node.
bool VehicleCamera::readCurrentVehicle(CarView& v) {
    VehicleControl* car = AIControl::CurrentVehicle.get();
    if (!car) return false;
    v.speed = car->speed;
    v.switchViews = static_cast<int32_t>(car->cameraView.cameraSwitchView.size());
    if (AIVehicle* lap = car->object().getComponent<AIVehicle>()) v.nextNode = lap->nextNode;
    return true;
}

bool VehicleCamera::readCar(CarView& v) { return (readPlayerCar ? readPlayerCar : readCurrentVehicle)(v); }

// Takes the short way round by first moving the target next to `current`: from 350 to 10 it eases
// towards 370. The polynomial in e stands in for exp(-x); at x = 1 it gives 0.368.
float VehicleCamera::smoothDampAngle(float current, float target, float& speed, float smoothTime, float dt) {
    target = current + wrapAngle(target - current);
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * e;
    float out = target + (change + temp) * e;
    // No overshoot past the target.
    if ((target - current > 0) == (out > target)) {
        out = target;
        speed = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

void VehicleCamera::onCreate() {
    manage = tw::Ref<VehicleCamera>(this);
    farCameraPosition = transform().position();
}

// Returns the last node reached, so a short chain still gives a place; null only when `from` is
// null.
tw::SceneObject* VehicleCamera::nodeAhead(tw::SceneObject* from, int steps) {
    tw::SceneObject* at = from;
    for (int i = 0; i < steps && at; ++i) {
        AINode* n = at->getComponent<AINode>();
        tw::SceneObject* next = n ? n->nextNode.get() : nullptr;
        if (!next) break;
        at = next;
    }
    return at;
}

void VehicleCamera::placeFarCamera(tw::SceneObject* from, int steps, float lowY, float highY) {
    tw::SceneObject* node = nodeAhead(from, steps);
    if (!node) return;
    farCameraView = true;
    farCameraPosition = node->transform.position() +
                        tw::Vec3{tw::Random::range(-5, 5), tw::Random::range(lowY, highY), tw::Random::range(-5, 5)};
}

void VehicleCamera::onStart() {
    farCameraView = true;
    if (AIControl* level = AIControl::manage.get()) placeFarCamera(level->firstAINode.get(), 6, 5, 10);
}

// With three views the cycle runs -1, 0, 1, 2, 3, -1, where 3 is the cinematic view; with no car
// it is just -1 and 0.
void VehicleCamera::CameraSwitch() {
    CarView car;
    int views = readCar(car) ? car.switchViews : 0;
    ++Switch;
    if (Switch > views) Switch = -1;
}

float VehicleCamera::AccelerationAngle(float dt) {
    zAngleAmount = std::clamp(zAngleAmount, -45.0f, 45.0f);
    zAngleAmount = tw::lerp(zAngleAmount, tw::Input::acceleration().x * -70.0f, 2 * dt);
    return zAngleAmount;
}

float VehicleCamera::AdjustLineOfSight(tw::Vec3 from, tw::Vec3 direction) {
    tw::PhysicsWorld* world = tw::PhysicsWorld::currentOrNull();
    tw::CastHit hit;
    // A zero mask turns the test off. The ray is currentDistance long, so the chase branch must
    // set that before it calls here.
    if (world && lineOfSightMask != 0 && world->raycast(from, direction, currentDistance, hit, lineOfSightMask))
        return hit.distance;
    return currentDistance;
}

void VehicleCamera::onAfterFrame() {
    const float dt = tw::Time::delta();
    CarView car;
    bool haveCar = readCar(car);
    tw::Camera* lens = object().getComponent<tw::Camera>();
    tw::SceneObject* aim = target.get();

    // 4 lies past the fixed views as long as a car offers no more than four.
    if (GameUI* hud = GameUI::manage.get(); hud && hud->gameFinished) Switch = 4;
    if (aim) farDistance = tw::distance(farCameraPosition, aim->transform.position());
    // Releases the current far point once the car has come within 100; only then can the cinematic
    // branch pick another, when the car is past 120. Without the flag, a new point further than
    // 120 ahead would be replaced in every frame.
    if (farDistance < 100) farCameraView = false;

    int views = haveCar ? car.switchViews : 0;
    if (Switch == -1) {
        if (!aim) return;
        setLensFlare(0.3f);
        if (lens) lens->fieldOfView = std::clamp(car.speed / 10 + 60, 60.0f, 90.0f);
        currentDistance = distance;
        tw::Vec3 mine = transform().eulerAngles(), theirs = aim->transform.eulerAngles();
        float heading = signedAngle(mine.y), pitch = signedAngle(mine.x);
        float yaw = smoothDampAngle(heading, heading + wrapAngle(theirs.y - heading), velocity.y, smooth, dt);
        float tilt = smoothDampAngle(pitch, signedAngle(theirs.x) + angle, velocity.x, smooth, dt);
        float roll = AccelerationAngle(dt);
        tw::Quat rotation = tw::Quat::euler(tilt, yaw, roll);
        transform().setRotation(rotation);
        // Read after smoothDampAngle has updated velocity.y. The turning rate swings the camera
        // sideways: 30 degrees a second, once eased in, gives 0.1 across for each 1 back.
        Xsmooth = tw::lerp(Xsmooth, velocity.y, 10 * dt);
        tw::Vec3 direction = (rotation * tw::Vec3{Xsmooth / 300, 0, -1}).normalized();
        tw::Vec3 origin = aim->transform.position() + tw::Vec3{0, height, 0};
        transform().setPosition(origin + direction * AdjustLineOfSight(origin, direction));
    } else if (Switch >= 0 && Switch < views) {
        // The car says how many views it offers; the camera's own list holds them.
        if (static_cast<size_t>(Switch) >= cameraSwitchView.size()) return;
        tw::SceneObject* view = cameraSwitchView[static_cast<size_t>(Switch)].get();
        if (!view) return;
        setLensFlare(0.3f);
        if (lens) lens->fieldOfView = 60;
        transform().setPosition(view->transform.position());
        transform().setRotation(tw::qblend(transform().rotation(), view->transform.rotation(), dt * 5));
    } else {
        if (farDistance > 120 && !farCameraView) placeFarCamera(car.nextNode.get(), 5, 10, 15);
        setLensFlare(0);
        // Zooms in with distance: 40 degrees at a distance of 20, 10 degrees from 80 on.
        if (lens) lens->fieldOfView = std::clamp(50 - farDistance * 0.5f, 10.0f, 120.0f);
        tw::Vec3 before = transform().position();
        transform().setPosition(farCameraPosition);
        if (aim) {
            tw::Vec3 look = aim->transform.position() - before;
            // A look vector of almost no length has no direction to turn to.
            if (look.length() > 1e-4f)
                transform().setRotation(tw::slerp(transform().rotation(), tw::Quat::lookRotation(look), dt * 15));
        }
    }
}

void VehicleCamera::describe(tw::Describe<VehicleCamera>& d) {
    d.field("smooth", &VehicleCamera::smooth);
    d.field("distance", &VehicleCamera::distance);
    d.field("height", &VehicleCamera::height);
    d.field("angle", &VehicleCamera::angle);
    d.field("lineOfSightMask", &VehicleCamera::lineOfSightMask);
    d.field("target", &VehicleCamera::target);
    d.field("cameraSwitchView", &VehicleCamera::cameraSwitchView);
    d.field("Switch", &VehicleCamera::Switch);
    d.op("CameraSwitch", &VehicleCamera::CameraSwitch);
}
