#include "platform/physics/WheelCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace tw {

namespace {
constexpr float kGravity = 9.81f;
// Soft ground: metres a spinning tyre digs per metre its surface runs ahead of the ground, metres
// a rolling one climbs out of its rut per metre it rolls, and how much each rut's depth (as a
// share of the ground's own depth) adds to the rolling resistance.
constexpr float kDigPerSlip = 0.04f;
constexpr float kClimbPerMetre = 0.04f;
constexpr float kRutResistance = 1.0f;

float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// A rotation's right, up and forward axes, read off the unit quaternion (cheaper than turning
// each axis by it).
struct Axes {
    Vec3 right, up, forward;
    explicit Axes(Quat q) {
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        right = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
        up = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
        forward = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
    }
};

// The suspension's push and the tyre's force on a body, each at its own point.
void push(RigidBody& b, Vec3 com, Vec3 load, Vec3 loadAt, Vec3 tyre, Vec3 tyreAt) {
    // Both forces go to Bullet as one force through the centre of mass and one torque, which is
    // what two forces at points amount to. A kinematic body, or one the world has not built,
    // takes no forces; nor does anything wake for a force too small to count.
    btRigidBody* bullet = b.bullet;
    if (!bullet || b.isKinematic) return;
    if (load.isZero() && tyre.isZero()) return;
    const Vec3 force = load + tyre;
    const Vec3 torque = cross(loadAt - com, load) + cross(tyreAt - com, tyre);
    bullet->applyCentralForce(btVector3(force.x, force.y, force.z));
    bullet->applyTorque(btVector3(torque.x, torque.y, torque.z));
    bullet->activate(true);
}
} // namespace

float FrictionCurve::evaluate(float slip) const {
    float s = std::fabs(slip);
    float es = std::max(extremumSlip, 1e-4f);
    if (s <= es) {
        // A gentle S: linear near zero would make the grip jitter between steps.
        float t = s / es;
        return extremumValue * t * (2 - t);
    }
    float as = std::max(asymptoteSlip, es + 1e-4f);
    if (s >= as) return asymptoteValue;
    float t = (s - es) / (as - es);
    t = t * t * (3 - 2 * t);
    return extremumValue + (asymptoteValue - extremumValue) * t;
}

void FrictionCurve::describe(Describe<FrictionCurve>& d) {
    d.field("extremumSlip", &FrictionCurve::extremumSlip);
    d.field("extremumValue", &FrictionCurve::extremumValue);
    d.field("asymptoteSlip", &FrictionCurve::asymptoteSlip);
    d.field("asymptoteValue", &FrictionCurve::asymptoteValue);
    d.field("stiffness", &FrictionCurve::stiffness);
}

Vec3 WheelCollider::mountPoint() const { return transform().transformPoint(centre); }

namespace {
// The mount of a wheel placed straight under its body's object, the usual truck, from the body's
// axes already read for the step: no second walk up the transforms. Anything else (scaled, nested
// deeper, a body under a parent) takes the walk.
bool mountFromBody(const Transform& wheel, const RigidBody& b, const Axes& axes, Vec3 centre, Vec3& out) {
    const Transform& body = b.transform();
    if (wheel.parent() != &body || body.parent() || wheel.localScale != Vec3::one() || body.localScale != Vec3::one())
        return false;
    Vec3 p = wheel.localPosition;
    if (centre != Vec3{}) p += wheel.localRotation * centre;
    out = body.localPosition + axes.right * p.x + axes.up * p.y + axes.forward * p.z;
    return true;
}
} // namespace

Quat WheelCollider::steeredRotation() const {
    RigidBody* b = body.get();
    Quat base = b ? b->transform().rotation() : transform().rotation();
    return base * Quat::angleAxis(steerAngle, Vec3::up());
}

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) const {
    RigidBody* b = body.get();
    Vec3 down = -(b ? b->transform().up() : transform().up());
    float length = lastLength >= 0 ? lastLength : suspensionDistance;
    position = mountPoint() + down * length;
    rotation = steeredRotation() * Quat::angleAxis(spinAngle, Vec3::right());
}

GroundSurface* WheelCollider::lastSurface() const { return surface.get(); }

GroundSurface* WheelCollider::surfaceOf(SceneObject* ground) {
    if (!ground) return nullptr;
    // The wheel mostly stays on one ground: keep its surface rather than search the object's
    // components every step. The first one the object has stays first while it lives (components
    // are only ever added after it), so the kept one is what a search would find.
    GroundSurface* kept = surface.get();
    if (kept && &kept->object() == ground) return kept;
    GroundSurface* found = ground->getComponent<GroundSurface>();
    if (found) surface = found;
    return found;
}

