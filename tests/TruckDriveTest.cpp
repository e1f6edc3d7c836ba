// The truck drive model on wheel colliders: the pickup on flat dirt accelerates, shifts up, holds
// its top speed, brakes and turns; mud and snow make it slower and slide more; it climbs what it
// should and not what it should not. The figures of each truck on each surface are measured the
// same way and checked loosely against the table below (set TARNWICK_FIGURES=1 to print them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/TruckDrive.h"
#include "tests/TestWorld.h"

using tw::SurfaceKind;
using tw::TruckDrive;
using tw::Vec3;

namespace {

constexpr int kTruckLayer = 8;
constexpr float kStep = 0.02f;

enum class Truck { Pickup, Mid, Heavy };

const char* truckName(Truck t) {
    switch (t) {
    case Truck::Pickup: return "pickup";
    case Truck::Mid: return "mid 4x4";
    default: return "six-wheeler";
    }
}
const char* surfaceName(SurfaceKind s) {
    switch (s) {
    case SurfaceKind::Mud: return "mud";
    case SurfaceKind::Snow: return "snow";
    case SurfaceKind::Rock: return "rock";
    default: return "dirt";
    }
}

// Builds one of the three trucks in code, tuned as the garage's trucks are meant to feel. The
// body is a box that ends just past the wheels, so no bumper meets a ramp before the tyres do.
struct TruckBuilder {
    static TruckDrive* build(TestWorld& world, Truck kind, Vec3 at) {
        struct Axle {
            float z;
            bool steered, handbrake;
        };
        float mass = 0, radius = 0, halfTrack = 0, spring = 0, damper = 0, travel = 0, tyreGrip = 1;
        Vec3 box;
        std::vector<Axle> axles;
        tw::SceneObject* root = world.make(truckName(kind));
        root->layer = kTruckLayer;
        auto* body = root->addComponent<tw::RigidBody>();
        auto* drive = root->addComponent<TruckDrive>();
        switch (kind) {
        case Truck::Pickup:
            mass = 1600, radius = 0.4f, halfTrack = 0.8f, spring = 38000, damper = 4200, travel = 0.3f;
            box = {1.9f, 0.8f, 3.9f};
            axles = {{1.5f, true, false}, {-1.5f, false, true}};
            // The component's defaults are the pickup's.
            break;
        case Truck::Mid:
            mass = 2500, radius = 0.48f, halfTrack = 0.9f, spring = 60000, damper = 6500, travel = 0.35f;
            box = {2.0f, 1.0f, 4.3f};
            axles = {{1.6f, true, false}, {-1.6f, false, true}};
            // Chunkier tyres: they bite better everywhere, which tells most in mud.
            tyreGrip = 1.15f;
            drive->torqueCurve = {{1000, 360}, {2200, 450}, {3600, 420}, {4800, 320}};
            drive->redlineRpm = 4800;
            drive->shiftUpRpm = 4200;
            drive->shiftDownRpm = 1800;
            drive->gearRatios = {5.0f, 2.9f, 1.8f, 1.25f, 0.92f};
            drive->reverseRatio = 4.5f;
            drive->finalDrive = 4.1f;
            drive->topSpeedKmh = 100;
            drive->brakeTorque = 4500;
            drive->airDrag = 1.0f;
            break;
        case Truck::Heavy:
            mass = 6000, radius = 0.55f, halfTrack = 1.0f, spring = 110000, damper = 13000, travel = 0.35f;
            box = {2.4f, 1.2f, 6.0f};
            axles = {{2.4f, true, false}, {-0.9f, false, true}, {-2.4f, false, true}};
            tyreGrip = 1.35f;
            drive->torqueCurve = {{800, 760}, {1500, 900}, {2300, 820}, {3000, 640}};
            drive->idleRpm = 700;
            drive->redlineRpm = 3000;
            drive->shiftUpRpm = 2700;
            drive->shiftDownRpm = 950;
            // Six speeds from a crawler's first, deep enough to pull away on a steep slope from idle.
            drive->gearRatios = {11.0f, 6.8f, 4.2f, 2.6f, 1.6f, 1.0f};
            drive->shiftTime = 0.5f;
            drive->reverseRatio = 7.0f;
            drive->finalDrive = 4.6f;
            drive->topSpeedKmh = 75;
            drive->brakeTorque = 9000;
            drive->handbrakeTorque = 12000;
            drive->maxSteerAngle = 32;
            drive->airDrag = 1.6f;
            // Locked differentials: a wheel lifted or spinning on a climb leaves the drive to the
            // ones that bite.
            drive->differentialLock = 1;
            break;
        }
        root->transform.setPosition(at + Vec3{0, radius + travel + 0.2f, 0});
        body->mass = mass;
        body->centreOfMass = {0, -box.y * 0.45f, 0};
        body->angularDrag = 0.1f;
        root->addComponent<tw::BoxCollider>()->size = box;
        int i = 0;
        for (const Axle& a : axles)
            for (float side : {-1.0f, 1.0f}) {
                tw::SceneObject* w = world.make("Wheel" + std::to_string(i++), root);
                w->layer = kTruckLayer;
                w->transform.localPosition = {side * halfTrack, -box.y * 0.35f, a.z};
                auto* c = w->addComponent<tw::WheelCollider>();
                c->radius = radius;
                c->mass = 20 + mass / 200;
                c->suspensionDistance = travel;
                c->spring = spring;
                c->damper = damper;
                c->forwardFriction.stiffness = c->sidewaysFriction.stiffness = tyreGrip;
                tw::TruckWheel tw;
                tw.collider = c;
                tw.steered = a.steered;
                tw.handbrake = a.handbrake;
                drive->wheels.push_back(tw);
            }
        return drive;
    }
};

// A scene with a physics world, a terrain and one truck, driven by hand.
class TruckScene {
public:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::Terrain* ground = nullptr;
    TruckDrive* truck = nullptr;

