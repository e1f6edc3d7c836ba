/*
 * Turns the player's or the computer's input into the forces on one car and into its sounds,
 * lights and smoke. onCreate builds four wheel colliders, onFrame polls the shift keys and eases
 * touch steering, and onPhysicsStep does the rest. Within a step, inputs settle the gear, a first
 * pass over the wheels sets slip, friction, brakes and curTorque, the driven wheels' speed gives
 * motorRPM, and a second pass applies drive and steering from those results, so the order of the
 * passes matters. Grip hangs on slip, which the step eases, and slip2, which another car's
 * collision callbacks raise.
 */
#include "race/VehicleControl.h"

#include <algorithm>
#include <cmath>

#include "mission/AIControl.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/system/Vibration.h"
#include "race/AIVehicle.h"
#include "race/GameUI.h"
#include "state/Keys.h"

namespace {
constexpr float kGravity = 9.81f;
// The share of a driven tyre's grip the engine may use going straight (half of it at full
// steering); the rest holds the car in a bend.
constexpr float kTractionShare = 0.8f;
// Multiplies the back tyres' best stiffness. setFriction scales both ends of its range with it, so
// back grip stays 1.5 times front grip at any slip, along the wheel as well as across.
constexpr float kBackGrip = 1.5f;

float stepTowards(float a, float b, float d) {
    if (std::fabs(b - a) <= d) return b;
    return a + (b > a ? d : -d);
}
// Blends by a rate limited to 0..1, as every easing of the car does.
float easeBy(float a, float b, float rate) { return a + (b - a) * tw::clamp01(rate); }

// Same order as `models` in buildWheels; isFront relies on the two front wheels coming first.
const char* const kWheelNames[4] = {"frontRight", "frontLeft", "backRight", "backLeft"};

bool isFront(int index) { return index < 2; }
} // namespace

// --- 1. Set-up ---------------------------------------------------------------------------------

bool VehicleControl::drivesHud() const { return AIControl::CurrentVehicle.get() == this; }

float VehicleControl::efficiencyAt(float rpm) const {
    if (efficiencyTable.empty()) return 1;
    const float step = efficiencyTableStep > 0 ? efficiencyTableStep : 250;
    const float band = std::isfinite(rpm) ? std::floor(rpm / step) : 0;
    const int last = static_cast<int>(efficiencyTable.size()) - 1;
    // Compared as floats before the cast, since converting a float too big for an int is
    // undefined. Revolutions past the table use its last entry; at a step of 250, 1300 rpm falls
    // in band 5.
    const int i = band <= 0 ? 0 : (band >= static_cast<float>(last) ? last : static_cast<int>(band));
    return efficiencyTable[static_cast<size_t>(i)];
}

void VehicleControl::onCreate() {
    AIVehicle = object().getComponent<::AIVehicle>();
    if (playerCar) AIControl::CurrentVehicle = this;
    if (carSetting.automaticGear) NeutralGear = false;
    myRigidbody = object().getComponent<tw::RigidBody>();
    levelStart = tw::Time::sinceStart();
    buildWheels();
    if (tw::SceneObject* s = carSetting.carSteer.get()) steerCurAngle = s->transform.localEulerAngles();
    // All three engine loops start together here; engineSound only changes their volume and pitch.
    for (tw::AudioSource* engine : {carSounds.IdleEngine.get(), carSounds.LowEngine.get(), carSounds.HighEngine.get()})
        if (engine && !engine->clip.empty()) {
            engine->loop = true;
            engine->play();
        }
}

void VehicleControl::buildWheels() {
    const ConnectWheel& c = carWheels.wheels;
    tw::SceneObject* models[4] = {c.frontRight.get(), c.frontLeft.get(), c.backRight.get(), c.backLeft.get()};
    const WheelSetting& ws = carWheels.setting;
    for (int i = 0; i < 4; ++i) {
        WheelComponent& w = wheels[static_cast<size_t>(i)];
        tw::SceneObject* model = models[i];
        tw::Vec3 at = model ? model->transform.position() : transform().position();
        // The collider sits on an object of its own, so drawWheel can move and spin the model
        // without moving the physics wheel.
        tw::SceneObject* holder =
            object().scene().createObject(std::string(kWheelNames[i]) + "WheelCollider", &object());
        holder->layer = object().layer;
        holder->transform.setPositionAndRotation(at, transform().rotation());
        auto* collider = holder->addComponent<tw::WheelCollider>();
        collider->suspensionDistance = ws.Distance;
        collider->spring = carSetting.springs;
        collider->damper = carSetting.dampers;
        collider->radius = ws.Radius;
        collider->mass = ws.Weight;
        w.wheel = model;
        w.collider = collider;
        // Back wheels get a steering range of 0, so the drive loop can treat all four alike.
        w.maxSteer = isFront(i) ? carSetting.maxSteerAngle : 0;
        w.drive = isFront(i) ? c.frontWheelDrive : c.backWheelDrive;
        w.startPos = holder->transform.localPosition;
        w.pos_y = w.startPos.y;
        w.rotation = w.rotation2 = 0;
        setFriction(*collider, !isFront(i));
    }
}

