// Scenario tests of the first mud level as it ships: the truck chosen in the garage is put at the
// start point and comes to rest on its wheels; driven with the keyboard's axes it crosses the mud
// pool (which holds it back only while it is inside) and reaches the parking zone, where the park
// button shows; pressing it pays the prize and opens the next level in the list.
//
// Every case loads the real level through the scene manager with a physics world of its own, so
// the trucks' templates, the terrain and the HUD are the ones the player gets.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "mission/CanvasControl.h"
#include "mission/ParkMarker.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Quality.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/TruckDrive.h"
#include "state/Keys.h"
#include "tests/LevelScene.h"
#include "tests/TestWorld.h"

namespace {

constexpr float kFrame = LevelScene::kFrame;
constexpr int kMudLevel = 1;
const char* const kTruckNames[] = {"Pickup", "Ranger", "Hauler"};

// ---- Spawning

TEST(LevelTest, EachGarageTruckStartsAtTheStartPointAndRestsOnItsWheels) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kTruckNames[i]);
        LevelScene level(kMudLevel, i);
        level.frames(1);
        tw::SceneObject& truck = level.truck();
        EXPECT_EQ(truck.name, kTruckNames[i]);
        EXPECT_EQ(truck.layer, 8);
        const tw::Vec3 start = level.at("StartPoint").transform.position();
        // Left alone for three seconds: it drops onto the terrain and stays there.
        level.seconds(3);
        const tw::Vec3 p = truck.transform.position();
        EXPECT_NEAR(p.x, start.x, 1.5f);
        EXPECT_NEAR(p.z, start.z, 1.5f);
        const float ground = level.terrain().heightAt(p);
        EXPECT_GT(p.y, ground + 0.2f) << "sunk into the ground";
        EXPECT_LT(p.y, ground + 2.0f) << "not resting on the ground";
        EXPECT_EQ(level.groundedWheels(), static_cast<int>(level.drive().wheels.size()));
        EXPECT_GT(level.drive().wheels.size(), 3u);
        EXPECT_LT(level.body().velocity().length(), 0.5f);
        EXPECT_GT(truck.transform.up().y, 0.95f) << "not upright";
        // The rig that came with the truck shows it: a camera wired to this truck's body.
        EXPECT_NE(truck.findChild("CameraRig"), nullptr);
        EXPECT_FALSE(level.at("HUD/ParkButton").activeSelf());
        EXPECT_FALSE(level.at("HUD/FinishPanel").activeSelf());
        EXPECT_FALSE(level.at("HUD/StopPanel").activeSelf());
        EXPECT_TRUE(level.at("HUD/ControlPanel").activeSelf());
    }
}

// The very first frame of a level shows the truck from the chase camera's resting place behind and
// above it, never from inside the body or from the world's origin.
TEST(LevelTest, TheFirstFrameIsSeenFromBehindTheTruck) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kTruckNames[i]);
        LevelScene level(kMudLevel, i);
        level.frames(1);
        tw::SceneObject& truck = level.truck();
        tw::SceneObject* camera = truck.findChild("CameraRig");
        ASSERT_NE(camera, nullptr);
        const tw::Camera* lens = camera->getComponentInChildren<tw::Camera>();
        ASSERT_NE(lens, nullptr);
        const tw::Vec3 from = lens->transform().position() - truck.transform.position();
        EXPECT_LT(tw::dot(from, truck.transform.forward()), -6.0f) << "not behind the truck";
        EXPECT_GT(tw::dot(from, tw::Vec3::up()), 2.0f) << "not above the truck";
        EXPECT_LT(from.length(), 20.0f);
    }
}

