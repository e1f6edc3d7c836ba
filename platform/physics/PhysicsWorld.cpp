// Sections: conversions; records; the world's state; building (bodies, colliders, compounds,
// hinges); the step; gathering and delivering contacts and trigger overlaps; casts; plumbing.

#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Time.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ColliderShape.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/RigidBody.h"

namespace tw {

// ---- Conversions. Our quaternions and Bullet's use the same formulae, so values pass straight
// through; only the reading of the axes (ours: x right, y up, z forward) is ours.

namespace {
btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat toQuat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

btTransform poseOf(const SceneObject& o) {
    return btTransform(toBt(o.transform.rotation()), toBt(o.transform.position()));
}

// Contact points further apart than this do not count as touching (Bullet keeps points a little
// beyond contact so that resting contacts do not flicker from step to step).
constexpr btScalar kTouching = 0.01f;
// Bodies slower than these (m/s, rad/s) for Bullet's deactivation time fall asleep. Bullet's own
// defaults (0.8 and 1) would put a slowly crawling truck to sleep.
constexpr btScalar kSleepLinear = 0.05f, kSleepAngular = 0.05f;
// The lightest a dynamic body can be (kg): zero or negative masses would make it static.
constexpr float kMinimumMass = 1e-4f;
// How far a cast with an infinite (or absurd) length reaches (metres).
constexpr float kFarthestCast = 1e6f;

// What a Bullet collision object's user pointer is.
constexpr int kColliderTag = 1, kBodyTag = 2;

uint64_t pairKey(uint32_t a, uint32_t b) { return (uint64_t{std::min(a, b)} << 32) | std::max(a, b); }
} // namespace

// ---- Records: what the world keeps for each component it knows of.

namespace physics {

struct BodyRecord;

struct ColliderRecord {
    Collider* component = nullptr;
    uint32_t id = 0;  // unique for the life of the world; pairs name colliders by it
    size_t index = 0; // in Impl::colliders
    ColliderShape shape;
    bool hasShape = false;
    bool trigger = false;
    bool pending = false; // waiting in Impl::pendingColliders to be built
    // Static colliders and triggers have a collision object of their own.
    std::unique_ptr<btCollisionObject> standalone;
    // The body this collider is a part of (a solid collider) or moves with (a trigger).
    BodyRecord* body = nullptr;
    // The object pose the standalone object was last placed at.
    Vec3 placedPosition;
    Quat placedRotation;
};

// A kinematic body's pose comes from its transform at each step (Bullet works out the velocity
// from the change, so kinematic bodies push dynamic ones properly). Dynamic bodies have none.
class FollowTransform : public btMotionState {
public:
    explicit FollowTransform(BodyRecord& r) : record(r) {}
    void getWorldTransform(btTransform& t) const override;
    // Dynamic bodies are written back by the world itself, after every step.
    void setWorldTransform(const btTransform&) override {}

private:
    BodyRecord& record;
};

struct BodyRecord {
    RigidBody* component = nullptr;
    size_t index = 0; // in Impl::bodies
    std::unique_ptr<btRigidBody> body;
    // Null while there are no parts, or one that serves as the body's shape by itself.
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::vector<ColliderRecord*> parts;     // the compound's children, in child order
    std::vector<ColliderRecord*> followers; // triggers moving with the body
    FollowTransform motion{*this};
    // The centre of mass in the object's frame (scaled); the Bullet body's frame sits there.
    Vec3 comOffset;
    bool inWorld = false;
    bool shapeDirty = true;
    // The component's values the Bullet body was last configured with.
    float builtMass = -1;
    bool builtKinematic = false, builtGravity = true;
    Vec3 builtCentre;
    // The object pose last written back (or taken over); a different one was set in code.
    Vec3 writtenPosition;
    Quat writtenRotation;
    // Linear velocity before the step, for the relative velocity of contacts.
    btVector3 velocityBefore{0, 0, 0};
    // What lies about the body for the rays cast from it (raycastNear): the box looked in, the
    // collision objects found there, and the world's layout they were found in (another one and
    // the list is stale: the pointers may be gone).
    uint64_t nearLayout = 0;
    btVector3 nearMin{0, 0, 0}, nearMax{0, 0, 0};
    std::vector<btCollisionObject*> near;

    btTransform frameFor(const btTransform& objectPose) const {
        return objectPose * btTransform(btQuaternion::getIdentity(), toBt(comOffset));
    }
    btTransform frame() const { return frameFor(poseOf(component->object())); }
    bool dynamic() const { return !builtKinematic; }
};

void FollowTransform::getWorldTransform(btTransform& t) const { t = record.frame(); }

struct JointRecord {
    HingeJoint* component = nullptr;
    size_t index = 0; // in Impl::joints
    std::unique_ptr<btHingeConstraint> constraint;
    BodyRecord* a = nullptr;
    BodyRecord* b = nullptr; // null: hinged to the world
};

} // namespace physics

using physics::BodyRecord;
using physics::ColliderRecord;
using physics::JointRecord;

// ---- The world's state.

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<BodyRecord>> bodies;
    std::vector<std::unique_ptr<ColliderRecord>> colliders;
    std::vector<std::unique_ptr<JointRecord>> joints;
    std::vector<ColliderRecord*> pendingColliders;
    bool jointsPending = false;
    // Shapes of parts taken out of a compound that still points at them until it is rebuilt.
    std::vector<ColliderShape> retired;
    uint32_t nextId = 1;

    // A pair of colliders touching or overlapping, by their ids (a side whose record has another
    // id, or none, is gone).
    struct Pair {
        uint64_t key;
        Ref<Collider> a, b;
        uint32_t idA, idB;
    };
    struct RawContact {
        uint64_t key;
        size_t order;      // keeps the points of a pair in Bullet's order after sorting
        ColliderRecord* a; // the side with the lower id
        ColliderRecord* b;
        bool trigger;
        btVector3 point;
        btVector3 normal; // from b towards a
        btScalar distance;
    };
    struct ContactGroup {
        Pair pair;
        size_t first, count;
        bool began;
        Vec3 velocityA, velocityB;
    };
    // The bodies whose poses go back after a step, with their depth in the scene tree.
    std::vector<std::pair<int, BodyRecord*>> moved;
    // Valid from gathering to the end of delivery; callbacks never reach these.
    std::vector<RawContact> raw;
    std::vector<Pair> triggersNow, triggersBefore, triggersLeft, triggersEntered;
    std::vector<ContactGroup> contacts;
    std::vector<uint64_t> touchingNow, touchingBefore;
    Collision collision;