// The tyre curves for the slip state. Grip (a share of the wheel's load) rises to its best at
// the extremum slip and holds there, a little more, beyond it: a race tyre spinning or sliding
// still bites (the car's torque curve, not the tyre, limits the launch; the spinning engine runs
// out of its efficiency table). The slip state divides the stiffness, so a handbrake turn, a
// sudden stop or a knock from another car loosens the tyres; it is held within what the car's
// tyres give at their best (a car at rest does not grip a hundred times harder) and a tenth of
// it (a loosened tyre still steers a little).
void VehicleControl::setFriction(tw::WheelCollider& c, bool back) const {
    // The back tyres hold a little harder sideways than the front ones: a car that runs wide
    // when pushed, rather than one that swaps ends, is what a thumb on a screen can drive.
    const float best = std::max(carSetting.stiffness, 0.01f) * (back ? kBackGrip : 1.0f);
    // With a best of 1, slip 1.5 and slip2 5 (cars in contact) give 1 / 6.5, about 0.15. A sum up
    // to 1 keeps full grip, and a sum of 10 or more reaches the floor of a tenth.
    const float loosened = best / std::max(slip + slip2, 1e-3f);
    const float k = std::clamp(loosened, 0.1f * best, best);
    c.forwardFriction = {0.2f, 1.0f, 2.0f, 1.1f, k};
    const float extremum = (std::fabs(steer) + 0.3f) * 0.2f;
    c.sidewaysFriction = {extremum, 1.0f, std::max(0.8f, extremum + 0.2f), 1.1f, k};
}

// --- 2. The frame ------------------------------------------------------------------------------

void VehicleControl::onFrame() {
    GameUI* hud = GameUI::manage.get();
    // Every car goes to the computer at the finish; readInputs hands the player's car back once a
    // race runs again.
    if (hud && hud->gameFinished) vehicleMode = VehicleMode::AICar;
    if (!carSetting.automaticGear) {
        // Polled here and not in the physics step: a key press shows for one frame, and a frame
        // may hold no step or several.
        if (tw::Input::keyDown("PageUp")) ShiftUp();
        if (tw::Input::keyDown("PageDown")) ShiftDown();
    }
    AIControl* level = AIControl::manage.get();
    if (vehicleMode == VehicleMode::Player && hud && hud->gameStarted && level &&
        level->controlMode == AIControl::ControlMode::Mobile) {
        // The step sizes scale with frame time, so steering speed doesn't hang on the frame rate:
        // with buttons, a sensitivity of 1 and a frame of 0.02 s, steer moves at most 0.2. Tilt
        // can take steer past 1 here; readInputs clamps it before the step uses it.
        const float sensitivity = tw::Engine::current().prefs().getFloat(Keys::Sensitivity);
        const float dt = tw::Time::delta();
        tw::SceneObject* buttons = hud->panels.gamePlay.buttonsUI.get();
        tw::SceneObject* tilt = hud->panels.gamePlay.accelUI.get();
        const bool buttonsShown = buttons && buttons->activeSelf();
        if (!buttonsShown && tilt && tilt->activeSelf())
            steer = stepTowards(steer, tw::Input::acceleration().x * 3, dt * 25 * sensitivity);
        else if (buttonsShown)
            steer = stepTowards(steer, steerAmount, dt * sensitivity * 10);
    }
}

// --- 3. The step -------------------------------------------------------------------------------

void VehicleControl::readInputs() {
    // Fills the inputs of this step from one of four sources: touch, keys, the computer driver, or
    // the wait before the start. A missing HUD counts as not started.
    GameUI* hud = GameUI::manage.get();
    const bool started = hud && hud->gameStarted;
    AIControl* level = AIControl::manage.get();
    const bool mobile = level && level->controlMode == AIControl::ControlMode::Mobile;
    const bool anyDriven = carWheels.wheels.frontWheelDrive || carWheels.wheels.backWheelDrive;
    if (vehicleMode == VehicleMode::Player && started && mobile) {
        accel = accelFwd != 0 ? accelFwd : accelBack;
        tw::SceneObject* buttons = hud->panels.gamePlay.buttonsUI.get();
        tw::SceneObject* tilt = hud->panels.gamePlay.accelUI.get();
        const bool buttonsShown = buttons && buttons->activeSelf();
        if (buttonsShown)
            steer = stepTowards(steer, steerAmount, 0.1f);
        else if (tilt && tilt->activeSelf())
            steer = stepTowards(steer, tw::Input::acceleration().x * 2, 0.4f);
    } else if (vehicleMode == VehicleMode::Player && started) {
        shift = brake = false;
        accel = 0;
        if (anyDriven) {
            steer = tw::Input::axis("Horizontal");
            accel = tw::Input::axis("Vertical");
            brake = tw::Input::button("Jump");
            shift = tw::Input::key("LeftShift") || tw::Input::key("RightShift");
        }
    } else if (vehicleMode == VehicleMode::AICar && started) {
        shift = false;
        // The player's car goes back to the player while a race runs (it was handed to the
        // computer at a finish); a computer car stays the computer's, or every car on the grid
        // would take the player's keys.
        if (!hud->gameFinished && drivesHud()) vehicleMode = VehicleMode::Player;
        // Runs even in the step that hands the car back to the player, whose own inputs are read
        // from the next step on.
        if (::AIVehicle* ai = AIVehicle.get()) {
            steer = ai->AISteer;
            accel = ai->AIAccel;
            brake = ai->AIBrake;
        }
    } else {
        // The computer holds full throttle while it waits; a player may already rev. With a HUD,
        // `held` in onPhysicsStep keeps the brakes on meanwhile.
        shift = false;
        steer = 0;
        if (vehicleMode == VehicleMode::AICar)
            accel = 1;
        else
            accel = mobile ? accelFwd : tw::Input::axis("Vertical");
    }
    // Comes before the clamp, which would let a NaN through into the torques.
    if (!std::isfinite(accel)) accel = 0;
    if (!std::isfinite(steer)) steer = 0;
    accel = std::clamp(accel, -1.0f, 1.0f);
    steer = std::clamp(steer, -1.0f, 1.0f);
}