Vec3 WheelCollider::steeredForward() {
    // Turning about the body's up axis keeps the heading level in the body's axes: sine and
    // cosine of the angle, worked out again only when the steering moves.
    if (steerAngle != cachedSteerAngle) {
        cachedSteerAngle = steerAngle;
        float a = steerAngle * kDegToRad;
        cachedSteerForward = {std::sin(a), 0, std::cos(a)};
    }
    return cachedSteerForward;
}

void WheelCollider::turnForDrawing(float dt) {
    spinAngle += angularVelocity * kRadToDeg * dt;
    // Within a turn either way the angle is its own remainder: the division is only for the rest.
    if (!(std::fabs(spinAngle) < 360.0f)) spinAngle = std::fmod(spinAngle, 360.0f);
}

void WheelCollider::spinFree(float dt, float inertia) {
    angularVelocity += motorTorque / inertia * dt;
    float brake = brakeTorque / inertia * dt;
    if (std::fabs(angularVelocity) <= brake)
        angularVelocity = 0;
    else
        angularVelocity -= sign(angularVelocity) * brake;
    // Bearings and air: a free wheel slowly stops.
    angularVelocity *= std::clamp(1.0f - 0.5f * dt, 0.0f, 1.0f);
}

void WheelCollider::onPhysicsStep() {
    const float dt = Time::fixedStep();
    RigidBody* b = body.get();
    if (!b) {
        body = object().getComponentInParent<RigidBody>();
        b = body.get();
    }
    const float r = std::max(radius, 0.01f);
    const float inertia = std::max(0.5f * mass * r * r, 0.01f);
    if (!b || dt <= 0) {
        grounded = false;
        return;
    }

    // The body's axes once for the step: the cast and the tyre's directions all come from them.
    const Axes axes(b->transform().rotation());
    // The step's divisions by the step and the wheel's inertia, as products.
    const float perStep = 1.0f / dt, perInertia = 1.0f / inertia;
    const Vec3 up = axes.up;
    Vec3 origin;
    if (!mountFromBody(transform(), *b, axes, centre, origin)) origin = mountPoint();
    float reach = std::max(suspensionDistance, 0.0f) + r;
    uint32_t mask = layerMask != 0 ? layerMask : ~(1u << (static_cast<uint32_t>(object().layer) & 31u));
    CastHit cast;
    PhysicsWorld* world = PhysicsWorld::currentOrNull();
    // The body's wheels share one search for what lies about it: the rays all start at the body
    // and reach no further than the suspension and tyre from it.
    bool touching = world && world->raycastNear(*b, reach, origin, -up, reach, cast, mask, false) && cast.body != b;

    // Soft ground lets the tyre in: the contact lies below where the ray met the ground.
    GroundSample ground;
    if (touching)
        if (GroundSurface* surface = surfaceOf(cast.object)) ground = surface->sampleAt(cast.point);
    if (touching) {
        // A rolling tyre sits at the ground's own depth, easing in over a few tenths of a second.
        // On top of that a wheel spinning past its best slip (as it was last step) digs a rut, the
        // faster the more it churns: the depth grows with the slip speed, so a wheel kept near its
        // grip does not dig at all and one spinning flat out is in to its dig depth within a
        // second. Only rolling climbs out of the rut (a few centimetres a metre, as the tyre
        // leaves its hole for untouched mud), so a wheel that stops spinning stays dug in until it
        // moves, forwards or back.
        const float soft = std::min(std::max(finiteOr(ground.sinkDepth, 0), 0.0f), r);
        const float deepest = std::min(std::max(finiteOr(ground.digDepth, 0), 0.0f), r - soft);
        settling += std::clamp(soft - settling, -0.4f * dt, 0.8f * dt);
        if (grounded) {
            const float over = settledSlip - forwardFriction.extremumSlip;
            const float span = std::max(forwardFriction.asymptoteSlip - forwardFriction.extremumSlip, 0.05f);
            const float churn = std::fabs(settledSlipSpeed) * clamp01(over / span);
            if (churn > 0)
                dug += kDigPerSlip * churn * dt;
            else
                dug -= kClimbPerMetre * std::fabs(lastGroundSpeed) * dt;
        }
        dug = std::clamp(dug, 0.0f, deepest);
        sunk = settling + dug;
        touching = cast.distance + sunk <= reach;
    }

    if (!touching) {
        grounded = false;
        settling = std::max(settling - 0.4f * dt, 0.0f);
        dug = std::max(dug - 0.4f * dt, 0.0f);
        sunk = settling + dug;
        lastLength = suspensionDistance;
        compressionRatio = 0;
        spinFree(dt, inertia);
        turnForDrawing(dt);
        return;
    }

    // The body's motion once for the step: its velocities and centre of mass give the velocity of
    // any point of it. Read from Bullet in place while the body has its Bullet side.
    Vec3 linear, angular, com;
    if (const btRigidBody* bullet = b->bullet) {
        linear = toVec(bullet->getLinearVelocity());
        angular = toVec(bullet->getAngularVelocity());
        com = toVec(bullet->getCenterOfMassPosition());
    } else {
        linear = b->velocity();
        angular = b->angularVelocity();
        com = b->worldCentreOfMass();
    }
    auto bodyVelocityAt = [&](Vec3 p) { return linear + cross(angular, p - com); };

    // Suspension: the spring pushes in proportion to how far it is in, the damper to how fast.
    const float contactDistance = cast.distance + sunk;
    float length = std::clamp(contactDistance - r, 0.0f, suspensionDistance);
    float compressionDistance = suspensionDistance - length;
    // How fast the spring is going in, from the body's own motion at the mount (a difference of
    // cast lengths lags a step and carries the cast's rounding, which the damper would amplify).
    Vec3 groundVelocity = cast.body ? cast.body->pointVelocity(cast.point) : Vec3{};
    float rate = -dot(bodyVelocityAt(origin) - groundVelocity, up);
    if (contactDistance - r > suspensionDistance) rate = 0;
    lastLength = length;
    compressionRatio = suspensionDistance > 0 ? compressionDistance / suspensionDistance : 1.0f;
    float load = std::max(0.0f, spring * compressionDistance + damper * rate);
    // The ray hit the ground before the tyre could: the whole travel is used, carry the rest hard.
    if (contactDistance < r) load += spring * (r - contactDistance) * 4;

    float grip = ground.grip, rolling = ground.rollingResistance;
    // Dug in below the ground's own depth the tyre pushes a wall of mud: the resistance grows
    // with the rut's depth.
    if (ground.sinkDepth > 0 && dug > 0) rolling *= 1 + kRutResistance * dug / ground.sinkDepth;

    Vec3 n = cast.normal.isZero() ? up : cast.normal;
    const Vec3 steered = steeredForward();
    Vec3 heading = axes.right * steered.x + axes.forward * steered.z;
    Vec3 forward = heading - n * dot(heading, n);
    const bool alongGround = !forward.isZero();
    if (!alongGround) forward = axes.forward;
    forward = forward.normalized();
    // Along the ground the heading is square to the unit normal, so their cross product is of unit
    // length already; the body's own forward, taken when the heading runs along the normal, is not.
    Vec3 side = cross(n, forward);
    if (!alongGround) side = side.normalized();

    Vec3 v = bodyVelocityAt(cast.point) - groundVelocity;
    float vf = dot(v, forward), vs = dot(v, side);

    // The share of the body's mass this wheel carries, for the forces that stop sliding in a step.
    float carried = std::clamp(load / kGravity, 0.0f, b->mass);

    // Sideways: take out half the sliding each step, as far as the curve allows. Half, because the
    // other wheels pull the same way and the body rolls on its springs: cancelling it all at once
    // would overshoot and shake the truck.
    float sideSlip = vs / std::max(std::fabs(vf), 1.0f);
    float maxSide = sidewaysFriction.evaluate(sideSlip) * sidewaysFriction.stiffness * load * grip;
    float sideForce = std::clamp(-0.5f * vs * carried * perStep, -maxSide, maxSide);

    // Forward: the tyre meets the ground; the wheel and the body share the correction. The grip
    // on offer is the curve's at the slip the wheel kept from the last step, and all of the
    // curve's best while that is under the best slip: judged after this step's motor torque, a
    // wheel at rest would be read as spinning before the ground had pushed back at all (from a
    // standstill the first step alone turns it a metre a second faster than the ground), and
    // torque well within the tyre's grip would spin it out.
    float keptSlip = (angularVelocity * r - vf) / std::max(std::fabs(vf), 1.0f);
    float gripCurve = std::fabs(keptSlip) <= forwardFriction.extremumSlip ? forwardFriction.extremumValue
                                                                          : forwardFriction.evaluate(keptSlip);
    angularVelocity += motorTorque * perInertia * dt;
    float surfaceSpeed = angularVelocity * r;
    float slipSpeed = surfaceSpeed - vf;
    float forwardSlip = slipSpeed / std::max(std::fabs(vf), 1.0f);
    float maxForward = gripCurve * forwardFriction.stiffness * load * grip;
    float effective = 1.0f / (1.0f / std::max(carried, 1.0f) + r * r * perInertia);
    float forwardForce = std::clamp(slipSpeed * perStep * effective, -maxForward, maxForward);
    angularVelocity -= forwardForce * r * perInertia * dt;

    // Brakes hold the wheel; they never turn it backwards.
    float brake = brakeTorque * perInertia * dt;
    if (std::fabs(angularVelocity) <= brake)
        angularVelocity = 0;
    else
        angularVelocity -= sign(angularVelocity) * brake;

    // The slip the wheel is left with once the ground has pushed back: what a spinning wheel
    // really does (the reported slip is the motor's kick before the ground answers).
    // Only a wheel turning faster than the ground digs; one held by its brake slides over it.
    settledSlipSpeed = std::fabs(angularVelocity * r) - std::fabs(vf);
    settledSlip = settledSlipSpeed / std::max(std::fabs(vf), 1.0f);
    lastGroundSpeed = vf;

    // Rolling resistance, against the motion and never more than stops it.
    float rollForce = -sign(vf) * std::min(rolling * load, std::fabs(vf) * carried * perStep);

    // Combined grip: a tyre pushed hard both ways has less of each.
    float limit = std::max(maxForward, maxSide);
    float total = std::sqrt(forwardForce * forwardForce + sideForce * sideForce);
    if (total > limit && total > 0) {
        forwardForce *= limit / total;
        sideForce *= limit / total;
    }

    // Tyre forces act part of the way up from the contact patch towards the centre of mass: the
    // same grip, with less of the roll that turns a tall truck's sideways grip into rocking.
    Vec3 at = cast.point + up * (dot(com - cast.point, up) * std::clamp(tyreForceHeight, 0.0f, 1.0f));
    push(*b, com, n * load, cast.point, forward * (forwardForce + rollForce) + side * sideForce, at);

    grounded = true;
    hit.collider = cast.collider;
    hit.object = cast.object;
    hit.point = cast.point - up * sunk;
    hit.normal = n;
    hit.forwardDir = forward;
    hit.sidewaysDir = side;
    hit.force = load;
    hit.forwardSlip = forwardSlip;
    hit.sidewaysSlip = sideSlip;
    hit.grip = grip;
    hit.rollingResistance = rolling;
    hit.sink = sunk;
    hit.looseness = clamp01(finiteOr(ground.looseness, 0));
    hit.colour = ground.colour;
    turnForDrawing(dt);
}

