// The race camera's views (chase field of view, pulling in at a wall, the view cycle, the
// cinematic field of view) and the mini-map camera over the car.

#include <gtest/gtest.h>

#include "platform/core/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "race/GameUI.h"
#include "race/MiniMap.h"
#include "race/VehicleCamera.h"
#include "tests/TestWorld.h"

using tw::SceneObject;
using tw::Vec3;

namespace {

// A race camera following a car that stands at the origin facing +z; the car's readings are
// the test's to set.
struct Chase {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    SceneObject* car = nullptr;
    VehicleCamera* rig = nullptr;
    tw::Camera* lens = nullptr;
    VehicleCamera::CarView view;

    Chase() {
        physics.setGravity({0, 0, 0});
        car = world.make("Car");
        SceneObject* cam = world.make("Camera");
        lens = cam->addComponent<tw::Camera>();
        rig = cam->addComponent<VehicleCamera>();
        rig->target = car;
        rig->smooth = 0.01f;
        VehicleCamera::readPlayerCar = [this](VehicleCamera::CarView& v) {
            v = view;
            return true;
        };
    }
    ~Chase() { VehicleCamera::readPlayerCar = nullptr; }
};

} // namespace

TEST(VehicleCamera, ChaseFieldOfViewWidensWithSpeed) {
    struct Case {
        float speed, fov;
    } cases[] = {{0, 60}, {100, 70}, {300, 90}};
    for (const auto& c : cases) {
        Chase t;
        t.view.speed = c.speed;
        t.world.frames(2);
        EXPECT_FLOAT_EQ(t.lens->fieldOfView, c.fov) << c.speed;
    }
}

// Settled behind the car: the full distance back and the pivot's height, looking down by the
// pitch; a wall in between pulls it in to the wall.
TEST(VehicleCamera, ChaseSitsBehindTheCarAndPullsInAtAWall) {
    Chase t;
    t.rig->lineOfSightMask = 1;
    t.world.frames(120);
    Vec3 at = t.rig->transform().position();
    Vec3 back = Vec3{0, 1, 0} + tw::Quat::euler(20, 0, 0) * Vec3{0, 0, -5};
    EXPECT_NEAR(at.x, back.x, 0.05f);
    EXPECT_NEAR(at.y, back.y, 0.05f);
    EXPECT_NEAR(at.z, back.z, 0.05f);

    SceneObject* wall = t.world.make("Wall");
    wall->transform.setPosition({0, 1, -3});
    wall->addComponent<tw::BoxCollider>()->size = {10, 10, 0.2f};
    t.world.frames(3);
    float pulled = tw::distance(t.rig->transform().position(), Vec3{0, 1, 0});
    // The wall's near face is 2.9 m back along z; the view ray leans 20 degrees up.
    EXPECT_NEAR(pulled, 2.9f / std::cos(20 * tw::kDegToRad), 0.05f);
}

TEST(VehicleCamera, CameraSwitchCyclesChaseFixedViewsAndCinematic) {
    Chase t;
    t.view.switchViews = 2;
    int seen[5];
    for (int& s : seen) {
        t.rig->CameraSwitch();
        s = t.rig->Switch;
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 2);
    EXPECT_EQ(seen[3], -1);
    EXPECT_EQ(seen[4], 0);
}

// A fixed view the car names but the camera's own list lacks is skipped, never read past.
TEST(VehicleCamera, FixedViewsTakeTheirPointAndAMissingOneIsSkipped) {
    Chase t;
    t.view.switchViews = 2;
    SceneObject* hood = t.world.make("Hood");
    hood->transform.setPosition({0, 1.5f, 1});
    t.rig->cameraSwitchView = {hood};
    t.rig->Switch = 0;
    t.world.frames(2);
    EXPECT_FLOAT_EQ(t.lens->fieldOfView, 60);
    EXPECT_NEAR(tw::distance(t.rig->transform().position(), Vec3{0, 1.5f, 1}), 0, 1e-4f);
    t.rig->Switch = 1;
    t.world.frames(2);
    EXPECT_NEAR(tw::distance(t.rig->transform().position(), Vec3{0, 1.5f, 1}), 0, 1e-4f);
}

TEST(VehicleCamera, CinematicFieldOfViewNarrowsWithDistance) {
    struct Case {
        float distance, fov;
    } cases[] = {{30, 35}, {80, 10}, {110, 10}};
    for (const auto& c : cases) {
        Chase t;
        t.rig->Switch = 5;
        t.world.frames(1);
        t.rig->farCameraPosition = {0, 0, c.distance};
        t.world.frames(1);
        EXPECT_FLOAT_EQ(t.lens->fieldOfView, c.fov) << c.distance;
        EXPECT_NEAR(tw::distance(t.rig->transform().position(), Vec3{0, 0, c.distance}), 0, 1e-4f);
    }
}

TEST(VehicleCamera, TheFinishTurnsToTheCinematicView) {
    Chase t;
    SceneObject* hudObject = t.world.make("HUD");
    GameUI* hud = hudObject->addComponent<GameUI>();
    t.world.frames(1);
    EXPECT_EQ(t.rig->Switch, -1);
    hud->gameFinished = true;
    t.world.frames(1);
    EXPECT_EQ(t.rig->Switch, 4);
}

TEST(MiniMap, TheMapCameraHangsOverTheCarTurnedWithIt) {
    TestWorld world;
    SceneObject* car = world.make("Car");
    car->transform.setPosition({12, 7, -30});
    car->transform.setEulerAngles({0, 135, 0});
    SceneObject* plane = world.make("Plane");
    plane->transform.setPosition({0, 2, 0});
    SceneObject* cam = world.make("MapCamera");
    MiniMap* map = world.make("Map")->addComponent<MiniMap>();
    map->mapPlane = plane;
    map->miniMapCamera = cam;
    MiniMap::playerCar = car;
    world.frames(1);
    MiniMap::playerCar = tw::Ref<SceneObject>();
    Vec3 p = cam->transform.position();
    EXPECT_NEAR(p.x, 12, 1e-4f);
    EXPECT_NEAR(p.y, 27, 1e-4f);
    EXPECT_NEAR(p.z, -30, 1e-4f);
    // Looking straight down, the top of the map is the car's heading.
    Vec3 down = cam->transform.forward(), top = cam->transform.up();
    EXPECT_NEAR(down.y, -1, 1e-4f);
    EXPECT_NEAR(top.x, std::sin(135 * tw::kDegToRad), 1e-4f);
    EXPECT_NEAR(top.z, std::cos(135 * tw::kDegToRad), 1e-4f);
}

// The chase view swings round behind a car that faces another way, from either side.
TEST(VehicleCamera, ChaseTurnsBehindACarFacingAnotherWay) {
    for (float heading : {96.0f, -120.0f, 179.0f}) {
        Chase t;
        t.rig->smooth = 0.3f;
        t.rig->transform().setEulerAngles({10, 347, 0});
        t.car->transform.setEulerAngles({0, heading, 0});
        t.world.frames(240);
        float h = t.rig->transform().eulerAngles().y;
        EXPECT_NEAR(std::fabs(std::remainder(h - heading, 360.0f)), 0, 1.0f) << heading << " gave " << h;
    }
}
