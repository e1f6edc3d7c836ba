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

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
constexpr float kBareDrive = 1000; // N
constexpr float kBareSteer = 0.15f; // rad
const tw::Vec3 kBox{1.9f, 0.8f, 3.9f};
const tw::Vec3 kWheels[4] = {
    {-0.8f, -0.28f, 1.5f}, {0.8f, -0.28f, 1.5f}, {-0.8f, -0.28f, -1.5f}, {0.8f, -0.28f, -1.5f}};

std::vector<float> heights() {
    auto h = tw::Terrain::generateHeights(3, kSamples);
    for (float& v : h)
        v *= kHills;
    return h;
}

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

// A ray that passes through the body it is cast from.
struct RayPastSelf : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* self;
    RayPastSelf(const btVector3& from, const btVector3& to, const btCollisionObject* s)
        : ClosestRayResultCallback(from, to), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return static_cast<const btCollisionObject*>(proxy->m_clientObject) != self &&
               ClosestRayResultCallback::needsCollision(proxy);
    }
};

struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<float> grid = heights();
    std::unique_ptr<btHeightfieldTerrainShape> groundShape;
    btCollisionObject ground;
    btBoxShape box{btVector3(kBox.x * 0.5f, kBox.y * 0.5f, kBox.z * 0.5f)};
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BareWorld(int count) {
        world.setGravity(btVector3(0, -9.81f, 0));
        float lo = grid[0], hi = grid[0];
        for (float v : grid)
            lo = std::min(lo, v), hi = std::max(hi, v);
        groundShape = std::make_unique<btHeightfieldTerrainShape>(kSamples, kSamples, grid.data(), lo, hi, 1, false);
        float cell = kSize / (kSamples - 1);
        groundShape->setLocalScaling(btVector3(cell, 1, cell));
        ground.setCollisionShape(groundShape.get());
        ground.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(kSize / 2, (lo + hi) / 2, kSize / 2)));
        world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        for (int i = 0; i < count; ++i) {
            auto shape = std::make_unique<btCompoundShape>(true, 1);
            // The centre of mass sits 0.36 m below the box's middle, as ours does.
            shape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.36f, 0)), &box);
            btVector3 inertia;
            shape->calculateLocalInertia(1600, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1600, nullptr, shape.get(), inertia);
            tw::Vec3 at = start(i, 0);
            btVector3 from(at.x, 100, at.z), to(at.x, -100, at.z);
            btCollisionWorld::ClosestRayResultCallback below(from, to);
            world.rayTest(from, to, below);
            float y = below.hasHit() ? below.m_hitPointWorld.y() : 0;
            info.m_startWorldTransform.setOrigin(btVector3(at.x, y + 1.5f - 0.36f, at.z));
            info.m_linearSleepingThreshold = 0.05f;
            info.m_angularSleepingThreshold = 0.05f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
            shapes.push_back(std::move(shape));
        }
        for (int i = 0; i < kSettle; ++i)
            step();
    }
    ~BareWorld() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(&ground);
    }
    [[gnu::noinline]] void step() {
        const btVector3 steered(std::sin(kBareSteer), 0, std::cos(kBareSteer)), straight(0, 0, 1);
        for (auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            btVector3 down = -t.getBasis().getColumn(1);
            for (int i = 0; i < 4; ++i) {
                const tw::Vec3& w = kWheels[i];
                btVector3 mount = t * btVector3(w.x, w.y + 0.36f, w.z);
                btVector3 end = mount + down * 0.7f;
                RayPastSelf ray(mount, end, b.get());
                world.rayTest(mount, end, ray);
                if (!ray.hasHit()) continue;
                float compression = 0.7f * (1 - ray.m_closestHitFraction);
                btVector3 at = ray.m_hitPointWorld - t.getOrigin();
                btVector3 v = b->getVelocityInLocalPoint(at);
                float load = std::max(0.0f, 38000 * compression - 4200 * -v.dot(down));
                // The tyre: along the ground, half the sideways sliding out in a step and the
                // drive forward, as far as the grip holds.
                btVector3 n = ray.m_hitNormalWorld.fuzzyZero() ? -down : ray.m_hitNormalWorld.normalized();
                btVector3 heading = t.getBasis() * (i < 2 ? steered : straight);
                btVector3 forward = heading - n * heading.dot(n);
                if (forward.fuzzyZero()) continue;
                forward.normalize();
                btVector3 side = n.cross(forward);
                float most = kBareGrip * load;
                float sideways = std::clamp(-0.5f * v.dot(side) * (load / 9.81f) / kStep, -most, most);
                float drive = std::min(kBareDrive, most);
                b->applyForce(-down * load + forward * drive + side * sideways, at);
            }
        }
        world.stepSimulation(kStep, 0, kStep);
    }
};

template <class World> void drive(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>(count);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            w->step();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class World> double episodeSeconds(int count) {
    World w(count);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i)
        w.step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void ratio(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double ours = 0, bare = 0;
    std::vector<double> pairs;
    for (auto _ : state) {
        double o = episodeSeconds<OurWorld>(count), b = episodeSeconds<BareWorld>(count);
        ours = pairs.empty() ? o : std::min(ours, o);
        bare = pairs.empty() ? b : std::min(bare, b);
        pairs.push_back(b > 0 ? o / b : 0);
    }
    // Each pair of episodes runs back to back, under the same load: the middle of their ratios
    // holds when the machine speeds up or slows down during the run.
    std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(pairs.size() / 2), pairs.end());
    state.counters["ours_over_bare"] = pairs.empty() ? 0 : pairs[pairs.size() / 2];
    state.counters["ours_ns"] = ours / kSteps * 1e9;
    state.counters["bare_ns"] = bare / kSteps * 1e9;
}

} // namespace

BENCHMARK_TEMPLATE(drive, OurWorld)->Name("VehicleBench/Ours")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(drive, BareWorld)->Name("VehicleBench/Bare")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ratio)->Name("VehicleBench/Ratio")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);