    TruckScene(Truck kind, SurfaceKind surface, float slopeDegrees = 0) {
        tw::Time::setFixedStep(kStep);
        tw::SceneObject* g = world.make("Ground");
        ground = g->addComponent<tw::Terrain>();
        ground->baseSurface = surface;
        ground->size = {4000, 4000};
        // Flat, or a strip 40 m wide from 20 m behind the truck: flat to 5 m ahead of it, then a
        // ramp that steepens over 10 m to `slopeDegrees` (a ray-cast tyre cannot roll up a sharp
        // step as a round one would) and keeps it for 80 m more. A row of heights a metre.
        const int rows = 121;
        const float rise = std::tan(slopeDegrees * tw::kDegToRad);
        if (slopeDegrees > 0) {
            ground->size = {40, static_cast<float>(rows - 1)};
            g->transform.setPosition({-20, 0, -20});
            std::vector<float> ramp(2 * rows);
            const float ease = 10;
            for (int r = 0; r < rows; ++r) {
                float d = std::clamp(static_cast<float>(r) - 25.0f, 0.0f, 90.0f); // metres past the foot
                ramp[2 * r] = ramp[2 * r + 1] = rise * (d < ease ? d * d / (2 * ease) : d - ease / 2);
            }
            ground->setHeights(2, rows, ramp);
        } else {
            g->transform.setPosition({-2000, 0, -2000});
            ground->setHeights(2, 2, {0, 0, 0, 0});
        }
        truck = TruckBuilder::build(world, kind, {0, 0, 0});
        seconds(1); // settle on the springs
    }

