// The screen area whose drags orbit the view: the rig it finds 2 s into the level, the orbit
// angles a drag makes, drags that began elsewhere, and the mission HUD's area, which must leave
// every driving control free.

#include <gtest/gtest.h>

#include <string>

#include "camera/QVX_Camera2.h"
#include "camera/QVX_MobileUIDrag2.h"
#include "camera/TruckCam.h"
#include "platform/input/Input.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"
#include "tests/LevelScene.h"
#include "tests/TestWorld.h"

using tw::SceneObject;
using tw::Vec2;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A canvas with the drag area on its left half and a pedal on its right half, and a truck with a
// chase rig, the way a level has them.
struct DragScene {
    TestWorld world;
    tw::UiRenderer ui;
    TruckCam* rig = nullptr;
    QVX_MobileUIDrag2* area = nullptr;

    DragScene() {
        tw::Input::reset();
        tw::Input::setScreenSize({1280, 720});
        world.engine.addSubsystem(&ui);
        SceneObject* truck = world.make("Truck");
        truck->addComponent<tw::RigidBody>();
        SceneObject* rigObject = world.make("Rig", truck);
        SceneObject* pivot = world.make("Pivot", rigObject);
        world.make("Camera", pivot)->addComponent<tw::Camera>();
        rig = rigObject->addComponent<TruckCam>();
        rig->pivot = pivot;
        rig->playerCar = truck;

        SceneObject* canvas = world.make("Canvas");
        canvas->addComponent<tw::Canvas>();
        area = rect("ViewDrag", canvas, 0, 640)->addComponent<QVX_MobileUIDrag2>();
        rect("Pedal", canvas, 640, 640)->addComponent<tw::Button>();
    }
    ~DragScene() {
        world.engine.removeSubsystem(&ui);
        tw::Input::reset();
    }
    SceneObject* rect(const char* name, SceneObject* parent, float x, float w) {
        SceneObject* o = world.make(name, parent);
        auto* rt = o->addComponent<tw::RectTransform>();
        rt->anchor = {0, 0};
        rt->pivot = {0, 0};
        rt->offset = {x, 0};
        rt->size = {w, 720};
        o->addComponent<tw::Image>();
        return o;
    }
    template <class F> void frame(F feed) {
        tw::Input::beginFrame();
        feed();
        world.frames(1, kDt);
    }
    // A finger put down at `from` and moved in `steps` equal steps to `to`, then lifted.
    void drag(Vec2 from, Vec2 to, int steps = 4) {
        frame([&] { tw::Input::pointerDown(from); });
        for (int i = 1; i <= steps; ++i)
            frame([&] { tw::Input::pointerMove(from + (to - from) * (float(i) / steps)); });
        frame([&] { tw::Input::pointerUp(to); });
    }
};

} // namespace

TEST(CameraDrag, TheAreaFindsTheRigTwoSecondsInAndTurnsPixelsIntoOrbitAngles) {
    DragScene s;
    s.world.frames(1, kDt);
    // Before the look-up a drag only marks the press.
    s.area->OnDrag({0, {100, 100}, {35, 0}});
    EXPECT_TRUE(s.area->pressing());
    EXPECT_EQ(s.rig->orbitX, 0);
    s.area->OnEndDrag({});
    EXPECT_FALSE(s.area->pressing());

    s.world.frames(120, kDt);
    ASSERT_EQ(s.area->qvxcamera.get(), s.rig);
    struct Case {
        Vec2 delta;
        float orbitX, orbitY; // after the drag, before the orbit step
    } cases[] = {
        {{35, 0}, 5, 0},   // 1/7 degree a pixel
        {{0, 70}, 5, -10}, // an upward drag lowers the pitch
        {{-70, -35}, -5, -5},
    };
    for (const Case& c : cases) {
        s.area->OnDrag({0, {100, 100}, c.delta});
        EXPECT_NEAR(s.rig->orbitX, c.orbitX, 1e-4f);
        EXPECT_NEAR(s.rig->orbitY, c.orbitY, 1e-4f);
    }
    // From -15 a 70-pixel upward drag asks for -25; the orbit step holds it at -20.
    s.rig->orbitY = -15;
    s.area->OnDrag({0, {100, 100}, {0, 70}});
    s.world.frames(1, kDt);
    EXPECT_EQ(s.rig->orbitY, -20);
}