// The HUD's marker points to the parking zone with its distance: over the zone while the chase
// camera sees it, at the screen's edge pointing the way while it does not, hidden in the zone.
TEST(LevelTest, TheParkMarkerPointsToTheZoneWithItsDistance) {
    LevelScene level(kMudLevel, 0);
    tw::Input::setScreenSize({1280, 720});
    level.seconds(1);
    auto* marker = level.at("HUD/ParkMarker").getComponent<ParkMarker>();
    ASSERT_NE(marker, nullptr);
    tw::SceneObject& zone = level.at("ParkingZone");
    tw::SceneObject& truck = level.truck();
    auto text = [&] { return level.at("HUD/ParkMarker/Distance").getComponent<tw::Text>()->text; };
    auto metres = [&] {
        const tw::Vec3 a = zone.transform.position(), b = truck.transform.position();
        return static_cast<int>(std::lround(std::hypot(a.x - b.x, a.z - b.z)));
    };
    // Facing the zone at the start: over it, in view, pointing down.
    EXPECT_TRUE(marker->shown());
    EXPECT_TRUE(marker->zoneInView());
    EXPECT_EQ(text(), std::to_string(metres()) + " m");
    EXPECT_FLOAT_EQ(level.at("HUD/ParkMarker/Arrow").getComponent<tw::RectTransform>()->rotation, 90);

    // Turned away (the truck set down facing the other way): at an edge of the screen, still
    // naming the distance.
    struct Case {
        const char* what;
        float turn; // degrees about up from the start's heading
    };
    const tw::Quat start = truck.transform.rotation();
    for (Case c : {Case{"turned right", 90}, Case{"turned left", -90}, Case{"turned round", 180}}) {
        SCOPED_TRACE(c.what);
        truck.transform.setRotation(start * tw::Quat::angleAxis(c.turn, tw::Vec3::up()));
        level.body().setVelocity({});
        level.body().setAngularVelocity({});
        level.seconds(1.5f);
        EXPECT_TRUE(marker->shown());
        EXPECT_FALSE(marker->zoneInView());
        const tw::Vec2 p = marker->placedAt();
        const bool onEdge =
            std::fabs(p.x - 70) < 1 || std::fabs(p.x - 1210) < 1 || std::fabs(p.y - 70) < 1 || std::fabs(p.y - 650) < 1;
        EXPECT_TRUE(onEdge) << p.x << ", " << p.y;
        EXPECT_EQ(text(), std::to_string(metres()) + " m");
        // The zone lies to the truck's left when it has turned right, and the other way round.
        if (c.turn == 90) {
            EXPECT_LT(p.x, 640);
        } else if (c.turn == -90) {
            EXPECT_GT(p.x, 640);
        }
    }

    // In the zone: hidden.
    truck.transform.setPositionAndRotation(zone.transform.position() + tw::Vec3{0, 1, 0}, start);
    level.body().setVelocity({});
    level.seconds(1);
    EXPECT_FALSE(marker->shown());
    EXPECT_FALSE(level.at("HUD/ParkMarker/Arrow").activeSelf());
}

// ---- Driving to the parking zone

// Every truck of the garage can finish the level by driving: the keys take it from the start to
// the park button, and the heavier ones are not faster than the pickup would be on its own.
TEST(LevelTest, EveryTruckReachesTheParkingZoneByDriving) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kTruckNames[i]);
        LevelScene level(kMudLevel, i);
        level.seconds(1);
        const tw::Vec3 zone = level.at("ParkingZone").transform.position();
        tw::SceneObject& park = level.at("HUD/ParkButton");
        float seconds = 0;
        for (; seconds < 60 && !park.activeSelf(); seconds += kFrame) {
            level.driveTowards(zone);
            level.frames(1);
        }
        EXPECT_TRUE(park.activeSelf()) << "still at " << level.truck().transform.position().x << ", "
                                       << level.truck().transform.position().z;
        // Thirty-odd metres with a mud pool between: a few seconds, not an instant.
        EXPECT_GT(seconds, 3.0f);
        EXPECT_GT(level.truck().transform.up().y, 0.9f) << "rolled over on the way";
    }
}