    void seconds(float s) { world.frames(static_cast<int>(s / kStep + 0.5f), kStep); }
    void step() { world.frames(1, kStep); }
    Vec3 position() const { return truck->transform().position(); }
    void inputs(float throttle, float brake, float steer) {
        truck->throttle = throttle;
        truck->brake = brake;
        truck->steer = steer;
    }
    // Runs until `done` or `limit` seconds; the seconds it took (or `limit`).
    template <class F> float until(F done, float limit) {
        for (float t = 0; t < limit; t += kStep) {
            if (done()) return t;
            step();
        }
        return limit;
    }
};

struct Figures {
    float zeroTo50 = 0;      // s
    float topSpeed = 0;      // km/h
    float stopFrom50 = 0;    // m
    float turningCircle = 0; // m, diameter at full lock and walking pace
    float corneringG = 0;    // sideways acceleration held at full lock, aiming for 40 km/h
    float steepest = 0;      // degrees, in 5 degree steps
};

struct Circle {
    float diameter = 1e9f; // m
    float lateralG = 0;    // the mean speed² / radius over the turn, in g
};

// Keeps to `kmh` with the throttle at full lock right and records a whole turn after one to
// settle (1e9 m when it never gets round).
Circle driveCircle(TruckScene& s, float kmh) {
    float turned = 0, lastHeading = s.truck->transform().eulerAngles().y;
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    double speedSum = 0;
    int samples = 0;
    s.until(
        [&] {
            s.inputs(s.truck->speedKmh() < kmh ? 0.6f : 0.0f, 0, 1);
            float heading = s.truck->transform().eulerAngles().y;
            turned += std::remainder(heading - lastHeading, 360.0f);
            lastHeading = heading;
            if (turned > 360) {
                Vec3 p = s.position();
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
                speedSum += s.truck->body()->velocity().length();
                ++samples;
            }
            return turned > 720;
        },
        120);
    Circle c;
    if (turned <= 720 || samples == 0) return c;
    c.diameter = 0.5f * ((hi[0] - lo[0]) + (hi[1] - lo[1]));
    float v = static_cast<float>(speedSum / samples);
    c.lateralG = v * v / (c.diameter * 0.5f) / 9.81f;
    return c;
}

bool climbs(Truck kind, SurfaceKind surface, float degrees) {
    TruckScene s(kind, surface, degrees);
    s.inputs(1, 0, 0);
    // From a standstill at its foot to 40 m up it.
    s.until([&] { return s.position().z > 45; }, 40);
    return s.position().z > 45;
}

Figures measureNow(Truck kind, SurfaceKind surface) {
    Figures f;
    {
        TruckScene s(kind, surface);
        s.inputs(1, 0, 0);
        f.zeroTo50 = s.until([&] { return s.truck->speedKmh() >= 50; }, 60);
        s.until(
            [&] {
                f.topSpeed = std::max(f.topSpeed, s.truck->speedKmh());
                return false;
            },
            30);
    }
    {
        TruckScene s(kind, surface);
        s.inputs(1, 0, 0);
        s.until([&] { return s.truck->speedKmh() >= 50; }, 60);
        Vec3 from = s.position();
        s.inputs(0, 1, 0);
        s.until([&] { return s.truck->speedKmh() < 0.5f; }, 30);
        f.stopFrom50 = tw::distance(from, s.position());
    }
    {
        TruckScene s(kind, surface);
        f.turningCircle = driveCircle(s, 8).diameter;
    }
    {
        TruckScene s(kind, surface);
        f.corneringG = driveCircle(s, 40).lateralG;
    }
    for (float a = 5; a <= 60; a += 5) {
        if (!climbs(kind, surface, a)) break;
        f.steepest = a;
    }
    return f;
}

// Each truck and surface is measured once per run; the figure tests and the comparisons share it.
const Figures& measure(Truck kind, SurfaceKind surface) {
    struct Entry {
        Truck truck;
        SurfaceKind surface;
        Figures figures;
    };
    // A deque keeps earlier entries where they are, so the references handed out stay good.
    static std::deque<Entry> done;
    for (const Entry& e : done)
        if (e.truck == kind && e.surface == surface) return e.figures;
    done.push_back({kind, surface, measureNow(kind, surface)});
    return done.back().figures;
}

struct Expected {
    Truck truck;
    SurfaceKind surface;
    Figures figures;
};

// Measured in the Release build with the trucks above; the tests allow 25% either way (and one
// 5-degree step on the steepest slope).
constexpr Expected kTable[] = {
    // truck, surface, {0-50 km/h s, top km/h, stop from 50 m, turning circle m, cornering g, steepest deg}
    {Truck::Pickup, SurfaceKind::Dirt, {3.9f, 107.6f, 19.6f, 10.2f, 0.90f, 35}},
    {Truck::Pickup, SurfaceKind::Mud, {5.8f, 98.4f, 28.3f, 10.7f, 0.21f, 20}},
    {Truck::Pickup, SurfaceKind::Snow, {5.3f, 106.9f, 45.0f, 10.8f, 0.21f, 20}},
    {Truck::Mid, SurfaceKind::Dirt, {3.2f, 98.8f, 17.8f, 10.9f, 1.06f, 45}},
    {Truck::Mid, SurfaceKind::Mud, {4.6f, 96.4f, 26.0f, 11.4f, 0.24f, 25}},
    {Truck::Mid, SurfaceKind::Snow, {4.4f, 98.3f, 40.7f, 11.5f, 0.25f, 25}},
    {Truck::Heavy, SurfaceKind::Dirt, {6.5f, 73.9f, 16.0f, 16.0f, 0.92f, 50}},
    {Truck::Heavy, SurfaceKind::Mud, {12.2f, 70.6f, 23.4f, 16.4f, 0.52f, 25}},
    {Truck::Heavy, SurfaceKind::Snow, {7.6f, 73.2f, 35.7f, 16.3f, 0.22f, 25}},
};

bool printFigures() { return std::getenv("TARNWICK_FIGURES") != nullptr; }

void checkFigures(Truck kind, SurfaceKind surface) {
    const Figures& got = measure(kind, surface);
    if (printFigures())
        std::printf("| %s | %s | %.2f s | %.1f km/h | %.1f m | %.1f m | %.2f g | %.0f deg |\n", truckName(kind),
                    surfaceName(surface), got.zeroTo50, got.topSpeed, got.stopFrom50, got.turningCircle, got.corneringG,
                    got.steepest);
    const Expected* e = nullptr;
    for (const Expected& x : kTable)
        if (x.truck == kind && x.surface == surface) e = &x;
    ASSERT_NE(e, nullptr) << "no figures in the table for " << truckName(kind) << " on " << surfaceName(surface);
    SCOPED_TRACE(std::string(truckName(kind)) + " on " + surfaceName(surface));
    auto loosely = [](const char* what, float actual, float expected) {
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 0.25f) << what;
    };
    loosely("0-50 km/h (s)", got.zeroTo50, e->figures.zeroTo50);
    loosely("top speed (km/h)", got.topSpeed, e->figures.topSpeed);
    loosely("stopping distance from 50 km/h (m)", got.stopFrom50, e->figures.stopFrom50);
    loosely("turning circle (m)", got.turningCircle, e->figures.turningCircle);
    loosely("cornering (g)", got.corneringG, e->figures.corneringG);
    EXPECT_NEAR(got.steepest, e->figures.steepest, 5.0f) << "steepest slope climbed (degrees)";
}