// Pointer input as the UI delivers it: a drag that began on the area orbits by its whole
// movement; one that began on the pedal and slides over the area is not the area's. A press on
// the area is the level's (a tap there aims the hook) until it moves into a drag; a press on the
// pedal is the UI's from the start.
TEST(CameraDrag, OnlyADragThatBeganOnTheAreaOrbitsTheView) {
    DragScene s;
    s.world.frames(130, kDt);
    s.frame([] { tw::Input::pointerDown({300, 300}); });
    EXPECT_FALSE(s.ui.pointerOverUi());
    s.frame([] { tw::Input::pointerMove({301, 300}); }); // within the drag threshold: still a tap
    EXPECT_FALSE(s.ui.pointerOverUi());
    s.frame([] { tw::Input::pointerMove({320, 300}); });
    EXPECT_TRUE(s.ui.pointerOverUi());
    s.frame([] { tw::Input::pointerUp({320, 300}); });
    s.frame([] { tw::Input::pointerDown({900, 300}); });
    EXPECT_TRUE(s.ui.pointerOverUi());
    s.frame([] { tw::Input::pointerUp({900, 300}); });
    s.rig->orbitX = 0;
    s.world.frames(2, kDt);
    s.drag({600, 300}, {300, 300});
    EXPECT_NEAR(s.rig->orbitX, -300.0f / 7, 1e-3f);
    EXPECT_FALSE(s.area->pressing());
    const float before = s.rig->orbitX;
    s.drag({900, 300}, {200, 300});
    EXPECT_EQ(s.rig->orbitX, before);
}

// The mission HUD's drag area, as it ships, covers none of the controls a thumb works while
// driving, nor the park button, and the UI gives a press in its middle to it.
TEST(CameraDrag, TheMissionHudsAreaLeavesEveryControlFree) {
    LevelScene level(1, 0);
    level.frames(2);
    SceneObject& area = level.at("HUD/ControlPanel/ViewDrag");
    ASSERT_NE(area.getComponent<QVX_MobileUIDrag2>(), nullptr);
    const tw::UiRect a = area.getComponent<tw::RectTransform>()->canvasRect();
    auto overlaps = [&](const tw::UiRect& r) {
        return r.x < a.x + a.w && a.x < r.x + r.w && r.y < a.y + a.h && a.y < r.y + r.h;
    };
    int controls = 0;
    level.world.scene().visit([&](SceneObject& o) {
        const bool control =
            o.getComponent<tw::Button>() || o.getComponent<tw::HoldButton>() || o.getComponent<tw::SteeringWheel>();
        const std::string path = o.path();
        if (!control || (path.rfind("HUD/ControlPanel/", 0) != 0 && path != "HUD/ParkButton")) return true;
        auto* rt = o.getComponent<tw::RectTransform>();
        if (!rt) return true;
        ++controls;
        EXPECT_FALSE(overlaps(rt->canvasRect())) << o.path() << " lies under the drag area";
        return true;
    });
    EXPECT_GT(controls, 5);

    tw::UiRenderer ui;
    level.world.engine.addSubsystem(&ui);
    const Vec2 middle{a.x + a.w / 2, a.y + a.h / 2}; // canvas units are pixels at 1280x720
    tw::Input::setScreenSize({1280, 720});
    EXPECT_EQ(ui.hitTest(middle, {1280, 720}), &area);
    level.world.engine.removeSubsystem(&ui);
}