void WheelCollider::describe(Describe<WheelCollider>& d) {
    d.field("mass", &WheelCollider::mass);
    d.field("radius", &WheelCollider::radius);
    d.field("suspensionDistance", &WheelCollider::suspensionDistance);
    d.field("spring", &WheelCollider::spring);
    d.field("damper", &WheelCollider::damper);
    d.field("centre", &WheelCollider::centre);
    d.field("forwardFriction", &WheelCollider::forwardFriction);
    d.field("sidewaysFriction", &WheelCollider::sidewaysFriction);
    d.field("layerMask", &WheelCollider::layerMask);
    d.field("tyreForceHeight", &WheelCollider::tyreForceHeight);
}

void GroundSurface::surfaceAt(Vec3, float& gripOut, float& rollingOut) const {
    gripOut = grip;
    rollingOut = rollingResistance;
}

GroundSample GroundSurface::sampleAt(Vec3 worldPoint) const {
    GroundSample s = *this;
    surfaceAt(worldPoint, s.grip, s.rollingResistance);
    return s;
}

void GroundSample::describe(Describe<GroundSample>& d) {
    d.field("grip", &GroundSample::grip);
    d.field("rollingResistance", &GroundSample::rollingResistance);
    d.field("colour", &GroundSample::colour);
    d.field("sinkDepth", &GroundSample::sinkDepth);
    d.field("digDepth", &GroundSample::digDepth);
    d.field("looseness", &GroundSample::looseness);
}

void GroundSurface::describe(Describe<GroundSurface>& d) {
    d.field("grip", &GroundSurface::grip);
    d.field("rollingResistance", &GroundSurface::rollingResistance);
    d.field("sinkDepth", &GroundSurface::sinkDepth);
    d.field("digDepth", &GroundSurface::digDepth);
    d.field("looseness", &GroundSurface::looseness);
    d.field("colour", &GroundSurface::colour);
}

} // namespace tw
