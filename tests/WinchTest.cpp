// The truck's winch and the HUD's winch controls: hooking an anchor by a tap or by Q, the pull
// towards it as the slider sets it, breaking the cable, and the controls opening and closing the
// winch (with its anchors' markers), on a small world: a truck body floating free (no gravity, so
// the winch's force is all that moves it), a camera behind it and anchors ahead.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "mission/AnchorOpen.h"
#include "mission/winch.h"
#include "mission/winchUI.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "tests/TestWorld.h"

using tw::Input;
using tw::Vec2;
using tw::Vec3;

namespace {

constexpr float kStep = 0.02f; // the fixed physics step
const Vec2 kScreen{1280, 720};
// Where the anchors and the other things stand on the screen.
const Vec2 kAtA{640, 360}, kAtB{900, 360}, kAtRock{380, 360}, kAtSky{640, 700};

class WinchTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::Camera* camera = nullptr;
    tw::SceneObject* truck = nullptr;
    tw::RigidBody* body = nullptr;
    winch* w = nullptr;
    tw::LineRenderer* cable = nullptr;
    tw::AudioSource* motor = nullptr;
    tw::SceneObject *anchorA = nullptr, *anchorB = nullptr, *rock = nullptr;
    winchUI* ui = nullptr;
    tw::Slider* slider = nullptr;
    tw::SceneObject *group = nullptr, *openButton = nullptr, *closeButton = nullptr;

    void SetUp() override {
        Input::reset();
        Input::setScreenSize(kScreen);
        winch::deger = 0;
        winch::isOpenWinch = true;

        tw::SceneObject* cam = world.make("Camera");
        cam->tag = "MainCamera";
        cam->transform.setPosition({0, 3, -12});
        camera = cam->addComponent<tw::Camera>();

        truck = world.make("Truck");
        truck->tag = "Vehicle";
        body = truck->addComponent<tw::RigidBody>();
        body->mass = 1600;
        body->useGravity = false;
        body->angularDrag = 1;
        truck->addComponent<tw::BoxCollider>()->size = {1.9f, 0.8f, 3.9f};
        tw::SceneObject* drum = world.make("Drum", truck);
        drum->transform.localPosition = {0, 0, 2};
        cable = world.make("Cable", truck)->addComponent<tw::LineRenderer>();
        cable->setEnabled(false);
        w = truck->addComponent<winch>();
        w->winchPos = drum;
        w->lineRenderer = cable;
        motor = drum->addComponent<tw::AudioSource>();
        motor->clip = "winch";
        motor->loop = true;
        w->sound = motor;

        anchorA = thing("AnchorA", kAtA, 30, "anchor");
        anchorB = thing("AnchorB", kAtB, 30, "anchor");
        rock = thing("Rock", kAtRock, 30, "");

        tw::SceneObject* hud = world.make("HUD");
        ui = hud->addComponent<winchUI>();
        group = world.make("WinchControls", hud);
        slider = world.make("PullSlider", group)->addComponent<tw::Slider>();
        slider->setRange(-1, 1);
        slider->onChange.push_back({"@HUD", "winchUI.CalculateWinchCount", {}, [this] { ui->CalculateWinchCount(); }});
        openButton = world.make("WinchButton", hud);
        closeButton = world.make("WinchCloseButton", hud);
        ui->slider = slider;
        ui->sliderButton = group;
        ui->winchButton = openButton;
        ui->winchCloseButton = closeButton;
        frame();
    }
    void TearDown() override {
        Input::reset();
        winch::deger = 0;
        winch::isOpenWinch = true;
    }

    // A solid box `metres` along the camera's ray through `at`, tagged `tag`, with an anchor
    // marker (switched off) when it is an anchor.
    tw::SceneObject* thing(const char* name, Vec2 at, float metres, const std::string& tag) {
        Vec3 origin, direction;
        camera->screenPointToRay(at, kScreen, origin, direction);
        tw::SceneObject* o = world.make(name);
        o->tag = tag;
        o->transform.setPosition(origin + direction * metres);
        o->addComponent<tw::BoxCollider>()->size = {2, 2, 2};
        if (!tag.empty()) {
            auto* marker = world.make("Marker", o)->addComponent<tw::MeshRenderer>();
            marker->setEnabled(false);
            o->addComponent<AnchorOpen>()->anchorObject = marker;
        }
        return o;
    }

