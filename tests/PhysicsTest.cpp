// The physics world on Bullet, driven through whole frames of one fixed step each (0.02 s):
// bodies falling and resting, drag, trigger crossings, casts with layer masks and triggers, motor
// hinges, and what destruction and scene changes leave in the Bullet world.
//
// Sections: helpers; falling and resting; drag; triggers; casts; hinges; teardown.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/SceneBuilder.h"
#include "tests/TestWorld.h"

namespace {

using tw::BoxCollider;
using tw::Collider;
using tw::Collision;
using tw::RigidBody;
using tw::SceneObject;
using tw::Vec3;

constexpr float kStep = 0.02f;

// Notes every physics callback of its object as "<object> <event> <other object>".
class ContactLog : public tw::Component {
public:
    explicit ContactLog(std::vector<std::string>& out) : out(out) {}
    std::vector<std::string>& out;
    int begins = 0, continues = 0;
    Collision firstBegin;

    void onTriggerEnter(Collider& other) override { out.push_back(object().name + " enter " + other.object().name); }
    void onTriggerLeave(Collider& other) override { out.push_back(object().name + " leave " + other.object().name); }
    void onCollisionBegin(const Collision& c) override {
        if (begins++ == 0) firstBegin = c;
    }
    void onCollisionContinue(const Collision&) override { ++continues; }
};

class PhysicsTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};

    // A box collider on a new object; with a body of `mass` unless mass is 0 (static).
    SceneObject* box(const std::string& name, Vec3 position, Vec3 size, float mass = 0, SceneObject* parent = nullptr) {
        SceneObject* o = world.make(name, parent);
        o->transform.setPosition(position);
        if (mass > 0) o->addComponent<RigidBody>()->mass = mass;
        o->addComponent<BoxCollider>()->size = size;
        return o;
    }
    void steps(int n) { world.frames(n, kStep); }
};

// ---- Falling and resting.