TEST(TruckDriveFigures, PickupOnDirt) { checkFigures(Truck::Pickup, SurfaceKind::Dirt); }
TEST(TruckDriveFigures, PickupOnMud) { checkFigures(Truck::Pickup, SurfaceKind::Mud); }
TEST(TruckDriveFigures, PickupOnSnow) { checkFigures(Truck::Pickup, SurfaceKind::Snow); }
TEST(TruckDriveFigures, MidOnDirt) { checkFigures(Truck::Mid, SurfaceKind::Dirt); }
TEST(TruckDriveFigures, MidOnMud) { checkFigures(Truck::Mid, SurfaceKind::Mud); }
TEST(TruckDriveFigures, MidOnSnow) { checkFigures(Truck::Mid, SurfaceKind::Snow); }
TEST(TruckDriveFigures, HeavyOnDirt) { checkFigures(Truck::Heavy, SurfaceKind::Dirt); }
TEST(TruckDriveFigures, HeavyOnMud) { checkFigures(Truck::Heavy, SurfaceKind::Mud); }
TEST(TruckDriveFigures, HeavyOnSnow) { checkFigures(Truck::Heavy, SurfaceKind::Snow); }

TEST(TruckDriveFigures, MudAndSnowAreSlowerAndSlideMoreThanDirt) {
    for (Truck kind : {Truck::Pickup, Truck::Mid, Truck::Heavy}) {
        SCOPED_TRACE(truckName(kind));
        const Figures& dirt = measure(kind, SurfaceKind::Dirt);
        for (SurfaceKind slippery : {SurfaceKind::Mud, SurfaceKind::Snow}) {
            SCOPED_TRACE(surfaceName(slippery));
            const Figures& f = measure(kind, slippery);
            EXPECT_GT(f.zeroTo50, dirt.zeroTo50 * 1.1f);
            EXPECT_GT(f.stopFrom50, dirt.stopFrom50 * 1.2f);
            EXPECT_LT(f.corneringG, dirt.corneringG * 0.6f);
            EXPECT_LT(f.steepest, dirt.steepest);
        }
    }
}

TEST(TruckDriveFigures, TheMidOneGripsBetterInMudAndTheSixWheelerClimbsMostButIsTheSlowest) {
    const Figures& pickupMud = measure(Truck::Pickup, SurfaceKind::Mud);
    const Figures& midMud = measure(Truck::Mid, SurfaceKind::Mud);
    EXPECT_LT(midMud.zeroTo50, pickupMud.zeroTo50);
    EXPECT_GT(midMud.steepest, pickupMud.steepest);
    for (SurfaceKind surface : {SurfaceKind::Dirt, SurfaceKind::Mud, SurfaceKind::Snow}) {
        SCOPED_TRACE(surfaceName(surface));
        const Figures& heavy = measure(Truck::Heavy, surface);
        for (Truck other : {Truck::Pickup, Truck::Mid}) {
            SCOPED_TRACE(truckName(other));
            const Figures& f = measure(other, surface);
            EXPECT_GE(heavy.steepest, f.steepest);
            EXPECT_GT(heavy.zeroTo50, f.zeroTo50);
            EXPECT_LT(heavy.topSpeed, f.topSpeed);
        }
    }
    EXPECT_GT(measure(Truck::Heavy, SurfaceKind::Dirt).steepest, measure(Truck::Mid, SurfaceKind::Dirt).steepest);
    EXPECT_LT(measure(Truck::Heavy, SurfaceKind::Dirt).topSpeed, 80);
}

