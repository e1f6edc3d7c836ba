// What driving costs: one pickup, then ten, driving round on a 400 m generated terrain (129 x 129
// heights), stepped for four seconds (200 fixed steps) after a second to settle. Ours is the whole
// engine frame: every TruckDrive and WheelCollider step (four suspension rays a truck), the
// physics world's step and its write-back (the wheels' casts meet the height grid's triangles
// directly, not through Bullet's walk over the grid). Bare is Bullet alone with the same bodies
// (a compound of one box each), the same height grid and the same four rays a truck, each pushing the body
// with a plain spring and a plain tyre (sideways grip, a fixed drive, front wheels turned a
// little, so that the bare trucks drive round too), stepped by stepSimulation.
// VehicleBench/Ratio/N runs forty episodes of each, in pairs, and reports the median of the
// pairs' ours / bare, and each side's fastest step (other work on the machine only ever slows an
// episode down).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/StepBench.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/vehicle/TruckDrive.h"

namespace {

constexpr int kSamples = 129;
constexpr float kSize = 400;
constexpr float kHills = 4; // metres: rolling ground the trucks drive over without tipping
constexpr int kSettle = 50, kSteps = 200;
constexpr float kStep = 0.02f;
constexpr int kTruckLayer = 8;
// The bare trucks' tyres: grip as a fraction of the load, the drive of each wheel (about what
// ours put down in first gear at half throttle) and the front wheels' angle.
constexpr float kBareGrip = 1.0f;
constexpr float kBareDrive = 1000;  // N
constexpr float kBareSteer = 0.15f; // rad
const tw::Vec3 kBox{1.9f, 0.8f, 3.9f};
const tw::Vec3 kWheels[4] = {
    {-0.8f, -0.28f, 1.5f}, {0.8f, -0.28f, 1.5f}, {-0.8f, -0.28f, -1.5f}, {0.8f, -0.28f, -1.5f}};

std::vector<float> heights() { return bench::hillyGround(3, kSamples, kHills); }

// Where truck i starts: a row across the middle of the terrain, 12 m apart.
tw::Vec3 start(int i, float groundHeight) { return {140.0f + 12.0f * i, groundHeight + 1.5f, 200}; }

struct OurWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::PhysicsWorld physics{engine};
    std::vector<tw::TruckDrive*> trucks;

    explicit OurWorld(int count) {
        engine.setPrefs(&store);
        tw::Time::setFixedStep(kStep);
        tw::SceneObject* ground = engine.scene().createObject("Ground");
        auto* terrain = ground->addComponent<tw::Terrain>();
        terrain->size = {kSize, kSize};
        terrain->setHeights(kSamples, kSamples, heights());
        for (int i = 0; i < count; ++i) {
            tw::SceneObject* root = engine.scene().createObject("Truck" + std::to_string(i));
            root->layer = kTruckLayer;
            tw::Vec3 at = start(i, 0);
            root->transform.setPosition(at + tw::Vec3{0, terrain->heightAt(at), 0});
            auto* body = root->addComponent<tw::RigidBody>();
            body->mass = 1600;
            body->centreOfMass = {0, -0.36f, 0};
            root->addComponent<tw::BoxCollider>()->size = kBox;
            auto* drive = root->addComponent<tw::TruckDrive>();
            for (int w = 0; w < 4; ++w) {
                tw::SceneObject* o = engine.scene().createObject("Wheel", root);
                o->layer = kTruckLayer;
                o->transform.localPosition = kWheels[w];
                auto* c = o->addComponent<tw::WheelCollider>();
                c->radius = 0.4f;
                c->spring = 38000;
                c->damper = 4200;
                tw::TruckWheel tw;
                tw.collider = c;
                tw.steered = w < 2;
                tw.handbrake = w >= 2;
                drive->wheels.push_back(tw);
            }
            drive->throttle = 0.5f;
            drive->steer = 0.3f;
            trucks.push_back(drive);
        }
        for (int i = 0; i < kSettle; ++i)
            step();
    }
    // Kept out of line, as the bare step is, so that profiles can tell the two apart.
    [[gnu::noinline]] void step() { engine.frame(kStep); }
};

// The bare truck: the same box and mass, four rays, a drive on every wheel and the front ones
// turned a little.
const bench::BareVehicle kBare{.mass = 1600,
                               .box = kBox,
                               .boxCentre = {0, 0, 0},
                               .comY = -0.36f,
                               .wheels = kWheels,
                               .spring = 38000,
                               .damper = 4200,
                               .reach = 0.7f,
                               .grip = kBareGrip,
                               .drive = {kBareDrive, kBareDrive, kBareDrive, kBareDrive},
                               .steer = {kBareSteer, kBareSteer, 0, 0}};

struct BareWorld : bench::BareWorld {
    explicit BareWorld(int count) : bench::BareWorld(kBare, kStep, heights(), kSamples, kSize) {
        for (int i = 0; i < count; ++i) {
            tw::Vec3 at = start(i, 0);
            add(at.x, at.z, 1.5f - 0.36f);
        }
        for (int i = 0; i < kSettle; ++i)
            step();
    }
};

template <class World> void drive(benchmark::State& state) {
    bench::timedSteps<World>(state, kSteps, "step", static_cast<int>(state.range(0)));
}

void ratio(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::stepRatio(
        state, kSteps, [&] { return bench::episodeSeconds<OurWorld>(kSteps, count); },
        [&] { return bench::episodeSeconds<BareWorld>(kSteps, count); });
}

} // namespace

BENCHMARK_TEMPLATE(drive, OurWorld)->Name("VehicleBench/Ours")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(drive, BareWorld)->Name("VehicleBench/Bare")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ratio)->Name("VehicleBench/Ratio")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);
