// What racing costs, headless.
//
// RaceBench/Frame: one race frame (1/60 s, the whole engine frame) with six cars made from the
// race car templates (the player's and five computer cars of both models) going round a ring of
// 36 path nodes on a 400 m terrain, every car's lap timing and computer driver on; reported as
// simulated seconds per wall second (the goal is 100 or more).
//
// RaceBench/Ratio/N: our race car step against bare Bullet with the same bodies, as the truck
// bench does it. Ours is the whole engine step: every VehicleControl and WheelCollider step (four
// suspension rays a car), the physics world's step and its write-back. Bare is Bullet alone with
// the same compound box of the same mass, the same height grid and the same four rays a car, each
// pushing the body with a plain spring and a plain tyre (sideways grip and a fixed drive), stepped
// by stepSimulation. Forty episodes of each, in pairs; the median of the pairs' ours / bare and
// each side's fastest step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Components.h"
#include "app/Game.h"
#include "bench/StepBench.h"
#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneBuilder.h"
#include "race/AIVehicle.h"
#include "race/GameUI.h"
#include "race/VehicleControl.h"

namespace {

constexpr int kSamples = 129;
constexpr float kSize = 400;
constexpr float kHills = 1.5f; // metres: gentle rolling ground
constexpr float kFrame = 1.0f / 60, kStep = 0.02f;
constexpr int kSettle = 50, kSteps = 200;
constexpr float kRing = 90; // radius of the ring of nodes (m)
constexpr int kNodes = 36;
const char* const kGrid[6] = {"cars/Comet",   "cars/CometAI", "cars/BruteAI",
                              "cars/CometAI", "cars/BruteAI", "cars/BruteAI"};

std::vector<float> heights() { return bench::hillyGround(5, kSamples, kHills); }

struct Race {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::PhysicsWorld physics{engine};
    tw::Terrain* terrain = nullptr;
    std::vector<VehicleControl*> cars;

    // `racing`: the computer drives every car (the player's too, as after a finish). Otherwise
    // every car takes full throttle from the keys' axis, for the step ratio.
    Race(int count, bool racing) {
        app::registerAllComponents();
        engine.setPrefs(&store);
        tw::Time::setFixedStep(kStep);
        tw::Assets::setRoot(app::defaultAssetsDir());
        std::string error;
        tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error);
        tw::SceneObject* ground = engine.scene().createObject("Ground");
        ground->tag = "street";
        terrain = ground->addComponent<tw::Terrain>();
        terrain->size = {kSize, kSize};
        terrain->setHeights(kSamples, kSamples, heights());
        auto* hud = engine.scene().createObject("HUD")->addComponent<GameUI>();
        hud->gameStarted = true; // (before the start every car stands on its brakes)
        // Past the finish, so the computer keeps the player's car too.
        hud->gameFinished = racing;
        auto* level = engine.scene().createObject("Level")->addComponent<AIControl>();
        // A ring of nodes round the middle, each facing the next (clockwise seen from above).
        std::vector<tw::SceneObject*> nodes;
        tw::SceneObject* path = engine.scene().createObject("Path");
        const tw::Vec3 centre{kSize / 2, 0, kSize / 2};
        for (int i = 0; i < kNodes; ++i) {
            float a = 2 * tw::kPi * static_cast<float>(i) / kNodes;
            tw::Vec3 p = centre + tw::Vec3{kRing * std::sin(a), 0, kRing * std::cos(a)};
            p.y = terrain->heightAt(p);
            tw::SceneObject* n = engine.scene().createObject(std::to_string(i + 1), path);
            n->transform.setPosition(p);
            n->addComponent<AINode>();
            nodes.push_back(n);
        }
        for (int i = 0; i < kNodes; ++i) {
            auto* a = nodes[static_cast<size_t>(i)]->getComponent<AINode>();
            a->nextNode = nodes[static_cast<size_t>((i + 1) % kNodes)];
            a->previousNode = nodes[static_cast<size_t>((i + kNodes - 1) % kNodes)];
            a->OnDrawGizmos();
        }
        level->firstAINode = nodes[0];
        level->startPoint = nodes[0];
        // The grid: pairs of cars a few metres apart, just past the lap node.
        tw::Transform& first = nodes[0]->transform;
        for (int i = 0; i < count; ++i) {
            const std::string name = kGrid[i % 6];
            std::string why;
            tw::TemplateRef ref{name, tw::Assets::templateData(name, why)};
            tw::Vec3 at = first.position() + first.forward() * (2.0f + 7.0f * static_cast<float>(i / 2)) +
                          first.right() * (i % 2 ? 2.5f : -2.5f);
            at.y = terrain->heightAt(at) + 0.7f;
            tw::SceneObject* o = tw::SceneBuilder::instantiate(ref, at, first.rotation());
            if (!o) continue;
            auto* car = o->getComponent<VehicleControl>();
            if (!car) continue;
            car->vehicleMode = racing ? VehicleControl::VehicleMode::AICar : VehicleControl::VehicleMode::Player;
            cars.push_back(car);
        }
        if (!racing) tw::Input::setAxis("Vertical", 1);
        for (int i = 0; i < kSettle; ++i)
            engine.frame(kStep);
    }
    ~Race() { tw::Input::setAxis("Vertical", 0); }
    [[gnu::noinline]] void step() { engine.frame(kStep); }
};