    ~Impl() { dropAll(); }

    // -- Plumbing.
    void addBody(RigidBody& rb);
    void removeBody(BodyRecord& b);
    void addCollider(Collider& c);
    void removeCollider(ColliderRecord& c);
    void unhome(ColliderRecord& c);
    void unhomeSubtree(SceneObject& o);
    void wakeTouching(const btCollisionObject* gone);
    void addJoint(HingeJoint& h);
    void unbuildJoint(JointRecord& j);
    void removeJoint(JointRecord& j);
    void dropAll();

    // -- Building.
    void prepare();
    // Casts: prepare once per fixed step and frame, or again when something new is waiting to be
    // built. Within one step a cast sees the poses as they were at the step's first cast (wheels
    // cast dozens of times a step; syncing every body before each ray was a tenth of the step).
    void prepareForCast();
    uint64_t steps = 0, preparedStep = ~0ull, preparedFrame = ~0ull;
    // Counts changes to what the casts can meet: collision objects added, removed, moved or
    // reshaped. Lists of what lies near a body are good for one value only.
    uint64_t layout = 1;
    void changed() { ++layout; }
    void buildBody(BodyRecord& b);
    void home(ColliderRecord& c);
    void configure(BodyRecord& b);
    void moveCentre(BodyRecord& b);
    void shiftHinges(BodyRecord& b, const btTransform& back);
    bool buildJoint(JointRecord& j);
    BodyRecord* nearestBody(SceneObject& o) const;

    // -- Casts.
    bool cast(const RigidBody* near, float margin, Vec3 origin, Vec3 direction, float maxDistance, CastHit& hit,
              uint32_t layerMask, bool includeTriggers);
    // The collision objects within `margin` of the body's bounds and around the segment, kept for
    // the layout.
    const std::vector<btCollisionObject*>& nearby(BodyRecord& b, float margin, const btVector3& from,
                                                  const btVector3& to);

    // -- The step.
    void step(float dt);
    void gather();
    void deliver();

    ColliderRecord* colliderOf(const btCollisionObject* o, int index) const;
};

// ---- Building.

BodyRecord* PhysicsWorld::Impl::nearestBody(SceneObject& start) const {
    for (SceneObject* o = &start; o; o = o->parent())
        for (auto& c : o->components())
            if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->record && !rb->isPendingDestroy())
                return rb->record;
    return nullptr;
}

void PhysicsWorld::Impl::buildBody(BodyRecord& b) {
    RigidBody& rb = *b.component;
    b.comOffset = scale(rb.centreOfMass, rb.transform().lossyScale());
    b.builtCentre = rb.centreOfMass;
    btRigidBody::btRigidBodyConstructionInfo info(0, &b.motion, &b.empty, btVector3(0, 0, 0));
    info.m_linearSleepingThreshold = kSleepLinear;
    info.m_angularSleepingThreshold = kSleepAngular;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(kBodyTag);
    b.writtenPosition = rb.transform().position();
    b.writtenRotation = rb.transform().rotation();
    b.shapeDirty = true;
    rb.bullet = b.body.get();
    b.body->setLinearVelocity(toBt(rb.storedVelocity));
    b.body->setAngularVelocity(toBt(rb.storedAngularVelocity));
}

void PhysicsWorld::Impl::home(ColliderRecord& c) {
    changed();
    Collider& col = *c.component;
    BodyRecord* body = nearestBody(col.object());
    bool moving = body && !body->component->isKinematic;
    ColliderShape s;
    bool built = false;
    Engine::guarded(&col, "building a collider",
                    [&] { built = col.buildShape(s, col.transform().lossyScale(), moving); });
    if (!built || !s.shape) return; // nothing to collide with; refresh() tries again
    c.shape = std::move(s);
    c.hasShape = true;
    c.trigger = col.isTrigger;
    c.body = body;
    if (body && !c.trigger) {
        body->parts.push_back(&c);
        body->shapeDirty = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.shape.shape.get());
    obj->setUserPointer(&c);
    obj->setUserIndex(kColliderTag);
    obj->setFriction(col.friction);
    obj->setRestitution(col.bounciness);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    int group = btBroadphaseProxy::StaticFilter;
    int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (body) {
        // A trigger riding on a body: it moves, so it meets static colliders too.
        flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = btBroadphaseProxy::DefaultFilter;
        mask = btBroadphaseProxy::AllFilter;
        obj->setActivationState(DISABLE_DEACTIVATION);
        obj->setIgnoreCollisionCheck(body->body.get(), true);
        body->followers.push_back(&c);
    }
    obj->setCollisionFlags(flags);
    c.placedPosition = col.transform().position();
    c.placedRotation = col.transform().rotation();
    obj->setWorldTransform(poseOf(col.object()) * c.shape.offset);
    world.addCollisionObject(obj.get(), group, mask);
    c.standalone = std::move(obj);
}

void PhysicsWorld::Impl::configure(BodyRecord& b) {
    changed();
    RigidBody& rb = *b.component;
    btRigidBody& body = *b.body;
    if (b.inWorld) world.removeRigidBody(&body);
    b.inWorld = false;

    if (rb.centreOfMass != b.builtCentre) {
        // The Bullet body's frame moves with the centre of mass; hinges hold frames in it.
        Vec3 next = scale(rb.centreOfMass, rb.transform().lossyScale());
        shiftHinges(b, btTransform(btQuaternion::getIdentity(), toBt(b.comOffset - next)));
        btTransform objectPose = poseOf(rb.object());
        b.comOffset = next;
        b.builtCentre = rb.centreOfMass;
        body.setWorldTransform(b.frameFor(objectPose));
        body.setInterpolationWorldTransform(body.getWorldTransform());
        b.shapeDirty = true;
    }

    if (b.shapeDirty) {
        std::unique_ptr<btCompoundShape> fresh;
        btCollisionShape* shape = &b.empty;
        // One collider on the body's own object, centred on the centre of mass, needs no
        // compound around it (Bullet's compound costs a good part of a step).
        const bool alone = b.parts.size() == 1 && &b.parts[0]->component->object() == &rb.object() &&
                           b.parts[0]->shape.offset == btTransform::getIdentity() && b.comOffset.isZero();
        if (alone) {
            shape = b.parts[0]->shape.shape.get();
        } else if (!b.parts.empty()) {
            fresh = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts.size()));
            btTransform toBody = b.frame().inverse();
            for (ColliderRecord* p : b.parts)
                fresh->addChildShape(toBody * poseOf(p->component->object()) * p->shape.offset, p->shape.shape.get());
            shape = fresh.get();
        }
        if (!b.parts.empty()) {
            body.setFriction(b.parts.front()->component->friction);
            body.setRestitution(b.parts.front()->component->bounciness);
        }
        body.setCollisionShape(shape);
        b.compound = std::move(fresh);
        b.shapeDirty = false;
    }

    int flags =
        body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    // Only a kinematic body reads its pose through the motion state; a dynamic one is written back
    // by the step itself, and without a motion state Bullet does not work out a pose for it to
    // hand over after every step.
    body.setMotionState(rb.isKinematic ? &b.motion : nullptr);
    if (rb.isKinematic) {
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0, btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body.setCollisionFlags(flags);
        float m = std::max(rb.mass, kMinimumMass);
        if (!std::isfinite(m)) m = 1;
        btVector3 inertia(m * 0.4f, m * 0.4f, m * 0.4f);
        if (!b.parts.empty()) body.getCollisionShape()->calculateLocalInertia(m, inertia);
        body.setMassProps(m, inertia);
        if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    body.updateInertiaTensor();
    int bodyFlags = body.getFlags();
    body.setFlags(rb.useGravity ? bodyFlags & ~BT_DISABLE_WORLD_GRAVITY : bodyFlags | BT_DISABLE_WORLD_GRAVITY);
    world.addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (!rb.useGravity) body.setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
    b.builtMass = rb.mass;
    b.builtKinematic = rb.isKinematic;
    b.builtGravity = rb.useGravity;
}