TEST_F(PhysicsTest, BoxFallsAndComesToRestOnAStaticBox) {
    std::vector<std::string> log;
    SceneObject* ground = box("Ground", {0, 0, 0}, {10, 1, 10});
    SceneObject* crate = box("Crate", {0, 3, 0}, {1, 1, 1}, 2);
    auto* groundLog = ground->addComponent<ContactLog>(log);
    auto* crateLog = crate->addComponent<ContactLog>(log);
    RigidBody* body = crate->getComponent<RigidBody>();

    steps(10);
    // Free fall for 0.2 s: about g t² / 2 = 0.196 m (semi-implicit Euler falls a step ahead).
    EXPECT_NEAR(crate->transform.position().y, 3 - 0.196f, 0.03f);
    EXPECT_LT(body->velocity().y, -1.8f);
    EXPECT_EQ(crateLog->begins, 0);

    steps(190);
    // Resting on the ground's top face (y 0.5), upright and still.
    EXPECT_NEAR(crate->transform.position().y, 1.0f, 0.02f);
    EXPECT_NEAR(crate->transform.position().x, 0.0f, 1e-3f);
    EXPECT_LT(body->velocity().length(), 0.05f);
    EXPECT_LT(tw::angleBetween(crate->transform.rotation(), tw::Quat::identity()), 0.5f);

    // One begin on each side, then continues while it rests.
    EXPECT_EQ(crateLog->begins, 1);
    EXPECT_EQ(groundLog->begins, 1);
    EXPECT_GT(crateLog->continues, 100);
    EXPECT_GT(groundLog->continues, 100);
    // Each side sees the other, with normals pointing from the other towards itself, and the
    // other's velocity minus its own from just before the impact.
    const Collision& c = crateLog->firstBegin;
    ASSERT_EQ(c.object, ground);
    EXPECT_EQ(c.body, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    for (auto& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(p.point.y, 0.5f, 0.05f);
    }
    EXPECT_GT(c.relativeVelocity.y, 5.0f); // it landed at about 6.3 m/s
    const Collision& g = groundLog->firstBegin;
    ASSERT_EQ(g.object, crate);
    EXPECT_EQ(g.body, body);
    ASSERT_FALSE(g.contacts.empty());
    EXPECT_NEAR(g.contacts[0].normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(g.relativeVelocity.y, -c.relativeVelocity.y, 1e-4f);
    EXPECT_TRUE(log.empty()); // no trigger events between solid colliders

    // Still for Bullet's deactivation time (2 s), it sleeps until woken.
    steps(100);
    EXPECT_TRUE(body->isSleeping());
    body->addForce({0, 50, 0});
    EXPECT_FALSE(body->isSleeping());
    steps(1);
    EXPECT_GT(crate->transform.position().y, 1.0f + 1e-4f);
}

TEST_F(PhysicsTest, ChildCollidersMakeOneCompoundBodyThatMovesTheirObjects) {
    box("Ground", {0, 0, 0}, {20, 1, 20});
    SceneObject* truck = world.make("Truck");
    truck->transform.setPosition({0, 2, 0});
    truck->addComponent<RigidBody>()->mass = 10;
    SceneObject* left = box("Left", {-1, 2, 0}, {1, 1, 1}, 0, truck);
    SceneObject* right = box("Right", {1, 2, 0}, {1, 1, 1}, 0, truck);

    steps(150);
    // Both halves rest on the ground as one rigid piece, one Bullet body for the three objects.
    EXPECT_EQ(physics.bodyCount(), 1u);
    EXPECT_EQ(physics.bulletObjectCount(), 2u);
    EXPECT_NEAR(left->transform.position().y, 1.0f, 0.02f);
    EXPECT_NEAR(right->transform.position().y, 1.0f, 0.02f);
    EXPECT_NEAR(distance(left->transform.position(), right->transform.position()), 2.0f, 1e-3f);
    EXPECT_EQ(left->getComponent<BoxCollider>()->attachedBody(), truck->getComponent<RigidBody>());
}

TEST_F(PhysicsTest, ABodyUnderAnotherBodyKeepsItsOwnPose) {
    box("Ground", {0, 0, 0}, {20, 1, 20});
    SceneObject* truck = world.make("Truck");
    truck->transform.setPosition({0, 3, 0});
    SceneObject* wheel = world.make("Wheel", truck);
    wheel->transform.setPosition({1.5f, 3, 0});
    // The wheel's body is made first, so that nothing but the write-back order keeps it right.
    auto* wheelBody = wheel->addComponent<RigidBody>();
    wheel->addComponent<tw::SphereCollider>()->radius = 0.4f;
    auto* truckBody = truck->addComponent<RigidBody>();
    truckBody->mass = 10;
    truck->addComponent<BoxCollider>()->size = {2, 0.5f, 1};
    auto* axle = wheel->addComponent<tw::HingeJoint>();
    axle->connectedBody = truckBody;
    axle->axis = Vec3::forward();
    truckBody->setVelocity({2, 0, 0});
    wheelBody->setVelocity({2, 0, 0});

    steps(100);
    // Both moved and landed; the wheel is still on its axle, 1.5 m from the truck's centre.
    EXPECT_GT(truck->transform.position().x, 0.5f);
    EXPECT_LT(truck->transform.position().y, 2.0f);
    EXPECT_NEAR(distance(wheel->transform.position(), truck->transform.position()), 1.5f, 0.02f);
    EXPECT_NEAR(wheelBody->worldCentreOfMass().x, wheel->transform.position().x, 1e-4f);
}

TEST_F(PhysicsTest, ATransformMovedInCodePlacesTheBodyThere) {
    SceneObject* crate = box("Crate", {0, 0, 0}, {1, 1, 1}, 1);
    crate->getComponent<RigidBody>()->useGravity = false;
    crate->getComponent<RigidBody>()->setVelocity({1, 0, 0});
    steps(5);
    crate->transform.setPosition({-3, 50, 0});
    steps(1);
    EXPECT_NEAR(crate->transform.position().x, -3 + 1 * kStep, 1e-4f);
    EXPECT_NEAR(crate->transform.position().y, 50.0f, 1e-4f);
    EXPECT_NEAR(crate->getComponent<RigidBody>()->velocity().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, ABodyTurnsAboutItsCentreOfMass) {
    SceneObject* bar = box("Bar", {0, 0, 0}, {2, 0.2f, 0.2f}, 1);
    auto* body = bar->getComponent<RigidBody>();
    body->useGravity = false;
    body->angularDrag = 0;
    body->centreOfMass = {1, 0, 0};
    body->setAngularVelocity({0, 90 * tw::kDegToRad, 0});
    steps(50); // a quarter turn
    // The centre of mass stays put; the origin, 1 m from it along -x, swings round to +z.
    EXPECT_NEAR(distance(body->worldCentreOfMass(), Vec3{1, 0, 0}), 0.0f, 1e-3f);
    EXPECT_NEAR(distance(bar->transform.position(), Vec3{1, 0, 1}), 0.0f, 0.01f);
    EXPECT_NEAR(distance(bar->transform.transformPoint(body->centreOfMass), body->worldCentreOfMass()), 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, MovingTheCentreOfMassEveryStepKeepsTheBodyAndItsContacts) {
    std::vector<std::string> log;
    box("Ground", {0, 0, 0}, {10, 1, 10});
    SceneObject* crate = box("Crate", {0, 1, 0}, {1, 1, 1}, 1);
    box("Lid", {0, 1.6f, 0}, {1, 0.2f, 1}, 0, crate); // two parts: a compound
    auto* contacts = crate->addComponent<ContactLog>(log);
    auto* body = crate->getComponent<RigidBody>();
    steps(50);
    ASSERT_EQ(contacts->begins, 1);
    Vec3 rest = crate->transform.position();
    for (int i = 0; i < 50; ++i) {
        body->centreOfMass = {0.2f * std::sin(i * 0.3f), -0.1f, 0.2f * std::cos(i * 0.3f)};
        steps(1);
        ASSERT_NEAR(distance(crate->transform.transformPoint(body->centreOfMass), body->worldCentreOfMass()), 0.0f,
                    1e-4f);
    }
    EXPECT_EQ(contacts->begins, 1);
    EXPECT_NEAR(distance(crate->transform.position(), rest), 0.0f, 0.01f);
}

TEST_F(PhysicsTest, AKinematicBodyFollowsItsTransformAndCarriesWhatRestsOnIt) {
    SceneObject* lift = box("Lift", {0, 0, 0}, {4, 1, 4}, 1);
    auto* platform = lift->getComponent<RigidBody>();
    platform->isKinematic = true;
    SceneObject* crate = box("Crate", {0, 1, 0}, {1, 1, 1}, 1);
    steps(25); // the crate settles on the lift
    for (int i = 0; i < 50; ++i) {
        lift->transform.localPosition.y += 0.02f; // 1 m/s
        steps(1);
    }
    EXPECT_NEAR(lift->transform.position().y, 1.0f, 1e-5f); // not moved by Bullet
    EXPECT_NEAR(platform->velocity().y, 1.0f, 1e-3f);
    EXPECT_NEAR(crate->transform.position().y, 2.0f, 0.03f);
}

TEST_F(PhysicsTest, ABodyTurnedDynamicFallsAndTurnedKinematicAgainFollowsItsTransform) {
    SceneObject* lift = box("Lift", {0, 5, 0}, {1, 1, 1}, 1);
    auto* body = lift->getComponent<RigidBody>();
    body->isKinematic = true;
    steps(10);
    EXPECT_NEAR(lift->transform.position().y, 5.0f, 1e-5f);

    body->isKinematic = false;
    steps(25); // half a second of falling
    EXPECT_NEAR(lift->transform.position().y, 5.0f - 0.5f * 9.81f * 0.25f, 0.1f);

    body->isKinematic = true;
    lift->transform.setPosition({2, 10, 0});
    steps(1);
    for (int i = 0; i < 10; ++i) {
        lift->transform.localPosition.x += 0.02f; // 1 m/s
        steps(1);
    }
    EXPECT_NEAR(distance(lift->transform.position(), Vec3{2.2f, 10, 0}), 0.0f, 1e-4f);
    EXPECT_NEAR(body->velocity().x, 1.0f, 1e-3f);
    EXPECT_NEAR(body->velocity().y, 0.0f, 1e-3f);
}

// ---- Shapes: where a cast from above meets each kind of collider.

TEST_F(PhysicsTest, EachColliderShapeIsWhereItsFieldsSay) {
    // A sphere of radius 0.5 on an object scaled by 2: radius 1.
    SceneObject* ball = world.make("Ball");
    ball->transform.localPosition = {0, 0, 0};
    ball->transform.localScale = {2, 2, 2};
    ball->addComponent<tw::SphereCollider>();
    // A capsule lying along z, 3 m long with its caps, raised by its centre.
    SceneObject* pill = world.make("Pill");
    pill->transform.localPosition = {10, 0, 0};
    auto* capsule = pill->addComponent<tw::CapsuleCollider>();
    capsule->direction = 2;
    capsule->height = 3;
    capsule->centre = {0, 0.25f, 0};
    // A square of two triangles at y 0.25, and a third triangle naming a vertex that is not there.
    SceneObject* sheet = world.make("Sheet");
    sheet->transform.localPosition = {20, 0, 0};
    tw::Log::Capture logged;
    sheet->addComponent<tw::MeshCollider>()->setMesh({{-1, 0.25f, -1}, {1, 0.25f, -1}, {1, 0.25f, 1}, {-1, 0.25f, 1}},
                                                     {0, 2, 1, 0, 3, 2, 0, 1, 7});
    // A 3 x 3 grid rising 1 m per column towards +x, 2 m between samples, from (30, 0, 30).
    SceneObject* hill = world.make("Hill");
    hill->transform.localPosition = {30, 0, 30};
    hill->addComponent<tw::HeightFieldCollider>()->setHeights(3, 3, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    hill->getComponent<tw::HeightFieldCollider>()->cellSize = {2, 2};
    hill->getComponent<tw::HeightFieldCollider>()->refresh();

    struct Case {
        float x, z;
        SceneObject* expected;
        float top;
    };
    const Case cases[] = {
        {0, 0, ball, 1.0f},       {0.6f, 0, ball, 0.8f},       {10, 0.8f, pill, 0.75f}, {10, 1.6f, nullptr, 0},
        {20, 0.5f, sheet, 0.25f}, {21.5f, 0, nullptr, 0},      {30.2f, 31, hill, 0.1f}, {32, 31, hill, 1.0f},
        {33, 33, hill, 1.5f},     {33.9f, 33.9f, hill, 1.95f}, {34.5f, 31, nullptr, 0}, {31, 29.5f, nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "at x " << k.x << " z " << k.z);
        tw::CastHit hit;
        bool got = physics.raycast({k.x, 10, k.z}, {0, -1, 0}, 20, hit);
        EXPECT_EQ(got, k.expected != nullptr);
        EXPECT_EQ(hit.object, k.expected);
        if (k.expected) {
            EXPECT_NEAR(hit.point.y, k.top, 0.01f);
        }
    }
    // Along its length the capsule ends in its cap, 1.5 m from its middle.
    tw::CastHit hit;
    ASSERT_TRUE(physics.raycast({10, 0.25f, 10}, {0, 0, -1}, 20, hit));
    EXPECT_NEAR(hit.point.z, 1.5f, 0.01f);
    ASSERT_EQ(logged.lines().size(), 1u);
    EXPECT_NE(logged.lines()[0].find("MeshCollider on Sheet"), std::string::npos);
}

// ---- Drag.

TEST_F(PhysicsTest, DragSlowsABodyExactlyAsTheFormulaSays) {
    struct Case {
        float drag, angularDrag;
    };
    // No drag; gentle; strong; so strong that one step stops the body (clamped at 0).
    const Case cases[] = {{0, 0}, {0.5f, 2}, {10, 10}, {60, 75}};
    const Vec3 v0{3, 0, -4}, w0{0, 2, 0};
    const int n = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << k.drag << ", angular " << k.angularDrag);
        SceneObject* o = world.make("Ball");
        auto* body = o->addComponent<RigidBody>();
        o->addComponent<tw::SphereCollider>();
        body->useGravity = false;
        body->drag = k.drag;
        body->angularDrag = k.angularDrag;
        body->setVelocity(v0);
        body->setAngularVelocity(w0);
        steps(n);
        float lin = 1, ang = 1;
        for (int i = 0; i < n; ++i) {
            lin *= std::clamp(1.0f - k.drag * kStep, 0.0f, 1.0f);
            ang *= std::clamp(1.0f - k.angularDrag * kStep, 0.0f, 1.0f);
        }
        EXPECT_FLOAT_EQ(body->velocity().x, v0.x * lin);
        EXPECT_FLOAT_EQ(body->velocity().z, v0.z * lin);
        EXPECT_FLOAT_EQ(body->velocity().y, 0.0f);
        // Bullet's gyroscopic term moves a spinning body's angular velocity in the last places.
        EXPECT_NEAR(body->angularVelocity().y, w0.y * ang, 1e-5f);
        o->destroy();
        steps(1);
    }
}

// ---- Triggers.

TEST_F(PhysicsTest, TriggerReportsEnterAndLeaveOncePerCrossingToBothSides) {
    std::vector<std::string> log;
    SceneObject* zone = box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    zone->addComponent<ContactLog>(log);
    // A static collider inside the zone, off the mover's path: two static colliders report nothing.
    box("Rock", {0, 0, 0.8f}, {0.3f, 0.3f, 0.3f})->addComponent<ContactLog>(log);
    SceneObject* mover = box("Mover", {-5, 0, 0}, {1, 1, 1}, 1);
    mover->addComponent<ContactLog>(log);
    auto* body = mover->getComponent<RigidBody>();
    body->useGravity = false;
    body->angularDrag = 0;

    body->setVelocity({5, 0, 0});
    steps(40); // 4 m: from x -5 to -1, into the zone
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
    steps(40); // through it and out the far side: no response, it keeps its speed
    EXPECT_GT(mover->transform.position().x, 2.5f);
    EXPECT_NEAR(body->velocity().x, 5.0f, 1e-4f);
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone", "Zone leave Mover",
                                             "Mover leave Zone"}));

    // Back again: a second crossing, reported again.
    log.clear();
    body->setVelocity({-5, 0, 0});
    steps(80);
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone", "Zone leave Mover",
                                             "Mover leave Zone"}));
}