void frame(benchmark::State& state) {
    auto race = std::make_unique<Race>(6, true);
    if (race->cars.size() != 6) {
        state.SkipWithError("the race car templates did not build");
        return;
    }
    // Off the grid and up to speed before the clock starts.
    for (int i = 0; i < 300; ++i)
        race->engine.frame(kFrame);
    double simulated = 0;
    for (auto _ : state) {
        race->engine.frame(kFrame);
        simulated += kFrame;
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    int laps = 0;
    for (VehicleControl* car : race->cars)
        if (auto* ai = car->object().getComponent<AIVehicle>()) laps += ai->currentLap;
    state.counters["laps"] = laps;
}

// The Comet's body and wheels, as its template has them.
constexpr float kMass = 1050, kComY = -0.3f, kSpring = 25000, kDamper = 1800, kReach = 0.2f + 0.33f;
const tw::Vec3 kBox{1.7f, 0.7f, 4.0f}, kBoxCentre{0, 0.1f, 0};
const tw::Vec3 kWheels[4] = {
    {0.74f, -0.05f, 1.3f}, {-0.74f, -0.05f, 1.3f}, {0.74f, -0.05f, -1.3f}, {-0.74f, -0.05f, -1.3f}};

// The bare car: the Comet's box and mass, four rays, the drive on the rear wheels, none turned.
const bench::BareVehicle kBare{.mass = kMass,
                               .box = kBox,
                               .boxCentre = kBoxCentre,
                               .comY = kComY,
                               .wheels = kWheels,
                               .spring = kSpring,
                               .damper = kDamper,
                               .reach = kReach,
                               .grip = 1.5f,
                               .drive = {0, 0, 2000, 2000},
                               .steer = {0, 0, 0, 0}};

struct Bare : bench::BareWorld {
    explicit Bare(int count) : bench::BareWorld(kBare, kStep, heights(), kSamples, kSize) {
        for (int i = 0; i < count; ++i)
            add(kSize / 2 - 2.5f + 5.0f * static_cast<float>(i % 2), kSize / 2 + 7.0f * static_cast<float>(i / 2),
                0.7f + kComY);
        for (int i = 0; i < kSettle; ++i)
            step();
    }
};

void ratio(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::stepRatio(
        state, kSteps, [&] { return bench::episodeSeconds<Race>(kSteps, count, false); },
        [&] { return bench::episodeSeconds<Bare>(kSteps, count); });
}

} // namespace

BENCHMARK(frame)->Name("RaceBench/Frame")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ratio)->Name("RaceBench/Ratio")->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(40);
