#pragma once
// The drive model of a truck, on the object that carries its RigidBody, over WheelColliders.
//
// Every fixed step (onPhysicsStep; the wheels step in the same pass, so what is set here reaches
// them this step or the next):
//  1. Engine speed from the driven wheels: their mean rpm (each counted by the load it carries, so
//     a wheel in the air does not race it) x gear ratio x final drive, held between idle and the
//     red line. At a standstill the clutch slips, so a launch pulls from the idle torque upwards.
//  2. Gearbox: automatic, by the speed over the ground. Where that would turn the engine above
//     `shiftUpRpm` it goes up a gear, below `shiftDownRpm` down one; each change takes
//     `shiftTime` with no drive. Slowing under full throttle (a climb) it kicks down early, past
//     the gears that could not pull the slope; it does not go up into a gear that, after the
//     change, could not pull against the slope and the ground's rolling resistance. Holding the
//     brake at a standstill engages reverse (the brake then drives backwards and the throttle
//     brakes); throttle at a standstill in reverse goes back to first.
//  3. Drive: the torque curve at that speed x throttle x ratio x final drive x efficiency, shared
//     by the driven wheels through the differentials (evenly, or by grip: differentialLock); cut
//     when the truck's speed would take the engine past the red line in this gear, and faded out
//     near the top speed. No wheel gets more than its tyre can put down (tractionControl).
//  4. Brakes on every wheel, the handbrake on the wheels marked for it; the steered wheels turn
//     towards steer x the steering angle, which shrinks with speed. Air drag on the body.
// Every frame (onFrame): the wheel models follow the wheel colliders, and the engine sound takes
// its pitch from the rpm and its volume from the throttle.
//
// Inputs (`throttle`, `brake`, `steer`, `handbrake`) are set each frame by an input provider
// (MobileInput) or by code; nothing here resets them.

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

class AudioSource;
class RigidBody;
class WheelCollider;

struct TruckWheel {
    Ref<WheelCollider> collider;
    // The drawn wheel, placed every frame from the collider's pose; may be empty.
    Ref<SceneObject> model;
    bool steered = false;
    bool driven = true;
    bool handbrake = false;
    static void describe(Describe<TruckWheel>& d);
};

// One point of the engine's torque curve; the curve is interpolated between points, flat beyond
// the ends.
struct TorquePoint {
    float rpm = 0;
    float torque = 0; // N·m
    static void describe(Describe<TorquePoint>& d);
};

class TruckDrive : public Component {
public:
    std::vector<TruckWheel> wheels;

    // Engine.
    std::vector<TorquePoint> torqueCurve{{1000, 190}, {2500, 235}, {4000, 220}, {5500, 165}};
    float idleRpm = 900;
    float redlineRpm = 5500;
    // Gearbox: forward ratios from first up, the reverse ratio, the final drive.
    std::vector<float> gearRatios{4.6f, 2.6f, 1.65f, 1.15f, 0.87f};
    float reverseRatio = 4.0f;
    float finalDrive = 3.9f;
    float shiftUpRpm = 4200;
    float shiftDownRpm = 1800;
    float shiftTime = 0.25f; // s with no drive
    float efficiency = 0.85f;
    // Seconds the brake must be held at a standstill before reverse engages.
    float reverseDelay = 0.3f;

    // Brakes, per wheel at full pedal (N·m).
    float brakeTorque = 3000;
    float handbrakeTorque = 6000;
    // Steering: degrees at a standstill, and at `steerFadeKmh` and above; how fast the wheels turn.
    float maxSteerAngle = 35;
    float highSpeedSteerAngle = 10;
    float steerFadeKmh = 100;
    float steerRate = 120; // degrees per second
    // The drive fades out over the last 5 km/h below this.
    float topSpeedKmh = 110;
    // Air drag: force = airDrag x speed² against the motion (N per (m/s)²).
    float airDrag = 0.8f;
    // Traction aid: 1 gives a wheel no more torque than its tyre can put down at its best slip, 0.5
    // twice that, 0 any. Climbs in mud and on snow need it: a wheel spinning past its grip only
    // digs in.
    float tractionControl = 1;
    // Differentials: 0 open, the drive shared evenly by the driven wheels (what one cannot put
    // down is lost, a wheel in the air takes its share and spins); 1 locked, the drive goes to
    // the wheels by the grip each has, so a wheel lifted or spinning on a climb leaves its share
    // to the ones that bite. Between, a limited slip.
    float differentialLock = 0;

    // Engine sound: pitch from minPitch at idle to maxPitch at the red line; volume from
    // idleVolume with the throttle shut to 1 with it open. It is started (looping) when the truck
    // starts, if it has a clip.
    Ref<AudioSource> engineSound;
    float minPitch = 0.6f, maxPitch = 2.0f;
    float idleVolume = 0.4f;

    // Fired after each gear change (scene data: horn-like sounds, HUD); listeners in code get the
    // old and the new gear.
    EventList onGearChange;
    std::vector<std::function<void(int from, int to)>> gearListeners;

    // Inputs, set every frame by the input provider.
    float throttle = 0; // 0..1
    float brake = 0;    // 0..1
    float steer = 0;    // -1 (left) .. 1 (right)
    bool handbrake = false;

    // For a HUD: speed along the truck's heading (km/h, never negative), the gear (-1 reverse,
    // 0 neutral while no forward gear is set, 1.. forward), the engine's revolutions per minute.
    float speedKmh() const;
    // Signed speed along the heading, m/s (negative backing up).
    float forwardSpeed() const;
    int gear() const { return currentGear; }
    float rpm() const { return engineRpm; }
    bool isShifting() const { return shiftLeft > 0; }
    // The torque curve at `rpm` (N·m).
    float engineTorque(float rpm) const;
    // The largest steering angle at a speed (degrees).
    float steerLimit(float kmh) const;
    RigidBody* body() const { return rigidBody.get(); }

    void onStart() override;
    void onPhysicsStep() override;
    void onFrame() override;
    static void describe(Describe<TruckDrive>& d);

private:
    float gearRatio(int gear) const;
    void changeGear(int to, bool withPause);
    void updateGearbox(float dt, float vf, float holdBack, float mass);
    // The engine speed a forward gear makes at `speed` over the ground (m/s).
    float rpmAt(int gear, float speed) const;
    // The push at the tyres in a gear at full throttle with the engine at `rpm` (N).
    float pull(int gear, float rpm) const;
    // Whether `gear` at `speed` pulls more than `holdBack` (N: the weight down the slope along the
    // heading and the rolling resistance) with some to spare.
    bool canPull(int gear, float speed, float holdBack) const;

    Ref<RigidBody> rigidBody;
    int currentGear = 1;
    int pendingGear = 1;
    float shiftLeft = 0;
    float engineRpm = 0;
    float rpmFromGround = 0;      // the engine speed the ground speed makes in this gear
    float driveRadius = 0.4f;     // m, the driven wheels' mean radius
    float lastForwardSpeed = 0;   // m/s at the last step, for the kick-down
    float brakeHeld = 0;          // s the brake has been held at a standstill
    float steerAngle = 0;         // degrees, what the steered wheels are at
    std::vector<float> canTake;   // per wheel, the torque its tyre can put down this step (N·m)
    std::vector<float> given;     // per wheel, the drive it gets this step (N·m)
    std::vector<float> spinLimit; // per wheel, the most drive loose ground lets through (N·m)
};

} // namespace tw