void PhysicsWorld::Impl::shiftHinges(BodyRecord& b, const btTransform& back) {
    for (auto& j : joints) {
        if (!j->constraint || (j->a != &b && j->b != &b)) continue;
        btTransform inA = j->constraint->getFrameOffsetA(), inB = j->constraint->getFrameOffsetB();
        if (j->a == &b) inA = back * inA;
        if (j->b == &b) inB = back * inB;
        j->constraint->setFrames(inA, inB);
    }
}

void PhysicsWorld::Impl::moveCentre(BodyRecord& b) {
    changed();
    RigidBody& rb = *b.component;
    Vec3 next = scale(rb.centreOfMass, rb.transform().lossyScale());
    btVector3 delta = toBt(next - b.comOffset);
    // The Bullet body's frame moves by delta in its own axes; what hangs in it moves back.
    const btTransform back(btQuaternion::getIdentity(), -delta);
    if (b.compound) {
        const int n = b.compound->getNumChildShapes();
        for (int i = 0; i < n; ++i)
            b.compound->updateChildTransform(i, back * b.compound->getChildTransform(i), i == n - 1);
    }
    btTransform moved = b.body->getCenterOfMassTransform() * btTransform(btQuaternion::getIdentity(), delta);
    b.body->setCenterOfMassTransform(moved);
    b.body->setInterpolationWorldTransform(moved);
    world.updateSingleAabb(b.body.get());
    shiftHinges(b, back);
    if (!b.builtKinematic && b.compound) {
        float m = std::max(b.builtMass, kMinimumMass);
        if (!std::isfinite(m)) m = 1;
        btVector3 inertia;
        b.compound->calculateLocalInertia(m, inertia);
        b.body->setMassProps(m, inertia);
        b.body->updateInertiaTensor();
    }
    b.comOffset = next;
    b.builtCentre = rb.centreOfMass;
}

bool PhysicsWorld::Impl::buildJoint(JointRecord& j) {
    HingeJoint& h = *j.component;
    RigidBody* rbA = h.object().getComponent<RigidBody>();
    if (!rbA || !rbA->record || !rbA->record->body) return false;
    BodyRecord* a = rbA->record;
    BodyRecord* b = nullptr;
    if (h.connectedBody.isAssigned()) {
        RigidBody* rbB = h.connectedBody.get();
        if (!rbB || !rbB->record || !rbB->record->body || rbB->record == a) return false;
        b = rbB->record;
    }
    // The hinge's frame in the world: its origin on the anchor, its z along the axis (Bullet turns
    // hinges about their frames' z).
    Transform& t = h.transform();
    Vec3 axis = t.transformDirection(h.axis).normalized();
    if (axis.isZero()) axis = t.right();
    btVector3 z = toBt(axis), x, y;
    btPlaneSpace1(z, x, y);
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    btTransform frame(basis, toBt(t.transformPoint(h.anchor)));
    btTransform inA = a->body->getCenterOfMassTransform().inverse() * frame;
    if (b) {
        btTransform inB = b->body->getCenterOfMassTransform().inverse() * frame;
        j.constraint = std::make_unique<btHingeConstraint>(*a->body, *b->body, inA, inB, false);
    } else {
        j.constraint = std::make_unique<btHingeConstraint>(*a->body, inA, false);
    }
    world.addConstraint(j.constraint.get(), true);
    j.a = a;
    j.b = b;
    h.constraint = j.constraint.get();
    return true;
}

void PhysicsWorld::Impl::prepare() {
    changed();
    // A body turning dynamic or kinematic needs its parts built again (convex or not).
    for (auto& b : bodies)
        if (b->component->isKinematic != b->builtKinematic) {
            auto parts = b->parts;
            for (ColliderRecord* p : parts)
                unhome(*p);
        }
    // A collider turned into a trigger, or back, changes how it is built.
    for (auto& c : colliders)
        if (c->hasShape && c->component->isTrigger != c->trigger) unhome(*c);

    if (!pendingColliders.empty()) {
        for (size_t i = 0; i < pendingColliders.size(); ++i) {
            ColliderRecord* c = pendingColliders[i];
            c->pending = false;
            home(*c);
        }
        pendingColliders.clear();
    }

    for (auto& b : bodies) {
        RigidBody& rb = *b->component;
        // Driving code may move the centre of mass every step: that must not cost a rebuild, nor
        // break the body's contacts.
        if (rb.centreOfMass != b->builtCentre && !b->shapeDirty && b->inWorld && (b->compound || b->parts.empty()))
            moveCentre(*b);
        if (b->shapeDirty || rb.mass != b->builtMass || rb.isKinematic != b->builtKinematic ||
            rb.useGravity != b->builtGravity || rb.centreOfMass != b->builtCentre)
            configure(*b);
    }
    retired.clear();

    // Poses set in code: dynamic bodies are placed there (keeping their velocity); static colliders
    // and triggers follow their objects. Kinematic bodies read theirs in the step.
    for (auto& b : bodies) {
        if (!b->dynamic()) continue;
        Transform& t = b->component->transform();
        Vec3 p = t.position();
        Quat q = t.rotation();
        if (p == b->writtenPosition && q == b->writtenRotation) continue;
        b->body->setWorldTransform(b->frameFor(btTransform(toBt(q), toBt(p))));
        b->body->setInterpolationWorldTransform(b->body->getWorldTransform());
        b->body->activate(true);
        world.updateSingleAabb(b->body.get());
        b->writtenPosition = p;
        b->writtenRotation = q;
    }
    for (auto& c : colliders) {
        if (!c->standalone) continue;
        Transform& t = c->component->transform();
        Vec3 p = t.position();
        Quat q = t.rotation();
        if (p == c->placedPosition && q == c->placedRotation) continue;
        c->standalone->setWorldTransform(btTransform(toBt(q), toBt(p)) * c->shape.offset);
        world.updateSingleAabb(c->standalone.get());
        c->placedPosition = p;
        c->placedRotation = q;
    }

    if (jointsPending) {
        jointsPending = false;
        for (auto& j : joints)
            if (!j->constraint && !buildJoint(*j)) jointsPending = true;
    }
}