TEST_F(PhysicsTest, TriggerOnAChildOfABodyReachesTheBodyObjectToo) {
    std::vector<std::string> log;
    SceneObject* zone = box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    zone->addComponent<ContactLog>(log);
    SceneObject* truck = box("Truck", {-4, 0, 0}, {1, 1, 1}, 1);
    truck->addComponent<ContactLog>(log);
    SceneObject* park = box("Park", {-4, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, truck);
    park->getComponent<BoxCollider>()->isTrigger = true;
    park->addComponent<ContactLog>(log);
    truck->getComponent<RigidBody>()->useGravity = false;
    truck->getComponent<RigidBody>()->setVelocity({5, 0, 0});

    steps(30); // 3 m: both the truck's box and its park trigger are in the zone
    std::vector<std::string> sorted = log;
    std::sort(sorted.begin(), sorted.end());
    // The park trigger rides with the body (its own object moves with the truck's) and counts as
    // a collider of its own: it tells its object and the body's; the truck's box does the same.
    EXPECT_EQ(sorted, (std::vector<std::string>{"Park enter Zone", "Truck enter Zone", "Truck enter Zone",
                                                "Zone enter Park", "Zone enter Truck"}));
    EXPECT_NEAR(park->transform.position().x, truck->transform.position().x, 1e-5f);
}

TEST_F(PhysicsTest, AColliderDisabledInsideATriggerLeavesSilentlyAndEntersAgainWhenEnabled) {
    std::vector<std::string> log;
    SceneObject* zone = box("Zone", {0, 0, 0}, {4, 4, 4});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    zone->addComponent<ContactLog>(log);
    SceneObject* crate = box("Crate", {0, 0, 0}, {1, 1, 1}, 1);
    crate->getComponent<RigidBody>()->useGravity = false;
    steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Crate"}));
    crate->getComponent<BoxCollider>()->setEnabled(false);
    steps(3);
    EXPECT_EQ(log.size(), 1u);
    crate->getComponent<BoxCollider>()->setEnabled(true);
    steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Crate", "Zone enter Crate"}));
}

TEST_F(PhysicsTest, AColliderMadeATriggerAtRunTimeLetsBodiesThrough) {
    std::vector<std::string> log;
    SceneObject* floor = box("Floor", {0, 0, 0}, {10, 1, 10});
    floor->addComponent<ContactLog>(log);
    SceneObject* crate = box("Crate", {0, 2, 0}, {1, 1, 1}, 1);
    steps(200);
    EXPECT_NEAR(crate->transform.position().y, 1.0f, 0.02f);
    EXPECT_TRUE(crate->getComponent<RigidBody>()->isSleeping()); // and woken by the change
    EXPECT_TRUE(log.empty());
    floor->getComponent<BoxCollider>()->isTrigger = true;
    steps(50);
    EXPECT_LT(crate->transform.position().y, -1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"Floor enter Crate", "Floor leave Crate"}));
}