// Makes at most one change a call, and the shift methods refuse it during their own delay. The
// upshift on revolutions also needs a speed above 10, so wheels spinning at a standstill don't
// climb the gears.
void VehicleControl::automaticGearbox() {
    if (!carSetting.automaticGear) return;
    // In reverse the gas takes first at rest, and also while the car already moves forward (a
    // car left in reverse and shoved ahead, say by another at the start): there the gas, turned
    // round for reverse, would only brake against the push.
    const bool rollingForward = [&] {
        // `speed` has no sign, so the direction comes from the velocity along the car. The 1.0 is
        // in the body's units, not in those of `speed`, which is 2.7 times the velocity.
        const tw::RigidBody* body = myRigidbody.get();
        return body && tw::dot(body->velocity(), transform().forward()) > 1.0f;
    }();
    if (currentGear == 1 && accel < 0 && speed < 5)
        ShiftDown();
    else if (currentGear == 0 && accel > 0 && (speed < 5 || rollingForward))
        ShiftUp();
    else if (motorRPM > carSetting.shiftUpRPM && accel > 0 && speed > 10 && !brake)
        ShiftUp();
    else if (motorRPM < carSetting.shiftDownRPM && currentGear > 1)
        ShiftDown();
}

// Intensity works as a delay, since the renderers are only on or off. From 0 they come on in the
// first step; after the target drops from 8 to 0 they stay on for 15 more steps and go off in the
// 16th.
void VehicleControl::easeLights(std::vector<tw::Ref<tw::MeshRenderer>>& lights, float& intensity, float target) {
    intensity = stepTowards(intensity, target, 0.5f);
    for (auto& l : lights)
        if (tw::MeshRenderer* r = l.get()) r->setEnabled(intensity != 0);
}

float VehicleControl::gearRatio() const {
    // A gear outside the list gives 0, so no torque reaches the wheels.
    if (currentGear < 0 || static_cast<size_t>(currentGear) >= carSetting.gears.size()) return 0;
    return carSetting.gears[static_cast<size_t>(currentGear)];
}

