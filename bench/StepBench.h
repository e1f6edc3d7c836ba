#pragma once
// What the physics and driving benches share: a Bullet world of our own set-up, timed runs of
// fixed steps, the ratio of ours to bare Bullet from episodes run in pairs; and for the driving
// benches the rolling ground they drive on and their bare side: Bullet alone with the same bodies
// (a compound of one box each), the same height grid and the same four suspension rays a vehicle,
// each pushing its body with a plain spring and a plain tyre, stepped by stepSimulation.

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/physics/Terrain.h"

namespace bench {

// The generated ground of `seed`, its heights scaled to `hills` metres.
inline std::vector<float> hillyGround(int seed, int samples, float hills) {
    auto h = tw::Terrain::generateHeights(seed, samples);
    for (float& v : h)
        v *= hills;
    return h;
}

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

// A bare vehicle's body and tyres. The body's centre of mass sits `comY` from the middle of its
// box's frame (the box's own centre at `boxCentre` in that frame); each wheel's suspension ray
// starts at its mount and reaches `reach` down.
struct BareVehicle {
    float mass;
    tw::Vec3 box, boxCentre;
    float comY;
    const tw::Vec3* wheels; // four mounts
    float spring, damper, reach;
    float grip; // the most a tyre pushes, as a fraction of its load
    // The drive a wheel puts down (N) and the angle (rad) its heading turns by, by wheel.
    float drive[4];
    float steer[4];
};

// A plain Bullet dynamics world under the earth's gravity.
struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    BulletWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
    BulletWorld(const BulletWorld&) = delete;
    BulletWorld& operator=(const BulletWorld&) = delete;
    // A static collision object, which collides with everything but other static ones.
    void addStatic(btCollisionObject& o) {
        world.addCollisionObject(&o, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
};

// Bullet alone: the ground and the bodies of one kind of bare vehicle.
struct BareWorld : BulletWorld {
    BareVehicle kind;
    float fixedStep;
    std::vector<float> grid;
    std::unique_ptr<btHeightfieldTerrainShape> groundShape;
    btCollisionObject ground;
    btBoxShape box;
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // A square ground `size` metres across of samples x samples heights, its corner at the origin.
    BareWorld(const BareVehicle& vehicle, float stepLength, std::vector<float> heights, int samples, float size)
        : kind(vehicle), fixedStep(stepLength), grid(std::move(heights)),
          box(btVector3(vehicle.box.x * 0.5f, vehicle.box.y * 0.5f, vehicle.box.z * 0.5f)) {
        float lo = grid[0], hi = grid[0];
        for (float v : grid)
            lo = std::min(lo, v), hi = std::max(hi, v);
        groundShape = std::make_unique<btHeightfieldTerrainShape>(samples, samples, grid.data(), lo, hi, 1, false);
        float cell = size / static_cast<float>(samples - 1);
        groundShape->setLocalScaling(btVector3(cell, 1, cell));
        ground.setCollisionShape(groundShape.get());
        ground.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(size / 2, (lo + hi) / 2, size / 2)));
        addStatic(ground);
    }
    ~BareWorld() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(&ground);
    }

    // A body whose centre of mass stands `lift` metres above the ground at (x, z), heading +z.
    btRigidBody* add(float x, float z, float lift) {
        auto shape = std::make_unique<btCompoundShape>(true, 1);
        shape->addChildShape(btTransform(btQuaternion::getIdentity(),
                                         btVector3(kind.boxCentre.x, kind.boxCentre.y - kind.comY, kind.boxCentre.z)),
                             &box);
        btVector3 inertia;
        shape->calculateLocalInertia(kind.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(kind.mass, nullptr, shape.get(), inertia);
        btVector3 from(x, 100, z), to(x, -100, z);
        btCollisionWorld::ClosestRayResultCallback below(from, to);
        world.rayTest(from, to, below);
        float y = below.hasHit() ? below.m_hitPointWorld.y() : 0;
        info.m_startWorldTransform.setOrigin(btVector3(x, y + lift, z));
        info.m_linearSleepingThreshold = 0.05f;
        info.m_angularSleepingThreshold = 0.05f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        shapes.push_back(std::move(shape));
        return bodies.back().get();
    }

    // Each wheel's spring and tyre push its body (along the ground: half the sideways sliding
    // out in a step and the drive forward, as far as the grip holds), then Bullet steps.
    [[gnu::noinline]] void step() {
        for (auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            btVector3 down = -t.getBasis().getColumn(1);
            for (int i = 0; i < 4; ++i) {
                const tw::Vec3& w = kind.wheels[i];
                btVector3 mount = t * btVector3(w.x, w.y - kind.comY, w.z);
                btVector3 end = mount + down * kind.reach;
                RayPastSelf ray(mount, end, b.get());
                world.rayTest(mount, end, ray);
                if (!ray.hasHit()) continue;
                float compression = kind.reach * (1 - ray.m_closestHitFraction);
                btVector3 at = ray.m_hitPointWorld - t.getOrigin();
                btVector3 v = b->getVelocityInLocalPoint(at);
                float load = std::max(0.0f, kind.spring * compression - kind.damper * -v.dot(down));
                btVector3 n = ray.m_hitNormalWorld.fuzzyZero() ? -down : ray.m_hitNormalWorld.normalized();
                btVector3 heading = t.getBasis() * btVector3(std::sin(kind.steer[i]), 0, std::cos(kind.steer[i]));
                btVector3 forward = heading - n * heading.dot(n);
                if (forward.fuzzyZero()) continue;
                forward.normalize();
                btVector3 side = n.cross(forward);
                float most = kind.grip * load;
                float sideways = std::clamp(-0.5f * v.dot(side) * (load / 9.81f) / fixedStep, -most, most);
                float drive = std::min(kind.drive[i], most);
                b->applyForce(-down * load + forward * drive + side * sideways, at);
            }
        }
        world.stepSimulation(fixedStep, 0, fixedStep);
    }
};

// Times `steps` steps of a world made from `args` each iteration (the making and the unmaking
// untimed), and reports the steps' rate as the counter `counter`.
template <class World, class... Args>
void timedSteps(benchmark::State& state, int steps, const char* counter, const Args&... args) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>(args...);
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i)
            w->step();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * steps,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Wall seconds of `steps` steps of a world made (and settled) beforehand from `args`.
template <class World, class... Args> double episodeSeconds(int steps, const Args&... args) {
    World w(args...);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i)
        w.step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Runs an episode of ours and one of bare a benchmark iteration, back to back, and reports the
// median of the pairs' ours / bare and each side's fastest step: each pair runs under the same
// load, so the middle of their ratios holds when the machine speeds up or slows down during the
// run, and other work on the machine only ever slows an episode down.
template <class Ours, class Bare> void stepRatio(benchmark::State& state, int steps, Ours ours, Bare bare) {
    double fastestOurs = 0, fastestBare = 0;
    std::vector<double> pairs;
    for (auto _ : state) {
        double o = ours(), b = bare();
        fastestOurs = pairs.empty() ? o : std::min(fastestOurs, o);
        fastestBare = pairs.empty() ? b : std::min(fastestBare, b);
        pairs.push_back(b > 0 ? o / b : 0);
    }
    std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(pairs.size() / 2), pairs.end());
    state.counters["ours_over_bare"] = pairs.empty() ? 0 : pairs[pairs.size() / 2];
    state.counters["ours_ns"] = fastestOurs / steps * 1e9;
    state.counters["bare_ns"] = fastestBare / steps * 1e9;
}

} // namespace bench