TEST(TruckDriveFigures, EveryTruckClimbsAModerateSlopeAndFailsASteepOne) {
    struct Case {
        Truck truck;
        SurfaceKind surface;
        float climbs, fails; // degrees
    };
    // The steep ones are past what the tyres hold (the six-wheeler's grip on dirt gives out short
    // of 54 degrees) or what the engine pulls (the pickup's).
    const Case cases[] = {
        {Truck::Pickup, SurfaceKind::Dirt, 15, 45}, {Truck::Pickup, SurfaceKind::Snow, 10, 35},
        {Truck::Mid, SurfaceKind::Dirt, 20, 55},    {Truck::Mid, SurfaceKind::Snow, 10, 35},
        {Truck::Heavy, SurfaceKind::Dirt, 20, 55},  {Truck::Heavy, SurfaceKind::Mud, 10, 35},
        {Truck::Heavy, SurfaceKind::Snow, 10, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(truckName(c.truck)) + " on " + surfaceName(c.surface));
        EXPECT_TRUE(climbs(c.truck, c.surface, c.climbs)) << c.climbs << " degrees";
        EXPECT_FALSE(climbs(c.truck, c.surface, c.fails)) << c.fails << " degrees";
    }
}

// On a steep climb the gearbox holds a gear that pulls: it changes down (past the gears that
// cannot pull, in one change) and never back up into one that would stall the climb.
TEST(TruckDriveFigures, OnASteepClimbTheGearboxChangesDownOnceAndHoldsTheGear) {
    TruckScene s(Truck::Heavy, SurfaceKind::Dirt, 40);
    std::vector<std::pair<int, int>> changes;
    s.truck->gearListeners.push_back([&](int from, int to) { changes.emplace_back(from, to); });
    s.inputs(1, 0, 0);
    s.until([&] { return s.position().z > 45; }, 40);
    EXPECT_GT(s.position().z, 45);
    auto down = std::find_if(changes.begin(), changes.end(), [](auto c) { return c.second < c.first; });
    ASSERT_NE(down, changes.end()) << "it set off in a gear too high for the climb";
    EXPECT_EQ(down->second, 1);
    EXPECT_EQ(std::next(down), changes.end()) << "changed gear again after the kick-down";
}

// Six driven wheels, the middle left one lifted clear of the ground.
TEST(TruckDriveFigures, LockedDifferentialsSendALiftedWheelsDriveToTheWheelsThatGrip) {
    struct Case {
        float lock;
        float liftedShare; // of the drive
    };
    for (Case c : {Case{0, 1.0f / 6}, Case{0.5f, 0.5f / 6}, Case{1, 0}}) {
        SCOPED_TRACE(c.lock);
        TruckScene s(Truck::Heavy, SurfaceKind::Dirt);
        TruckDrive* truck = s.truck;
        truck->differentialLock = c.lock;
        tw::WheelCollider* lifted = truck->wheels[2].collider.get();
        lifted->centre = {0, 2, 0};
        s.seconds(0.5f);
        s.inputs(1, 0, 0);
        s.step();
        ASSERT_FALSE(lifted->isGrounded());
        float drive = truck->engineTorque(truck->rpm()) * truck->gearRatios[0] * truck->finalDrive * truck->efficiency;
        float sum = 0;
        for (const tw::TruckWheel& w : truck->wheels)
            sum += w.collider->motorTorque;
        EXPECT_NEAR(lifted->motorTorque, drive * c.liftedShare, drive * 1e-3f);
        EXPECT_NEAR(sum, drive, drive * 1e-3f) << "none of the drive is lost (no wheel is at its grip)";
        // Open, the lifted wheel races past the red line; the engine follows the wheels on the
        // ground all the same.
        s.seconds(0.3f);
        ASSERT_EQ(truck->gear(), 1);
        const float ratio = truck->gearRatios[0] * truck->finalDrive;
        const float fromGround = truck->wheels[0].collider->rpm() * ratio;
        EXPECT_NEAR(truck->rpm(), fromGround, 0.1f * fromGround);
        EXPECT_LT(truck->rpm(), 0.9f * truck->redlineRpm);
        if (c.lock == 0) {
            EXPECT_GT(lifted->rpm() * ratio, truck->redlineRpm);
        }
    }
}

// ---- Behaviour of the drive model, on the pickup

class TruckDriveTest : public ::testing::Test {
protected:
    std::unique_ptr<TruckScene> scene;
    TruckDrive* truck = nullptr;
    void make(SurfaceKind surface = SurfaceKind::Dirt, float slope = 0) {
        scene = std::make_unique<TruckScene>(Truck::Pickup, surface, slope);
        truck = scene->truck;
    }
    void SetUp() override { make(); }
};