TEST(LevelTest, PickupDrivesThroughTheMudIntoTheParkingZoneAndParkingPaysAndUnlocks) {
    LevelScene level(kMudLevel, 0);
    level.world.store.setInt(Keys::GameScore, 1000);
    level.seconds(1);
    const tw::Vec3 zone = level.at("ParkingZone").transform.position();
    const tw::Vec3 pool = level.at("MudPool").transform.position();
    tw::SceneObject& park = level.at("HUD/ParkButton");
    tw::Material* lamp = tw::MaterialLibrary::instance().find("ParkLight");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->getColor("_Color").g, 1.0f);
    EXPECT_EQ(lamp->getColor("_Color").r, 1.0f);

    bool heldByMud = false;
    float seconds = 0;
    for (; seconds < 60 && !park.activeSelf(); seconds += kFrame) {
        level.driveTowards(zone);
        level.frames(1);
        const tw::Vec3 p = level.truck().transform.position();
        ASSERT_GT(p.y, level.terrain().heightAt(p) - 0.5f) << "fell through the terrain at " << seconds << " s";
        if (std::fabs(p.z - pool.z) < 2 && std::fabs(p.x - pool.x) < 3) heldByMud |= level.body().drag > 0;
    }
    ASSERT_TRUE(park.activeSelf()) << "the park button never showed; the truck is at "
                                   << level.truck().transform.position().x << ", "
                                   << level.truck().transform.position().z;
    EXPECT_TRUE(heldByMud) << "the mud pool never took hold of the truck";
    EXPECT_EQ(level.body().drag, 0.0f) << "the mud's drag outlived the pool";
    EXPECT_LT(seconds, 40.0f);
    // The lamp is green while the truck stands in the zone.
    EXPECT_EQ(lamp->getColor("_Color").r, 0.0f);
    EXPECT_EQ(lamp->getColor("_Color").g, 1.0f);

    tw::Input::setAxis("Vertical", 0);
    tw::Input::setAxis("Horizontal", 0);
    ASSERT_TRUE(tw::EventSystem::instance().tap(park)) << "the park button did not take the tap";
    level.frames(1);

    EXPECT_FALSE(park.activeSelf());
    EXPECT_TRUE(level.at("HUD/FinishPanel").activeInHierarchy());
    EXPECT_FALSE(level.at("HUD/ControlPanel").activeSelf());
    const int32_t paid = level.world.store.getInt(Keys::GameScore) - 1000;
    EXPECT_GE(paid, 6000 + 400);
    EXPECT_LE(paid, 6000 + 1500);
    EXPECT_EQ(level.world.store.getInt(Keys::CurrentLevelUnlocked), 1);
    auto text = [&](const char* path) { return level.at(path).getComponent<tw::Text>()->text; };
    EXPECT_EQ(text("HUD/FinishPanel/MissionPara"), "6000");
    EXPECT_EQ(text("HUD/FinishPanel/ToplamDolar"), std::to_string(paid));
}

// ---- The HUD's buttons

// The pause panel stops the world and gives it back; restart from it opens the same level afresh at
// normal speed; the finish panel's main menu button leads back to the menu.
TEST(LevelTest, ThePausePanelsAndFinishPanelsButtonsLeadWhereTheySay) {
    LevelScene level(kMudLevel, 0);
    level.seconds(1);
    auto tap = [&](const char* path) {
        if (!tw::EventSystem::instance().tap(level.at(path)))
            throw std::runtime_error(std::string("the tap on ") + path + " was not taken");
    };
    tap("HUD/ControlPanel/PauseButton");
    level.frames(1);
    EXPECT_TRUE(level.at("HUD/StopPanel").activeSelf());
    EXPECT_FALSE(level.at("HUD/ControlPanel").activeSelf());
    EXPECT_EQ(tw::Time::scale(), 0.0f);
    const tw::Vec3 frozen = level.truck().transform.position();
    level.seconds(1);
    EXPECT_EQ(level.truck().transform.position().z, frozen.z);

    tap("HUD/StopPanel/ResumeButton");
    level.frames(1);
    EXPECT_FALSE(level.at("HUD/StopPanel").activeSelf());
    EXPECT_TRUE(level.at("HUD/ControlPanel").activeSelf());
    EXPECT_EQ(tw::Time::scale(), 1.0f);

    // Drive off a little, then restart from the pause panel: the truck is back at the start.
    for (int i = 0; i < 120; ++i) {
        tw::Input::setAxis("Vertical", 1);
        level.frames(1);
    }
    tw::Input::setAxis("Vertical", 0);
    const tw::Vec3 start = level.at("StartPoint").transform.position();
    EXPECT_GT(level.truck().transform.position().z - start.z, 3.0f);
    tap("HUD/ControlPanel/PauseButton");
    level.frames(1);
    tap("HUD/StopPanel/RestartButton");
    level.frames(3);
    EXPECT_EQ(level.manager.activeBuildIndex(), kMudLevel);
    EXPECT_EQ(tw::Time::scale(), 1.0f);
    EXPECT_NEAR(level.truck().transform.position().z, start.z, 1.0f);
    EXPECT_TRUE(level.at("HUD/ControlPanel").activeSelf());

    tw::SceneObject& finish = level.at("HUD/FinishPanel");
    level.at("HUD").getComponent<CanvasControl>()->FillFinishValues();
    EXPECT_TRUE(finish.activeSelf());
    tap("HUD/FinishPanel/MainMenuButton");
    level.frames(3);
    EXPECT_EQ(level.manager.activeBuildIndex(), 0);
}

} // namespace
