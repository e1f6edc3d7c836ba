// The grappling hook: aiming by the held pointer through the active camera, the reel step and its
// arrival by rope length, E and the HUD's release, the HUD's controls (a press on them never
// aims), and the reeled body against the ground and a wall and when the reel stops.
//
// The camera looks straight down from 50 m, orthographic, 20 m from the screen's centre to its
// top: on a 1280x720 screen the ground point (x, 0, z) is at pixel (640 + 18x, 360 + 18z).

#include <gtest/gtest.h>

#include <cmath>

#include "mission/HookControls.h"
#include "mission/kanca.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/HoldButton.h"
#include "tests/TestWorld.h"

using tw::SceneObject;
using tw::Vec2;
using tw::Vec3;

namespace {

constexpr int kCarrierLayer = 8;
constexpr int kGroundLayer = 3;

Vec2 pixelOf(Vec3 ground) { return {640 + 18 * ground.x, 360 + 18 * ground.z}; }

class Hook : public ::testing::Test {
protected:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::UiRenderer ui;
    SceneObject* truck = nullptr;
    SceneObject* rope = nullptr;
    SceneObject* cam = nullptr;
    kanca* hook = nullptr;

    void SetUp() override {
        tw::Input::reset();
        tw::Input::setScreenSize({1280, 720});
        tw::Time::setScale(1);
        kanca::isflaying = false;
        world.engine.addSubsystem(&ui);
        cam = world.make("Camera");
        cam->tag = "MainCamera";
        cam->transform.setPosition({0, 50, 0});
        cam->transform.setEulerAngles({90, 0, 0});
        auto* c = cam->addComponent<tw::Camera>();
        c->orthographic = true;
        c->orthographicSize = 20;
        // The ground: 200 m square, its top at y = 0.
        SceneObject* ground = world.make("Ground");
        ground->layer = kGroundLayer;
        ground->transform.setPosition({0, -1, 0});
        ground->addComponent<tw::BoxCollider>()->size = {200, 2, 200};

        truck = world.make("Truck");
        truck->layer = kCarrierLayer;
        truck->transform.setPosition({0, 1, -10});
        rope = world.make("Rope", truck);
        hook = truck->addComponent<kanca>();
        hook->Kanca = rope;
        hook->maxDist = 60;
        hook->speed = 6;
    }
    void TearDown() override {
        world.engine.removeSubsystem(&ui);
        tw::Input::reset();
        tw::Time::setScale(1);
        kanca::isflaying = false;
    }

    // One frame with the pointer events `feed` makes, as the runner would: edges cleared first.
    template <class F> void frame(F feed, float dt = 1.0f / 60) {
        tw::Input::beginFrame();
        feed();
        world.frames(1, dt);
    }
    void idle(int n = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i)
            frame([] {}, dt);
    }
    void tap(Vec3 at) {
        frame([&] { tw::Input::pointerDown(pixelOf(at)); });
        frame([&] { tw::Input::pointerUp(pixelOf(at)); });
    }
    void expectNear(Vec3 a, Vec3 b, float within = 0.02f) {
        EXPECT_NEAR(a.x, b.x, within);
        EXPECT_NEAR(a.y, b.y, within);
        EXPECT_NEAR(a.z, b.z, within);
    }
    // A control of the HUD on a canvas, with its rectangle's bottom-left corner at `at`.
    SceneObject* control(const char* name, Vec2 at, Vec2 size) {
        if (!canvas) {
            canvas = world.make("HUD");
            canvas->addComponent<tw::Canvas>();
        }
        SceneObject* o = world.make(name, canvas);
        auto* rt = o->addComponent<tw::RectTransform>();
        rt->anchor = {0, 0};
        rt->pivot = {0, 0};
        rt->offset = at;
        rt->size = size;
        o->addComponent<tw::Image>();
        return o;
    }
    SceneObject* canvas = nullptr;
};