TEST_F(TruckDriveTest, ShiftsUpInOrderWithNoDriveWhileShiftingAndHoldsItsTopSpeed) {
    std::vector<std::pair<int, int>> changes;
    truck->gearListeners.push_back([&](int from, int to) { changes.emplace_back(from, to); });
    int events = 0;
    tw::EventBinding counter;
    counter.action = [&] { ++events; };
    truck->onGearChange.push_back(counter);
    bool drivenWhileShifting = false, sawShift = false;
    scene->inputs(1, 0, 0);
    scene->until(
        [&] {
            if (truck->isShifting()) {
                sawShift = true;
                for (auto& w : truck->wheels)
                    if (w.collider->motorTorque != 0) drivenWhileShifting = true;
            }
            return false;
        },
        40);
    EXPECT_TRUE(sawShift);
    EXPECT_FALSE(drivenWhileShifting);
    ASSERT_GE(changes.size(), 3u);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].first, static_cast<int>(i) + 1);
        EXPECT_EQ(changes[i].second, static_cast<int>(i) + 2);
    }
    EXPECT_EQ(events, static_cast<int>(changes.size()));
    EXPECT_GT(truck->speedKmh(), truck->topSpeedKmh - 6);
    EXPECT_LE(truck->speedKmh(), truck->topSpeedKmh + 1);
    EXPECT_LT(truck->rpm(), truck->redlineRpm);
    EXPECT_GT(truck->rpm(), truck->idleRpm);
}

TEST_F(TruckDriveTest, BrakesToAStopThenTheHeldBrakeBacksItUpAndTheThrottleGoesForwardAgain) {
    scene->inputs(1, 0, 0);
    scene->until([&] { return truck->speedKmh() >= 50; }, 20);
    scene->inputs(0, 1, 0);
    float stopped = scene->until([&] { return truck->speedKmh() < 2; }, 10);
    EXPECT_LT(stopped, 5);
    EXPECT_GT(truck->gear(), 0) << "no reverse while still rolling forward";
    // Held at a standstill: reverse, and the brake pedal now drives backwards.
    scene->seconds(3);
    EXPECT_EQ(truck->gear(), -1);
    EXPECT_LT(truck->forwardSpeed(), -2);
    EXPECT_LE(truck->speedKmh(), 26) << "reverse is governed";
    // The throttle brakes while backing, then at a standstill takes it forward.
    scene->inputs(1, 0, 0);
    scene->seconds(4);
    EXPECT_EQ(truck->gear(), 1);
    EXPECT_GT(truck->forwardSpeed(), 1);
}

TEST_F(TruckDriveTest, HandbrakeHoldsTheRearWheelsOnly) {
    scene->inputs(0.3f, 0, 0);
    scene->seconds(2);
    truck->handbrake = true;
    scene->step();
    for (auto& w : truck->wheels)
        EXPECT_EQ(w.collider->brakeTorque > 0, w.handbrake) << w.collider->object().name;
    scene->inputs(0, 0, 0);
    scene->seconds(5);
    EXPECT_LT(truck->speedKmh(), 0.5f);
}

TEST_F(TruckDriveTest, SteeringTurnsTheSteeredWheelsLessAtSpeed) {
    struct Case {
        float kmh, limit;
    };
    for (Case c : {Case{0, 35}, Case{50, 22.5f}, Case{100, 10}, Case{200, 10}})
        EXPECT_NEAR(truck->steerLimit(c.kmh), c.limit, 1e-3f) << c.kmh << " km/h";
    scene->inputs(0, 0, 1);
    scene->seconds(1);
    EXPECT_NEAR(truck->wheels[0].collider->steerAngle, 35, 0.5f);
    EXPECT_EQ(truck->wheels[2].collider->steerAngle, 0) << "the rear axle does not steer";
    scene->inputs(1, 0, 0);
    scene->until([&] { return truck->speedKmh() >= 80; }, 30);
    scene->inputs(1, 0, -1);
    scene->seconds(0.5f);
    float angle = truck->wheels[0].collider->steerAngle;
    EXPECT_LT(angle, -10);
    EXPECT_GT(angle, -truck->steerLimit(60) - 0.5f);
}