// ---- Casts.

TEST_F(PhysicsTest, CastsSkipMaskedLayersAndHitTriggersOnlyWhenAsked) {
    // Along +z: a trigger (layer 0), a box on layer 5, a box on layer 0. Each is 1 m deep, so the
    // faces hit are at 2.5, 5.5 and 8.5.
    SceneObject* zone = box("Zone", {0, 0, 3}, {1, 1, 1});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    SceneObject* five = box("Five", {0, 0, 6}, {1, 1, 1});
    five->layer = 5;
    SceneObject* zero = box("Zero", {0, 0, 9}, {1, 1, 1});
    const uint32_t notFive = ~(1u << 5);
    struct Case {
        uint32_t mask;
        bool triggers;
        float reach;
        SceneObject* expected;
        float distance;
    };
    const Case cases[] = {
        {tw::kAllLayers, false, 100, five, 5.5f}, {tw::kAllLayers, true, 100, zone, 2.5f},
        {notFive, false, 100, zero, 8.5f},        {notFive, true, 100, zone, 2.5f},
        {1u << 5, true, 100, five, 5.5f},         {0, true, 100, nullptr, 0},
        {notFive, false, 8, nullptr, 0},          {tw::kAllLayers, false, INFINITY, five, 5.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << std::hex << k.mask << " triggers " << k.triggers << " reach "
                                        << k.reach);
        tw::CastHit hit;
        bool got = physics.raycast({0, 0, 0}, {0, 0, 2}, k.reach, hit, k.mask, k.triggers);
        EXPECT_EQ(got, k.expected != nullptr);
        EXPECT_EQ(hit.object, k.expected);
        if (!k.expected) continue;
        EXPECT_NEAR(hit.distance, k.distance, 1e-3f);
        EXPECT_NEAR(hit.point.z, k.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
        EXPECT_EQ(hit.collider, k.expected->getComponent<BoxCollider>());
    }

    tw::CastHit hit;
    EXPECT_TRUE(physics.linecast({0, 0, 0}, {0, 0, 5.6f}, hit));
    EXPECT_EQ(hit.object, five);
    EXPECT_FALSE(physics.linecast({0, 0, 0}, {0, 0, 5.4f}, hit));
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 0}, 100, hit)); // no direction
    // From inside a box the ray leaves it unseen and meets the next.
    ASSERT_TRUE(physics.raycast({0, 0, 6}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.object, zero);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(PhysicsTest, CastsTellThePartsOfACompoundBodyApartByLayer) {
    SceneObject* truck = world.make("Truck");
    truck->addComponent<RigidBody>()->useGravity = false;
    SceneObject* cab = box("Cab", {5, 0, 0}, {1, 1, 1}, 0, truck);
    cab->layer = 5;
    SceneObject* bed = box("Bed", {8, 0, 0}, {1, 1, 1}, 0, truck);

    tw::CastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {1, 0, 0}, 100, hit));
    EXPECT_EQ(hit.object, cab);
    EXPECT_EQ(hit.body, truck->getComponent<RigidBody>());
    ASSERT_TRUE(physics.raycast({0, 0, 0}, {1, 0, 0}, 100, hit, ~(1u << 5)));
    EXPECT_EQ(hit.object, bed);
    EXPECT_EQ(hit.collider, bed->getComponent<BoxCollider>());
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
}

