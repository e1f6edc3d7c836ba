#pragma once
// A body the physics world moves: its mass, drag, velocities and the forces game code adds.
//
// The body's shape is the compound of the colliders on its object and on children that have no
// body of their own. A dynamic body's transform is written back from Bullet after every step; a
// kinematic one follows its transform and pushes dynamic bodies out of the way. Moving a dynamic
// body's transform in code places the body there at the next step (its velocity is kept).
//
// Units: metres, kilograms, seconds; angular velocities in radians per second; torques in N·m.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

class btRigidBody;

namespace tw {

namespace physics {
struct BodyRecord;
}

// How addForce and addTorque read their argument.
enum class ForceMode {
    Force,          // N (or N·m), spread over the next step
    Acceleration,   // m/s² (rad/s²) over the next step, whatever the mass
    Impulse,        // N·s, at once
    VelocityChange, // m/s (rad/s), at once, whatever the mass
};

class RigidBody : public Component {
public:
    float mass = 1;
    // Linear and angular drag: after each step the velocity is multiplied by
    // clamp(1 - drag x step, 0, 1).
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    // In the object's local (scaled) units; the body turns about this point.
    Vec3 centreOfMass;

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);
    // Velocity of the body's material at a world point (m/s).
    Vec3 pointVelocity(Vec3 worldPoint) const;
    Vec3 worldCentreOfMass() const;

    // Forces and torques in world axes; addRelative* take the body's own axes. Kinematic bodies,
    // and bodies while no physics world runs, ignore them.
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    // A sleeping body stands still and costs little until something touches it, a force is
    // added or wakeUp() is called.
    void sleep();
    void wakeUp();
    bool isSleeping() const;
    // Whether a physics world has the body (from onEnable to onDisable while a world runs).
    bool isBuilt() const { return bullet != nullptr; }

    // Overriders must call these: they are how the world learns of the body.
    void onEnable() override;
    void onDisable() override;
    static void describe(Describe<RigidBody>& d);

    // -- The world's bookkeeping: set and cleared by PhysicsWorld only.
    physics::BodyRecord* record = nullptr;
    btRigidBody* bullet = nullptr;
    // Kept while there is no Bullet body (no world, or disabled): taken over when it is built,
    // refreshed when it goes.
    Vec3 storedVelocity, storedAngularVelocity;
};

} // namespace tw
