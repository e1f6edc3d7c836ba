// A four-wheeled box on flat ground: it settles on its springs, drives, brakes, steers, and its
// tyres hold it from sliding sideways on a slope; its wheels cast from their mounts whether they
// sit straight under the body or deeper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/WheelCollider.h"
#include "tests/TestWorld.h"

using tw::Vec3;
using tw::WheelCollider;

namespace {

constexpr int kVehicleLayer = 8;

struct Car {
    tw::SceneObject* object = nullptr;
    tw::RigidBody* body = nullptr;
    WheelCollider* wheels[4] = {};
};

// A 1,500 kg box on four sprung wheels at `at`; the wheels sit straight under the body, or under
// an axle object in between.
Car makeCar(TestWorld& world, Vec3 at, bool underAxle = false) {
    Car car;
    car.object = world.make("Car");
    car.object->layer = kVehicleLayer;
    car.object->transform.setPosition(at);
    car.body = car.object->addComponent<tw::RigidBody>();
    car.body->mass = 1500;
    car.body->centreOfMass = {0, -0.2f, 0};
    car.object->addComponent<tw::BoxCollider>()->size = {1.8f, 0.6f, 4};
    tw::SceneObject* holder = car.object;
    if (underAxle) {
        holder = world.make("Axle", car.object);
        holder->layer = kVehicleLayer;
    }
    const Vec3 corners[4] = {{-0.8f, -0.2f, 1.4f}, {0.8f, -0.2f, 1.4f}, {-0.8f, -0.2f, -1.4f}, {0.8f, -0.2f, -1.4f}};
    for (int i = 0; i < 4; ++i) {
        tw::SceneObject* w = world.make("Wheel" + std::to_string(i), holder);
        w->layer = kVehicleLayer;
        w->transform.localPosition = corners[i];
        WheelCollider* wheel = car.wheels[i] = w->addComponent<WheelCollider>();
        wheel->radius = 0.4f;
        wheel->suspensionDistance = 0.3f;
        wheel->spring = 40000;
        wheel->damper = 4000;
    }
    return car;
}

class WheelColliderTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::SceneObject* ground = nullptr;
    tw::SceneObject* car = nullptr;
    tw::RigidBody* body = nullptr;
    WheelCollider* wheels[4] = {};

    void SetUp() override {
        ground = world.make("Ground");
        ground->transform.setPosition({0, -0.5f, 0});
        ground->addComponent<tw::BoxCollider>()->size = {400, 1, 400};

        Car made = makeCar(world, {0, 1.0f, 0});
        car = made.object;
        body = made.body;
        std::copy(std::begin(made.wheels), std::end(made.wheels), wheels);
    }
    void seconds(float s) { world.frames(static_cast<int>(s / 0.02f + 0.5f), 0.02f); }
    float forwardSpeed() const { return tw::dot(body->velocity(), car->transform.forward()); }
};

TEST_F(WheelColliderTest, SettlesOnItsSpringsAndStandsStill) {
    seconds(3);
    for (auto* w : wheels) {
        EXPECT_TRUE(w->isGrounded());
        // 1500 kg on four 40 kN/m springs sits about 0.09 m in: neither bottomed nor hanging.
        EXPECT_GT(w->compression(), 0.1f);
        EXPECT_LT(w->compression(), 0.8f);
        tw::WheelHit hit;
        ASSERT_TRUE(w->getGroundHit(hit));
        EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
    }
    EXPECT_LT(body->velocity().length(), 0.05f);
    EXPECT_LT(tw::angleBetween(car->transform.rotation(), tw::Quat::identity()), 1.0f);
}

TEST_F(WheelColliderTest, MotorTorqueDrivesItForwardAndBrakesStopIt) {
    seconds(1);
    for (auto* w : wheels) w->motorTorque = 500;
    seconds(4);
    EXPECT_GT(forwardSpeed(), 5);
    EXPECT_GT(car->transform.position().z, 5);
    EXPECT_GT(wheels[0]->rpm(), 50);
    EXPECT_NEAR(car->transform.position().x, 0, 0.2f);

    for (auto* w : wheels) {
        w->motorTorque = 0;
        w->brakeTorque = 4000;
    }
    seconds(4);
    EXPECT_LT(std::fabs(forwardSpeed()), 0.1f);
    EXPECT_LT(std::fabs(wheels[0]->rpm()), 1);
}