TEST_F(PhysicsTest, CastsNearABodyFindWhatPlainCastsFind) {
    // A body with things about it: the ground under it, a kerb beside it, a layer-5 crate just
    // ahead, a trigger round its front and a wall far off. Rays cast near the body must meet
    // exactly what plain casts meet, whether they stay close to it or leave its neighbourhood.
    box("Ground", {0, -1, 0}, {40, 1, 40});
    box("Kerb", {1.5f, 0, 0}, {0.5f, 0.5f, 4});
    SceneObject* crate = box("Crate", {0, 0, 3}, {1, 1, 1});
    crate->layer = 5;
    box("Zone", {0, 0, 2}, {3, 3, 1})->getComponent<BoxCollider>()->isTrigger = true;
    box("Wall", {0, 0, 30}, {10, 10, 1});
    SceneObject* truck = box("Truck", {0, 0.5f, 0}, {1, 0.5f, 2}, 100);
    truck->getComponent<RigidBody>()->useGravity = false;
    RigidBody& body = *truck->getComponent<RigidBody>();
    steps(1);

    struct Case {
        Vec3 origin, direction;
        float reach;
        uint32_t mask;
        bool triggers;
    };
    const uint32_t notFive = ~(1u << 5);
    const Case cases[] = {
        {{0.4f, 0.5f, 0.9f}, {0, -1, 0}, 1.5f, tw::kAllLayers, false}, // a wheel's ray down to the ground
        {{0.4f, 0.5f, 0.9f}, {0, -1, 0}, 0.2f, tw::kAllLayers, false}, // too short to reach it
        {{0.4f, 0.5f, 0.0f}, {1, -0.2f, 0}, 2, tw::kAllLayers, false}, // sideways into the kerb
        {{0, 0.5f, 0.9f}, {0, 0, 1}, 5, tw::kAllLayers, false},        // ahead to the crate
        {{0, 0.5f, 0.9f}, {0, 0, 1}, 5, notFive, false},               // past the crate, nothing
        {{0, 0.5f, 0.9f}, {0, 0, 1}, 5, tw::kAllLayers, true},         // the trigger first
        {{0, 0.5f, 0.9f}, {0, 0, 1}, 100, notFive, false},             // out of the neighbourhood to the wall
        {{0, 0.5f, 0.9f}, {0, -1, 0}, INFINITY, tw::kAllLayers, false},
        {{0, 0.5f, 0.9f}, {0, 0, 0}, 5, tw::kAllLayers, false}, // no direction
        {{0, 0.5f, 0}, {0, 1, 0}, 5, tw::kAllLayers, false},    // up out of the body: nothing
    };
    auto same = [&](const Case& k) {
        SCOPED_TRACE(testing::Message() << "from " << k.origin.x << " " << k.origin.y << " " << k.origin.z << " along "
                                        << k.direction.x << " " << k.direction.y << " " << k.direction.z << " reach "
                                        << k.reach);
        tw::CastHit plain, near;
        bool p = physics.raycast(k.origin, k.direction, k.reach, plain, k.mask, k.triggers);
        bool n = physics.raycastNear(body, 0.5f, k.origin, k.direction, k.reach, near, k.mask, k.triggers);
        EXPECT_EQ(n, p);
        EXPECT_EQ(near.object, plain.object);
        EXPECT_EQ(near.collider, plain.collider);
        EXPECT_EQ(near.body, plain.body);
        EXPECT_NEAR(near.distance, plain.distance, 1e-5f);
        EXPECT_NEAR(distance(near.point, plain.point), 0.0f, 1e-5f);
        EXPECT_NEAR(distance(near.normal, plain.normal), 0.0f, 1e-5f);
        return near.object;
    };
    for (const Case& k : cases)
        same(k);
    // Each of the step's own casts again, now that the neighbourhood has grown to the wall.
    for (const Case& k : cases)
        same(k);

    const Case down = cases[0];
    ASSERT_NE(same(down), nullptr);
    EXPECT_EQ(same(down)->name, "Ground");
    // Something put under the body between two casts of a step is met by the next one, and
    // nothing of it is touched once it has gone again.
    SceneObject* plank = box("Plank", {0.4f, -0.2f, 0.9f}, {1, 0.2f, 1});
    ASSERT_NE(same(down), nullptr);
    EXPECT_EQ(same(down)->name, "Plank");
    plank->getComponent<BoxCollider>()->setEnabled(false);
    ASSERT_NE(same(down), nullptr);
    EXPECT_EQ(same(down)->name, "Ground");
    // Moved on by the step, the body's rays look about where it is now.
    truck->transform.setPosition({15, 0.5f, 0});
    steps(1);
    const Case moved{{15.4f, truck->transform.position().y, 0.9f}, {0, -1, 0}, 1.5f, tw::kAllLayers, false};
    ASSERT_NE(same(moved), nullptr);
    EXPECT_EQ(same(moved)->name, "Ground");
}