// ---- Plumbing.

void PhysicsWorld::Impl::addBody(RigidBody& rb) {
    if (rb.record) return;
    auto r = std::make_unique<BodyRecord>();
    r->component = &rb;
    r->index = bodies.size();
    rb.record = r.get();
    BodyRecord& b = *r;
    bodies.push_back(std::move(r));
    // The Bullet body is there at once, so that velocities and forces set right after enabling
    // count; its shape follows at the next step, when its colliders have been enabled too.
    buildBody(b);
    configure(b);
    // Colliders below that were static, or parts of a body further up, are now this body's.
    unhomeSubtree(rb.object());
    jointsPending = true;
}

void PhysicsWorld::Impl::unhomeSubtree(SceneObject& o) {
    for (auto& c : o.components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->record) unhome(*col->record);
    for (auto& child : o.children())
        unhomeSubtree(*child);
}

void PhysicsWorld::Impl::wakeTouching(const btCollisionObject* gone) {
    // What rested on an object that goes must not sleep on in the air.
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == gone   ? m->getBody1()
                                         : m->getBody1() == gone ? m->getBody0()
                                                                 : nullptr;
        if (other) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void PhysicsWorld::Impl::unhome(ColliderRecord& c) {
    changed();
    if (c.standalone) {
        wakeTouching(c.standalone.get());
        world.removeCollisionObject(c.standalone.get());
        c.standalone.reset();
    }
    if (BodyRecord* b = c.body) {
        auto part = std::find(b->parts.begin(), b->parts.end(), &c);
        if (part != b->parts.end()) {
            b->parts.erase(part);
            b->shapeDirty = true;
            retired.push_back(std::move(c.shape));
        }
        auto follower = std::find(b->followers.begin(), b->followers.end(), &c);
        if (follower != b->followers.end()) b->followers.erase(follower);
        c.body = nullptr;
    }
    c.shape = ColliderShape{};
    c.hasShape = false;
    if (!c.pending) {
        c.pending = true;
        pendingColliders.push_back(&c);
    }
}

void PhysicsWorld::Impl::addCollider(Collider& col) {
    if (col.record) return;
    auto r = std::make_unique<ColliderRecord>();
    r->component = &col;
    r->id = nextId++;
    r->index = colliders.size();
    r->pending = true;
    col.record = r.get();
    pendingColliders.push_back(r.get());
    colliders.push_back(std::move(r));
}

void PhysicsWorld::Impl::removeCollider(ColliderRecord& c) {
    unhome(c);
    pendingColliders.erase(std::remove(pendingColliders.begin(), pendingColliders.end(), &c), pendingColliders.end());
    c.component->record = nullptr;
    size_t at = c.index;
    if (at >= colliders.size() || colliders[at].get() != &c) return; // not ours (cannot happen)
    std::swap(colliders[at], colliders.back());
    colliders[at]->index = at;
    colliders.pop_back();
}

void PhysicsWorld::Impl::removeBody(BodyRecord& b) {
    changed();
    for (auto& j : joints)
        if (j->a == &b || j->b == &b) unbuildJoint(*j);
    // Its colliders go to the next body up, or become static, at the next step.
    auto parts = b.parts;
    for (ColliderRecord* p : parts)
        unhome(*p);
    auto followers = b.followers;
    for (ColliderRecord* f : followers)
        unhome(*f);
    RigidBody& rb = *b.component;
    if (b.body) {
        wakeTouching(b.body.get());
        if (b.inWorld) world.removeRigidBody(b.body.get());
        rb.storedVelocity = toVec(b.body->getLinearVelocity());
        rb.storedAngularVelocity = toVec(b.body->getAngularVelocity());
    }
    rb.bullet = nullptr;
    rb.record = nullptr;
    size_t at = b.index;
    if (at >= bodies.size() || bodies[at].get() != &b) return;
    std::swap(bodies[at], bodies.back());
    bodies[at]->index = at;
    bodies.pop_back();
}

void PhysicsWorld::Impl::addJoint(HingeJoint& h) {
    if (h.record) return;
    auto r = std::make_unique<JointRecord>();
    r->component = &h;
    r->index = joints.size();
    h.record = r.get();
    joints.push_back(std::move(r));
    jointsPending = true;
}

void PhysicsWorld::Impl::unbuildJoint(JointRecord& j) {
    if (j.constraint) world.removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.component->constraint = nullptr;
    j.a = j.b = nullptr;
    jointsPending = true;
}

void PhysicsWorld::Impl::removeJoint(JointRecord& j) {
    unbuildJoint(j);
    j.component->record = nullptr;
    size_t at = j.index;
    if (at >= joints.size() || joints[at].get() != &j) return;
    std::swap(joints[at], joints.back());
    joints[at]->index = at;
    joints.pop_back();
}

void PhysicsWorld::Impl::dropAll() {
    changed();
    for (auto& j : joints) {
        if (j->constraint) world.removeConstraint(j->constraint.get());
        j->component->constraint = nullptr;
        j->component->record = nullptr;
    }
    joints.clear();
    for (auto& c : colliders) {
        if (c->standalone) world.removeCollisionObject(c->standalone.get());
        c->component->record = nullptr;
    }
    for (auto& b : bodies) {
        RigidBody& rb = *b->component;
        if (b->body) {
            if (b->inWorld) world.removeRigidBody(b->body.get());
            rb.storedVelocity = toVec(b->body->getLinearVelocity());
            rb.storedAngularVelocity = toVec(b->body->getAngularVelocity());
        }
        rb.bullet = nullptr;
        rb.record = nullptr;
    }
    bodies.clear();
    colliders.clear();
    retired.clear();
    pendingColliders.clear();
    jointsPending = false;
    triggersBefore.clear();
    touchingBefore.clear();
}

// ---- The step.

void PhysicsWorld::Impl::prepareForCast() {
    if (pendingColliders.empty() && preparedStep == steps && preparedFrame == Time::frameCount()) return;
    prepare();
    preparedStep = steps;
    preparedFrame = Time::frameCount();
}

void PhysicsWorld::Impl::step(float dt) {
    ++steps;
    prepare();
    for (auto& b : bodies)
        b->velocityBefore = b->body->getLinearVelocity();
    for (auto& j : joints) {
        if (!j->constraint) continue;
        HingeJoint& h = *j->component;
        // Bullet takes a lower bound above the upper one as no limit at all.
        if (h.useLimits)
            j->constraint->setLimit(std::min(h.limits.min, h.limits.max) * kDegToRad,
                                    std::max(h.limits.min, h.limits.max) * kDegToRad);
        else
            j->constraint->setLimit(1, -1);
        if (!h.useMotor) {
            j->constraint->enableMotor(false);
            continue;
        }
        float target = h.motor.targetVelocity * kDegToRad;
        bool drive = true;
        if (h.motor.freeSpin) {
            float w = h.velocity() * kDegToRad;
            drive = !((target > 0 && w >= target) || (target < 0 && w <= target));
        }
        j->constraint->enableAngularMotor(drive, target, std::max(0.0f, h.motor.force) * dt);
        if (drive) {
            j->a->body->activate();
            if (j->b) j->b->body->activate();
        }
    }

    world.stepSimulation(dt, 0, dt);
    changed();

    // Poses go back parents first: a body under another body (a hinged part under a truck) is
    // placed after the body that carries it has moved.
    moved.clear();
    bool nested = false;
    for (auto& b : bodies) {
        if (!b->dynamic() || !b->body->isActive()) continue;
        int depth = 0;
        for (const SceneObject* o = b->component->object().parent(); o; o = o->parent())
            ++depth;
        nested = nested || depth > 0;
        moved.push_back({depth, b.get()});
    }
    if (nested)
        std::sort(moved.begin(), moved.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first < y.first : x.second->index < y.second->index;
        });
    for (auto& [depth, b] : moved) {
        RigidBody& rb = *b->component;
        btRigidBody& body = *b->body;
        const btTransform& t = body.getWorldTransform();
        Transform& tr = rb.transform();
        tr.setPositionAndRotation(toVec(t.getOrigin() - t.getBasis() * toBt(b->comOffset)), toQuat(t.getRotation()));
        // Read back: a child's local values round, and a rounding is not a move made in code.
        b->writtenPosition = tr.position();
        b->writtenRotation = tr.rotation();
        float linear = std::clamp(1.0f - rb.drag * dt, 0.0f, 1.0f);
        float angular = std::clamp(1.0f - rb.angularDrag * dt, 0.0f, 1.0f);
        body.setLinearVelocity(body.getLinearVelocity() * linear);
        body.setAngularVelocity(body.getAngularVelocity() * angular);
    }
    gather();
    deliver();
}

