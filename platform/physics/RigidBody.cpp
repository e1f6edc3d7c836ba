/*
 * Passes velocity, force and sleep calls on to the component's Bullet body while it has one.
 * Without one, velocities live in the stored fields and forces are dropped. Enabling the component
 * enlists it with the current physics world and disabling drops it; the world sets and clears the
 * `bullet` pointer that decides between the two paths.
 */
#include "platform/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace tw {

namespace {
btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The body's inertia tensor in world axes (kg·m²).
btMatrix3x3 worldInertia(const btRigidBody& b) {
    const btVector3& inv = b.getInvInertiaDiagLocal();
    // Bullet keeps inverse inertia, with 0 for an axis that cannot be turned. Such an axis stays 0
    // here instead of dividing by zero; an inverse of 0.5 becomes an inertia of 2.
    btVector3 diag(inv.x() != 0 ? 1 / inv.x() : 0, inv.y() != 0 ? 1 / inv.y() : 0, inv.z() != 0 ? 1 / inv.z() : 0);
    const btMatrix3x3& r = b.getWorldTransform().getBasis();
    // scaled() multiplies the columns of the rotation by the diagonal, so this is R·D·Rᵀ: into the
    // body's axes, times the inertia, and back to world axes.
    return r.scaled(diag) * r.transpose();
}
} // namespace

void RigidBody::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->enlist(*this);
}

void RigidBody::onDisable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->drop(*this);
}

Vec3 RigidBody::velocity() const { return bullet ? toVec(bullet->getLinearVelocity()) : storedVelocity; }

void RigidBody::setVelocity(Vec3 v) {
    if (!bullet) {
        storedVelocity = v;
        return;
    }
    bullet->setLinearVelocity(toBt(v));
    // Bullet does not move a sleeping body, so a new velocity must wake it. Zero is left out so
    // that stopping a resting body does not wake it.
    if (!v.isZero()) bullet->activate(true);
}

Vec3 RigidBody::angularVelocity() const { return bullet ? toVec(bullet->getAngularVelocity()) : storedAngularVelocity; }

void RigidBody::setAngularVelocity(Vec3 w) {
    if (!bullet) {
        storedAngularVelocity = w;
        return;
    }
    bullet->setAngularVelocity(toBt(w));
    if (!w.isZero()) bullet->activate(true);
}

Vec3 RigidBody::worldCentreOfMass() const {
    return bullet ? toVec(bullet->getCenterOfMassPosition()) : transform().transformPoint(centreOfMass);
}

Vec3 RigidBody::pointVelocity(Vec3 p) const {
    // Velocity plus spin cross arm, as Bullet does it: a spin of (0, 2, 0) at an arm of (1, 0, 0)
    // adds (0, 0, -2).
    if (!bullet) return storedVelocity + cross(storedAngularVelocity, p - worldCentreOfMass());
    // Despite its name, getVelocityInLocalPoint takes an offset from the centre of mass in world
    // axes, so no rotation is applied.
    return toVec(bullet->getVelocityInLocalPoint(toBt(p) - bullet->getCenterOfMassPosition()));
}

void RigidBody::addForce(Vec3 f, ForceMode mode) {
    if (!bullet || isKinematic || f.isZero()) return;
    // An inverse mass of 0 means a body that forces cannot move; m is then 0 and Acceleration adds
    // nothing.
    float m = bullet->getInvMass() > 0 ? 1 / bullet->getInvMass() : 0;
    switch (mode) {
    case ForceMode::Force: bullet->applyCentralForce(toBt(f)); break;
    // Force is mass times acceleration: 3 m/s² on a 2 kg body is applied as 6 N.
    case ForceMode::Acceleration: bullet->applyCentralForce(toBt(f * m)); break;
    case ForceMode::Impulse: bullet->applyCentralImpulse(toBt(f)); break;
    case ForceMode::VelocityChange: bullet->setLinearVelocity(bullet->getLinearVelocity() + toBt(f)); break;
    }
    bullet->activate(true);
}

void RigidBody::addRelativeForce(Vec3 f, ForceMode mode) { addForce(transform().transformDirection(f), mode); }

void RigidBody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    if (!bullet || isKinematic || f.isZero()) return;
    float m = bullet->getInvMass() > 0 ? 1 / bullet->getInvMass() : 0;
    // Bullet takes the point as an arm from the centre of mass in world axes; passing the world
    // point itself would give a wrong torque.
    btVector3 arm = toBt(p) - bullet->getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force: bullet->applyForce(toBt(f), arm); break;
    case ForceMode::Acceleration: bullet->applyForce(toBt(f * m), arm); break;
    case ForceMode::Impulse: bullet->applyImpulse(toBt(f), arm); break;
    // Scaling by mass makes the linear velocity change by exactly f, while the spin gained still
    // depends on the arm and the inertia.
    case ForceMode::VelocityChange: bullet->applyImpulse(toBt(f * m), arm); break;
    }
    bullet->activate(true);
}

void RigidBody::addTorque(Vec3 t, ForceMode mode) {
    if (!bullet || isKinematic || t.isZero()) return;
    switch (mode) {
    case ForceMode::Force: bullet->applyTorque(toBt(t)); break;
    // Torque is inertia times angular acceleration. The tensor must be in world axes because t is.
    case ForceMode::Acceleration: bullet->applyTorque(worldInertia(*bullet) * toBt(t)); break;
    case ForceMode::Impulse: bullet->applyTorqueImpulse(toBt(t)); break;
    case ForceMode::VelocityChange: bullet->setAngularVelocity(bullet->getAngularVelocity() + toBt(t)); break;
    }
    bullet->activate(true);
}

void RigidBody::addRelativeTorque(Vec3 t, ForceMode mode) { addTorque(transform().transformDirection(t), mode); }

void RigidBody::sleep() {
    if (!bullet || isKinematic) return;
    // The velocities are cleared before the state changes, so that a later wake-up does not resume
    // the old motion.
    bullet->setLinearVelocity(btVector3(0, 0, 0));
    bullet->setAngularVelocity(btVector3(0, 0, 0));
    bullet->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::wakeUp() {
    if (bullet) bullet->activate(true);
}

bool RigidBody::isSleeping() const { return bullet && bullet->getActivationState() == ISLAND_SLEEPING; }

void RigidBody::describe(Describe<RigidBody>& d) {
    d.field("mass", &RigidBody::mass);
    d.field("drag", &RigidBody::drag);
    d.field("angularDrag", &RigidBody::angularDrag);
    d.field("useGravity", &RigidBody::useGravity);
    d.field("isKinematic", &RigidBody::isKinematic);
    d.field("centreOfMass", &RigidBody::centreOfMass);
    d.op("WakeUp", &RigidBody::wakeUp);
    d.op("Sleep", &RigidBody::sleep);
}

} // namespace tw
