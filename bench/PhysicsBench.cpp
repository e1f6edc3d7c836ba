// What our physics step costs over Bullet's own: a hundred boxes dropped in a 10 x 10 grid from
// 2 to 11 m onto a static ground box, stepped for three seconds (150 fixed steps: the fall, the
// landing, the settling), once through the engine's frame with the PhysicsWorld and once in a bare
// btDiscreteDynamicsWorld holding the same bodies. Each iteration builds its world untimed and
// times the 150 steps. PhysicsBench/Ratio runs both back to back and reports ours / bare.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/StepBench.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/prefs/PreferenceStore.h"

namespace {

constexpr int kSide = 10;
constexpr int kSteps = 150;
constexpr float kStep = 0.02f;

btVector3 dropPoint(int i) { return {(i % kSide) * 1.5f - 7, 2 + (i / kSide) * 1.0f, ((i * 7) % kSide) * 1.5f - 7}; }

// The engine with its physics world and the scene of boxes.
struct OurWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::PhysicsWorld physics{engine};
    OurWorld() {
        engine.setPrefs(&store);
        tw::SceneObject* ground = engine.scene().createObject("Ground");
        ground->transform.localPosition = {0, -0.5f, 0};
        ground->addComponent<tw::BoxCollider>()->size = {100, 1, 100};
        for (int i = 0; i < kSide * kSide; ++i) {
            tw::SceneObject* o = engine.scene().createObject("Box");
            btVector3 p = dropPoint(i);
            o->transform.localPosition = {p.x(), p.y(), p.z()};
            o->addComponent<tw::RigidBody>()->mass = 1;
            o->addComponent<tw::BoxCollider>();
        }
    }
    void step() { engine.frame(kStep); }
};

// Bullet alone, set up as the PhysicsWorld sets up its bodies (no damping, the same sleeping
// thresholds), each box a plain box shape.
struct BareWorld : bench::BulletWorld {
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btCollisionObject ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareWorld() {
        ground.setCollisionShape(&groundShape);
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        addStatic(ground);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kSide * kSide; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setOrigin(dropPoint(i));
            info.m_linearSleepingThreshold = 0.05f;
            info.m_angularSleepingThreshold = 0.05f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BareWorld() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(&ground);
    }
    void step() { world.stepSimulation(kStep, 0, kStep); }
};

template <class World> void fallingBoxes(benchmark::State& state) { bench::timedSteps<World>(state, kSteps, "steps"); }

void ratio(benchmark::State& state) {
    double ours = 0, bare = 0;
    for (auto _ : state) {
        ours += bench::episodeSeconds<OurWorld>(kSteps);
        bare += bench::episodeSeconds<BareWorld>(kSteps);
    }
    state.counters["ours_over_bare"] = bare > 0 ? ours / bare : 0;
}

} // namespace

BENCHMARK_TEMPLATE(fallingBoxes, OurWorld)->Name("PhysicsBench/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(fallingBoxes, BareWorld)->Name("PhysicsBench/Bare")->Unit(benchmark::kMillisecond);
BENCHMARK(ratio)->Name("PhysicsBench/Ratio")->Unit(benchmark::kMillisecond)->Iterations(20);