ColliderRecord* PhysicsWorld::Impl::colliderOf(const btCollisionObject* o, int index) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kColliderTag) return static_cast<ColliderRecord*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyTag) return nullptr;
    auto* b = static_cast<BodyRecord*>(o->getUserPointer());
    if (b->parts.empty()) return nullptr;
    // Bullet names a compound's child by its index; a body of one part is named -1, and a concave
    // child (a mesh on a kinematic body) names its triangle instead: then the first part stands
    // for the body.
    // FIXME: tell such parts apart when a kinematic body has several.
    if (index >= 0 && static_cast<size_t>(index) < b->parts.size()) return b->parts[static_cast<size_t>(index)];
    return b->parts.front();
}

void PhysicsWorld::Impl::gather() {
    raw.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > kTouching) continue;
            ColliderRecord* a = colliderOf(m->getBody0(), p.m_index0);
            ColliderRecord* b = colliderOf(m->getBody1(), p.m_index1);
            if (!a || !b || a == b || (a->body && a->body == b->body)) continue;
            bool trigger = a->trigger || b->trigger;
            if (trigger ? !a->body && !b->body : !(a->body && a->body->dynamic()) && !(b->body && b->body->dynamic()))
                continue;
            btVector3 normal = p.m_normalWorldOnB; // from b towards a
            if (a->id > b->id) {
                std::swap(a, b);
                normal = -normal;
            }
            raw.push_back({pairKey(a->id, b->id), raw.size(), a, b, trigger,
                           (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f, normal, p.getDistance()});
        }
    }
    std::sort(raw.begin(), raw.end(), [](const RawContact& x, const RawContact& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });

    triggersNow.clear();
    contacts.clear();
    touchingNow.clear();
    for (size_t i = 0; i < raw.size();) {
        size_t end = i + 1;
        while (end < raw.size() && raw[end].key == raw[i].key)
            ++end;
        const RawContact& r = raw[i];
        Pair pair{r.key, r.a->component, r.b->component, r.a->id, r.b->id};
        if (r.trigger) {
            triggersNow.push_back(std::move(pair));
        } else {
            bool began = !std::binary_search(touchingBefore.begin(), touchingBefore.end(), r.key);
            auto velocity = [](const ColliderRecord* c) { return c->body ? toVec(c->body->velocityBefore) : Vec3{}; };
            contacts.push_back({std::move(pair), i, end - i, began, velocity(r.a), velocity(r.b)});
            touchingNow.push_back(r.key);
        }
        i = end;
    }

    // Crossings: pairs that appeared, and pairs that went while both sides are still there.
    triggersLeft.clear();
    triggersEntered.clear();
    auto alive = [](const Pair& p) {
        Collider* a = p.a.get();
        Collider* b = p.b.get();
        return a && b && a->record && b->record && a->record->id == p.idA && b->record->id == p.idB;
    };
    size_t n = 0, o = 0;
    while (n < triggersNow.size() || o < triggersBefore.size()) {
        if (o == triggersBefore.size() || (n < triggersNow.size() && triggersNow[n].key < triggersBefore[o].key)) {
            triggersEntered.push_back(triggersNow[n++]);
        } else if (n == triggersNow.size() || triggersBefore[o].key < triggersNow[n].key) {
            if (alive(triggersBefore[o])) triggersLeft.push_back(triggersBefore[o]);
            ++o;
        } else {
            ++n;
            ++o;
        }
    }
    triggersBefore.swap(triggersNow);
    touchingBefore.swap(touchingNow);
}

