// The camera rigs against the world: the chase view's pull-in before what stands between it and
// the truck, and the collision shake, both from hand-made reports and from the truck's own
// impacts as the physics world delivers them to the truck's root.
//
// Scenes are built in code with a physics world without gravity: a truck (a body with a box),
// a chase rig as a root object, and boxes for walls and zones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "camera/CameraImpactRelay.h"
#include "camera/QVX_Camera2.h"
#include "camera/TruckCam.h"
#include "platform/core/Math.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "tests/TestWorld.h"

using tw::Quat;
using tw::SceneObject;
using tw::Vec3;

namespace {

constexpr float kDt = 1.0f / 60.0f;

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

template <class Rig> struct ContactScene {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    SceneObject* truck = nullptr;
    tw::RigidBody* body = nullptr;
    SceneObject* rigObject = nullptr;
    SceneObject* pivot = nullptr;
    tw::Camera* camera = nullptr;
    Rig* rig = nullptr;

    // A truck standing at the origin heading along +z (kinematic), or a free one that moves.
    explicit ContactScene(bool kinematic = true, bool rigOnTruck = false) {
        physics.setGravity({0, 0, 0});
        truck = world.make("Truck");
        body = truck->addComponent<tw::RigidBody>();
        body->isKinematic = kinematic;
        body->mass = 1600;
        truck->addComponent<tw::BoxCollider>()->size = {2, 1.5f, 4};
        truck->addComponent<CameraImpactRelay>();
        rigObject = world.make("Rig", rigOnTruck ? truck : nullptr);
        pivot = world.make("Pivot", rigObject);
        camera = world.make("Camera", pivot)->addComponent<tw::Camera>();
        rig = rigObject->addComponent<Rig>();
        rig->pivot = pivot;
        rig->playerCar = truck;
    }

    SceneObject* box(const char* name, Vec3 at, Vec3 size, bool trigger = false, SceneObject* parent = nullptr) {
        SceneObject* o = world.make(name, parent);
        o->transform.localPosition = at;
        auto* c = o->addComponent<tw::BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return o;
    }
    void frames(int n) { world.frames(n, kDt); }
    Vec3 rigAt() const { return rigObject->transform.position(); }
};

// Where the segment from the origin to `p` crosses the plane z = `z`.
Vec3 crossing(Vec3 p, float z) { return p * (z / p.z); }

} // namespace

// ---- The pull-in