TEST_F(PhysicsTest, CastsMeetHeightGridsWhereBulletDoes) {
    // Casts test a height grid's triangles themselves. Two bumpy grids, one lying square at the
    // origin and one turned, raised and stretched up, stand in our world and, as Bullet's own
    // height shapes placed the same way, in a bare Bullet world. Each is met by a spread of short
    // rays (down, slanting, up from below, starting off the grid), by rays down through its samples
    // and along its cell edges, and by long rays across many cells: plain casts and casts near a
    // body must meet the ground where Bullet does. Bullet misses a ray straight down the grid's far
    // edges (its last column and row of samples), where the ground is as solid as on the near
    // ones: there both casts must meet the samples' heights.
    constexpr int kColumns = 9, kRows = 7;
    const tw::Vec2 cell{1.5f, 2};
    std::vector<float> h;
    uint32_t seed = 7;
    for (int i = 0; i < kColumns * kRows; ++i) {
        seed = seed * 1664525u + 1013904223u;
        h.push_back(static_cast<float>(seed >> 8) / 16777216.0f * 2.5f);
    }
    const float lowest = *std::min_element(h.begin(), h.end()), highest = *std::max_element(h.begin(), h.end());

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld bare(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btHeightfieldTerrainShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> grounds;
    auto grid = [&](const std::string& name, Vec3 at, float turn, Vec3 scale) {
        SceneObject* o = world.make(name);
        o->transform.setPosition(at);
        o->transform.localRotation = tw::Quat::angleAxis(turn, Vec3::up());
        o->transform.localScale = scale;
        auto* field = o->addComponent<tw::HeightFieldCollider>();
        field->cellSize = cell;
        field->setHeights(kColumns, kRows, h);
        // Bullet's shape centres the grid on its bounds; ours starts at sample (0, 0).
        shapes.push_back(
            std::make_unique<btHeightfieldTerrainShape>(kColumns, kRows, h.data(), lowest, highest, 1, false));
        const btVector3 stretch(scale.x * cell.x, scale.y, scale.z * cell.y);
        shapes.back()->setLocalScaling(stretch);
        const tw::Quat q = o->transform.localRotation;
        btTransform pose(btQuaternion(q.x, q.y, q.z, q.w), btVector3(at.x, at.y, at.z));
        pose = pose * btTransform(btQuaternion::getIdentity(),
                                  btVector3((kColumns - 1) * stretch.x() * 0.5f,
                                            (lowest + highest) * 0.5f * stretch.y(), (kRows - 1) * stretch.z() * 0.5f));
        grounds.push_back(std::make_unique<btCollisionObject>());
        grounds.back()->setCollisionShape(shapes.back().get());
        grounds.back()->setWorldTransform(pose);
        bare.addCollisionObject(grounds.back().get());
    };
    grid("Square", {0, 0, 0}, 0, Vec3::one());
    grid("Turned", {40, 3, 5}, 30, {1, 2, 1});
    SceneObject* truck = box("Truck", {20, 10, 30}, {1, 0.5f, 2}, 100);
    truck->layer = 8;
    truck->getComponent<RigidBody>()->useGravity = false;
    RigidBody& body = *truck->getComponent<RigidBody>();
    steps(1);

    const uint32_t mask = ~(1u << 8);
    int hits = 0;
    auto same = [&](Vec3 origin, Vec3 direction, float reach, bool normals) {
        SCOPED_TRACE(testing::Message() << "from " << origin.x << " " << origin.y << " " << origin.z << " along "
                                        << direction.x << " " << direction.y << " " << direction.z);
        const Vec3 to = origin + direction.normalized() * reach;
        const btVector3 from(origin.x, origin.y, origin.z), end(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback expected(from, end);
        bare.rayTest(from, end, expected);
        tw::CastHit plain, near;
        bool p = physics.raycast(origin, direction, reach, plain, mask);
        bool n = physics.raycastNear(body, 0.5f, origin, direction, reach, near, mask);
        ASSERT_EQ(p, expected.hasHit());
        ASSERT_EQ(n, expected.hasHit());
        if (!p) return;
        ++hits;
        const btVector3& point = expected.m_hitPointWorld;
        const btVector3& normal = expected.m_hitNormalWorld;
        for (const tw::CastHit* got : {&plain, &near}) {
            EXPECT_NEAR(got->distance, expected.m_closestHitFraction * reach, 1e-4f);
            EXPECT_NEAR(distance(got->point, Vec3{point.x(), point.y(), point.z()}), 0.0f, 1e-4f);
            if (normals) {
                EXPECT_NEAR(distance(got->normal, Vec3{normal.x(), normal.y(), normal.z()}), 0.0f, 1e-4f);
            }
        }
        EXPECT_EQ(near.collider, plain.collider);
    };
    uint32_t rays = 11;
    auto uniform = [&](float lo, float hi) {
        rays = rays * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(rays >> 8) / 16777216.0f;
    };
    for (Vec3 centre : {Vec3{6, 0, 6}, Vec3{46, 3, 11}}) {
        for (int i = 0; i < 400; ++i) {
            // One in five from below, up into the ground's underside.
            const bool below = i % 5 == 0;
            Vec3 origin = centre + Vec3{uniform(-7, 7), below ? uniform(-2, -0.2f) : uniform(0.5f, 6), uniform(-7, 7)};
            Vec3 direction{uniform(-1, 1), below ? uniform(0.3f, 1) : uniform(-1, -0.3f), uniform(-1, 1)};
            same(origin, direction, uniform(1, 8), true);
        }
        // Long, low rays across the whole grid.
        for (int i = 0; i < 20; ++i)
            same(centre + Vec3{-12, uniform(0, 2), uniform(-6, 6)}, {1, -0.02f, uniform(-0.2f, 0.2f)}, 30, true);
    }
    // Straight down through the square grid's samples and along its cell edges, and along an edge
    // line itself: the point is the same, whichever cell's triangle is met there.
    auto height = [&](int c, int r) {
        return h[static_cast<size_t>(std::min(r, kRows - 1) * kColumns + std::min(c, kColumns - 1))];
    };
    auto onFarEdge = [&](Vec3 origin, float expected) {
        SCOPED_TRACE(testing::Message() << "down the far edge at " << origin.x << " " << origin.z);
        tw::CastHit plain, near;
        ASSERT_TRUE(physics.raycast(origin, {0, -1, 0}, 6, plain, mask));
        ASSERT_TRUE(physics.raycastNear(body, 0.5f, origin, {0, -1, 0}, 6, near, mask));
        EXPECT_NEAR(plain.point.y, expected, 1e-4f);
        EXPECT_NEAR(near.point.y, expected, 1e-4f);
    };
    const int lastC = kColumns - 1, lastR = kRows - 1;
    for (int c = 0; c <= lastC; ++c)
        for (int r = 0; r <= lastR; ++r) {
            const Vec3 sample{cell.x * c, 4, cell.y * r}, alongX = sample + Vec3{cell.x / 2, 0, 0},
                                                          alongZ = sample + Vec3{0, 0, cell.y / 2};
            if (c == lastC || r == lastR)
                onFarEdge(sample, height(c, r));
            else
                same(sample, {0, -1, 0}, 6, false);
            if (c == lastC) continue;
            if (r == lastR)
                onFarEdge(alongX, (height(c, r) + height(c + 1, r)) * 0.5f);
            else
                same(alongX, {0, -1, 0}, 6, false);
            if (r == lastR) continue;
            if (c == lastC)
                onFarEdge(alongZ, (height(c, r) + height(c, r + 1)) * 0.5f);
            else
                same(alongZ, {0, -1, 0}, 6, false);
        }
    same({3, 3, -1}, {0, -0.3f, 1}, 14, false);
    same({3, 3, 13}, {1.5f, -1, -2}, 5, false); // along the diagonal of a cell
    EXPECT_GT(hits, 300);
    for (auto& g : grounds)
        bare.removeCollisionObject(g.get());
}

// ---- Hinges.

TEST_F(PhysicsTest, MotorHingeTurnsAtItsTargetVelocity) {
    for (float target : {90.0f, -45.0f}) {
        SCOPED_TRACE(testing::Message() << "target " << target);
        // A plank hinged to the world about the vertical, so gravity does not turn it.
        SceneObject* plank = box("Plank", {0, 0, 0}, {0.2f, 0.2f, 2});
        auto* body = plank->addComponent<RigidBody>();
        body->mass = 5;
        body->angularDrag = 0;
        plank->getComponent<BoxCollider>()->refresh();
        auto* hinge = plank->addComponent<tw::HingeJoint>();
        hinge->axis = Vec3::up();
        hinge->useMotor = true;
        hinge->motor.targetVelocity = target;
        hinge->motor.force = 500;

        steps(25); // 0.5 s to reach speed
        ASSERT_TRUE(hinge->isBuilt());
        float before = hinge->angle();
        EXPECT_NEAR(hinge->velocity(), target, 0.5f);
        steps(50); // one second
        EXPECT_NEAR(hinge->angle() - before, target, 1.5f);
        EXPECT_NEAR(body->angularVelocity().y, target * tw::kDegToRad, 0.01f);
        // The plank's forward turned the way the angle says (positive about y: towards +x), and it
        // stayed on its hinge.
        Vec3 forward = plank->transform.forward();
        EXPECT_NEAR(std::atan2(forward.x, forward.z) * tw::kRadToDeg, hinge->angle(), 0.5f);
        EXPECT_NEAR(plank->transform.position().length(), 0.0f, 0.01f);
        plank->destroy();
        steps(1);
    }
}

TEST_F(PhysicsTest, HingeLimitsStopTheMotor) {
    SceneObject* door = box("Door", {0, 0, 1}, {0.1f, 2, 2});
    auto* body = door->addComponent<RigidBody>();
    body->useGravity = false;
    door->getComponent<BoxCollider>()->refresh();
    auto* hinge = door->addComponent<tw::HingeJoint>();
    hinge->anchor = {0, 0, -1};
    hinge->axis = Vec3::up();
    hinge->useMotor = true;
    hinge->motor = {-120, 200, false};
    hinge->useLimits = true;
    hinge->limits = {-30, 45};
    steps(100);
    EXPECT_NEAR(hinge->angle(), -30.0f, 1.0f);
    hinge->motor.targetVelocity = 120;
    steps(100);
    EXPECT_NEAR(hinge->angle(), 45.0f, 1.0f);
    hinge->useLimits = false;
    steps(50);
    EXPECT_GT(hinge->angle(), 90.0f);
}

TEST_F(PhysicsTest, FreeSpinMotorDrivesButNeverBrakes) {
    for (bool freeSpin : {false, true}) {
        SCOPED_TRACE(testing::Message() << "free spin " << freeSpin);
        SceneObject* wheel = world.make("Wheel");
        auto* body = wheel->addComponent<RigidBody>();
        body->angularDrag = 0;
        wheel->addComponent<tw::SphereCollider>();
        auto* hinge = wheel->addComponent<tw::HingeJoint>();
        hinge->axis = Vec3::right();
        hinge->useMotor = true;
        hinge->motor = {90, 50, freeSpin};
        body->setAngularVelocity({4 * tw::kPi, 0, 0}); // 720 deg/s
        steps(50);
        if (freeSpin)
            EXPECT_NEAR(hinge->velocity(), 720.0f, 5.0f);
        else
            EXPECT_NEAR(hinge->velocity(), 90.0f, 1.0f);
        wheel->destroy();
        steps(1);
    }
}

TEST_F(PhysicsTest, ScenesSetUpBodiesCollidersAndHinges) {
    std::vector<std::string> errors;
    auto scene = tw::SceneBuilder::buildScene(tw::Json::parse(R"({"objects": [
        {"name": "Post", "position": [0, 0, 0], "components": [
            {"type": "RigidBody", "isKinematic": true},
            {"type": "CapsuleCollider", "radius": 0.1, "height": 3}]},
        {"name": "Gate", "position": [1.5, 0, 0], "layer": 9, "components": [
            {"type": "RigidBody", "mass": 20, "useGravity": false, "angularDrag": 0, "drag": 0.5},
            {"type": "BoxCollider", "size": [3, 1, 0.1], "friction": 0.2},
            {"type": "HingeJoint", "connectedBody": "@Post", "anchor": [-1.5, 0, 0], "axis": [0, 1, 0],
             "useMotor": true, "motor": {"targetVelocity": 30, "force": 1000, "freeSpin": false}}]},
        {"name": "Zone", "position": [0, 0, 5], "components": [
            {"type": "SphereCollider", "radius": 2, "isTrigger": true}]}]})"),
                                              "gate.json", "gate", 1, errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    world.engine.replaceScene(std::move(scene));
    SceneObject* gate = world.scene().findByPath("Gate");
    ASSERT_NE(gate, nullptr);
    auto* hinge = gate->getComponent<tw::HingeJoint>();
    EXPECT_EQ(hinge->connectedBody.get(), world.scene().findByPath("Post")->getComponent<RigidBody>());
    EXPECT_EQ(hinge->motor.force, 1000.0f);
    EXPECT_EQ(gate->getComponent<RigidBody>()->drag, 0.5f);

    steps(50);
    EXPECT_TRUE(hinge->isBuilt());
    EXPECT_NEAR(hinge->velocity(), 30.0f, 0.5f);
    EXPECT_EQ(physics.bulletObjectCount(), 3u);
    tw::CastHit hit;
    ASSERT_TRUE(physics.raycast({0, 0, 10}, {0, 0, -1}, 20, hit, tw::kAllLayers, true));
    EXPECT_EQ(hit.object->name, "Zone");
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
}

// ---- Teardown.

TEST_F(PhysicsTest, ADestroyedBodyLeavesNothingBehindInBullet) {
    box("Ground", {0, 0, 0}, {10, 1, 10});
    SceneObject* crate = box("Crate", {0, 3, 0}, {1, 1, 1}, 1);
    box("Lid", {0, 3.6f, 0}, {1, 0.2f, 1}, 0, crate);
    box("Sensor", {0, 3, 0}, {2, 2, 2}, 0, crate)->getComponent<BoxCollider>()->isTrigger = true;
    crate->addComponent<tw::HingeJoint>();
    steps(2);
    // The ground, the crate's compound (crate and lid) and the sensor riding with it; the hinge.
    EXPECT_EQ(physics.bulletObjectCount(), 3u);
    EXPECT_EQ(physics.bulletConstraintCount(), 1u);
    EXPECT_EQ(physics.bodyCount(), 1u);

    crate->destroy();
    steps(1);
    EXPECT_EQ(physics.bulletObjectCount(), 1u);
    EXPECT_EQ(physics.bulletConstraintCount(), 0u);
    EXPECT_EQ(physics.bodyCount(), 0u);
    tw::CastHit hit;
    ASSERT_TRUE(physics.raycast({0, 10, 0}, {0, -1, 0}, 20, hit, tw::kAllLayers, true));
    EXPECT_EQ(hit.object->name, "Ground");
}

TEST_F(PhysicsTest, ABodyAsleepOnABodyThatGoesWakesAndFalls) {
    box("Ground", {0, 0, 0}, {10, 1, 10});
    SceneObject* lower = box("Lower", {0, 1, 0}, {1, 1, 1}, 1);
    SceneObject* upper = box("Upper", {0, 2, 0}, {1, 1, 1}, 1);
    steps(200);
    ASSERT_TRUE(upper->getComponent<RigidBody>()->isSleeping());
    EXPECT_NEAR(upper->transform.position().y, 2.0f, 0.03f);
    lower->destroy();
    steps(60);
    EXPECT_NEAR(upper->transform.position().y, 1.0f, 0.03f);
}

TEST_F(PhysicsTest, DestroyingOnlyTheBodyLeavesItsCollidersStatic) {
    SceneObject* crate = box("Crate", {0, 3, 0}, {1, 1, 1}, 1);
    box("Lid", {0, 3.6f, 0}, {1, 0.2f, 1}, 0, crate);
    steps(2);
    EXPECT_EQ(physics.bulletObjectCount(), 1u);
    crate->getComponent<RigidBody>()->destroy();
    steps(1); // it goes after this frame's step
    Vec3 at = crate->transform.position();
    steps(20);
    // Crate and lid are static colliders of their own now, and stay where the body left them.
    EXPECT_EQ(physics.bulletObjectCount(), 2u);
    EXPECT_EQ(physics.bodyCount(), 0u);
    EXPECT_EQ(crate->transform.position(), at);
    EXPECT_EQ(crate->getComponent<BoxCollider>()->attachedBody(), nullptr);
    tw::CastHit hit;
    ASSERT_TRUE(physics.raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object->name, "Lid");
    EXPECT_EQ(hit.body, nullptr);
}

TEST_F(PhysicsTest, ANewSceneStartsFromAnEmptyBulletWorld) {
    box("Ground", {0, 0, 0}, {10, 1, 10});
    box("Crate", {0, 3, 0}, {1, 1, 1}, 1)->addComponent<tw::HingeJoint>();
    steps(2);
    EXPECT_EQ(physics.bulletObjectCount(), 2u);
    world.engine.replaceScene(std::make_unique<tw::Scene>("next"));
    EXPECT_EQ(physics.bulletObjectCount(), 0u);
    EXPECT_EQ(physics.bulletConstraintCount(), 0u);
    box("Crate", {0, 3, 0}, {1, 1, 1}, 1);
    steps(1);
    EXPECT_EQ(physics.bulletObjectCount(), 1u);
}

} // namespace