void VehicleControl::onPhysicsStep() {
    tw::RigidBody* body = myRigidbody.get();
    if (!body) return;
    const float dt = tw::Time::fixedStep();
    GameUI* hud = GameUI::manage.get();

    // 1. Speed, and a sudden stop loosens the tyres.
    speed = body->velocity().length() * 2.7f;
    // A drop of more than 10 within one step counts as a sudden stop: from 120 to 100 sets slip to
    // 8, which cuts grip to about an eighth of its best until the wheel loop eases it down.
    if (speed < lastSpeed - 10 && slip < 10) slip = lastSpeed / 15;
    lastSpeed = speed;
    slip2 = stepTowards(slip2, 0, 0.1f);

    // 2. Inputs. Until the race starts every car stands on its brakes at the line: the throttle
    // may be open (the computer's is), but nobody leaves before the start.
    readInputs();
    const bool held = hud && !hud->gameStarted;
    const bool anyDriven = carWheels.wheels.frontWheelDrive || carWheels.wheels.backWheelDrive;
    if (!anyDriven) accel = 0;
    if (tw::SceneObject* s = carSetting.carSteer.get())
        s->transform.setLocalEulerAngles(steerCurAngle + tw::Vec3{0, 0, steer * -120});

    // 3. Gearbox, and the weight shift it brings.
    automaticGearbox();
    // Reverse throttle turns positive only once the car has almost stopped in gear 0. Until then
    // the negative accel still means braking, which takes off the last of the forward speed.
    if (speed < 1) Backward = true;
    if (currentGear != 0) {
        Backward = false;
        carSetting.shiftCentre.z = accel / static_cast<float>(currentGear) / 5;
    } else if (Backward) {
        carSetting.shiftCentre.z = accel / 5;
        const float reverse = carSetting.gears.empty() ? -10 : carSetting.gears[0];
        // Turned round so that pulling back drives and pushing forward brakes. From ten times the
        // reverse ratio on, 100 for a ratio of -10, the sign stays and pulling back brakes.
        if (speed < reverse * -10) accel = -accel;
    }
    carSetting.shiftCentre.x = -std::clamp(steer * speed / 100, -0.03f, 0.03f);
    shiftWeight(*body);
    const float ratio = gearRatio();

    // 4. Lights.
    easeLights(carLights.brakeLights, brakeIntensity, (brake || accel < 0 || speed < 1) ? 8.0f : 0.0f);
    easeLights(carLights.reverseLights, reverseIntensity, (speed > 2 && currentGear == 0) ? 8.0f : 0.0f);

    // 5. Throttle asks for revolutions; the steering turns the body too.
    wantedRPM = wantedRPM * 0.9f + accel * 5500 * 0.1f;
    body->addRelativeTorque({0, steer * (currentGear == 0 ? -1 : 1) * carSetting.steerTorque, 0});

    // 6. Each wheel: revolutions, brakes, grip, boost, drawing, ground.
    float rpmSum = 0;
    int rpmCount = 0;
    offTrackWheels = false;
    for (int i = 0; i < 4; ++i) {
        WheelComponent& w = wheels[static_cast<size_t>(i)];
        tw::WheelCollider* c = w.collider.get();
        if (!c) continue;
        const bool back = !isFront(i);
        // With the brake held in gear 0 or 1, or in neutral, throttle and idleRPM stand in for the
        // wheel's speed, so the engine can rev while the car is held.
        if (w.drive) {
            if (NeutralGear)
                rpmSum += carSetting.idleRPM * accel;
            else if (!brake || currentGear > 1)
                rpmSum += c->rpm();
            else
                rpmSum += accel * carSetting.idleRPM;
            ++rpmCount;
        }
        // A negative throttle brakes all four wheels; `brake` alone is a handbrake on the back
        // pair.
        const bool braking = accel < 0 || (brake && back);
        if (held) {
            c->brakeTorque = carSetting.brakePower;
        } else if (braking) {
            // Throttle against the handbrake works slip up towards 5, by at most a hundredth of
            // the gap per wheel; plain braking draws it to 1.
            if (brake && accel > 0)
                slip += tw::clamp01(accel * 0.01f) * (5 - slip);
            else
                slip += (1 - slip) * (speed > 1 ? 0.002f : 0.02f);
            wantedRPM = 0;
            c->brakeTorque = carSetting.brakePower;
            w.rotation = w_rotate;
        } else {
            c->brakeTorque = (accel == 0 || NeutralGear) ? 1000.0f : 0.0f;
            // The value slip settles at: near rest 0.01, which gives full grip; up to 100, 1.5,
            // which leaves two thirds of it; faster, between 1 and 2 with the steering.
            const float rest = speed < 1 ? 0.01f : (speed <= 100 ? 1.5f : std::fabs(steer) + 1);
            // slip belongs to the car but is eased once per wheel, so four rolling wheels close
            // about 8 percent of the gap in a step (1 - 0.98^4).
            slip += (rest - slip) * 0.02f;
            w_rotate = w.rotation;
        }
        // Follows the change to slip above. wheelGround comes last because it may replace the
        // brake torque chosen here.
        setFriction(*c, back);
        boost(dt);
        drawWheel(w, *c, dt, braking);
        wheelGround(i, *c, hud);
    }

    // The penalty runs while any wheel is off the track.
    if (hud && drivesHud()) hud->carPenalty = offTrackWheels;

    // 7. Engine: revolutions from the driven wheels, torque by band.
    const float average = rpmCount > 1 ? rpmSum / static_cast<float>(rpmCount) : rpmSum;
    motorRPM = 0.95f * motorRPM + 0.05f * std::fabs(average * ratio);
    // The filter above feeds on its own result, so one NaN would stay for good.
    if (!std::isfinite(motorRPM)) motorRPM = 0;
    // A rev limiter: the value falls back to 5200. shiftUpRPM must lie below 5500, or the
    // automatic gearbox never shifts up on revolutions.
    if (motorRPM > 5500) motorRPM = 5200;
    const float wheelTorque = curTorque * ratio * efficiencyAt(motorRPM);

    // 8. Drive and steering per wheel.
    const bool forwardGear = currentGear > 0;
    const float maxSteerAngle = std::max(carSetting.maxSteerAngle, 1.0f);
    // Divides the steering angle as speed grows: with a maximum of 25 degrees, speed 25 still
    // allows 25 and speed 100 allows 6.25. The floor of 1 on maxSteerAngle keeps the clamp's
    // bounds in order.
    const float narrowing = std::clamp(speed / maxSteerAngle, 1.0f, maxSteerAngle);
    for (int i = 0; i < 4; ++i) {
        WheelComponent& w = wheels[static_cast<size_t>(i)];
        tw::WheelCollider* c = w.collider.get();
        if (!c) continue;
        // Torque builds on nine tenths of the step before: a wheelTorque of 100 gives 100, 190,
        // 271 and tends to 1000. Any step at zero starts the build afresh. The value is stored
        // before the grip limit, so the limit doesn't slow the build.
        float& last = lastMotorTorque[static_cast<size_t>(i)];
        if (w.drive) {
            // wantedRPM settles at 5500 times accel, so at half throttle a wheel gets no drive
            // above 2750 rpm.
            if (held || std::fabs(c->rpm()) > std::fabs(wantedRPM))
                c->motorTorque = 0;
            else if (brake || accel == 0 || NeutralGear)
                c->motorTorque = 0;
            else if ((forwardGear && speed < carSetting.LimitForwardSpeed) ||
                     (currentGear == 0 && speed < carSetting.LimitBackwardSpeed))
                c->motorTorque = wheelTorque + last * 0.9f;
            else
                c->motorTorque = c->brakeTorque = 0;
            if (!std::isfinite(c->motorTorque)) c->motorTorque = 0;
            last = c->motorTorque;
            // No more than the tyre can put down with some of its grip left for cornering: a
            // wheel spun past its grip takes the grip from the side too, and a car whose back
            // wheels spin in every bend at full throttle only spins round.
            if (const tw::WheelHit* hit = c->groundHit()) {
                // Load times friction gives force, and times the radius, torque. With stiffness 2,
                // an extremum value of 1, a load of 3000, grip 1 and a radius of 0.35, the limit
                // is 1680 going straight and 840 at full steering.
                const float limit = kTractionShare * (1 - 0.5f * std::fabs(steer)) * c->forwardFriction.stiffness *
                                    c->forwardFriction.extremumValue * hit->force * hit->grip *
                                    std::max(c->radius, 0.01f);
                c->motorTorque = std::clamp(c->motorTorque, -limit, limit);
            }
        }
        // After a knock or under the handbrake the wheels move a twentieth of the way per step
        // towards the full angle, without the narrowing for speed. A slip2 of 5 takes about 30
        // steps to come back to 2.
        if (!brake && slip2 <= 2)
            c->steerAngle = steer * w.maxSteer / narrowing;
        else
            c->steerAngle = easeBy(c->steerAngle, steer * w.maxSteer, 0.05f);
    }

    // 9. Sound.
    engineSound();
}

