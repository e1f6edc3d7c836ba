// The race car (VehicleControl) on the cars' own templates: its gearbox at rest and backing up,
// a manual box through neutral, the gear-change holds, the revolution cap and the torque bands,
// the boost reserve, collisions between cars, the on-screen buttons, and the car driving and
// turning on flat tarmac.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "mission/AIControl.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/system/Vibration.h"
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
    scene.hud->gameStarted = true;
    VehicleControl* car = scene.car("cars/Brute", {0, 30, 0});
    car->myRigidbody->useGravity = false;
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
    scene.hud->gameStarted = true;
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

// On flat tarmac each car gathers speed under full throttle and changes up; the brake lights are
// on at rest and off under throttle; steering right turns it right; wheels shown at the ground.
TEST(RaceCar, DrivesAndTurnsOnTarmac) {
    for (const char* name : {"cars/Comet", "cars/Brute"}) {
        RaceScene scene;
        scene.hud->gameStarted = true;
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

} // namespace
