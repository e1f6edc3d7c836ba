#pragma once
// A wheel of a body: a suspension ray cast down the body's up axis from the wheel's mount, a
// spring and damper carrying the body, and tyre forces from friction curves.
//
// Each fixed step (onPhysicsStep, before the world steps) the wheel:
//  1. casts from its mount (its object's position plus `centre`) along the body's down axis, as far
//     as `suspensionDistance` + `radius`, against `layerMask` (which by default leaves out the
//     wheel's own layer, so trucks sit on a layer of their own);
//  2. on a hit, pushes the body up at the contact with spring x compression + damper x its rate;
//     that push is the wheel's load;
//  3. turns the wheel by motor torque, brake torque and the ground's reaction, and pushes the body
//     along the ground: forward by the grip the forward curve allows at the slip the wheel kept
//     from the last step (the curve's best while that is under its best slip), sideways
//     to cancel sliding as far as the sideways curve allows at the sideways slip. Both are scaled
//     by `stiffness`, by the load and by the ground's grip (GroundSurface).
//
// Soft ground (a GroundSurface with a sink depth: mud) lets the tyre in: the contact sits that
// much below the ground the ray meets, so the spring carries the body lower. A wheel spinning
// past its grip digs itself a rut below that (up to the dig depth), the faster the more it
// churns, and the rut holds it back harder (the rolling resistance grows with its depth); a wheel
// kept near its grip does not dig, and only rolling, forwards or back, climbs out of the rut. The
// tyre settles in over a few tenths of a second, as it works into mud, not in one step at the
// pool's edge.
//
// Slips are ratios: forward slip = (wheel surface speed - ground speed) / max(|ground speed|, 1 m/s);
// sideways slip = sideways speed / max(|forward speed|, 1 m/s). The curves give grip as a fraction
// of the load: rising from (0, 0) to the extremum point, then easing to the asymptote point and
// staying there.

#include <cstdint>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"
#include "platform/physics/PhysicsWorld.h"

namespace tw {

class Collider;
class GroundSurface;
class RigidBody;

struct FrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    // Grip (fraction of the load, before stiffness) at a slip of either sign.
    float evaluate(float slip) const;
    static void describe(Describe<FrictionCurve>& d);
};

struct WheelHit {
    Collider* collider = nullptr;
    SceneObject* object = nullptr;
    Vec3 point;
    Vec3 normal;
    // The tyre's rolling direction and its right, both along the ground.
    Vec3 forwardDir;
    Vec3 sidewaysDir;
    // Suspension push (N).
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    // The ground's grip factor and rolling resistance coefficient at the contact (the
    // resistance as it acts, the depth the tyre is in included).
    float grip = 1;
    float rollingResistance = 0;
    // How deep the tyre is in soft ground (m below the surface), how loose that ground is (0 firm
    // .. 1: how much of a traction aid it defeats) and its colour (for spray and sounds).
    float sink = 0;
    float looseness = 0;
    Color colour{0.5f, 0.42f, 0.3f, 1};
};

class WheelCollider : public Component {
public:
    float mass = 20;                 // kg, for the wheel's inertia
    float radius = 0.45f;            // m
    float suspensionDistance = 0.3f; // m of travel
    float spring = 35000;            // N/m
    float damper = 4500;             // N·s/m
    Vec3 centre;                     // mount offset in the object's axes
    FrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    FrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    uint32_t layerMask = 0; // 0: every layer but the wheel's own
    // Where the tyre pushes the body: 0 at the contact patch, 1 level with the centre of mass.
    // Higher is steadier (less body roll from cornering), lower livelier.
    float tyreForceHeight = 0.8f;

    // Set by the drive model every step.
    float motorTorque = 0; // N·m, positive drives forward
    float brakeTorque = 0; // N·m, 0 or more
    float steerAngle = 0;  // degrees about the body's up axis, positive to the right

    bool isGrounded() const { return grounded; }
    // The contact of the last step; false when the wheel is in the air. Inline: drive models
    // read it for every wheel several times a step, mostly for a field or two.
    bool getGroundHit(WheelHit& out) const {
        if (!grounded) return false;
        out = hit;
        return true;
    }
    // The same without the copy: the contact of the last step, null while in the air. Valid
    // until the wheel's next step.
    const WheelHit* groundHit() const { return grounded ? &hit : nullptr; }
    // Revolutions per minute, positive rolling forward.
    float rpm() const { return angularVelocity * 60.0f / (2 * kPi); }
    // The wheel centre and rotation (steer and spin) for drawing the wheel.
    void getWorldPose(Vec3& position, Quat& rotation) const;
    // Suspension travel used, 0 (fully out) .. 1 (fully in).
    float compression() const { return compressionRatio; }
    RigidBody* attachedBody() const { return body.get(); }
    // The surface of the ground last stood on (kept while the wheel rolls on grounds that have
    // none); null when none was met or it is gone.
    GroundSurface* lastSurface() const;

    void onPhysicsStep() override;
    static void describe(Describe<WheelCollider>& d);

private:
    Vec3 mountPoint() const;
    Quat steeredRotation() const;
    // The steered heading in the body's axes.
    Vec3 steeredForward();
    // The ground surface of an object the wheel stands on, if it has one.
    GroundSurface* surfaceOf(SceneObject* ground);
    void spinFree(float dt, float inertia);
    // Advances the drawn spin by a step, kept within a turn.
    void turnForDrawing(float dt);

    Ref<RigidBody> body;
    Ref<GroundSurface> surface; // of the ground last stood on
    WheelHit hit;
    bool grounded = false;
    float angularVelocity = 0; // rad/s
    float spinAngle = 0;       // degrees, for drawing
    float lastLength = -1;     // suspension length of the last step (m), -1 none
    float compressionRatio = 0;
    float sunk = 0;     // m the tyre is in soft ground: settling + dug
    float settling = 0; // m, eased towards the ground's own depth
    float dug = 0;      // m of rut below that, dug by spinning, climbed out of by rolling
    // How far the wheel spun ahead of the ground at the last grounded step (a ratio, and m/s),
    // and the ground's speed along the tyre then (m/s).
    float settledSlip = 0;
    float settledSlipSpeed = 0;
    float lastGroundSpeed = 0;
    float cachedSteerAngle = 0;
    Vec3 cachedSteerForward = Vec3::forward();
};

// What a ground is like, for a wheel: a grip factor for the tyre curves, a rolling resistance
// coefficient (force = coefficient x load, against the motion), how soft it is and its colour.
// One record for what a wheel reads at a point, a ground surface's fields and each kind of a
// terrain's ground.
struct GroundSample {
    float grip = 1;
    float rollingResistance = 0.015f;
    // Soft ground: how deep a rolling tyre sinks, how much deeper a spinning one digs (m), and how
    // loose it is (0 firm .. 1: a traction aid cannot keep a wheel from spinning).
    float sinkDepth = 0;
    float digDepth = 0;
    float looseness = 0;
    Color colour{0.5f, 0.42f, 0.3f, 1};
    static void describe(Describe<GroundSample>& d);
};

// The ground under a wheel: put one on a collider's object; a subclass may vary it by position (a
// terrain's mud and snow areas).
class GroundSurface : public Component, public GroundSample {
public:
    virtual void surfaceAt(Vec3 worldPoint, float& gripOut, float& rollingOut) const;
    // Everything a wheel reads; by default the fields, with grip and rolling from surfaceAt().
    virtual GroundSample sampleAt(Vec3 worldPoint) const;
    static void describe(Describe<GroundSurface>& d);
};

} // namespace tw