void VehicleControl::shiftWeight(tw::RigidBody& body) {
    // The body turns about its centre of mass at the car's height (moved only when that height
    // changes: moving it rebuilds the body); the weight's shift along and across the car is a
    // torque, what moving the centre that way does to a body on its springs.
    const tw::Vec3 base{0, carSetting.shiftCentre.y, 0};
    if (body.centreOfMass != base) body.centreOfMass = base;
    const tw::Vec3 offset = transform().transformDirection({carSetting.shiftCentre.x, 0, carSetting.shiftCentre.z});
    const tw::Vec3 weight{0, -body.mass * kGravity, 0};
    const tw::Vec3 t = tw::cross(offset, weight);
    if (!t.isZero()) body.addTorque(t);
}

// The boost, as one wheel's share of it: the reserve drains or refills once for each wheel.
void VehicleControl::boost(float dt) {
    const float power = carSetting.carPower;
    // shifmotor locks the boost out once the reserve is empty until it is above 20 again, so a
    // held key doesn't stutter at zero. With four wheels calling, a full 100 lasts 2.5 s and the
    // wait from empty is about 1 s.
    if (shift && currentGear >= 2 && speed > 50 && shifmotor) {
        powerShift = stepTowards(powerShift, 0, 10 * dt);
        if (powerShift <= 0) shifmotor = false;
        if (tw::AudioSource* n = carSounds.nitro.get()) {
            n->volume = stepTowards(n->volume, 1, 2 * dt);
            if (!n->isPlaying()) n->play();
        }
        shifting = true;
        curTorque = (powerShift > 0 ? carSetting.shiftPower : power) / slipRate;
        shiftEmission = stepTowards(shiftEmission, powerShift > 0 ? 50.0f : 0.0f, 250 * dt);
    } else {
        if (powerShift > 20) shifmotor = true;
        if (tw::AudioSource* n = carSounds.nitro.get()) {
            n->volume = stepTowards(n->volume, 0, 2 * dt);
            if (n->volume <= 0 && n->isPlaying()) n->stop();
        }
        shifting = false;
        powerShift = stepTowards(powerShift, 100, 5 * dt);
        curTorque = power / slipRate;
        shiftEmission = stepTowards(shiftEmission, 0, 250 * dt);
    }
    for (tw::ParticleSystem* p : {carParticles.shiftParticle1.get(), carParticles.shiftParticle2.get()})
        if (p) {
            p->emissionRate = shiftEmission;
            p->emitting = shiftEmission > 0;
        }
}

void VehicleControl::drawWheel(WheelComponent& w, tw::WheelCollider& c, float dt, bool braking) {
    if (!braking) {
        w.rotation = std::fmod(w.rotation + dt * c.rpm() * 360 / 60, 360.0f);
        if (w.rotation < 0) w.rotation += 360;
        if (!std::isfinite(w.rotation)) w.rotation = 0;
    }
    w.rotation2 = easeBy(w.rotation2, c.steerAngle, 0.1f);
    tw::SceneObject* model = w.wheel.get();
    if (!model) return;
    model->transform.localRotation = tw::Quat::euler({w.rotation, w.rotation2, 0});
    // The drawn wheel sits where the suspension holds it, never above its rest height.
    tw::Vec3 centre;
    tw::Quat unused;
    c.getWorldPose(centre, unused);
    tw::SceneObject* parent = model->parent();
    const tw::Vec3 local = parent ? parent->transform.inverseTransformPoint(centre) : centre;
    tw::Vec3 p = model->transform.localPosition;
    // Off the ground the wheel hangs a full suspension travel below its rest height. Only y is
    // set; x and z keep the model's own values.
    p.y = c.isGrounded() ? std::clamp(local.y, -10.0f, w.pos_y) : w.startPos.y - carWheels.setting.Distance;
    model->transform.localPosition = p;
}

void VehicleControl::wheelSmoke(int index, float target, float by, float volume, bool play) {
    float& s = smoke[static_cast<size_t>(index)];
    // The smoke level is also a timer: wheelGround lets a back wheel that has stopped sliding end
    // the drift only when the level is below 2.
    s = stepTowards(s, target, by);
    const Smoke& parts = smokeParts[static_cast<size_t>(index)];
    if (auto* p = parts.particles.get()) {
        p->emissionRate = s;
        p->emitting = s > 0;
    }
    if (auto* a = parts.sound.get()) {
        if (play) {
            a->volume = volume;
            if (!a->isPlaying() && !a->clip.empty()) a->play();
        } else {
            a->volume = stepTowards(a->volume, 0, 0.1f);
            if (a->volume <= 0 && a->isPlaying()) a->stop();
        }
    }
}

