#include "platform/vehicle/TruckDrive.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/WheelCollider.h"

namespace tw {

namespace {
// Below this (m/s) the truck counts as standing: the brake may engage reverse and back again.
constexpr float kStandstill = 0.5f;
// Reverse is governed lower than any forward gear.
constexpr float kReverseTopSpeedKmh = 25;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
} // namespace

void TruckWheel::describe(Describe<TruckWheel>& d) {
    d.field("collider", &TruckWheel::collider);
    d.field("model", &TruckWheel::model);
    d.field("steered", &TruckWheel::steered);
    d.field("driven", &TruckWheel::driven);
    d.field("handbrake", &TruckWheel::handbrake);
}

void TorquePoint::describe(Describe<TorquePoint>& d) {
    d.field("rpm", &TorquePoint::rpm);
    d.field("torque", &TorquePoint::torque);
}

// ---- Figures for a HUD and for the step

float TruckDrive::forwardSpeed() const {
    RigidBody* b = rigidBody.get();
    if (!b) b = object().getComponent<RigidBody>();
    return b ? dot(b->velocity(), transform().forward()) : 0.0f;
}

float TruckDrive::speedKmh() const { return std::fabs(forwardSpeed()) * 3.6f; }

float TruckDrive::engineTorque(float at) const {
    if (torqueCurve.empty()) return 0;
    if (at <= torqueCurve.front().rpm) return torqueCurve.front().torque;
    for (size_t i = 1; i < torqueCurve.size(); ++i) {
        const TorquePoint& a = torqueCurve[i - 1];
        const TorquePoint& b = torqueCurve[i];
        if (at <= b.rpm) {
            float span = b.rpm - a.rpm;
            return span > 0 ? a.torque + (b.torque - a.torque) * (at - a.rpm) / span : b.torque;
        }
    }
    return torqueCurve.back().torque;
}

float TruckDrive::steerLimit(float kmh) const {
    float t = steerFadeKmh > 0 ? clamp01(kmh / steerFadeKmh) : 1.0f;
    return lerpUnclamped(maxSteerAngle, highSpeedSteerAngle, t);
}

float TruckDrive::gearRatio(int g) const {
    if (g < 0) return reverseRatio;
    if (g == 0 || gearRatios.empty()) return 0;
    size_t i = std::min(static_cast<size_t>(g), gearRatios.size()) - 1;
    return gearRatios[i];
}

// ---- Gearbox

void TruckDrive::changeGear(int to, bool withPause) {
    if (to == currentGear && shiftLeft <= 0) return;
    if (withPause && shiftTime > 0) {
        pendingGear = to;
        shiftLeft = shiftTime;
        return;
    }
    int from = currentGear;
    currentGear = pendingGear = to;
    shiftLeft = 0;
    fire(onGearChange, this);
    for (size_t i = 0; i < gearListeners.size(); ++i)
        if (gearListeners[i]) Engine::guarded(this, "gear change", [&] { gearListeners[i](from, to); });
}

float TruckDrive::rpmAt(int g, float speed) const {
    return speed / (2 * kPi * driveRadius) * 60.0f * gearRatio(g) * finalDrive;
}

float TruckDrive::pull(int g, float rpm) const {
    return engineTorque(rpm) * gearRatio(g) * finalDrive * efficiency / driveRadius;
}

bool TruckDrive::canPull(int g, float speed, float holdBack) const {
    return holdBack <= 0 || pull(g, std::max(rpmAt(g, speed), idleRpm)) > holdBack * 1.1f;
}

void TruckDrive::updateGearbox(float dt, float vf, float holdBack, float mass) {
    if (shiftLeft > 0) {
        shiftLeft -= dt;
        if (shiftLeft <= 0) changeGear(pendingGear, false);
        return;
    }
    const int top = static_cast<int>(gearRatios.size());
    const bool standing = std::fabs(vf) < kStandstill;
    if (currentGear >= 0) {
        if (currentGear == 0 && top > 0) {
            changeGear(1, false);
            return;
        }
        // Holding the brake at a standstill: reverse.
        if (standing && brake > 0.1f && throttle < 0.1f) {
            brakeHeld += dt;
            if (brakeHeld >= reverseDelay) {
                brakeHeld = 0;
                changeGear(-1, false);
            }
            return;
        }
        brakeHeld = 0;
        // Up by the truck's speed over the ground, not the wheels': wheels spinning in mud must not
        // run the box up into a gear that cannot pull. Nor into one that, slowed by the change's
        // pause with no drive, would be too slow for its engine or could not pull against what
        // holds the truck back (a climb, deep mud): it would only kick down again and lose the climb.
        const float lost = mass > 0 ? std::max(holdBack, 0.0f) / mass * std::max(shiftTime, 0.0f) : 0.0f;
        const float after = vf - lost;
        if (currentGear < top && rpmFromGround > shiftUpRpm && rpmAt(currentGear + 1, after) > shiftDownRpm &&
            canPull(currentGear + 1, after, holdBack)) {
            changeGear(currentGear + 1, true);
        } else if (currentGear > 1) {
            // Down when the engine labours. Slowing under full throttle (a climb), a kick-down while
            // the lower gear has room to rev, and in the same change on past gears that could not
            // pull the climb while the next one down stays under the red line.
            bool slowing = throttle > 0.8f && vf < lastForwardSpeed - 0.01f;
            int to = currentGear;
            if (rpmFromGround < shiftDownRpm || (slowing && rpmAt(to - 1, vf) < shiftUpRpm * 0.85f)) --to;
            while (slowing && to < currentGear && to > 1 && !canPull(to, after, holdBack) &&
                   rpmAt(to - 1, after) < redlineRpm)
                --to;
            if (to != currentGear) changeGear(to, true);
        }
        return;
    }
    // In reverse: throttle at a standstill goes back to first.
    if (standing && throttle > 0.1f && brake < 0.1f) {
        brakeHeld += dt;
        if (brakeHeld >= reverseDelay) {
            brakeHeld = 0;
            changeGear(top > 0 ? 1 : 0, false);
        }
        return;
    }
    brakeHeld = 0;
}

// ---- The step

void TruckDrive::onStart() {
    if (!rigidBody) rigidBody = object().getComponent<RigidBody>();
    if (AudioSource* s = engineSound.get(); s && !s->clip.empty() && !s->isPlaying()) {
        s->loop = true;
        s->play();
    }
}

void TruckDrive::onPhysicsStep() {
    const float dt = Time::fixedStep();
    if (!rigidBody) rigidBody = object().getComponent<RigidBody>();
    RigidBody* b = rigidBody.get();
    if (!b || dt <= 0) return;

    const float throttleIn = std::clamp(finiteOr(throttle, 0), 0.0f, 1.0f);
    const float brakeIn = std::clamp(finiteOr(brake, 0), 0.0f, 1.0f);
    const float steerIn = std::clamp(finiteOr(steer, 0), -1.0f, 1.0f);
    const Vec3 heading = transform().forward();
    const float vf = dot(b->velocity(), heading);
    const float kmh = std::fabs(vf) * 3.6f;

    // 1. Engine speed from the driven wheels, each counted by the load it carries: a wheel in
    // the air or barely touching races free and must not take the engine to the red line while
    // the others crawl up a climb. All in the air, they count alike.
    float rpmSum = 0, loadedRpmSum = 0, loadSum = 0, radiusSum = 0;
    int driven = 0;
    for (const TruckWheel& w : wheels)
        if (WheelCollider* c = w.collider.get(); c && w.driven) {
            const WheelHit* hit = c->groundHit();
            float load = hit ? std::max(finiteOr(hit->force, 0), 0.0f) : 0.0f;
            const float rpm = c->rpm();
            rpmSum += rpm;
            loadedRpmSum += rpm * load;
            loadSum += load;
            radiusSum += std::max(c->radius, 0.01f);
            ++driven;
        }
    const float wheelRpm =
        loadSum > 0 ? loadedRpmSum / loadSum : (driven > 0 ? rpmSum / static_cast<float>(driven) : 0.0f);
    const float ratio = gearRatio(currentGear) * finalDrive;
    const float direction = currentGear < 0 ? -1.0f : 1.0f;
    // Wheels spinning free can show more than the red line; the limiter holds the engine there.
    engineRpm = std::clamp(wheelRpm * direction * ratio, idleRpm, std::max(redlineRpm, idleRpm));
    // What the engine would turn at if the driven wheels rolled without slipping.
    driveRadius = driven > 0 ? radiusSum / static_cast<float>(driven) : 0.4f;
    rpmFromGround = vf * direction / (2 * kPi * driveRadius) * 60.0f * ratio;

    // 2. Gearbox (it reads the inputs through the members, clamped copies are for the step). It
    // weighs what holds the truck back: its weight down the slope along its heading and the
    // ground's rolling resistance.
    float holdBack = 0;
    if (PhysicsWorld* world = PhysicsWorld::currentOrNull()) holdBack = -dot(world->gravity(), heading) * b->mass;
    for (const TruckWheel& w : wheels)
        if (WheelCollider* c = w.collider.get())
            if (const WheelHit* hit = c->groundHit()) holdBack += hit->rollingResistance * hit->force;
    updateGearbox(dt, vf, finiteOr(holdBack, 0), b->mass);
    lastForwardSpeed = vf;

    // 3. Drive: in reverse the brake pedal drives and the throttle brakes.
    const bool reversing = currentGear < 0;
    const float driveIn = reversing ? brakeIn : throttleIn;
    const float brakingIn = reversing ? throttleIn : brakeIn;
    float driveTorque = 0;
    // The red line cuts the drive by the truck's speed, not by spinning wheels: cut by those, a
    // wheel spinning on a climb would take the drive from all of them and the truck would roll
    // back while it bites again.
    if (shiftLeft <= 0 && currentGear != 0 && driven > 0 && rpmFromGround < redlineRpm) {
        float limit = reversing ? kReverseTopSpeedKmh : topSpeedKmh;
        float governor = clamp01((limit - kmh) / 5.0f);
        // Moving against the gear (rolling back in first) the governor does not apply.
        if (vf * direction < 0) governor = 1;
        float engine = engineTorque(engineRpm) * driveIn * governor;
        driveTorque = engine * gearRatio(currentGear) * finalDrive * efficiency * direction;
    }

    // 4. Brakes and steering.
    float limit = steerLimit(kmh);
    float target = steerIn * limit;
    float most = std::max(steerRate, 0.0f) * dt;
    steerAngle += std::clamp(target - steerAngle, -most, most);
    // What each wheel's tyre can put down now (N·m): at its best slip while it grips; once
    // spinning past that (as the wheel turns between steps: the slip the hit reports includes the
    // kick of its own motor torque), less than the tyre holds there, so that it slows back into
    // its grip. Nothing in the air. The differentials share the drive by it, the traction aid
    // caps by it.
    canTake.assign(wheels.size(), 0.0f);
    float gripSum = 0;
    // The body's motion once for the wheels (read after the gearbox, whose listeners may have
    // changed it): the velocity of any point of the body follows from it.
    const Vec3 linear = b->velocity(), angular = b->angularVelocity(), com = b->worldCentreOfMass();
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelCollider* c = wheels[i].collider.get();
        const WheelHit* hit = c && wheels[i].driven ? c->groundHit() : nullptr;
        if (!hit) continue;
        const FrictionCurve& curve = c->forwardFriction;
        float r = std::max(c->radius, 0.01f);
        float ground = dot(linear + cross(angular, hit->point - com), hit->forwardDir);
        float slip = (c->rpm() * 2 * kPi / 60 * r - ground) / std::max(std::fabs(ground), 1.0f);
        float holds = std::fabs(slip) <= curve.extremumSlip ? curve.extremumValue : 0.7f * curve.evaluate(slip);
        canTake[i] = std::max(finiteOr(holds * curve.stiffness * hit->grip * hit->force * r, 0), 0.0f);
        gripSum += canTake[i];
    }
    const float lock = gripSum > 0 ? clamp01(finiteOr(differentialLock, 0)) : 0.0f;
    const float evenShare = driven > 0 ? 1.0f / static_cast<float>(driven) : 0.0f;
    // Each wheel's torque as the differentials share the drive and the traction aid lets it
    // through (with tractionControl at 1 no more than the tyre can put down, at 0.5 twice that,
    // at 0 any), so the wheels bite instead of spinning past their grip in a step. What the aid
    // holds back from a wheel goes to the driven wheels that can put it down (it brakes the
    // spinning wheel and the differential passes the drive across), up to their grip.
    // Loose ground (mud) defeats the aid in part: asked for more than all the tyres together can
    // put down, it cannot hold the rest back, and the wheels spin and dig in. So there the
    // throttle decides: kept within the grip the wheels bite, floored they spin. Locked
    // differentials keep the wheels turning together, so one that bites holds the others from
    // racing off: they lose less of the aid.
    given.assign(wheels.size(), 0.0f);
    spinLimit.assign(wheels.size(), 0.0f);
    const float lockIn = clamp01(finiteOr(differentialLock, 0));
    float heldBack = 0, room = 0;
    auto canDrive = [&](size_t i) {
        WheelCollider* c = wheels[i].collider.get();
        // No wheel is driven past twice the speed the red line turns it in this gear (what an
        // open differential allows one wheel with the other held): spinning in mud or in the air
        // it would otherwise run away without bound.
        return c && wheels[i].driven && !(ratio > 0 && c->rpm() * direction * ratio >= 2 * redlineRpm);
    };
    for (size_t i = 0; i < wheels.size(); ++i) {
        if (!canDrive(i)) continue;
        WheelCollider* c = wheels[i].collider.get();
        const float share = (1 - lock) * evenShare + (lock > 0 ? lock * canTake[i] / gripSum : 0.0f);
        float torque = driveTorque * share;
        const WheelHit* hit = c->groundHit();
        const float loose = hit ? clamp01(hit->looseness) * (1 - lockIn) : 0.0f;
        const float aid = hit ? std::min(tractionControl, 1.0f) : 0.0f;
        if (aid > 0) {
            const float held = std::clamp(torque, -canTake[i] / aid, canTake[i] / aid);
            heldBack += std::fabs(torque - held);
            torque = held;
            room += std::max(canTake[i] - std::fabs(torque), 0.0f);
            // How far past the aid's limit loose ground lets this wheel be driven.
            spinLimit[i] = loose < 1 ? canTake[i] / (aid * (1 - loose)) : 1e30f;
        } else {
            spinLimit[i] = std::fabs(torque);
        }
        given[i] = torque;
    }
    const float sign = driveTorque < 0 ? -1.0f : 1.0f;
    if (heldBack > 0 && room > 0) {
        const float passed = std::min(heldBack, room);
        for (size_t i = 0; i < wheels.size(); ++i)
            if (canDrive(i) && wheels[i].collider->groundHit())
                given[i] += sign * passed / room * std::max(canTake[i] - std::fabs(given[i]), 0.0f);
        heldBack -= passed;
    }
    // What no tyre could take: on loose ground the wheels get it, shared as the drive is, as far
    // as the ground lets the aid be beaten.
    if (heldBack > 0)
        for (size_t i = 0; i < wheels.size(); ++i)
            if (canDrive(i) && spinLimit[i] > std::fabs(given[i])) {
                const float share = (1 - lock) * evenShare + (lock > 0 ? lock * canTake[i] / gripSum : 0.0f);
                given[i] += sign * std::min(heldBack * share, spinLimit[i] - std::fabs(given[i]));
            }
    for (size_t i = 0; i < wheels.size(); ++i) {
        const TruckWheel& w = wheels[i];
        WheelCollider* c = w.collider.get();
        if (!c) continue;
        c->motorTorque = given[i];
        c->brakeTorque = brakeTorque * brakingIn + (handbrake && w.handbrake ? handbrakeTorque : 0.0f);
        c->steerAngle = w.steered ? steerAngle : 0.0f;
    }

