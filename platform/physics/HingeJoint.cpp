/*
 * Enlists the hinge with the current PhysicsWorld when enabled, drops it when disabled, and reads
 * angle and turning speed from the Bullet constraint, giving 0 while there is none. Bullet works
 * in radians, so both are converted to degrees.
 */
#include "platform/physics/HingeJoint.h"

#include <btBulletDynamicsCommon.h>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace tw {

void JointMotor::describe(Describe<JointMotor>& d) {
    d.field("targetVelocity", &JointMotor::targetVelocity);
    d.field("force", &JointMotor::force);
    d.field("freeSpin", &JointMotor::freeSpin);
}

void JointLimits::describe(Describe<JointLimits>& d) {
    d.field("min", &JointLimits::min);
    d.field("max", &JointLimits::max);
}

void HingeJoint::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->enlist(*this);
}

void HingeJoint::onDisable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->drop(*this);
}

float HingeJoint::angle() const { return constraint ? constraint->getHingeAngle() * kRadToDeg : 0.0f; }

float HingeJoint::velocity() const {
    if (!constraint) return 0;
    const btRigidBody& a = constraint->getRigidBodyA();
    const btRigidBody& b = constraint->getRigidBodyB();
    // Bullet's hinge turns about the z axis of its frame, which is column 2; body A's rotation
    // brings it into world space. With A turning at 2 rad/s about it and B at 0.5, the result is
    // 1.5 rad/s, about 86 degrees per second.
    btVector3 axis = a.getCenterOfMassTransform().getBasis() * constraint->getFrameOffsetA().getBasis().getColumn(2);
    return (a.getAngularVelocity() - b.getAngularVelocity()).dot(axis) * kRadToDeg;
}

void HingeJoint::describe(Describe<HingeJoint>& d) {
    d.field("connectedBody", &HingeJoint::connectedBody);
    d.field("anchor", &HingeJoint::anchor);
    d.field("axis", &HingeJoint::axis);
    d.field("useMotor", &HingeJoint::useMotor);
    d.field("motor", &HingeJoint::motor);
    d.field("useLimits", &HingeJoint::useLimits);
    d.field("limits", &HingeJoint::limits);
}

} // namespace tw