void VehicleControl::resetDrift(GameUI* hud) {
    if (!hud || !drivesHud()) return;
    hud->driftAmount = 0;
    hud->canDrift = false;
}

tw::SceneObject* VehicleControl::smokeFor(int index, tw::Vec3 at) {
    tw::Ref<tw::SceneObject>& kept = Particle[static_cast<size_t>(index)];
    if (kept) return kept.get();
    if (!carParticles.brakeParticlePerfab) return nullptr;
    tw::SceneObject* o =
        tw::SceneBuilder::instantiate(carParticles.brakeParticlePerfab, at, transform().rotation(), &object());
    if (!o) return nullptr;
    o->name = "WheelParticle";
    if (carParticles.brakeParticleMaterial)
        if (auto* r = o->getComponent<tw::ParticleSystem>()) r->material = carParticles.brakeParticleMaterial;
    auto* a = o->getComponent<tw::AudioSource>();
    // Kept: the wheels read them every step.
    smokeParts[static_cast<size_t>(index)] = {o->getComponent<tw::ParticleSystem>(), a};
    if (!a) a = o->addComponent<tw::AudioSource>();
    a->maxDistance = 50;
    a->spatialBlend = 1;
    a->loop = true;
    kept = o;
    return o;
}

void VehicleControl::wheelGround(int index, tw::WheelCollider& c, GameUI* hud) {
    const bool back = !isFront(index);
    const bool speaks = hud && drivesHud();
    const tw::WheelHit* hit = c.groundHit();
    // A drift is the back of the car sliding: only a back wheel that stops sliding (or leaves
    // the ground) ends it. A front wheel rolls straight on through a handbrake turn, and if it
    // could end the drift no drift would ever count.
    if (!hit) {
        wheelSmoke(index, 0, 0.1f, 0, false);
        if (back && smoke[static_cast<size_t>(index)] < 2) resetDrift(hud);
        if (tw::RigidBody* body = myRigidbody.get()) body->addForce({0, -10000, 0});
        return;
    }
    tw::SceneObject* o = smokeFor(index, hit->point);
    if (o) o->transform.setPosition(hit->point);
    slipRate = 1;
    bool offTrack = false;
    const float sideways = std::fabs(hit->sidewaysSlip);
    const bool sliding = speed > 1 && (sideways > 0.3f || brake || accel < 0);
    for (const HitGround& g : carSetting.hitGround) {
        if (!hit->object || hit->object->tag != g.tag) continue;
        offTrack = g.grounded;
        // Comes after offTrack is taken, so the ground kind counts even without a smoke object.
        // With several entries of one tag the last decides.
        if (!o) continue;
        const Smoke& parts = smokeParts[static_cast<size_t>(index)];
        if (auto* a = parts.sound.get()) {
            const std::string& clip = sliding ? g.brakeSound : g.groundSound;
            if (!clip.empty() && a->clip != clip) a->clip = clip;
        }
        if (auto* p = parts.particles.get()) p->startColor = g.brakeColor;
    }
    if (offTrack) {
        offTrackWheels = true;
        // Replaces the brake torque that the step has already chosen for this wheel.
        if (speed > 70) c.brakeTorque = 2000;
        if (speed > 5 && !brake) {
            wheelSmoke(index, 100, 0.1f, 0.5f, true);
            resetDrift(hud);
            return;
        }
    }
    const bool slides = speed > 1 && (accel < 0 || (back && (brake || sideways > 0.2f)));
    if (slides) {
        wheelSmoke(index, 100, 0.5f, 10, true);
        // Scores a point per sliding wheel per step: two back wheels over 50 steps give 100.
        // Sliding too slowly or too straight ends the drift at once.
        if (speed > 20 && sideways > 0.1f && hud && hud->canDrift) {
            if (speaks) hud->driftAmount += 1;
        } else {
            resetDrift(hud);
        }
    } else {
        // Fades more slowly than it grew, so a short break doesn't end a drift: 20 sliding steps
        // raise the level to 10, and it takes about 160 more to fall to 2.
        wheelSmoke(index, 0, 0.05f, 0, false);
        if (back && smoke[static_cast<size_t>(index)] < 2) resetDrift(hud);
    }
}