TEST_F(TruckDriveTest, EngineSoundFollowsRpmAndThrottleAndWheelModelsFollowTheColliders) {
    tw::SceneObject* soundObject = scene->world.make("EngineSound", &truck->object());
    auto* sound = soundObject->addComponent<tw::AudioSource>();
    truck->engineSound = sound;
    tw::SceneObject* model = scene->world.make("WheelModel");
    truck->wheels[0].model = model;
    scene->step();
    float idlePitch = sound->pitch, idleVolume = sound->volume;
    EXPECT_NEAR(idlePitch, truck->minPitch, 0.05f);
    EXPECT_NEAR(idleVolume, truck->idleVolume, 1e-4f);
    scene->inputs(1, 0, 0);
    scene->seconds(1.5f);
    EXPECT_GT(sound->pitch, idlePitch + 0.3f);
    EXPECT_NEAR(sound->volume, 1, 1e-4f);
    Vec3 p;
    tw::Quat q;
    truck->wheels[0].collider->getWorldPose(p, q);
    EXPECT_LT(tw::distance(model->transform.position(), p), 1e-3f);
    EXPECT_LT(tw::angleBetween(model->transform.rotation(), q), 0.1f);
}

TEST_F(TruckDriveTest, TorqueCurveIsInterpolatedAndFlatBeyondItsEnds) {
    truck->torqueCurve = {{1000, 200}, {3000, 300}, {5000, 100}};
    struct Case {
        float rpm, torque;
    };
    for (Case c : {Case{0, 200}, Case{1000, 200}, Case{2000, 250}, Case{3000, 300}, Case{4500, 150}, Case{9000, 100}})
        EXPECT_NEAR(truck->engineTorque(c.rpm), c.torque, 1e-3f) << c.rpm << " rpm";
    truck->torqueCurve.clear();
    EXPECT_EQ(truck->engineTorque(2000), 0);
}

TEST_F(TruckDriveTest, BadInputsAndMissingPartsDoNoHarm) {
    // Out of range and not-a-number inputs are taken within range.
    scene->inputs(std::nanf(""), 7, -std::numeric_limits<float>::infinity());
    scene->step();
    for (auto& w : truck->wheels)
        EXPECT_TRUE(std::isfinite(w.collider->motorTorque));
    EXPECT_EQ(truck->wheels[0].collider->brakeTorque, truck->brakeTorque);
    // A wheel destroyed in play, an empty gearbox, a truck with no body: no drive, no fault.
    scene->inputs(1, 0, 0);
    truck->wheels[1].collider->object().destroy();
    scene->seconds(1);
    EXPECT_GT(truck->forwardSpeed(), 0.5f);
    truck->gearRatios.clear();
    scene->seconds(0.5f);
    EXPECT_EQ(truck->gear(), 1);
    tw::SceneObject* bare = scene->world.make("Bare");
    auto* lonely = bare->addComponent<TruckDrive>();
    lonely->throttle = 1;
    lonely->wheels.push_back({});
    scene->seconds(0.2f);
    EXPECT_EQ(lonely->speedKmh(), 0);
    EXPECT_EQ(lonely->body(), nullptr);
}

} // namespace

// ---- Soft ground

// A terrain of one surface under the pickup, with the mud's softness set by the case.
TEST(TruckDriveMud, SoftGroundSinksTheTruckAndSpinningWheelsDigInAndSpray) {
    struct Case {
        const char* name;
        float sink, dig, looseness;
    };
    const Case cases[] = {{"firm", 0, 0, 0}, {"soft", 0.1f, 0.08f, 0.08f}, {"loose", 0.1f, 0.08f, 0.9f}};
    float restHeight[3] = {}, spin[3] = {}, deepest[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        TruckScene s(Truck::Pickup, SurfaceKind::Dirt);
        s.ground->dirt.grip = 0.45f;
        s.ground->dirt.sinkDepth = c.sink;
        s.ground->dirt.digDepth = c.dig;
        s.ground->dirt.looseness = c.looseness;
        s.seconds(2);
        restHeight[i] = s.position().y;
        for (const tw::TruckWheel& w : s.truck->wheels) {
            tw::WheelHit hit;
            ASSERT_TRUE(w.collider->getGroundHit(hit));
            EXPECT_NEAR(hit.sink, c.sink, 0.01f);
            EXPECT_FLOAT_EQ(hit.looseness, c.looseness);
        }
        // Full throttle from a standstill: how far the tyres' surface runs ahead of the ground.
        s.inputs(1, 0, 0);
        for (int k = 0; k < 50; ++k) {
            s.step();
            const tw::WheelCollider* wc = s.truck->wheels[2].collider.get();
            const float surface = wc->rpm() * 2 * tw::kPi / 60 * wc->radius;
            const float ground = tw::dot(s.truck->body()->velocity(), s.truck->transform().forward());
            spin[i] = std::max(spin[i], surface - ground);
            if (const tw::WheelHit* hit = wc->groundHit()) deepest[i] = std::max(deepest[i], hit->sink);
        }
    }
    // The body settles into soft ground by its depth.
    EXPECT_NEAR(restHeight[0] - restHeight[1], 0.1f, 0.02f);
    // The traction aid holds the wheels to their grip on firm and on merely soft ground; loose
    // ground defeats it, and the spinning wheels dig in past the ground's own depth.
    EXPECT_LT(spin[0], 1.5f);
    EXPECT_LT(spin[1], 2.0f);
    EXPECT_GT(spin[2], 4.0f);
    EXPECT_LT(deepest[1], 0.1f + 0.03f);
    EXPECT_GT(deepest[2], 0.1f + 0.04f);
}