TEST_F(WheelColliderTest, SteeringTurnsItTheWayTheWheelsPoint) {
    seconds(1);
    for (auto* w : wheels) w->motorTorque = 300;
    wheels[0]->steerAngle = wheels[1]->steerAngle = 20;
    seconds(4);
    // A right turn: heading grows, and the car went right of its start line.
    float heading = car->transform.eulerAngles().y;
    EXPECT_GT(heading, 20);
    EXPECT_LT(heading, 300);
    EXPECT_GT(car->transform.position().x, 1);
}

TEST_F(WheelColliderTest, TyresHoldItAgainstASidewaysShove) {
    seconds(1);
    body->setVelocity({4, 0, 0}); // shoved sideways
    seconds(2);
    EXPECT_LT(std::fabs(body->velocity().x), 0.2f);
    EXPECT_LT(std::fabs(car->transform.position().x), 3);
}

// The grip the wheels report is always their ground's own: after the ground's surface is
// destroyed, after a new one is put on, and on another ground the car is moved onto.
TEST_F(WheelColliderTest, GroundHitsTakeTheSurfaceOfTheGroundUnderTheWheel) {
    tw::SceneObject* ice = world.make("Ice");
    ice->transform.setPosition({100, -0.3f, 0}); // stands 0.2 m proud of the ground
    ice->addComponent<tw::BoxCollider>()->size = {20, 1, 20};
    ice->addComponent<tw::GroundSurface>()->grip = 0.2f;
    auto grips = [&] {
        std::vector<float> out;
        for (auto* w : wheels) {
            tw::WheelHit hit;
            out.push_back(w->getGroundHit(hit) ? hit.grip : -1.0f);
        }
        return out;
    };
    using Grips = std::vector<float>;

    auto* mud = ground->addComponent<tw::GroundSurface>();
    mud->grip = 0.5f;
    seconds(1);
    EXPECT_EQ(grips(), Grips(4, 0.5f));

    mud->destroy(); // reads as gone at once: no surface, the tyre's own grip
    seconds(0.1f);
    EXPECT_EQ(grips(), Grips(4, 1.0f));

    ground->addComponent<tw::GroundSurface>()->grip = 0.7f;
    seconds(0.1f);
    EXPECT_EQ(grips(), Grips(4, 0.7f));

    car->transform.setPosition({100, 1.0f, 0});
    seconds(0.5f);
    EXPECT_EQ(grips(), Grips(4, 0.2f));
}

// Where a turned and rolled car's wheels meet the ground after one step, and with what load; one
// wheel has a mount offset and a turn of its own. With `axle` the wheels sit under an axle
// object rather than straight under the body.
std::vector<tw::WheelHit> firstContacts(bool axle) {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    world.make("Ground")->addComponent<tw::BoxCollider>()->size = {40, 1, 40};
    Car car = makeCar(world, {0, 1.2f, 0}, axle);
    car.object->transform.setRotation(tw::Quat::angleAxis(30, Vec3::up()) * tw::Quat::angleAxis(5, Vec3::forward()));
    car.wheels[0]->centre = {0, 0.05f, 0.1f};
    car.wheels[0]->transform().localRotation = tw::Quat::angleAxis(10, Vec3::up());
    world.frames(2, 0.02f); // a frame to start them, a step to cast
    std::vector<tw::WheelHit> out;
    for (WheelCollider* w : car.wheels) {
        tw::WheelHit hit;
        EXPECT_TRUE(w->getGroundHit(hit));
        out.push_back(hit);
    }
    return out;
}

TEST(WheelColliderMount, AWheelCastsFromItsMountHoweverDeepItSits) {
    const auto direct = firstContacts(false), nested = firstContacts(true);
    for (size_t i = 0; i < direct.size(); ++i) {
        SCOPED_TRACE("wheel " + std::to_string(i));
        EXPECT_NEAR(tw::distance(direct[i].point, nested[i].point), 0.0f, 1e-4f);
        EXPECT_NEAR(direct[i].force, nested[i].force, 1.0f);
    }
}

} // namespace