void VehicleControl::engineSound() {
    const float span = std::max(carSetting.shiftUpRPM - carSetting.idleRPM, 1.0f);
    // Pitch is 1.2 at idleRPM and 2.2 at shiftUpRPM. With these at 1000 and 4000 it bottoms out at
    // 1 from 400 rpm down.
    Pitch = std::clamp((motorRPM - carSetting.idleRPM) / span + 1.2f, 1.0f, 10.0f);
    shiftTime = stepTowards(shiftTime, 0, 0.1f);
    tw::AudioSource* idle = carSounds.IdleEngine.get();
    tw::AudioSource* low = carSounds.LowEngine.get();
    tw::AudioSource* high = carSounds.HighEngine.get();
    if (Pitch == 1) {
        if (idle) idle->volume = easeBy(idle->volume, 1, 0.1f);
        if (low) low->volume = easeBy(low->volume, 0.5f, 0.1f);
        if (high) high->volume = easeBy(high->volume, 0, 0.1f);
        return;
    }
    if (idle) idle->volume = easeBy(idle->volume, 1.8f - Pitch, 0.1f);
    // shiftTime keeps the high sound down after a gear change, for about 15 steps after an upshift
    // and 20 after a downshift.
    if ((Pitch > PitchDelay || accel > 0) && shiftTime == 0) {
        if (low) low->volume = easeBy(low->volume, 0, 0.2f);
        if (high) high->volume = easeBy(high->volume, 1, 0.1f);
    } else {
        if (low) low->volume = easeBy(low->volume, 0.5f, 0.1f);
        if (high) high->volume = easeBy(high->volume, 0, 0.2f);
    }
    if (low) low->pitch = Pitch;
    if (high) high->pitch = Pitch;
    PitchDelay = Pitch;
}

// --- 4. Gear changes ---------------------------------------------------------------------------

double VehicleControl::levelTime() const { return tw::Time::sinceStart() - levelStart; }

void VehicleControl::ShiftUp() {
    const double now = levelTime();
    if (now < shiftDelay) return;
    const int top = static_cast<int>(carSetting.gears.size()) - 1;
    if (currentGear >= top) return;
    if (tw::AudioSource* g = carSounds.switchGear.get()) g->play();
    shiftEmission = 1000;
    // By hand, reverse leads through neutral to first: gear 0, then gear 0 with NeutralGear set,
    // then gear 1. ShiftDown goes the same way back.
    if (!carSetting.automaticGear && currentGear == 0) {
        if (!NeutralGear) {
            NeutralGear = true;
        } else {
            NeutralGear = false;
            currentGear = 1;
        }
    } else {
        ++currentGear;
    }
    shiftTime = 1.5f;
    // A second's wait after an upshift, against a tenth after a downshift, so the car can run down
    // through the gears quickly.
    shiftDelay = static_cast<float>(now + 1);
}

void VehicleControl::ShiftDown() {
    const double now = levelTime();
    if (now < shiftDelay) return;
    if (currentGear == 0 && !NeutralGear) return;
    if (tw::AudioSource* g = carSounds.switchGear.get()) g->play();
    if (!carSetting.automaticGear) {
        if (currentGear == 0) {
            NeutralGear = false;
        } else if (currentGear == 1) {
            if (NeutralGear) return;
            NeutralGear = true;
            currentGear = 0;
        } else {
            --currentGear;
        }
    } else if (currentGear > 0) {
        --currentGear;
    }
    shiftTime = 2;
    shiftDelay = static_cast<float>(now + 0.1);
}

// --- 5. Collisions -----------------------------------------------------------------------------

namespace {
VehicleControl* carOf(const tw::Collision& c) {
    tw::SceneObject* o = c.object;
    if (!o) return nullptr;
    // A hit may name a wheel or another part, so this climbs to the top object; the car's
    // component must sit there to be found.
    while (o->parent())
        o = o->parent();
    return o->getComponent<VehicleControl>();
}
} // namespace

void VehicleControl::onCollisionBegin(const tw::Collision& collision) {
    VehicleControl* other = carOf(collision);
    if (!other || other == this) return;
    // Loosens the other car's tyres by the strength of the knock, capped at 10: a relative speed
    // of 6 takes about 60 steps to fade.
    other->slip2 = std::min(collision.relativeVelocity.length(), 10.0f);
    if (tw::RigidBody* body = myRigidbody.get()) {
        const tw::Vec3 w = body->angularVelocity();
        // Halves yaw and turns pitch and roll back at half rate, which works against tumbling; the
        // vertical speed below is halved as well.
        body->setAngularVelocity({w.x * -0.5f, w.y * 0.5f, w.z * -0.5f});
        const tw::Vec3 v = body->velocity();
        body->setVelocity({v.x, v.y / 2, v.z});
    }
    // 1 in this setting switches vibration off, whatever the key's name suggests.
    if (tw::Engine::current().prefs().getInt(Keys::VibrationActive) != 1) tw::Vibration::pulse();
}

void VehicleControl::onCollisionContinue(const tw::Collision& collision) {
    VehicleControl* other = carOf(collision);
    // Renewed while the cars touch, so the loosened grip fades only over the 50 or so steps after
    // they part.
    if (other && other != this) other->slip2 = 5;
}

// --- Scene data --------------------------------------------------------------------------------