// A driven wheel in the air at full throttle, with open differentials, races but not without
// bound: the drive stops at twice what the red line turns it in first gear (it runs on a little
// past that as the last step's torque takes it).
TEST(TruckDriveMud, AWheelSpinningFreeIsHeldBelowTwiceTheRedLine) {
    TruckScene s(Truck::Pickup, SurfaceKind::Dirt);
    tw::WheelCollider* lifted = s.truck->wheels[2].collider.get();
    lifted->centre = {0, 3, 0};
    s.seconds(0.5f);
    s.inputs(1, 0, 0);
    float most = 0;
    for (int k = 0; k < 150; ++k) {
        s.step();
        most = std::max(most, lifted->rpm());
    }
    const float ratio = s.truck->gearRatios[0] * s.truck->finalDrive;
    EXPECT_GT(most * ratio, s.truck->redlineRpm);
    EXPECT_LT(most * ratio, 2.5f * s.truck->redlineRpm);
}

// Loose mud under the pickup: kept within what the tyres can put down the wheels bite and do not
// dig; floored, asking for more than all four tyres hold, the loose ground beats the traction aid,
// the wheels spin and dig a rut.
TEST(TruckDriveMud, OnLooseGroundTheThrottleDecidesBetweenBitingAndSpinning) {
    struct Case {
        float throttle;
        bool spins;
    };
    for (Case c : {Case{0.6f, false}, Case{1.0f, true}}) {
        SCOPED_TRACE(c.throttle);
        TruckScene s(Truck::Pickup, SurfaceKind::Dirt);
        s.ground->dirt = {
            .grip = 0.35f, .rollingResistance = 0.12f, .sinkDepth = 0.1f, .digDepth = 0.08f, .looseness = 0.6f};
        s.seconds(1);
        s.inputs(c.throttle, 0, 0);
        float spin = 0, deepest = 0;
        for (int k = 0; k < 150; ++k) {
            s.step();
            for (const tw::TruckWheel& w : s.truck->wheels)
                if (const tw::WheelHit* hit = w.collider->groundHit()) {
                    const float surface = w.collider->rpm() * 2 * tw::kPi / 60 * w.collider->radius;
                    const float ground = tw::dot(s.truck->body()->pointVelocity(hit->point), hit->forwardDir);
                    spin = std::max(spin, surface - ground);
                    deepest = std::max(deepest, hit->sink);
                }
        }
        if (c.spins) {
            EXPECT_GT(spin, 4.0f);
            EXPECT_GT(deepest, 0.1f + 0.05f);
        } else {
            EXPECT_LT(spin, 1.5f);
            EXPECT_LT(deepest, 0.1f + 0.01f);
        }
        if (!c.spins) {
            EXPECT_GT(s.truck->forwardSpeed(), 1.0f);
        }
    }
}

// Left wheels on slippery mud, right ones on firm dirt: the traction aid holds back what the left
// tyres cannot put down and the differentials pass it to the right ones, so the pickup pulls away
// nearly as it does with all four on dirt (the drive is not lost to the slippery side).
TEST(TruckDriveMud, TheDriveASlipperyWheelCannotUseGoesToTheWheelsThatGrip) {
    float speed[2] = {};
    for (int split = 0; split < 2; ++split) {
        TruckScene s(Truck::Pickup, SurfaceKind::Dirt);
        s.ground->mud = {.grip = 0.1f, .rollingResistance = 0.02f};
        // The ground's own metres: the truck stands at its middle, left wheels at x = -0.8.
        if (split) s.ground->areas.push_back({SurfaceKind::Mud, {2000 - 10, 2000 + 50}, {20, 200}});
        s.seconds(0.5f);
        s.inputs(0.8f, 0, 0);
        s.seconds(2);
        speed[split] = s.truck->forwardSpeed();
    }
    EXPECT_GT(speed[0], 3.0f);
    EXPECT_GT(speed[1], 0.85f * speed[0]);
}