TEST_F(Hook, TheHeldPointerAimsThroughTheCameraOnAndDragsTheTargetWhileAMissKeepsIt) {
    struct Step {
        const char* what;
        const char* pointer; // "down", "move", "up", "" (held still)
        Vec3 at;             // the ground point under the pointer (or past the ground's edge)
        int maxDist;
        Vec3 target;
        bool out;
    };
    const Step steps[] = {
        {"nothing aimed yet", "", {}, 60, {}, false},
        {"a press on the ground fixes the target", "down", {3, 0, 4}, 60, {3, 0, 4}, true},
        {"dragging moves it with the finger", "move", {-5, 0, 8}, 60, {-5, 0, 8}, true},
        {"and again the next frame", "move", {-6, 0, 9}, 60, {-6, 0, 9}, true},
        {"beyond the aiming ray's reach: kept", "move", {2, 0, 2}, 40, {-6, 0, 9}, true},
        {"back within reach", "", {2, 0, 2}, 60, {2, 0, 2}, true},
        {"lifted: the target stays", "up", {7, 0, 7}, 60, {2, 0, 2}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        hook->maxDist = s.maxDist;
        const std::string p = s.pointer;
        frame([&] {
            if (p == "down") tw::Input::pointerDown(pixelOf(s.at));
            if (p == "move") tw::Input::pointerMove(pixelOf(s.at));
            if (p == "up") tw::Input::pointerUp(pixelOf(s.at));
        });
        expectNear(hook->target(), s.target);
        EXPECT_EQ(kanca::isflaying, s.out);
    }
    // The rope, re-stretched at the start of each frame, reaches the last target.
    idle();
    EXPECT_TRUE(rope->activeSelf());
    EXPECT_NEAR(rope->transform.localScale.z, tw::distance(rope->transform.position(), {2, 0, 2}), 1e-4f);
    expectNear(rope->transform.position() + rope->transform.forward() * rope->transform.localScale.z, {2, 0, 2});

    // The ray comes from the camera that is on: with this one off and another on 10 m east, the
    // screen's centre is the ground under that one. With no camera on, aiming is skipped.
    cam->setActive(false);
    SceneObject* other = world.make("OtherCamera");
    other->tag = "MainCamera";
    other->transform.setPosition({10, 50, 0});
    other->transform.setEulerAngles({90, 0, 0});
    auto* oc = other->addComponent<tw::Camera>();
    oc->orthographic = true;
    oc->orthographicSize = 20;
    tap({0, 0, 0});
    expectNear(hook->target(), {10, 0, 0});
    other->setActive(false);
    tap({1, 0, 1});
    expectNear(hook->target(), {10, 0, 0});
    // A ray that hits nothing (the sky past the ground's edge) keeps the target and the hook out.
    cam->setActive(true);
    cam->transform.setPosition({150, 50, 0});
    tap({0, 0, 0});
    expectNear(hook->target(), {10, 0, 0});
    EXPECT_TRUE(kanca::isflaying);
}

TEST_F(Hook, AReelStepMovesSpeedTimesTheFrameTowardsTheTargetAndLandsOnIt) {
    // Reel steps are not stopped by the ground here: the cases are the step itself.
    hook->groundMask = ~(1u << kGroundLayer) & ~(1u << kCarrierLayer);
    struct Case {
        const char* what;
        Vec3 from;
        float speed, dt, timeScale;
        Vec3 expected;
    };
    const Vec3 goal{0, 0, 0};
    for (Case c : {Case{"a step of speed x delta", {0, 0, -10}, 6, 0.25f, 1, {0, 0, -8.5f}},
                   Case{"paused: no move", {0, 0, -10}, 6, 0.25f, 0, {0, 0, -10}},
                   Case{"a step longer than what is left lands on the target", {0, 3, 4}, 30, 0.25f, 1, goal}}) {
        SCOPED_TRACE(c.what);
        truck->transform.setPosition(c.from);
        tap(goal);
        ASSERT_TRUE(kanca::isflaying);
        hook->speed = c.speed;
        tw::Time::setScale(c.timeScale);
        idle(1, c.dt);
        hook->Flying();
        expectNear(truck->transform.position(), c.expected, 1e-4f);
        tw::Time::setScale(1);
    }
    // On the target, the rope is shorter than the stop distance: the next step arrives, and the
    // rope is left shown at its last length.
    hook->Flying();
    EXPECT_FALSE(kanca::isflaying);
    EXPECT_TRUE(rope->activeSelf());
    expectNear(truck->transform.position(), goal, 1e-4f);
}

TEST_F(Hook, ArrivalIsDecidedByTheRopeNotByTheCarriersOrigin) {
    hook->groundMask = ~(1u << kGroundLayer) & ~(1u << kCarrierLayer);
    rope->transform.localPosition = {0, 0, 2}; // the rope leaves from 2 m ahead of the origin
    truck->transform.setPosition({0, 0, -10});
    tap({0, 0, 0});
    int steps = 0;
    while (kanca::isflaying && steps < 200) {
        idle();
        hook->Flying();
        ++steps;
    }
    EXPECT_FALSE(kanca::isflaying);
    EXPECT_LT(hook->mesafe, kanca::kStopDistance);
    // Stopped with the origin about 2 + 1.3 m short, within one step (0.1 m) of it.
    EXPECT_NEAR(truck->transform.position().z, -(2 + kanca::kStopDistance), 0.11f);
    EXPECT_NEAR(rope->transform.localScale.z, hook->mesafe, 1e-4f);
    EXPECT_NEAR(rope->transform.localScale.x, kanca::kThickness, 1e-6f);
}

TEST_F(Hook, EAndTheReleaseBringTheHookInOnlyWhileItIsOut) {
    struct Case {
        const char* what;
        bool aim, arrive, useKey;
        bool ropeAfter;
    };
    for (Case c : {Case{"out, E: in, rope hidden", true, false, true, false},
                   Case{"out, release control: in, rope hidden", true, false, false, false},
                   Case{"arrived (in, rope left shown), E: nothing changes", true, true, true, true},
                   Case{"never out, E: nothing changes", false, false, true, false}}) {
        SCOPED_TRACE(c.what);
        kanca::isflaying = false;
        rope->setActive(false);
        truck->transform.setPosition({0, 1, -10});
        if (c.aim) tap({0, 0, -9});
        if (c.arrive) {
            hook->groundMask = ~(1u << kGroundLayer) & ~(1u << kCarrierLayer);
            for (int i = 0; i < 60 && kanca::isflaying; ++i) {
                idle();
                hook->Flying();
            }
            ASSERT_FALSE(kanca::isflaying);
        }
        const Vec3 before = hook->target();
        const float length = hook->mesafe;
        if (c.useKey) {
            frame([] { tw::Input::setKey("E", true); });
            frame([] { tw::Input::setKey("E", false); });
        } else {
            hook->Release();
            idle();
        }
        EXPECT_FALSE(kanca::isflaying);
        EXPECT_EQ(rope->activeSelf(), c.ropeAfter);
        expectNear(hook->target(), before, 0);
        EXPECT_EQ(hook->mesafe, length);
        // With the hook in, a reel step moves nothing.
        const Vec3 at = truck->transform.position();
        hook->Flying();
        expectNear(truck->transform.position(), at, 0);
    }
}

TEST_F(Hook, ALevelStartsWithTheHookInWhateverTheLastLevelLeft) {
    kanca::isflaying = true; // the last level ended with its hook out
    SceneObject* next = world.make("NextTruck");
    next->layer = kCarrierLayer;
    next->transform.setPosition({0, 1, 30});
    SceneObject* nextRope = world.make("Rope", next);
    auto* k = next->addComponent<kanca>();
    k->Kanca = nextRope;
    idle();
    EXPECT_FALSE(kanca::isflaying);
    EXPECT_FALSE(nextRope->activeSelf()) << "a rope to the level's origin from the first frame";
}

TEST_F(Hook, HudControlsArmTheAimReelWhileHeldAndNeverAimAtTheirOwnPlace) {
    hook->aimNeedsArming = true;
    hook->groundMask = ~(1u << kGroundLayer) & ~(1u << kCarrierLayer);
    // The controls lie over ground points, so a press on them that aimed would move the target.
    SceneObject* aim = control("HookButton", {40, 500}, {120, 80});
    SceneObject* reel = control("ReelButton", {40, 380}, {120, 100});
    SceneObject* release = control("ReleaseButton", {40, 300}, {120, 60});
    auto* aimButton = aim->addComponent<tw::Button>();
    auto* reelButton = reel->addComponent<tw::HoldButton>();
    release->addComponent<tw::Button>();
    auto* controls = canvas->addComponent<HookControls>();
    controls->aimButton = aim;
    controls->reelButton = reelButton;
    controls->releaseButton = release;
    tw::EventBinding arm;
    arm.action = [controls] { controls->Aim(); };
    aimButton->onClick.push_back(arm);
    idle();
    EXPECT_FALSE(reel->activeSelf()) << "the reel control shows only while the hook is out";
    EXPECT_FALSE(release->activeSelf());

    const Vec2 aimAt{100, 540}, reelAt{100, 430};
    const Vec3 spot{0, 0, 0};
    tap(spot); // not armed: the tap is the level's, not the hook's
    EXPECT_FALSE(kanca::isflaying);

    frame([&] { tw::Input::pointerDown(aimAt); });
    frame([&] { tw::Input::pointerUp(aimAt); });
    EXPECT_TRUE(hook->armed());
    EXPECT_TRUE(aim->getComponent<tw::Image>()->pressed) << "the hook button shows that it waits for a tap";
    EXPECT_FALSE(kanca::isflaying) << "the tap on the hook button aimed at the button's own place";
    tap(spot);
    ASSERT_TRUE(kanca::isflaying);
    expectNear(hook->target(), spot);
    EXPECT_FALSE(hook->armed()) << "the finger lifted: the next tap is not an aim";
    EXPECT_TRUE(reel->activeSelf());

    // Held for a second: one reel step a frame, the target where it was.
    const Vec3 start = truck->transform.position();
    frame([&] { tw::Input::pointerDown(reelAt); });
    for (int i = 1; i < 60; ++i)
        idle();
    expectNear(hook->target(), spot);
    const float moved = tw::distance(start, truck->transform.position());
    EXPECT_NEAR(moved, 6, 0.05f);
    // Let go: the truck stays.
    frame([&] { tw::Input::pointerUp(reelAt); });
    const Vec3 stopped = truck->transform.position();
    tap(spot + Vec3{5, 0, 5}); // a tap on the level, not armed
    idle(10);
    expectNear(truck->transform.position(), stopped, 0);
    expectNear(hook->target(), spot);

    // Re-aiming while the hook is out: the hook button, then a tap on a new spot.
    frame([&] { tw::Input::pointerDown(aimAt); });
    frame([&] { tw::Input::pointerUp(aimAt); });
    const Vec3 newSpot{-6, 0, 3};
    tap(newSpot);
    expectNear(hook->target(), newSpot);
    EXPECT_TRUE(kanca::isflaying);

    controls->Release();
    idle();
    EXPECT_FALSE(kanca::isflaying);
    EXPECT_FALSE(rope->activeSelf());
    EXPECT_FALSE(reel->activeSelf());
}

// ---- The reeled body, with gravity, against the ground and a wall and when the reel stops.

class ReeledBody : public Hook {
protected:
    tw::RigidBody* body = nullptr;
    void SetUp() override {
        Hook::SetUp();
        truck->transform.setPosition({0, 0.4f, -20}); // resting on its box
        body = truck->addComponent<tw::RigidBody>();
        body->mass = 1600;
        truck->addComponent<tw::BoxCollider>()->size = {1.9f, 0.8f, 3.9f};
        rope->transform.localPosition = {0, 0, 2};
        hook->clearance = 0.4f;
        hook->speed = 6;
        idle(30, 0.02f);
    }
    float bottom() const { return truck->transform.position().y - 0.4f; }
    // Reels for up to `seconds`, noting how far the body's bottom went below the ground's top.
    float reel(float seconds) {
        float deepest = 0;
        for (int i = 0; i < static_cast<int>(seconds * 50) && kanca::isflaying; ++i) {
            idle(1, 0.02f);
            hook->Flying();
            deepest = std::min(deepest, bottom());
        }
        return deepest;
    }
};

TEST_F(ReeledBody, ReeledToASpotOnTheGroundItRidesOverTheGroundToIt) {
    struct Case {
        const char* what;
        Vec3 spot;
        bool arrives; // by the rope, from the body's front; or held over the spot by the ground
    };
    for (Case c : {Case{"ahead: the front comes over the spot", {0, 0, -8}, true},
                   Case{"beside: the body ends over the spot, its front past it", {8, 0, -20}, false}}) {
        SCOPED_TRACE(c.what);
        truck->transform.setPositionAndRotation({0, 0.4f, -20}, {});
        idle(30, 0.02f);
        tap(c.spot);
        ASSERT_TRUE(kanca::isflaying);
        const float deepest = reel(4);
        EXPECT_FALSE(kanca::isflaying) << "the reel never ended";
        EXPECT_GT(deepest, -0.03f) << "the body was pulled into the ground";
        EXPECT_EQ(hook->mesafe < kanca::kStopDistance, c.arrives) << hook->mesafe;
        const Vec3 at = truck->transform.position();
        if (!c.arrives) {
            EXPECT_LT(std::hypot(at.x - c.spot.x, at.z - c.spot.z), 0.3f);
        }
        idle(50, 0.02f);
        EXPECT_LT(body->velocity().length(), 0.5f);
        EXPECT_GT(bottom(), -0.03f);
    }
}

TEST_F(ReeledBody, ReeledIntoAWallItStopsAtTheWallsFaceNotInIt) {
    SceneObject* wall = world.make("Wall");
    wall->transform.setPosition({0, 2, -5}); // its face at z = -6
    wall->addComponent<tw::BoxCollider>()->size = {10, 4, 2};
    // The spot on the wall's face at the body's height, aimed from the side so that the ray meets
    // the face (the camera looks along +z from behind the body).
    cam->transform.setPosition({0, 0.4f, -40});
    cam->transform.setEulerAngles({0, 0, 0});
    // The rope leaves from the origin, so the rope alone would pull the front 0.65 m into the wall
    // before it arrived.
    rope->transform.localPosition = {};
    tap({0, 0, 0}); // the screen's centre
    ASSERT_TRUE(kanca::isflaying);
    EXPECT_NEAR(hook->target().z, -6, 0.01f);
    reel(6);
    const float front = truck->transform.position().z + 3.9f / 2;
    EXPECT_LE(front, -6 + 0.01f) << "the body went into the wall";
    EXPECT_GT(front, -6 - 0.2f) << "stopped short of the wall";
    EXPECT_GT(bottom(), -0.03f);
    // Held back with 2 m of rope left: the reel has ended there, the rope left shown.
    EXPECT_FALSE(kanca::isflaying);
    EXPECT_GT(hook->mesafe, kanca::kStopDistance);
    EXPECT_TRUE(rope->activeSelf());
    idle(50, 0.02f);
    EXPECT_LT(body->velocity().length(), 0.5f);
}

TEST_F(ReeledBody, HungFromAHighSpotItIsNotFlungWhenTheReelStops) {
    SceneObject* post = world.make("Post");
    post->transform.setPosition({0, 5, -6});
    post->addComponent<tw::BoxCollider>()->size = {0.5f, 10, 0.5f};
    cam->transform.setPosition({0, 6, -40});
    cam->transform.setEulerAngles({0, 0, 0});
    tap({0, 0, 0}); // the post's face, 6 m up
    ASSERT_TRUE(kanca::isflaying);
    ASSERT_GT(hook->target().y, 5);
    reel(1.5f); // lifted off the ground, hanging on the rope
    ASSERT_TRUE(kanca::isflaying);
    ASSERT_GT(bottom(), 1);
    // The player lets go of the reel: the body falls from where it hangs, with no speed piled up.
    idle(1, 0.02f);
    EXPECT_LT(body->velocity().length(), 1) << "flung when the reel stopped";
    float deepest = 0;
    for (int i = 0; i < 150; ++i) {
        idle(1, 0.02f);
        deepest = std::min(deepest, bottom());
    }
    EXPECT_GT(deepest, -0.1f) << "fell through the ground";
    EXPECT_LT(body->velocity().length(), 0.5f);
}

} // namespace
