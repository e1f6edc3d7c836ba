#pragma once
// The physics world on Bullet: one per engine, a subsystem stepped once per fixed step.
//
// RigidBody, the colliders and HingeJoint tell the world when they are enabled and disabled; the
// world builds their Bullet side lazily, before its next step or cast, and drops it when they are
// disabled or destroyed and when the scene closes. Each fixed step, after every onPhysicsStep:
//  1. bodies, colliders and hinges enabled since the last step are built; transforms moved in code
//     are taken over (kinematic bodies follow theirs);
//  2. Bullet steps once, by exactly the fixed step (stepSimulation(step, 0): it keeps no clock);
//  3. dynamic bodies write their pose back to their transforms, then drag slows them;
//  4. the contacts and trigger overlaps Bullet found in the step are compared with the last
//     step's and delivered: onTriggerEnter/onTriggerLeave once per crossing, onCollisionBegin and
//     then onCollisionContinue, to the components of both objects (and of the object of each
//     side's body, when that is another one).
// A pair of which neither side has a body (two static colliders) reports nothing; nor does a
// collider that is disabled or destroyed while it touches something.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace tw {

class Collider;
class RigidBody;
class HingeJoint;
class SceneObject;

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// What a ray or line cast hit. The pointers are valid until the objects are destroyed.
struct CastHit {
    Collider* collider = nullptr;
    SceneObject* object = nullptr; // the collider's object
    RigidBody* body = nullptr;     // the body the collider belongs to, null when static
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class PhysicsWorld : public Subsystem {
public:
    // Registers with `engine` as one of its subsystems (and leaves it again when destroyed).
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of the running engine; current() aborts, with a message, when there is none.
    static PhysicsWorld& current();
    static PhysicsWorld* currentOrNull();

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // The nearest collider along a ray from `origin` (direction need not be unit length; a zero
    // one hits nothing), up to `maxDistance` metres. Colliders whose object's layer is not in
    // `layerMask` are passed through (a layer outside 0..31 counts as 0); triggers count only
    // when `includeTriggers` is set. A ray starting inside a solid shape does not hit it; the
    // triangles of meshes and height grids are hit from either side.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, CastHit& hit, uint32_t layerMask = kAllLayers,
                 bool includeTriggers = false);
    // The same along the segment from `from` to `to`.
    bool linecast(Vec3 from, Vec3 to, CastHit& hit, uint32_t layerMask = kAllLayers, bool includeTriggers = false);
    // The same as raycast, for the many short rays cast about one body in a step (a vehicle's
    // wheels): the colliders within `margin` of the body's bounds are looked up once, and every
    // ray that stays inside that box is tested against just those instead of searching the whole
    // world again. A ray leaving the box widens it. Without a built body it is a plain raycast.
    bool raycastNear(const RigidBody& near, float margin, Vec3 origin, Vec3 direction, float maxDistance,
                     CastHit& hit, uint32_t layerMask = kAllLayers, bool includeTriggers = false);

    // Counts for tests and benches: collision objects (bodies, static and trigger colliders) and
    // constraints in the Bullet world, and the bodies the world knows of.
    size_t bulletObjectCount() const;
    size_t bulletConstraintCount() const;
    size_t bodyCount() const;

    void physicsStep(float step) override;
    void sceneClosing(Scene& scene) override;

    // Component plumbing (RigidBody, Collider and HingeJoint only).
    void enlist(RigidBody& body);
    void drop(RigidBody& body);
    void enlist(Collider& collider);
    void drop(Collider& collider);
    void refresh(Collider& collider);
    void enlist(HingeJoint& joint);
    void drop(HingeJoint& joint);
    RigidBody* bodyOf(const Collider& collider) const;

    struct Impl;

private:
    Engine& engine;
    std::unique_ptr<Impl> impl;
};

} // namespace tw