    void frame(const std::function<void()>& feed = {}) {
        Input::beginFrame();
        if (feed) feed();
        world.frames(1, kStep); // one physics step a frame
    }
    void tap(Vec2 at) {
        frame([at] { Input::pointerDown(at); });
        frame([at] { Input::pointerUp(at); });
    }
    void key(const char* name, Vec2 pointer, bool down) {
        frame([=] {
            Input::pointerMove(pointer);
            Input::setKey(name, down);
        });
    }
    void pullFactor(float v) { slider->setValue(v); }
    // The direction from the drum to an object.
    Vec3 towards(tw::SceneObject* o) {
        return (o->transform.position() - w->winchPos->transform.position()).normalized();
    }
};

bool near(Vec3 a, Vec3 b, float tolerance = 1e-2f) { return (a - b).length() <= tolerance; }

// The force is the pull factor times 2000 N along the cable whatever its length: none at 0 (the
// factor at the start), 2000 N towards the anchor at 1, away from it at -1; the body gains the
// speed that force gives its mass. Without the pull control held nothing is added. The motor is
// heard while it pulls.
TEST_F(WinchTest, ThePullIsTheSliderTimesTheWinchForceAlongTheCable) {
    tap(kAtA);
    ASSERT_EQ(w->hooked(), anchorA);
    struct Case {
        float slider;
        bool held;
        float newtons; // along the cable, towards the anchor
    };
    const Case cases[] = {{0, true, 0}, {1, true, 2000}, {-1, true, -2000}, {0.5f, true, 1000}, {1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slider " + std::to_string(c.slider) + (c.held ? ", held" : ", not held"));
        body->setVelocity({});
        truck->transform.setPosition({0, 0, 0});
        tw::Log::Capture log;
        pullFactor(c.slider);
        EXPECT_EQ(winch::deger, c.slider);
        if (c.slider != 0) {
            ASSERT_FALSE(log.lines().empty());
            EXPECT_EQ(log.lines()[0], c.slider == 1 ? "1AAAAAAAAA" : c.slider == -1 ? "-1AAAAAAAAA" : "0.5AAAAAAAAA");
        }
        if (c.held) {
            w->Pull();
        } else {
            w->rele();
        }
        const Vec3 way = towards(anchorA);
        frame();
        EXPECT_TRUE(near(w->lastForce(), way * c.newtons, 0.5f))
            << w->lastForce().x << ", " << w->lastForce().y << ", " << w->lastForce().z;
        // One physics step ran in the frame (the accumulator catches up): v = F / m x step.
        const float along = body->velocity().x * way.x + body->velocity().y * way.y + body->velocity().z * way.z;
        EXPECT_NEAR(along, c.newtons / 1600 * kStep, 2e-3f);
        EXPECT_EQ(motor->isPlaying(), c.newtons != 0);
        w->rele();
    }
}

// A tap hooks any anchor it lands on, moving the hook from one anchor to another; a tap on
// something else or on the sky keeps the hook. Q hooks the anchor under the pointer only while
// nothing is hooked. The cable is drawn from the drum to the hooked anchor.
TEST_F(WinchTest, TapsAndQHookAnchorsAndNothingElse) {
    struct Step {
        const char* what;
        bool byKey;
        Vec2 at;
        const char* hookedAfter; // null: nothing
    };
    const Step steps[] = {
        {"a tap on the rock, unhooked", false, kAtRock, nullptr},
        {"a tap on anchor A", false, kAtA, "AnchorA"},
        {"a tap on anchor B", false, kAtB, "AnchorB"},
        {"a tap on the rock", false, kAtRock, "AnchorB"},
        {"a tap on the sky", false, kAtSky, "AnchorB"},
        {"Q over anchor A, hooked", true, kAtA, "AnchorB"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.byKey) {
            key("Q", s.at, true);
            key("Q", s.at, false);
        } else {
            tap(s.at);
        }
        tw::SceneObject* h = w->hooked();
        EXPECT_EQ(h ? h->name : "nothing", s.hookedAfter ? s.hookedAfter : "nothing");
        EXPECT_EQ(cable->enabled(), s.hookedAfter != nullptr);
    }
    ASSERT_EQ(cable->points.size(), 2u);
    EXPECT_TRUE(near(cable->points[0], w->winchPos->transform.position()));
    EXPECT_TRUE(near(cable->points[1], anchorB->transform.position()));

    // P breaks the cable; then Q hooks what the pointer is over.
    key("P", kAtA, true);
    key("P", kAtA, false);
    EXPECT_EQ(w->hooked(), nullptr);
    EXPECT_FALSE(cable->enabled());
    key("Q", kAtA, true);
    key("Q", kAtA, false);
    EXPECT_EQ(w->hooked(), anchorA);
}

// Closing the winch while pulling lets go at the next frame: no hook, no cable, no force, though
// the pull control is still held; opening it again shows the markers and a tap on an anchor pulls
// at once. Closing also puts the slider (and so the pull factor) back to 0.
TEST_F(WinchTest, ClosingWhilePullingLetsGoAndReopeningPullsAgainAtOnce) {
    ui->OpenSlider();
    EXPECT_TRUE(group->activeSelf());
    EXPECT_FALSE(openButton->activeSelf());
    EXPECT_TRUE(closeButton->activeSelf());
    ASSERT_EQ(ui->anchorOpen.size(), 2u);
    for (auto& a : ui->anchorOpen)
        EXPECT_TRUE(a->anchorObject->enabled()) << a->object().name;
    tap(kAtA);
    pullFactor(1);
    w->Pull();
    frame();
    ASSERT_GT(w->lastForce().length(), 1999.0f);

    ui->CloseSlider();
    frame();
    EXPECT_FALSE(winch::isOpenWinch);
    EXPECT_EQ(winch::deger, 0.0f);
    EXPECT_EQ(slider->value(), 0.0f);
    EXPECT_FALSE(group->activeSelf());
    EXPECT_TRUE(openButton->activeSelf());
    EXPECT_FALSE(closeButton->activeSelf());
    for (auto& a : ui->anchorOpen)
        EXPECT_FALSE(a->anchorObject->enabled()) << a->object().name;
    EXPECT_EQ(w->hooked(), nullptr);
    EXPECT_FALSE(cable->enabled());
    frame();
    EXPECT_EQ(w->lastForce().length(), 0.0f);
    EXPECT_TRUE(w->wasActive);
    // Closed, a tap hooks for a frame at most: the winch lets go again in the same frame.
    tap(kAtA);
    EXPECT_EQ(w->hooked(), nullptr);

    ui->OpenSlider();
    pullFactor(1);
    tap(kAtB);
    ASSERT_EQ(w->hooked(), anchorB);
    frame();
    EXPECT_TRUE(near(w->lastForce(), towards(anchorB) * 2000, 1));
}

// What is missing is skipped: a hooked anchor that is destroyed counts as unhooked (no force, no
// cable laid), and a drum on the anchor itself pulls nowhere.
TEST_F(WinchTest, AGoneAnchorOrACableOfNoLengthPullsNothing) {
    tap(kAtA);
    pullFactor(1);
    w->Pull();
    anchorA->destroy();
    frame();
    frame();
    EXPECT_EQ(w->hooked(), nullptr);
    EXPECT_EQ(w->lastForce().length(), 0.0f);

    tap(kAtB);
    ASSERT_EQ(w->hooked(), anchorB);
    w->winchPos->transform.setPosition(anchorB->transform.position());
    frame();
    EXPECT_EQ(w->pullDirection().length(), 0.0f);
    EXPECT_EQ(w->lastForce().length(), 0.0f);
}

// A press on a HUD control (PULL, a pedal) is the control's, not the world's: it hooks nothing,
// though an anchor stands behind it on the screen.
TEST_F(WinchTest, APressOnAHudControlOverAnAnchorHooksNothing) {
    tw::UiRenderer hud;
    world.engine.addSubsystem(&hud);
    tw::SceneObject* canvas = world.make("Canvas");
    canvas->addComponent<tw::Canvas>();
    tw::SceneObject* pull = world.make("PullButton", canvas);
    auto* rt = pull->addComponent<tw::RectTransform>();
    rt->anchor = {0, 0};
    rt->offset = kAtA; // centred on anchor A
    rt->size = {160, 100};
    pull->addComponent<tw::Image>();
    pull->addComponent<tw::Button>();
    tap(kAtA);
    EXPECT_EQ(w->hooked(), nullptr);
    tap(kAtB);
    EXPECT_EQ(w->hooked(), anchorB);
    world.engine.removeSubsystem(&hud);
}

} // namespace