void VehicleControl::ConnectWheel::describe(tw::Describe<ConnectWheel>& d) {
    // The strings are names apart from the members: a renamed member must keep its string, or
    // scene data written under that name no longer finds the field.
    d.field("frontWheelDrive", &ConnectWheel::frontWheelDrive);
    d.field("frontRight", &ConnectWheel::frontRight);
    d.field("frontLeft", &ConnectWheel::frontLeft);
    d.field("backWheelDrive", &ConnectWheel::backWheelDrive);
    d.field("backRight", &ConnectWheel::backRight);
    d.field("backLeft", &ConnectWheel::backLeft);
}
void VehicleControl::WheelSetting::describe(tw::Describe<WheelSetting>& d) {
    d.field("Radius", &WheelSetting::Radius);
    d.field("Weight", &WheelSetting::Weight);
    d.field("Distance", &WheelSetting::Distance);
}
void VehicleControl::CarWheels::describe(tw::Describe<CarWheels>& d) {
    d.field("wheels", &CarWheels::wheels);
    d.field("setting", &CarWheels::setting);
}
void VehicleControl::CarLights::describe(tw::Describe<CarLights>& d) {
    d.field("brakeLights", &CarLights::brakeLights);
    d.field("reverseLights", &CarLights::reverseLights);
}
void VehicleControl::CarSounds::describe(tw::Describe<CarSounds>& d) {
    d.field("IdleEngine", &CarSounds::IdleEngine);
    d.field("LowEngine", &CarSounds::LowEngine);
    d.field("HighEngine", &CarSounds::HighEngine);
    d.field("nitro", &CarSounds::nitro);
    d.field("switchGear", &CarSounds::switchGear);
    d.field("brakeAudioMixer", &CarSounds::brakeAudioMixer);
}
void VehicleControl::CarParticles::describe(tw::Describe<CarParticles>& d) {
    d.field("brakeParticleMaterial", &CarParticles::brakeParticleMaterial);
    d.field("brakeParticlePerfab", &CarParticles::brakeParticlePerfab);
    d.field("shiftParticle1", &CarParticles::shiftParticle1);
    d.field("shiftParticle2", &CarParticles::shiftParticle2);
    d.field("wheelParticle", &CarParticles::wheelParticle);
}
// `grounded` set means ground off the track: wheelGround takes it as such for the penalty, the
// braking and the drift.
void VehicleControl::HitGround::describe(tw::Describe<HitGround>& d) {
    d.field("tag", &HitGround::tag);
    d.field("grounded", &HitGround::grounded);
    d.field("brakeSound", &HitGround::brakeSound);
    d.field("groundSound", &HitGround::groundSound);
    d.field("brakeColor", &HitGround::brakeColor);
}
void VehicleControl::CarSetting::describe(tw::Describe<CarSetting>& d) {
    d.field("showNormalGizmos", &CarSetting::showNormalGizmos);
    d.field("carSteer", &CarSetting::carSteer);
    d.field("hitGround", &CarSetting::hitGround);
    d.field("springs", &CarSetting::springs);
    d.field("dampers", &CarSetting::dampers);
    d.field("carPower", &CarSetting::carPower);
    d.field("shiftPower", &CarSetting::shiftPower);
    d.field("brakePower", &CarSetting::brakePower);
    // Only y lasts as a setting; onPhysicsStep overwrites x and z.
    d.field("shiftCentre", &CarSetting::shiftCentre);
    d.field("maxSteerAngle", &CarSetting::maxSteerAngle);
    d.field("shiftDownRPM", &CarSetting::shiftDownRPM);
    d.field("shiftUpRPM", &CarSetting::shiftUpRPM);
    d.field("idleRPM", &CarSetting::idleRPM);
    d.field("stiffness", &CarSetting::stiffness);
    d.field("automaticGear", &CarSetting::automaticGear);
    // Slot 0 is reverse and needs a negative ratio: its sign turns the drive round, and its size
    // sets the speed up to which reverse throttle works.
    d.field("gears", &CarSetting::gears);
    d.field("LimitBackwardSpeed", &CarSetting::LimitBackwardSpeed);
    d.field("LimitForwardSpeed", &CarSetting::LimitForwardSpeed);
    d.field("steerTorque", &CarSetting::steerTorque);
}
// VehicleCamera takes only the number of entries in cameraSwitchView from here; the view points it
// moves to are in its own list.
void VehicleControl::CameraView::describe(tw::Describe<CameraView>& d) {
    d.field("cameraSwitchView", &CameraView::cameraSwitchView);
    d.field("distance", &CameraView::distance);
    d.field("height", &CameraView::height);
    d.field("angle", &CameraView::angle);
}

void VehicleControl::describe(tw::Describe<VehicleControl>& d) {
    d.field("vehicleMode", &VehicleControl::vehicleMode);
    d.field("carWheels", &VehicleControl::carWheels);
    d.field("carLights", &VehicleControl::carLights);
    d.field("carSounds", &VehicleControl::carSounds);
    d.field("carParticles", &VehicleControl::carParticles);
    d.field("carSetting", &VehicleControl::carSetting);
    d.field("cameraView", &VehicleControl::cameraView);
    d.field("playerCar", &VehicleControl::playerCar);
    d.field("torque", &VehicleControl::torque);
    d.field("curTorque", &VehicleControl::curTorque);
    d.field("powerShift", &VehicleControl::powerShift);
    d.field("efficiencyTable", &VehicleControl::efficiencyTable);
    d.field("efficiencyTableStep", &VehicleControl::efficiencyTableStep);
    d.field("currentGear", &VehicleControl::currentGear);
    d.field("NeutralGear", &VehicleControl::NeutralGear);
    d.field("motorRPM", &VehicleControl::motorRPM);
    d.field("speed", &VehicleControl::speed);
    d.field("accel", &VehicleControl::accel);
    d.field("steer", &VehicleControl::steer);
    d.field("brake", &VehicleControl::brake);
    d.field("shift", &VehicleControl::shift);
    d.field("slip", &VehicleControl::slip);
    d.field("slip2", &VehicleControl::slip2);
    d.op("ShiftUp", &VehicleControl::ShiftUp);
    d.op("ShiftDown", &VehicleControl::ShiftDown);
}
