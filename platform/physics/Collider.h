#pragma once
// The base of every collider component, and the records the world hands to contact callbacks.
//
// A collider on an object that has a RigidBody, or whose nearest enabled RigidBody up the parents
// is that body, becomes one part of the body's compound shape (a trigger collider instead moves
// with the body on its own). Any other collider is static. The world builds the Bullet side lazily,
// before its next step or cast; after changing a shape's fields in code, call refresh().

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

class RigidBody;
struct ColliderShape;
namespace physics {
struct ColliderRecord;
}

// One point of a contact, in world space. The normal points from the other collider towards the
// one receiving the callback (the direction that would push it out).
struct ContactPoint {
    Vec3 point;
    Vec3 normal;
    // Negative while the shapes overlap (metres).
    float separation = 0;
};

// What onCollisionBegin and onCollisionContinue receive: the other side of the contact and the
// points between the two colliders. Valid for the callback only.
struct Collision {
    Collider* collider = nullptr;  // the other collider
    SceneObject* object = nullptr; // its object
    RigidBody* body = nullptr;     // the body it belongs to, null when static
    // The other side's velocity minus this side's, as they were before the step (m/s).
    Vec3 relativeVelocity;
    std::vector<ContactPoint> contacts;
};

class Collider : public Component {
public:
    // A trigger has no contact response; it reports onTriggerEnter/onTriggerLeave instead.
    bool isTrigger = false;
    // Offset of the shape from the object's origin, in the object's local (scaled) units.
    Vec3 centre;
    // Combined by product with the other side's (a body takes the values of its first part).
    float friction = 0.6f;
    float bounciness = 0;

    // The body this collider is part of, or moves with; null for a static collider or before the
    // world has built it.
    RigidBody* attachedBody() const;
    // Rebuilds the Bullet side after shape fields (size, radius, mesh, ...) changed in code.
    void refresh();

    // Overriders must call these: they are how the world learns of the collider.
    void onEnable() override;
    void onDisable() override;

    // Builds the Bullet shape for an object of world scale `scale`. `movingBody` is set when the
    // shape becomes part of a dynamic body (Bullet needs convex shapes there). False when there is
    // nothing to build (an empty mesh, a height grid of the wrong size).
    virtual bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const = 0;

protected:
    template <class T> static void describeCollider(Describe<T>& d) {
        d.field("isTrigger", &Collider::isTrigger);
        d.field("centre", &Collider::centre);
        d.field("friction", &Collider::friction);
        d.field("bounciness", &Collider::bounciness);
    }

public:
    // -- The world's bookkeeping: set and cleared by PhysicsWorld only.
    physics::ColliderRecord* record = nullptr;
};

} // namespace tw