// A wall 6 m behind the truck (its face toward the truck at z = -5.75), between the truck and the
// settled chase position 12 m behind. What lies in front of it decides whether the view comes in.
TEST(CameraPullIn, OnlyASolidFirstHitThatIsNotTheTruckBringsTheViewInFrontOfIt) {
    enum Extra { Nothing, TriggerInFront, OwnPartBehind, OwnPartBeforeTheWall, WallOffTheMask };
    struct Case {
        const char* what;
        Extra extra;
        bool wall;
        bool pulledIn;
    } cases[] = {
        {"the wall", Nothing, true, true},
        {"nothing in the way", Nothing, false, false},
        {"a zone in front of the wall", TriggerInFront, true, false},
        {"the truck's own part", OwnPartBehind, false, false},
        {"the wall behind the truck's own part", OwnPartBeforeTheWall, true, true},
        {"a wall on a layer the rig ignores", WallOffTheMask, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactScene<TruckCam> s;
        s.frames(120);
        const Vec3 chase = s.rigAt(); // settled, nothing in the way yet
        ASSERT_LT(chase.z, -11);

        SceneObject* wall = c.wall ? s.box("Wall", {0, 0, -6}, {20, 30, 0.5f}) : nullptr;
        if (c.extra == TriggerInFront) s.box("Zone", {0, 0, -4}, {20, 30, 0.2f}, true);
        if (c.extra == OwnPartBehind) s.box("Trailer", {0, 1, -6}, {3, 4, 2}, false, s.truck);
        if (c.extra == OwnPartBeforeTheWall) s.box("Tail", {0, 0, -3.5f}, {3, 4, 1}, false, s.truck);
        if (c.extra == WallOffTheMask) {
            wall->layer = 5;
            s.rig->occlusionLayerMask = ~(1u << 5);
        }
        s.frames(1);
        if (c.pulledIn)
            expectNear(s.rigAt(), crossing(chase, -5.75f) + Vec3(0, 0, 0.2f));
        else
            expectNear(s.rigAt(), chase);

        // Placed afresh behind the truck as soon as the wall has gone.
        if (wall) {
            wall->setActive(false);
            s.frames(1);
            expectNear(s.rigAt(), chase);
        }
    }
}

TEST(CameraPullIn, TheViewOffStaysBehindTheWall) {
    ContactScene<QVX_Camera2> s;
    s.rig->useOcclusion = false;
    s.frames(120);
    const Vec3 chase = s.rigAt();
    s.box("Wall", {0, 0, -3}, {20, 30, 0.5f});
    s.frames(2);
    expectNear(s.rigAt(), chase);
}

// ---- The shake, from reports made by hand

namespace {

tw::Collision report(Vec3 relativeVelocity, Vec3 normal) {
    tw::Collision c;
    c.relativeVelocity = relativeVelocity;
    c.contacts.push_back({{0, 0, 0}, normal, 0});
    return c;
}

} // namespace

// The rig level (its up along world up), with the defaults; the camera's lens at 60.
TEST(CameraShake, ImpactFiguresByStrengthAndDirection) {
    struct Case {
        const char* what;
        Vec3 velocity, normal;
        bool shakes;
        Vec3 vector;     // collisionVector
        float roll;      // degrees of the shake rotation about the forward axis
        float askedLens; // targetFieldOfView after the impact
    } cases[] = {
        {"15 m/s side impact", {15, 0, 0}, {1, 0, 0}, true, {0.5f, 0, 0}, -5, 45},
        {"4.9 m/s along the normal", {4.9f, 0, 0}, {1, 0, 0}, false, {}, 0, 0},
        {"5 m/s along the normal", {5, 0, 0}, {1, 0, 0}, true, {1.0f / 6, 0, 0}, -5.0f / 3, 55},
        {"a flat landing", {0, -20, 0}, {0, 1, 0}, false, {}, 0, 0},
        {"a scrape along a wall", {0, 0, 20}, {1, 0, 0}, false, {}, 0, 0},
        // A normal tilted 53 degrees from up keeps a fifth of the velocity: 10 m/s, 6 along it.
        {"50 m/s on a slanted face", {50, 0, 0}, {0.6f, 0.8f, 0}, true, {1.0f / 3, 0, 0}, -10.0f / 3, 45},
        {"30 m/s on a slanted face", {30, 0, 0}, {0.6f, 0.8f, 0}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactScene<QVX_Camera2> s;
        s.rigObject->transform.localRotation = Quat::identity();
        s.camera->fieldOfView = 60;
        s.rig->targetFieldOfView = 60;
        s.rig->Collision(report(c.velocity, c.normal));
        if (!c.shakes) {
            expectNear(s.rig->shakeOffset(), {0, 0, 0});
            EXPECT_EQ(s.rig->shakeRotation(), Quat::identity());
            EXPECT_EQ(s.rig->targetFieldOfView, 60);
            continue;
        }
        expectNear(s.rig->lastImpact(), c.vector, 1e-5f);
        // Thrown against the impact: 2.5 m to the left for the 15 m/s knock to the right.
        expectNear(s.rig->shakeOffset(), c.vector * -5, 1e-5f);
        const Quat expected = Quat::euler(0, 0, c.roll);
        EXPECT_NEAR(std::fabs(tw::dot(s.rig->shakeRotation(), expected)), 1, 1e-6f);
        EXPECT_NEAR(s.rig->targetFieldOfView, c.askedLens, 1e-4f);
    }
}

// The side impact changes nothing when the rig is not a rendering chase view with the shake on,
// or the report has no contact point.
TEST(CameraShake, OnlyARenderingChaseViewWithTheShakeOnIsShaken) {
    enum Gate { Top, Hood, ShakeOff, NotRendering, Disabled, NoContacts };
    for (Gate g : {Top, Hood, ShakeOff, NotRendering, Disabled, NoContacts}) {
        SCOPED_TRACE(int(g));
        ContactScene<TruckCam> s;
        s.rigObject->transform.localRotation = Quat::identity();
        if (g == Top) s.rig->cameraMode = TruckCam::CameraMode::TOP;
        if (g == Hood) s.rig->cameraMode = TruckCam::CameraMode::FPS;
        if (g == ShakeOff) s.rig->TPSCollision = false;
        if (g == NotRendering) s.rig->ToggleCamera(false);
        if (g == Disabled) s.rig->setEnabled(false);
        tw::Collision r = report({15, 0, 0}, {1, 0, 0});
        if (g == NoContacts) r.contacts.clear();
        const float lens = s.rig->targetFieldOfView;
        s.rig->Collision(r);
        expectNear(s.rig->shakeOffset(), {0, 0, 0});
        EXPECT_EQ(s.rig->targetFieldOfView, lens);
    }
}

// The shake plays out on the pivot and settles; only the zooming rig narrows its lens for it.
TEST(CameraShake, ThePivotIsThrownThenSettlesAndOnlyTheZoomingRigNarrowsItsLens) {
    ContactScene<TruckCam> plain;
    ContactScene<QVX_Camera2> zoom;
    plain.frames(120);
    zoom.frames(120);
    const float zoomLens = zoom.camera->fieldOfView;
    // A knock across the rig, whatever its pitch: along its right axis.
    plain.rig->Collision(report(plain.rigObject->transform.right() * 15, plain.rigObject->transform.right()));
    zoom.rig->Collision(report(zoom.rigObject->transform.right() * 15, zoom.rigObject->transform.right()));
    plain.frames(1);
    zoom.frames(1);
    // The lens steps a frame's easing toward 15 degrees narrower, then the chase asks again.
    EXPECT_NEAR(zoom.camera->fieldOfView, zoomLens - 15 * kDt * 5, 1e-3f);
    EXPECT_EQ(plain.camera->fieldOfView, 45);
    // The pivot has gone left of the rig, and is back within a centimetre after two seconds.
    EXPECT_LT(plain.pivot->transform.localPosition.x, -0.1f);
    plain.frames(120);
    EXPECT_LT(plain.pivot->transform.localPosition.length(), 0.01f);
    EXPECT_LT(plain.rig->shakeOffset().length(), 0.01f);
}

// ---- The truck's own impacts, relayed from its root

// The truck driven sideways into a wall at 15 m/s, toward the rig's right (the roll that sideways
// speed gives the view is turned off, so the rig's up stays across the contact normal): the world
// reports the wall's velocity minus the truck's, so the view is thrown 2.5 m toward the wall, less
// the first frame's settling. A knock below 5 m/s shakes nothing, and a rig that is not the
// truck's own (not below its root) hears none of its impacts.
TEST(CameraImpactRelay, TheTrucksImpactsReachItsOwnRigsShake) {
    struct Case {
        float speed;
        bool rigOnTruck;
        float thrown; // m along the rig's right, the most seen
    } cases[] = {
        {15, true, 2.5f * (1 - 5 * kDt)},
        {4, true, 0},
        {15, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s, rig on truck " << c.rigOnTruck);
        ContactScene<TruckCam> s(false, c.rigOnTruck);
        s.rig->TPSTiltMultiplier = 0;
        s.box("Wall", {4, 0, 0}, {1, 10, 20});
        s.frames(60);
        s.body->setVelocity({c.speed, 0, 0});
        float most = 0;
        for (int i = 0; i < 60; ++i) {
            s.frames(1);
            most = std::max(most, s.rig->shakeOffset().x);
        }
        EXPECT_NEAR(most, c.thrown, 0.05f);
    }
}