    Vec3 v = b->velocity();
    float speed = v.length();
    if (airDrag > 0 && speed > 0.01f) b->addForce(v * (-airDrag * speed));
}

void TruckDrive::onFrame() {
    for (const TruckWheel& w : wheels) {
        WheelCollider* c = w.collider.get();
        SceneObject* model = w.model.get();
        if (!c || !model) continue;
        Vec3 p;
        Quat q;
        c->getWorldPose(p, q);
        model->transform.setPositionAndRotation(p, q);
    }
    if (AudioSource* s = engineSound.get()) {
        float span = redlineRpm - idleRpm;
        float t = span > 0 ? clamp01((engineRpm - idleRpm) / span) : 0.0f;
        s->pitch = lerpUnclamped(minPitch, maxPitch, t);
        float open = currentGear < 0 ? brake : throttle;
        s->volume = lerp(idleVolume, 1.0f, finiteOr(open, 0));
    }
}

void TruckDrive::describe(Describe<TruckDrive>& d) {
    d.field("wheels", &TruckDrive::wheels);
    d.field("torqueCurve", &TruckDrive::torqueCurve);
    d.field("idleRpm", &TruckDrive::idleRpm);
    d.field("redlineRpm", &TruckDrive::redlineRpm);
    d.field("gearRatios", &TruckDrive::gearRatios);
    d.field("reverseRatio", &TruckDrive::reverseRatio);
    d.field("finalDrive", &TruckDrive::finalDrive);
    d.field("shiftUpRpm", &TruckDrive::shiftUpRpm);
    d.field("shiftDownRpm", &TruckDrive::shiftDownRpm);
    d.field("shiftTime", &TruckDrive::shiftTime);
    d.field("efficiency", &TruckDrive::efficiency);
    d.field("reverseDelay", &TruckDrive::reverseDelay);
    d.field("brakeTorque", &TruckDrive::brakeTorque);
    d.field("handbrakeTorque", &TruckDrive::handbrakeTorque);
    d.field("maxSteerAngle", &TruckDrive::maxSteerAngle);
    d.field("highSpeedSteerAngle", &TruckDrive::highSpeedSteerAngle);
    d.field("steerFadeKmh", &TruckDrive::steerFadeKmh);
    d.field("steerRate", &TruckDrive::steerRate);
    d.field("topSpeedKmh", &TruckDrive::topSpeedKmh);
    d.field("airDrag", &TruckDrive::airDrag);
    d.field("tractionControl", &TruckDrive::tractionControl);
    d.field("differentialLock", &TruckDrive::differentialLock);
    d.field("engineSound", &TruckDrive::engineSound);
    d.field("minPitch", &TruckDrive::minPitch);
    d.field("maxPitch", &TruckDrive::maxPitch);
    d.field("idleVolume", &TruckDrive::idleVolume);
    d.field("onGearChange", &TruckDrive::onGearChange);
    d.field("throttle", &TruckDrive::throttle);
    d.field("brake", &TruckDrive::brake);
    d.field("steer", &TruckDrive::steer);
    d.field("handbrake", &TruckDrive::handbrake);
}

} // namespace tw
