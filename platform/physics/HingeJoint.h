#pragma once
// A hinge between the body on this object and a connected body (or the world when there is none):
// the two turn about one axis through one anchor point. With the motor on, the hinge drives the
// body towards a target turning speed with a limited torque; with limits on, the angle stays
// between the two bounds.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

class btHingeConstraint;

namespace tw {

class RigidBody;
namespace physics {
struct JointRecord;
}

struct JointMotor {
    // Degrees per second, positive turning the body positively about the axis.
    float targetVelocity = 0;
    // The largest torque the motor uses (N·m).
    float force = 0;
    // When set the motor only drives: it never brakes a hinge that already turns faster than the
    // target in the target's direction.
    bool freeSpin = false;
    static void describe(Describe<JointMotor>& d);
};

// The turn a hinge allows, in degrees from where it was built (-180..180).
struct JointLimits {
    float min = 0;
    float max = 0;
    static void describe(Describe<JointLimits>& d);
};

class HingeJoint : public Component {
public:
    // Null: hinged to the world. A body that is assigned but missing leaves the hinge unbuilt.
    Ref<RigidBody> connectedBody;
    // In this object's local (scaled) units.
    Vec3 anchor;
    // In this object's local axes.
    Vec3 axis{1, 0, 0};
    bool useMotor = false;
    JointMotor motor;
    bool useLimits = false;
    JointLimits limits;

    // Degrees the body has turned about the axis, relative to the connected body, since the hinge
    // was built; in -180..180.
    float angle() const;
    // Degrees per second about the axis, relative to the connected body.
    float velocity() const;
    bool isBuilt() const { return constraint != nullptr; }

    // Overriders must call these: they are how the world learns of the hinge.
    void onEnable() override;
    void onDisable() override;
    static void describe(Describe<HingeJoint>& d);

    // -- The world's bookkeeping: set and cleared by PhysicsWorld only.
    physics::JointRecord* record = nullptr;
    btHingeConstraint* constraint = nullptr;
};

} // namespace tw
