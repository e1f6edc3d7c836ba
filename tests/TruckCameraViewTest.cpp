// Which view the player sees: the camera answer every part of the game asks (the sound
// listener, taps cast onto the world), and the trucks' camera switchers as they ship, which must
// leave exactly one view drawing after every change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/TruckCam.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "tests/LevelScene.h"
#include "tests/TestWorld.h"

using tw::Camera;
using tw::SceneObject;

TEST(SeenCamera, TheCameraOnTopOfTheWholeWindowIsTheOneSeen) {
    struct View {
        const char* name;
        float depth;
        bool corner;
        bool tagged;
        bool on;
    };
    struct Case {
        const char* what;
        std::vector<View> views;
        const char* seen; // null: none
    } cases[] = {
        {"one view", {{"Chase", 0, false, true, true}}, "Chase"},
        {"two left on: the later draws over", {{"Chase", 0, false, true, true}, {"Top", 0, false, true, true}}, "Top"},
        {"the deeper one draws over", {{"Chase", 1, false, true, true}, {"Top", 0, false, true, true}}, "Chase"},
        {"a switched-off view", {{"Chase", 0, false, true, false}, {"Hood", 0, false, true, true}}, "Hood"},
        {"a mini-map in a corner", {{"Chase", 0, false, true, true}, {"Map", 5, true, true, true}}, "Chase"},
        {"only a corner", {{"Map", 5, true, true, true}}, "Map"},
        {"untagged", {{"Overlay", 3, false, false, true}, {"Chase", 0, false, true, true}}, "Chase"},
        {"nothing on", {{"Chase", 0, false, true, false}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld world;
        for (const View& v : c.views) {
            SceneObject* o = world.make(v.name);
            if (v.tagged) o->tag = "MainCamera";
            auto* cam = o->addComponent<Camera>();
            cam->depth = v.depth;
            if (v.corner) {
                cam->viewport[0] = 0.75f;
                cam->viewport[2] = 0.25f;
                cam->viewport[3] = 0.25f;
            }
            o->setActive(v.on);
        }
        Camera* seen = Camera::main();
        if (!c.seen)
            EXPECT_EQ(seen, nullptr);
        else
            EXPECT_EQ(seen ? seen->object().name : "none", c.seen);
    }
}

// Every truck of the garage, its camera changed round its list: each time exactly one camera
// is on, the one chosen, and it is the one seen; the rigs of the hidden views are off with them.
TEST(TruckCameraViews, EveryCameraChangeLeavesOnlyTheChosenViewDrawing) {
    const char* views[] = {"CameraRig/Pivot/Camera", "HoodCamera", "TopRig/Pivot/Camera"};
    for (int truck = 0; truck < 3; ++truck) {
        SCOPED_TRACE(testing::Message() << "truck " << truck);
        LevelScene level(1, truck);
        level.frames(3);
        SceneObject& root = level.truck();
        auto* switcher = root.getComponent<tw::CameraSwitcher>();
        ASSERT_NE(switcher, nullptr);
        for (int step = 0; step < 4; ++step) {
            if (step > 0) switcher->next();
            level.frames(3);
            const std::string chosen = root.path() + "/" + views[step % 3];
            std::vector<std::string> on;
            for (Camera* c : level.world.scene().findObjectsOfType<Camera>())
                if (c->enabled()) on.push_back(c->object().path());
            ASSERT_EQ(on.size(), 1u) << "step " << step << ": " << testing::PrintToString(on);
            EXPECT_EQ(on.front(), chosen);
            ASSERT_NE(Camera::main(), nullptr);
            EXPECT_EQ(Camera::main()->object().path(), chosen);
            std::vector<std::string> rigs;
            for (TruckCam* rig : level.world.scene().findObjectsOfType<TruckCam>())
                rigs.push_back(rig->object().name);
            EXPECT_EQ(rigs.size(), step % 3 == 1 ? 0u : 1u) << testing::PrintToString(rigs);
        }
    }
}