namespace {

// The collider behind a pair's side if it is still the one the pair was made with.
Collider* sideOf(const Ref<Collider>& r, uint32_t id) {
    Collider* c = r.get();
    return c && c->record && c->record->id == id ? c : nullptr;
}

SceneObject* bodyObjectOf(const Collider& c) {
    if (!c.record || !c.record->body) return nullptr;
    return &c.record->body->component->object();
}

// Calls `fn` on every enabled component of `o`. Components added meanwhile wait for the next
// delivery.
template <class F> void eachComponent(SceneObject& o, const char* hook, F&& fn) {
    const size_t n = o.components().size();
    for (size_t i = 0; i < n && i < o.components().size(); ++i) {
        Component* c = o.components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        Engine::guarded(c, hook, [&] { fn(*c); });
    }
}

// To the components of `self`'s object, and of its body's object when that is another one;
// stops as soon as either side has gone.
template <class F>
void toSide(const Ref<Collider>& self, uint32_t selfId, const Ref<Collider>& other, uint32_t otherId, const char* hook,
            F&& fn) {
    Collider* s = sideOf(self, selfId);
    if (!s) return;
    SceneObject* first = &s->object();
    SceneObject* second = bodyObjectOf(*s);
    for (SceneObject* target : {first, second != first ? second : nullptr}) {
        if (!target || target->isPendingDestroy() || !sideOf(self, selfId)) continue;
        eachComponent(*target, hook, [&](Component& c) {
            if (Collider* x = sideOf(other, otherId)) fn(c, *x);
        });
    }
}

} // namespace

void PhysicsWorld::Impl::deliver() {
    // Leaves first, so that a collider that goes from one zone into another in one step ends up
    // with the second zone's effect.
    for (const Pair& p : triggersLeft) {
        toSide(p.a, p.idA, p.b, p.idB, "onTriggerLeave", [](Component& c, Collider& x) { c.onTriggerLeave(x); });
        toSide(p.b, p.idB, p.a, p.idA, "onTriggerLeave", [](Component& c, Collider& x) { c.onTriggerLeave(x); });
    }
    for (const Pair& p : triggersEntered) {
        toSide(p.a, p.idA, p.b, p.idB, "onTriggerEnter", [](Component& c, Collider& x) { c.onTriggerEnter(x); });
        toSide(p.b, p.idB, p.a, p.idA, "onTriggerEnter", [](Component& c, Collider& x) { c.onTriggerEnter(x); });
    }
    for (const ContactGroup& g : contacts) {
        const char* hook = g.began ? "onCollisionBegin" : "onCollisionContinue";
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? g.pair.a : g.pair.b;
            const Ref<Collider>& other = side == 0 ? g.pair.b : g.pair.a;
            uint32_t selfId = side == 0 ? g.pair.idA : g.pair.idB;
            uint32_t otherId = side == 0 ? g.pair.idB : g.pair.idA;
            // The normals point from b towards a: right for a, turned round for b.
            float sign = side == 0 ? 1.0f : -1.0f;
            Vec3 relative = side == 0 ? g.velocityB - g.velocityA : g.velocityA - g.velocityB;
            collision.relativeVelocity = relative;
            collision.contacts.clear();
            for (size_t i = g.first; i < g.first + g.count && i < raw.size(); ++i)
                collision.contacts.push_back({toVec(raw[i].point), toVec(raw[i].normal) * sign, raw[i].distance});
            toSide(self, selfId, other, otherId, hook, [&](Component& c, Collider& x) {
                // The other side's body is looked up at each call: an earlier callback may have
                // taken it away.
                collision.collider = &x;
                collision.object = &x.object();
                collision.body = x.record && x.record->body ? x.record->body->component : nullptr;
                if (g.began)
                    c.onCollisionBegin(collision);
                else
                    c.onCollisionContinue(collision);
            });
        }
    }
}

// ---- Casts.

