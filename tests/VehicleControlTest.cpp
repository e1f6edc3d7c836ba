// The race car (VehicleControl) on the cars' own templates: its gearbox at rest and backing up,
// a manual box through neutral, the gear-change holds, the revolution cap and the torque bands,
// the boost reserve, collisions between cars, the on-screen buttons, and the car driving and
// turning on flat tarmac.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mission/AIControl.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/system/Vibration.h"
#include "race/AIVehicle.h"
#include "race/GameUI.h"
#include "race/MobileControl.h"
#include "race/VehicleControl.h"
#include "tests/RaceScene.h"

using tw::Vec3;

namespace {

TEST(RaceCarTemplates, EveryCarTemplateBuildsWithoutErrors) {
    AssetRoot root;
    TestWorld world;
    for (const char* name : {"cars/Comet", "cars/CometAI", "cars/Brute", "cars/BruteAI", "cars/WheelSmoke"}) {
        auto errors = tw::SceneBuilder::checkTemplate(name);
        EXPECT_TRUE(errors.empty()) << name << ": " << (errors.empty() ? "" : errors.front());
    }
}

// At rest in first with the automatic box, pressing back shifts to reverse and the car then backs
// up; in reverse, pressing forward shifts to first and it drives forward.
TEST(RaceCar, AutomaticGearboxAtRestAndInReverse) {
    struct Case {
        int startGear;
        float throttle;
        int leastGear, mostGear;
        float direction; // sign of the speed along the car's heading after two seconds
    };
    for (const Case c : {Case{1, -1, 0, 0, -1}, Case{0, 1, 1, 5, 1}}) {
        RaceScene scene;
        VehicleControl* car = scene.car("cars/Comet", {0, 0, 0});
        scene.seconds(1.5f); // settle, and past the first change's hold
        car->currentGear = c.startGear;
        tw::Input::setAxis("Vertical", c.throttle);
        scene.seconds(2);
        EXPECT_GE(car->currentGear, c.leastGear) << "from gear " << c.startGear;
        EXPECT_LE(car->currentGear, c.mostGear) << "from gear " << c.startGear;
        const float along = tw::dot(car->myRigidbody->velocity(), car->transform().forward());
        EXPECT_GT(along * c.direction, 1.0f) << "from gear " << c.startGear << ", " << along << " m/s";
        // The reversing lamps are lit exactly while it backs up.
        EXPECT_EQ(car->carLights.reverseLights.at(0)->enabled(), c.direction < 0) << "from gear " << c.startGear;
    }
}

// A car left in reverse and shoved forward (another car pushing it off the line) takes first
// when the gas goes down, and the gas then drives it on instead of braking against the push. One
// shoved backwards fast stays in reverse, where the gas brakes it.
TEST(RaceCar, TheGasTakesFirstWhileTheCarIsShovedForwardInReverse) {
    struct Case {
        float shove; // m/s along the car's heading, held for a second
        bool first;  // first gear taken
    };
    for (const Case c : {Case{6, true}, Case{-6, false}}) {
        RaceScene scene;
        VehicleControl* car = scene.car("cars/Comet", {0, 0, 0});
        scene.seconds(1.5f);
        car->currentGear = 0;
        tw::Input::setAxis("Vertical", 1);
        for (int i = 0; i < 50; ++i) {
            const Vec3 v = car->myRigidbody->velocity();
            const Vec3 along = car->transform().forward() * c.shove;
            car->myRigidbody->setVelocity({along.x, v.y, along.z});
            scene.step();
        }
        EXPECT_EQ(car->currentGear >= 1, c.first) << "shoved at " << c.shove << ", gear " << car->currentGear;
        scene.seconds(1);
        const float along = tw::dot(car->myRigidbody->velocity(), car->transform().forward());
        if (c.first)
            EXPECT_GT(along, 6.0f) << "the gas braked the car shoved forward: " << along << " m/s";
        else
            EXPECT_GT(along, -6.0f) << "the gas did not brake the car shoved backwards: " << along << " m/s";
    }
}

// A manual box: up from reverse engages neutral, up again first; down from first engages neutral,
// down again reverse, and down in reverse does nothing. A change within the hold of the last one
// (1 s after going up, 0.1 s after going down) is ignored.
TEST(RaceCar, ManualGearboxThroughNeutralAndTheHolds) {
    struct Step {
        bool up;
        float waitAfter; // seconds before the next change
        int gear;
        bool neutral;
    };
    const Step steps[] = {
        {false, 0.2f, 0, false},                           // neutral -> reverse
        {false, 0.2f, 0, false},                           // reverse: nothing below it
        {true, 0.5f, 0, true},                             // reverse -> neutral
        {true, 0.6f, 0, true},                             // within the second after going up: ignored
        {true, 1.1f, 1, false},                            // neutral -> first
        {true, 1.1f, 2, false},                            // first -> second
        {false, 0.04f, 1, false}, {false, 0.2f, 1, false}, // within 0.1 s after going down: ignored
        {false, 0.2f, 0, true},                            // first -> neutral
    };
    RaceScene scene;
    VehicleControl* car = scene.car("cars/Comet", {0, 0, 0}, /*manual=*/true);
    scene.seconds(1.5f);
    ASSERT_TRUE(car->NeutralGear);
    int i = 0;
    for (const Step& s : steps) {
        if (s.up)
            car->ShiftUp();
        else
            car->ShiftDown();
        EXPECT_EQ(car->currentGear, s.gear) << "step " << i;
        EXPECT_EQ(car->NeutralGear, s.neutral) << "step " << i;
        scene.seconds(s.waitAfter);
        ++i;
    }
}

// The torque factor by revolution band: the band's table entry, the first below the table and
// the last (0.05) beyond it.
TEST(RaceCar, EfficiencyBands) {
    VehicleControl car;
    struct Case {
        float rpm, factor;
    };
    for (const Case c : {Case{-50, 0.6f}, Case{0, 0.6f}, Case{1999, 1}, Case{2250, 0.95f}, Case{5499, 0.05f},
                         Case{9000, 0.05f}, Case{NAN, 0.6f}})
        EXPECT_FLOAT_EQ(car.efficiencyAt(c.rpm), c.factor) << c.rpm << " rpm";
}

// The engine never turns past 5500: a smoothed value above it drops to 5200. The car is held in
// the air in first gear under full throttle, so its driven wheels spin up freely and the
// revolutions climb far past the cap.
TEST(RaceCar, RevolutionsNeverPass5500) {
    RaceScene scene;
    VehicleControl* car = scene.car("cars/Brute", {0, 30, 0});
    car->myRigidbody->isKinematic = true; // held up in the air, its wheels free
    tw::Input::setAxis("Vertical", 1);
    float most = 0;
    bool dropped = false;
    for (int i = 0; i < 1500 && !dropped; ++i) {
        scene.step();
        most = std::max(most, car->motorRPM);
        dropped = car->motorRPM == 5200;
    }
    EXPECT_EQ(car->currentGear, 1);
    EXPECT_LE(most, 5500.0f);
    EXPECT_TRUE(dropped) << "the revolutions never crossed the cap (highest " << most << ")";
}

// The boost: each of the four wheel passes of a step takes 10 x step from the reserve while it
// fires, and gives 5 x step back towards 100 while it does not; once empty it is not available
// again until the reserve is past 20.
TEST(RaceCar, BoostReserve) {
    RaceScene scene;
    VehicleControl* car = scene.car("cars/Comet", {0, 30, 0}, /*manual=*/true);
    car->myRigidbody->useGravity = false;
    car->vehicleMode = VehicleControl::VehicleMode::Player;
    scene.seconds(1.5f);
    car->NeutralGear = false;
    car->currentGear = 3;
    auto hold = [&](bool boost, int steps) {
        for (int i = 0; i < steps; ++i) {
            car->myRigidbody->setVelocity(car->transform().forward() * 25); // speed figure 67.5
            tw::Input::setKey("LeftShift", boost);
            scene.step();
        }
    };
    const float perStep = 4 * kStep;
    hold(true, 1); // the first request arms it
    ASSERT_TRUE(car->shifmotor);
    const float start = car->powerShift;
    hold(true, 10);
    EXPECT_NEAR(car->powerShift, start - 10 * 10 * perStep, 1e-3f);
    EXPECT_TRUE(car->shifting);
    EXPECT_FLOAT_EQ(car->curTorque, car->carSetting.shiftPower);
    // The nitro sound fades in and the flames burn while it fires.
    EXPECT_GT(car->carSounds.nitro->volume, 0.3f);
    EXPECT_GT(car->carParticles.shiftParticle1->emissionRate, 0);
    // Empty: the pass that empties it disarms the boost, and the step's remaining passes
    // already refill it.
    for (int i = 0; i < 200 && car->shifmotor; ++i)
        hold(true, 1);
    ASSERT_FALSE(car->shifmotor);
    EXPECT_LE(car->powerShift, 3 * 5 * kStep + 1e-4f);
    const float empty = car->powerShift;
    hold(false, 5);
    EXPECT_NEAR(car->powerShift, empty + 5 * 5 * perStep, 1e-3f);
    EXPECT_FALSE(car->shifting);
    // Refilling: still not available at 20, available once past it.
    hold(false, static_cast<int>(std::floor((20 - car->powerShift) / (5 * perStep))));
    EXPECT_LE(car->powerShift, 20.0f);
    EXPECT_FALSE(car->shifmotor);
    hold(false, 2);
    EXPECT_GT(car->powerShift, 20.0f);
    EXPECT_TRUE(car->shifmotor);
}

// The engine's three sounds: at idle the idle sound alone is loud; revving under throttle the
// pitch follows the revolutions ((rpm - idle) / (shift-up - idle) + 1.2, within 1..10) and the
// high sound takes over from the low one.
TEST(RaceCar, EngineSoundsFollowTheRevolutions) {
    RaceScene scene;
    VehicleControl* car = scene.car("cars/Comet", {0, 30, 0});
    car->myRigidbody->isKinematic = true; // held up in the air, its wheels free
    scene.seconds(2);
    EXPECT_FLOAT_EQ(car->Pitch, 1);
    EXPECT_NEAR(car->carSounds.IdleEngine->volume, 1, 0.05f);
    EXPECT_NEAR(car->carSounds.LowEngine->volume, 0.5f, 0.05f);
    EXPECT_NEAR(car->carSounds.HighEngine->volume, 0, 0.05f);
    tw::Input::setAxis("Vertical", 1);
    scene.seconds(1);
    const auto& s = car->carSetting;
    const float pitch = std::clamp((car->motorRPM - s.idleRPM) / (s.shiftUpRPM - s.idleRPM) + 1.2f, 1.0f, 10.0f);
    EXPECT_GT(car->motorRPM, 2000);
    EXPECT_NEAR(car->Pitch, pitch, 0.05f * pitch); // the revolutions moved on since the step's sound
    EXPECT_FLOAT_EQ(car->carSounds.HighEngine->pitch, car->Pitch);
    EXPECT_GT(car->carSounds.HighEngine->volume, 0.8f);
    EXPECT_LT(car->carSounds.LowEngine->volume, 0.1f);
}

// Before the start every car stands on its brakes, the player's with its throttle open and the
// computer's with the throttle it holds at the line; at the start the player's car goes.
TEST(RaceCar, NobodyLeavesBeforeTheStart) {
    RaceScene scene;
    scene.hud->gameStarted = false;
    VehicleControl* player = scene.car("cars/Comet", {0, 0, 0});
    VehicleControl* computer = scene.car("cars/BruteAI", {6, 0, 0});
    scene.seconds(1);
    const Vec3 p0 = player->transform().position(), c0 = computer->transform().position();
    tw::Input::setAxis("Vertical", 1);
    scene.seconds(3);
    EXPECT_EQ(computer->accel, 1);
    EXPECT_LT((player->transform().position() - p0).length(), 0.3f);
    EXPECT_LT((computer->transform().position() - c0).length(), 0.3f);
    scene.hud->gameStarted = true;
    scene.seconds(2);
    EXPECT_GT((player->transform().position() - p0).length(), 3.0f);
}

// A car that touches another loosens the other's tyres by the speed they met at (at most 10),
// and buzzes the phone unless vibration is switched off.
TEST(RaceCar, CollisionsLoosenTheOtherCarAndVibrateUnlessOff) {
    struct Case {
        int vibrationActive;
        float relative;
        float slip2;
        uint64_t pulses;
    };
    for (const Case c : {Case{0, 4, 4, 1}, Case{0, 25, 10, 1}, Case{1, 4, 4, 0}}) {
        RaceScene scene;
        scene.world.store.setInt("VibrationActive", c.vibrationActive);
        VehicleControl* a = scene.car("cars/Comet", {0, 0, 0});
        VehicleControl* b = scene.car("cars/BruteAI", {5, 0, 0});
        scene.step();
        tw::Vibration::reset();
        tw::Collision hit;
        hit.object = &b->object();
        hit.relativeVelocity = {c.relative, 0, 0};
        a->onCollisionBegin(hit);
        EXPECT_FLOAT_EQ(b->slip2, c.slip2);
        EXPECT_EQ(tw::Vibration::pulses(), c.pulses) << "VibrationActive " << c.vibrationActive;
    }
}

// The on-screen buttons write into the player's car, and only into it.
TEST(RaceCar, MobileButtonsDriveThePlayersCar) {
    RaceScene scene;
    VehicleControl* player = scene.car("cars/Comet", {0, 0, 0});
    VehicleControl* other = scene.car("cars/CometAI", {5, 0, 0});
    ASSERT_EQ(AIControl::CurrentVehicle.get(), player);
    MobileControl buttons;
    buttons.CarAccelForward(1);
    buttons.CarAccelBack(-1);
    buttons.CarSteer(-0.5f);
    buttons.CarHandBrake(true);
    buttons.CarShift(true);
    buttons.CarSteer(NAN);
    EXPECT_EQ(player->accelFwd, 1);
    EXPECT_EQ(player->accelBack, -1);
    EXPECT_EQ(player->steerAmount, 0);
    EXPECT_TRUE(player->brake);
    EXPECT_TRUE(player->shift);
    EXPECT_EQ(other->accelFwd, 0);
    EXPECT_FALSE(other->brake);
}

// While a race runs the keys drive the player's car; a computer car keeps the computer's
// throttle and steering and never takes the keys.
TEST(RaceCar, OnlyThePlayersCarTakesTheKeysDuringARace) {
    RaceScene scene;
    VehicleControl* player = scene.car("cars/Comet", {0, 0, 0});
    VehicleControl* computer = scene.car("cars/CometAI", {6, 0, 0});
    auto* ai = computer->object().getComponent<AIVehicle>();
    ASSERT_TRUE(ai);
    tw::Input::setAxis("Vertical", -1);
    tw::Input::setAxis("Horizontal", 1);
    scene.seconds(0.5f);
    EXPECT_EQ(computer->vehicleMode, VehicleControl::VehicleMode::AICar);
    EXPECT_EQ(computer->steer, std::clamp(ai->AISteer, -1.0f, 1.0f));
    EXPECT_NE(computer->steer, 1);
    EXPECT_EQ(player->vehicleMode, VehicleControl::VehicleMode::Player);
    EXPECT_EQ(player->steer, 1);
}

// A handbrake turn at speed counts drift for the HUD while it allows drifting, from the player's
// car only; a computer car sliding the same way leaves the count alone.
TEST(RaceCar, HandbrakeTurnsCountDriftForThePlayersCarOnly) {
    for (const char* name : {"cars/Comet", "cars/CometAI"}) {
        RaceScene scene;
        VehicleControl* car = scene.car(name, {0, 0, 0});
        car->vehicleMode = VehicleControl::VehicleMode::Player; // both on the keys here
        scene.seconds(1.5f);
        tw::Input::setAxis("Vertical", 1);
        scene.seconds(3);
        ASSERT_GT(car->speed, 40) << name;
        tw::Input::setAxis("Horizontal", 1);
        tw::Input::setAxis("Jump", 1);
        int most = 0;
        for (int i = 0; i < 60; ++i) {
            scene.hud->canDrift = true; // the HUD allows it again each frame while no drift is banked
            scene.step();
            most = std::max(most, scene.hud->driftAmount);
        }
        if (car->drivesHud())
            EXPECT_GT(most, 20) << name;
        else
            EXPECT_EQ(most, 0) << name;
    }
}

// Off the track (ground tagged as a penalty surface) the HUD's penalty runs while any wheel of the
// player's car is on it; a computer car off the track leaves it alone.
TEST(RaceCar, PenaltyWhileAnyWheelOfThePlayersCarIsOffTheTrack) {
    struct Case {
        const char* car;
        float x; // the car's centre; the verge starts at x = 0
        bool penalty;
    };
    for (const Case c : {Case{"cars/Comet", 0, true}, Case{"cars/Comet", -5, false}, Case{"cars/CometAI", 0, false},
                         Case{"cars/Comet", 5, true}}) {
        RaceScene scene;
        tw::SceneObject* verge = scene.world.make("Verge");
        verge->tag = "grass";
        verge->transform.setPosition({50, -0.49f, 0});
        verge->addComponent<tw::BoxCollider>()->size = {100, 1, 100};
        scene.car(c.car, {c.x, 0, 0});
        scene.seconds(1);
        EXPECT_EQ(scene.hud->carPenalty, c.penalty) << c.car << " at x " << c.x;
    }
}

// On flat tarmac each car gathers speed under full throttle and changes up; the brake lights are
// on at rest and off under throttle; steering right turns it right; wheels shown at the ground.
TEST(RaceCar, DrivesAndTurnsOnTarmac) {
    for (const char* name : {"cars/Comet", "cars/Brute"}) {
        RaceScene scene;
        VehicleControl* car = scene.car(name, {0, 0, 0});
        scene.seconds(1.5f);
        tw::MeshRenderer* brake = car->carLights.brakeLights.at(0).get();
        ASSERT_TRUE(brake);
        EXPECT_TRUE(brake->enabled()) << name;
        tw::Input::setAxis("Vertical", 1);
        scene.seconds(6);
        const float kmh = car->myRigidbody->velocity().length() * 3.6f;
        EXPECT_GT(kmh, 70.0f) << name;
        EXPECT_GE(car->currentGear, 2) << name;
        EXPECT_FALSE(brake->enabled()) << name;
        EXPECT_GT(car->transform().up().y, 0.95f) << name;
        const Vec3 heading = car->transform().forward();
        tw::Input::setAxis("Horizontal", 1);
        scene.seconds(1);
        const float turned = tw::cross(heading, car->transform().forward()).y;
        EXPECT_GT(turned, 0.05f) << name << " did not turn right";
        EXPECT_GT(car->transform().up().y, 0.9f) << name << " rolled over";
    }
}

// Six computer cars of both models set off from a grid together round a ring of braking nodes
// and every one completes a lap on its own, upright.
TEST(RaceCar, ComputerCarsLapARingWithoutHelp) {
    RaceScene scene;
    auto nodes = scene.ring({0, 0, 0}, 60, 24, true);
    tw::Transform& lapLine = nodes[0]->transform;
    std::vector<VehicleControl*> cars;
    for (int i = 0; i < 6; ++i) {
        Vec3 at = lapLine.position() + lapLine.forward() * (2.0f + 7.0f * static_cast<float>(i / 2)) +
                  lapLine.right() * (i % 2 ? 2.5f : -2.5f);
        cars.push_back(scene.car(i % 2 ? "cars/BruteAI" : "cars/CometAI", at, false, lapLine.rotation()));
        ASSERT_TRUE(cars.back());
    }
    scene.seconds(40);
    for (VehicleControl* car : cars) {
        auto* ai = car->object().getComponent<AIVehicle>();
        EXPECT_GE(ai->currentLap, 1) << car->object().name;
        EXPECT_GT(ai->playerBestTime, 10) << car->object().name;
        EXPECT_GT(car->transform().up().y, 0.8f) << car->object().name;
    }
    EXPECT_FALSE(scene.hud->gameFinished) << "a computer car's lap ended the race";
}

} // namespace