namespace {

class CastCallback : public btCollisionWorld::RayResultCallback {
public:
    CastCallback(const PhysicsWorld::Impl& w, uint32_t mask, bool triggers)
        : world(w), mask(mask), triggers(triggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kColliderTag) return accepts(static_cast<ColliderRecord*>(o->getUserPointer()));
        if (o->getUserIndex() != kBodyTag) return false;
        // A body none of whose parts the cast may hit is passed over before Bullet tests its
        // shapes: a wheel's ray starts inside its own truck, which it never wants.
        auto* b = static_cast<const BodyRecord*>(o->getUserPointer());
        for (const ColliderRecord* part : b->parts)
            if (accepts(part)) return true;
        return false;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* c = world.colliderOf(r.m_collisionObject, index);
        if (!c || !accepts(c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hit = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }

    bool accepts(const ColliderRecord* c) const {
        if (c->trigger && !triggers) return false;
        int layer = c->component->object().layer;
        if (layer < 0 || layer > 31) layer = 0;
        return (mask >> layer) & 1u;
    }

    ColliderRecord* hit = nullptr;
    btVector3 normal{0, 1, 0};

private:
    const PhysicsWorld::Impl& world;
    uint32_t mask;
    bool triggers;
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Past this many cells a segment is left to Bullet's walk along it.
constexpr float kMostGridCells = 16;

// The segment a -> b (in the grid shape's frame) against one triangle, as Bullet's ray meets a
// triangle: it must cross the plane (a point exactly on it does not count), inside or on the
// edges. The nearest crossing before `best` is kept, its normal facing a's side (not normalised).
void crossTriangle(const btVector3& v0, const btVector3& v1, const btVector3& v2, const btVector3& a,
                   const btVector3& b, btScalar& best, btVector3& normal) {
    const btVector3 n = (v1 - v0).cross(v2 - v0);
    const btScalar d = v0.dot(n);
    const btScalar da = n.dot(a) - d, db = n.dot(b) - d;
    if (da * db >= 0) return;
    const btScalar t = da / (da - db);
    if (!(t < best)) return;
    const btScalar tolerance = n.length2() * btScalar(-0.0001);
    btVector3 p;
    p.setInterpolate3(a, b, t);
    const btVector3 p0 = v0 - p, p1 = v1 - p, p2 = v2 - p;
    if (p0.cross(p1).dot(n) < tolerance || p1.cross(p2).dot(n) < tolerance || p2.cross(p0).dot(n) < tolerance) return;
    best = t;
    normal = da <= 0 ? -n : n;
}

// A segment against a height grid: the triangles of the cells its footprint covers, each cell
// split along the diagonal from (c + 1, r) to (c, r + 1) as the grid's shape splits it. Reports
// the nearest hit to the callback as Bullet's walk would. False, testing nothing, when the
// segment covers too many cells: the walk along it is the better way then.
template <class Callback>
bool castGrid(const HeightGrid& g, const btCollisionObject& o, const btVector3& from, const btVector3& to,
              Callback& cb) {
    const btTransform& pose = o.getWorldTransform();
    const btVector3 a = pose.invXform(from), b = pose.invXform(to);
    const btScalar halfW = btScalar(g.columns - 1) * 0.5f, halfL = btScalar(g.rows - 1) * 0.5f;
    // The footprint in sample steps, a little wider so that a segment along a cell's edge also
    // meets the cell on the edge's far side.
    constexpr btScalar kEdge = 1e-4f;
    const btScalar ax = a.x() / g.scaling.x() + halfW, bx = b.x() / g.scaling.x() + halfW;
    const btScalar az = a.z() / g.scaling.z() + halfL, bz = b.z() / g.scaling.z() + halfL;
    const btScalar x0 = std::min(ax, bx) - kEdge, x1 = std::max(ax, bx) + kEdge;
    const btScalar z0 = std::min(az, bz) - kEdge, z1 = std::max(az, bz) + kEdge;
    const btScalar lastX = btScalar(g.columns - 2), lastZ = btScalar(g.rows - 2);
    if (x1 < 0 || z1 < 0 || x0 >= lastX + 1 || z0 >= lastZ + 1) return true; // beside the grid
    const btScalar cx0 = std::clamp(std::floor(x0), btScalar(0), lastX),
                   cx1 = std::clamp(std::floor(x1), btScalar(0), lastX);
    const btScalar cz0 = std::clamp(std::floor(z0), btScalar(0), lastZ),
                   cz1 = std::clamp(std::floor(z1), btScalar(0), lastZ);
    if ((cx1 - cx0 + 1) * (cz1 - cz0 + 1) > kMostGridCells) return false;
    auto vertex = [&](int c, int r) {
        return btVector3(
            (btScalar(c) - halfW) * g.scaling.x(),
            (g.heights[static_cast<size_t>(r) * static_cast<size_t>(g.columns) + static_cast<size_t>(c)] - g.middle) *
                g.scaling.y(),
            (btScalar(r) - halfL) * g.scaling.z());
    };
    btScalar best = cb.m_closestHitFraction;
    btVector3 normal(0, 0, 0);
    int hitCell = -1;
    for (int r = static_cast<int>(cz0); r <= static_cast<int>(cz1); ++r)
        for (int c = static_cast<int>(cx0); c <= static_cast<int>(cx1); ++c) {
            const btVector3 v00 = vertex(c, r), v01 = vertex(c, r + 1), v10 = vertex(c + 1, r);
            const btScalar before = best;
            crossTriangle(v00, v01, v10, a, b, best, normal);
            crossTriangle(v10, v01, vertex(c + 1, r + 1), a, b, best, normal);
            if (best < before) hitCell = r * g.columns + c;
        }
    if (hitCell < 0) return true;
    btCollisionWorld::LocalShapeInfo shape;
    shape.m_shapePart = 0;
    shape.m_triangleIndex = hitCell;
    btCollisionWorld::LocalRayResult result(&o, &shape, pose.getBasis() * normal.normalized(), best);
    cb.addSingleResult(result, true);
    return true;
}

// The broadphase's walk along a segment, handing each collision object whose bounds it meets
// to `visit` (which returns false to stop the walk).
template <class Visit> struct RayAlong : btBroadphaseRayCallback {
    RayAlong(const btVector3& from, const btVector3& to, Visit visit) : visit(visit) {
        btVector3 along = to - from;
        along.normalize();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = along[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / along[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = along.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        return visit(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    Visit visit;
};

} // namespace

bool PhysicsWorld::Impl::cast(const RigidBody* near, float margin, Vec3 origin, Vec3 direction, float maxDistance,
                              CastHit& hit, uint32_t layerMask, bool includeTriggers) {
    hit = CastHit{};
    if (!(maxDistance > 0) || !finite(origin) || !finite(direction) || direction.isZero()) return false;
    float reach = std::isfinite(maxDistance) ? std::min(maxDistance, kFarthestCast) : kFarthestCast;
    const Vec3 along = direction.normalized();
    Vec3 to = origin + along * reach;
    prepareForCast();
    CastCallback cb(*this, layerMask, includeTriggers);
    const btVector3 from = toBt(origin), end = toBt(to);
    btTransform fromPose, toPose;
    fromPose.setIdentity();
    fromPose.setOrigin(from);
    toPose.setIdentity();
    toPose.setOrigin(end);
    // One object the segment may meet: a height grid by its cells' triangles, anything else by
    // Bullet's test of its shape. Kept inline in both walks below: the wheels' casts run it dozens
    // of times a step, and as a call it cost them about a percent of the step.
    auto test = [&](btCollisionObject * o) __attribute__((always_inline)) {
        if (!cb.needsCollision(o->getBroadphaseHandle())) return;
        if (o->getUserIndex() == kColliderTag) {
            const HeightGrid& grid = static_cast<const ColliderRecord*>(o->getUserPointer())->shape.grid;
            if (grid.heights && castGrid(grid, *o, from, end, cb)) return;
        }
        btCollisionWorld::rayTestSingle(fromPose, toPose, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    };
    // The body's record is read after preparing, which may have built or rebuilt it.
    BodyRecord* b = near ? near->record : nullptr;
    if (b && b->inWorld && b->body && b->body->getBroadphaseHandle()) {
        // What the broadphase's own ray search does, over the objects found near the body: each
        // whose bounds the segment's box meets is tested, nearest hit kept. Any object the ray can
        // hit has bounds that meet the segment's box, and the list holds every object whose
        // bounds meet the box around the segment.
        btVector3 lo = from, hi = from;
        lo.setMin(end);
        hi.setMax(end);
        for (btCollisionObject* o : nearby(*b, margin, from, end)) {
            if (cb.m_closestHitFraction == 0) break;
            btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            if (proxy && TestAabbAgainstAabb2(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) test(o);
        }
    } else {
        // The broadphase's search along the segment, each object it meets tested as above.
        RayAlong search(from, end, [&](btCollisionObject* o) {
            if (cb.m_closestHitFraction == 0) return false;
            test(o);
            return true;
        });
        broadphase.rayTest(from, end, search);
    }
    if (!cb.hit) return false;
    Collider& c = *cb.hit->component;
    hit.collider = &c;
    hit.object = &c.object();
    hit.body = cb.hit->body ? cb.hit->body->component : nullptr;
    hit.distance = cb.m_closestHitFraction * reach;
    hit.point = origin + along * hit.distance;
    hit.normal = toVec(cb.normal.fuzzyZero() ? btVector3(0, 1, 0) : cb.normal.normalized());
    return true;
}

namespace {
// Notes every collision object the broadphase finds in a box.
struct CollectInBox : btBroadphaseAabbCallback {
    explicit CollectInBox(std::vector<btCollisionObject*>& out) : out(out) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<btCollisionObject*>& out;
};

bool within(const btVector3& lo, const btVector3& hi, const btVector3& outerLo, const btVector3& outerHi) {
    return lo.x() >= outerLo.x() && lo.y() >= outerLo.y() && lo.z() >= outerLo.z() && hi.x() <= outerHi.x() &&
           hi.y() <= outerHi.y() && hi.z() <= outerHi.z();
}
} // namespace

const std::vector<btCollisionObject*>& PhysicsWorld::Impl::nearby(BodyRecord& b, float margin, const btVector3& from,
                                                                  const btVector3& to) {
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    const bool current = b.nearLayout == layout;
    if (current && within(lo, hi, b.nearMin, b.nearMax)) return b.near;
    // The body's bounds grown by the margin, the segment, and what was looked in already this
    // layout: the box only grows until the layout changes.
    const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
    const float m = std::isfinite(margin) ? std::clamp(margin, 0.0f, kFarthestCast) : 0.0f;
    const btVector3 grow(m, m, m);
    lo.setMin(proxy->m_aabbMin - grow);
    hi.setMax(proxy->m_aabbMax + grow);
    if (current) {
        lo.setMin(b.nearMin);
        hi.setMax(b.nearMax);
    }
    b.near.clear();
    CollectInBox collect(b.near);
    broadphase.aabbTest(lo, hi, collect);
    b.nearMin = lo;
    b.nearMax = hi;
    b.nearLayout = layout;
    return b.near;
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, CastHit& hit, uint32_t layerMask,
                           bool includeTriggers) {
    return impl->cast(nullptr, 0, origin, direction, maxDistance, hit, layerMask, includeTriggers);
}

bool PhysicsWorld::raycastNear(const RigidBody& near, float margin, Vec3 origin, Vec3 direction, float maxDistance,
                               CastHit& hit, uint32_t layerMask, bool includeTriggers) {
    return impl->cast(&near, margin, origin, direction, maxDistance, hit, layerMask, includeTriggers);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, CastHit& hit, uint32_t layerMask, bool includeTriggers) {
    hit = CastHit{};
    float length = distance(from, to);
    if (!(length > 0)) return false;
    return raycast(from, to - from, length, hit, layerMask, includeTriggers);
}

// ---- The world itself.

namespace {
PhysicsWorld* instance = nullptr;
}

PhysicsWorld::PhysicsWorld(Engine& e) : engine(e), impl(std::make_unique<Impl>()) {
    impl->world.setGravity(btVector3(0, -9.81f, 0));
    instance = this;
    engine.addSubsystem(this);
    // Components enabled before the world existed.
    if (engine.scene().isLive())
        engine.scene().visit([this](SceneObject& o) {
            if (!o.activeInHierarchy()) return true;
            for (auto& c : o.components()) {
                if (!c->isActiveAndEnabled()) continue;
                if (auto* rb = dynamic_cast<RigidBody*>(c.get()))
                    enlist(*rb);
                else if (auto* col = dynamic_cast<Collider*>(c.get()))
                    enlist(*col);
                else if (auto* h = dynamic_cast<HingeJoint*>(c.get()))
                    enlist(*h);
            }
            return true;
        });
}

PhysicsWorld::~PhysicsWorld() {
    impl->dropAll();
    // The engine may have gone first (it does not own its subsystems).
    if (Engine::currentOrNull() == &engine) engine.removeSubsystem(this);
    if (instance == this) instance = nullptr;
}

PhysicsWorld& PhysicsWorld::current() {
    if (!instance) {
        std::fputs("tarnwick: no physics world is running (PhysicsWorld::current)\n", stderr);
        std::abort();
    }
    return *instance;
}
PhysicsWorld* PhysicsWorld::currentOrNull() { return instance; }

Vec3 PhysicsWorld::gravity() const { return toVec(impl->world.getGravity()); }

void PhysicsWorld::setGravity(Vec3 g) {
    impl->world.setGravity(toBt(g));
    // Bodies take the world's gravity when they are added; the ones already in follow here.
    for (auto& b : impl->bodies)
        if (b->inWorld && b->component->useGravity) {
            b->body->setGravity(toBt(g));
            b->body->activate();
        }
}

size_t PhysicsWorld::bulletObjectCount() const { return static_cast<size_t>(impl->world.getNumCollisionObjects()); }
size_t PhysicsWorld::bulletConstraintCount() const { return static_cast<size_t>(impl->world.getNumConstraints()); }
size_t PhysicsWorld::bodyCount() const { return impl->bodies.size(); }

void PhysicsWorld::physicsStep(float step) {
    if (step > 0) impl->step(step);
}

void PhysicsWorld::sceneClosing(Scene&) { impl->dropAll(); }

void PhysicsWorld::enlist(RigidBody& body) { impl->addBody(body); }
void PhysicsWorld::drop(RigidBody& body) {
    if (body.record) impl->removeBody(*body.record);
}
void PhysicsWorld::enlist(Collider& collider) { impl->addCollider(collider); }
void PhysicsWorld::drop(Collider& collider) {
    if (collider.record) impl->removeCollider(*collider.record);
}
void PhysicsWorld::refresh(Collider& collider) {
    if (collider.record) impl->unhome(*collider.record);
}
void PhysicsWorld::enlist(HingeJoint& joint) { impl->addJoint(joint); }
void PhysicsWorld::drop(HingeJoint& joint) {
    if (joint.record) impl->removeJoint(*joint.record);
}

RigidBody* PhysicsWorld::bodyOf(const Collider& collider) const {
    return collider.record && collider.record->body ? collider.record->body->component : nullptr;
}

} // namespace tw
