// The truck's input provider and its on-screen controls (steering wheel, hold buttons), keys and
// gamepad, and the camera switcher with its process-wide index.

#include <gtest/gtest.h>

#include <functional>

#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/MobileInput.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"
#include "tests/TestWorld.h"

using tw::Input;
using tw::MobileInput;
using tw::Vec2;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class MobileInputTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::TruckDrive* truck = nullptr;
    MobileInput* input = nullptr;
    tw::SceneObject* canvas = nullptr;
    tw::SteeringWheel* wheel = nullptr;
    tw::HoldButton *left = nullptr, *right = nullptr, *gas = nullptr, *brake = nullptr, *handbrake = nullptr;
    tw::SceneObject* buttonSet = nullptr;

    void SetUp() override {
        Input::reset();
        Input::setScreenSize({1280, 720}); // canvas units are pixels
        tw::SceneObject* t = world.make("Truck");
        truck = t->addComponent<tw::TruckDrive>();
        input = t->addComponent<MobileInput>();

        canvas = world.make("Canvas");
        canvas->addComponent<tw::Canvas>();
        // The wheel: a 200-unit circle centred at (200, 200).
        wheel = control<tw::SteeringWheel>("Wheel", canvas, {200, 200}, {200, 200});
        buttonSet = world.make("Buttons", canvas);
        left = control<tw::HoldButton>("Left", buttonSet, {100, 100}, {100, 100});
        right = control<tw::HoldButton>("Right", buttonSet, {250, 100}, {100, 100});
        gas = control<tw::HoldButton>("Gas", canvas, {1180, 100}, {100, 150});
        brake = control<tw::HoldButton>("Brake", canvas, {1040, 100}, {100, 150});
        handbrake = control<tw::HoldButton>("Handbrake", canvas, {1040, 300}, {80, 80});
        input->steeringWheel = wheel;
        input->leftButton = left;
        input->rightButton = right;
        input->accelerator = gas;
        input->brakePedal = brake;
        input->handbrakeButton = handbrake;
    }
    void TearDown() override { Input::reset(); }

    // A control whose rectangle is centred at `at` (canvas units from the bottom left).
    template <class T> T* control(const char* name, tw::SceneObject* parent, Vec2 at, Vec2 size) {
        tw::SceneObject* o = world.make(name, parent);
        auto* rt = o->addComponent<tw::RectTransform>();
        rt->anchor = {0, 0};
        rt->offset = at;
        rt->size = size;
        return o->addComponent<T>();
    }
    // One frame, with `feed` giving this frame's input as the runner would.
    void frame(const std::function<void()>& feed = {}) {
        Input::beginFrame();
        if (feed) feed();
        world.frames(1, kFrame);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
};

TEST_F(MobileInputTest, TiltSteersBySideAccelerationBeyondTheDeadZone) {
    input->steeringKind = MobileInput::SteeringKind::Tilt;
    struct Case {
        float x, steer;
    };
    for (Case c : {Case{0, 0}, Case{0.02f, 0}, Case{-0.02f, 0}, Case{0.23f, 0.5f}, Case{-0.23f, -0.5f}, Case{0.9f, 1},
                   Case{-3, -1}}) {
        Input::setAcceleration({c.x, -0.3f, -0.9f});
        frame();
        EXPECT_NEAR(truck->steer, c.steer, 1e-4f) << "acceleration " << c.x;
    }
    // The wheel and the buttons do nothing in this kind.
    Input::setAcceleration({0, 0, -1});
    frame([] { Input::pointerDown({300, 100}); }); // on the right button
    EXPECT_EQ(truck->steer, 0);
}

TEST_F(MobileInputTest, TheSteeringWheelTurnsWithAFingerGoingRoundItAndComesBackWhenLetGo) {
    input->steeringKind = MobileInput::SteeringKind::Wheel;
    auto* picture =
        wheel->object().scene().createObject("Picture", &wheel->object())->addComponent<tw::RectTransform>();
    wheel->picture = picture;
    // Down at its right edge, then a quarter turn clockwise (to the bottom), then another.
    frame([] { Input::pointerDown({280, 200}); });
    EXPECT_TRUE(wheel->grabbed());
    EXPECT_EQ(truck->steer, 0);
    frame([] { Input::pointerMove({200, 120}); });
    EXPECT_NEAR(truck->steer, 0.5f, 1e-3f);
    EXPECT_NEAR(picture->rotation, 90, 1e-2f); // the picture turns as far as the wheel
    frame([] { Input::pointerMove({120, 200}); });
    EXPECT_NEAR(truck->steer, 1, 1e-3f);
    // Further round is held at full lock; back anticlockwise steers left again.
    frame([] { Input::pointerMove({200, 280}); });
    EXPECT_NEAR(truck->steer, 1, 1e-3f);
    frame([] { Input::pointerMove({120, 200}); });
    frame([] { Input::pointerMove({200, 120}); });
    frame([] { Input::pointerMove({280, 200}); });
    EXPECT_NEAR(truck->steer, -0.5f, 1e-3f);
    // Let go: back to the middle at returnSpeed (540 degrees a second: 90 degrees in 10 frames).
    frame([] { Input::pointerUp({280, 200}); });
    EXPECT_FALSE(wheel->grabbed());
    frames(5);
    EXPECT_GT(truck->steer, -0.5f);
    EXPECT_LT(truck->steer, 0);
    frames(10);
    EXPECT_EQ(truck->steer, 0);
    EXPECT_EQ(picture->rotation, 0);
    // A finger that goes down off the wheel does not take it, even when it slides over it.
    frame([] { Input::pointerDown({500, 500}); });
    frame([] { Input::pointerMove({250, 200}); });
    frame([] { Input::pointerMove({200, 150}); });
    EXPECT_FALSE(wheel->grabbed());
    EXPECT_EQ(truck->steer, 0);
}

TEST_F(MobileInputTest, ButtonsEaseTheSteerToFullLockAndBackAndHiddenOnesDoNothing) {
    input->steeringKind = MobileInput::SteeringKind::Buttons;
    frame([] { Input::pointerDown({250, 100}); }); // right
    EXPECT_NEAR(truck->steer, 4 * kFrame, 1e-4f);
    frames(20);
    EXPECT_EQ(truck->steer, 1);
    // Sliding to the left button turns the other way.
    frame([] { Input::pointerMove({100, 100}); });
    EXPECT_NEAR(truck->steer, 1 - 4 * kFrame, 1e-4f);
    frames(40);
    EXPECT_EQ(truck->steer, -1);
    frame([] { Input::pointerUp({100, 100}); });
    frames(20);
    EXPECT_EQ(truck->steer, 0);
    // With the button set hidden, a press on its place does nothing.
    buttonSet->setActive(false);
    frame([] { Input::pointerDown({250, 100}); });
    frames(10);
    EXPECT_EQ(truck->steer, 0);
    EXPECT_FALSE(right->held());
}

TEST_F(MobileInputTest, PedalsAndTheHandbrakeWorkWithSeveralFingersAtOnce) {
    input->steeringKind = MobileInput::SteeringKind::Buttons;
    frame([] {
        Input::touchDown(1, {1180, 100}); // accelerator
        Input::touchDown(2, {250, 100});  // right
    });
    EXPECT_EQ(truck->throttle, 1);
    EXPECT_EQ(truck->brake, 0);
    EXPECT_GT(truck->steer, 0);
    EXPECT_FALSE(truck->handbrake);
    frame([] {
        Input::touchUp(1, {1180, 100});
        Input::touchDown(3, {1040, 100}); // brake
        Input::touchDown(4, {1040, 300}); // handbrake
    });
    EXPECT_EQ(truck->throttle, 0);
    EXPECT_EQ(truck->brake, 1);
    EXPECT_TRUE(truck->handbrake);
    frame([] {
        Input::touchUp(3, {1040, 100});
        Input::touchUp(4, {1040, 300});
    });
    EXPECT_EQ(truck->brake, 0);
    EXPECT_FALSE(truck->handbrake);
    // press() and release() (bound from a button's lists, or scripts) hold a control too.
    gas->press();
    frame();
    EXPECT_EQ(truck->throttle, 1);
    gas->release();
    frame();
    EXPECT_EQ(truck->throttle, 0);
}

TEST_F(MobileInputTest, KeysAndGamepadAlwaysWork) {
    for (auto kind :
         {MobileInput::SteeringKind::Tilt, MobileInput::SteeringKind::Wheel, MobileInput::SteeringKind::Buttons}) {
        SCOPED_TRACE(static_cast<int>(kind));
        input->steeringKind = kind;
        Input::setAcceleration({0.5f, 0, -1}); // tilted right
        Input::setAxis("Horizontal", -0.6f);
        Input::setAxis("Vertical", 0.8f);
        frame();
        EXPECT_FLOAT_EQ(truck->steer, -0.6f) << "the stick wins over the on-screen steering";
        EXPECT_FLOAT_EQ(truck->throttle, 0.8f);
        EXPECT_EQ(truck->brake, 0);
        Input::setAxis("Vertical", -1);
        Input::setAxis("Jump", 1);
        frame();
        EXPECT_EQ(truck->throttle, 0);
        EXPECT_EQ(truck->brake, 1);
        EXPECT_TRUE(truck->handbrake);
        Input::reset();
    }
    // With keys switched off only the on-screen controls count.
    input->useKeys = false;
    input->steeringKind = MobileInput::SteeringKind::Wheel;
    Input::setAxis("Vertical", 1);
    frame();
    EXPECT_EQ(truck->throttle, 0);
}

// The on-screen controls show what the truck is given, from any source: a pedal looks pressed
// while a finger or a key works it, and the drawn wheel turns with key or gamepad steering.
TEST_F(MobileInputTest, PedalsLookPressedWhileWorkedAndTheDrawnWheelFollowsTheKeys) {
    auto* gasLook = gas->object().addComponent<tw::Image>();
    auto* brakeLook = brake->object().addComponent<tw::Image>();
    tw::SceneObject* picture = world.make("Picture", &wheel->object());
    wheel->picture = picture->addComponent<tw::RectTransform>();
    struct Case {
        const char* what;
        std::function<void()> feed;
        bool gasPressed, brakePressed;
        float wheelTurn; // of maxAngle
    };
    const Case cases[] = {
        {"nothing", [] {}, false, false, 0},
        {"finger on the gas",
         [] {
             Input::touchDown(1, {1180, 100});
         },
         true, false, 0},
        {"finger lifted",
         [] {
             Input::touchUp(1, {1180, 100});
         },
         false, false, 0},
        {"throttle key, steering right", [] { Input::setAxis("Vertical", 1), Input::setAxis("Horizontal", 0.5f); },
         true, false, 0.5f},
        {"brake key, steering left", [] { Input::setAxis("Vertical", -1), Input::setAxis("Horizontal", -1); }, false,
         true, -1},
        {"keys let go", [] { Input::setAxis("Vertical", 0), Input::setAxis("Horizontal", 0); }, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame(c.feed);
        EXPECT_EQ(gasLook->pressed, c.gasPressed);
        EXPECT_EQ(brakeLook->pressed, c.brakePressed);
        EXPECT_FLOAT_EQ(wheel->picture->rotation, c.wheelTurn * wheel->maxAngle);
    }
    // A finger on the wheel wins over the picture's following the keys.
    frame([] { Input::touchDown(2, {200, 300}); });
    frame([] { Input::touchMove(2, {300, 200}), Input::setAxis("Horizontal", -1); });
    EXPECT_GT(wheel->picture->rotation, 45);
}

// A game's provider picks the steering kind (from a saved setting) before the base start step.
class SettingInput : public MobileInput {
public:
    void onStart() override {
        steeringKind = SteeringKind::Tilt;
        startControls();
    }
};

TEST_F(MobileInputTest, AGameSubclassChoosesItsControlsAtStartAndTheTruckIsFound) {
    tw::SceneObject* t = world.make("OtherTruck");
    auto* other = t->addComponent<tw::TruckDrive>();
    tw::SceneObject* controls = world.make("Controls", t);
    auto* custom = controls->addComponent<SettingInput>();
    Input::setAcceleration({-2, 0, -1});
    frame();
    EXPECT_EQ(custom->steeringKind, MobileInput::SteeringKind::Tilt);
    ASSERT_EQ(custom->truck.get(), other) << "found up the parents";
    EXPECT_EQ(other->steer, -1);
    // A truck destroyed in play: a provider elsewhere goes on, writing nothing.
    auto* loose = world.make("LooseControls")->addComponent<MobileInput>();
    loose->truck = other;
    loose->steeringKind = MobileInput::SteeringKind::Tilt;
    frame();
    t->destroy(); // its own provider goes with it
    frame();
    frame();
    EXPECT_FALSE(loose->truck);
    EXPECT_EQ(loose->steer(), -1);
    EXPECT_EQ(input->truck.get(), truck);
}

// ---- Camera switcher

class CameraSwitcherTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::CameraSwitcher* switcher = nullptr;
    tw::SceneObject* cams[3] = {};

    void SetUp() override {
        tw::SceneObject* rig = world.make("Rig");
        for (int i = 0; i < 3; ++i)
            cams[i] = world.make("Camera" + std::to_string(i), rig);
        switcher = rig->addComponent<tw::CameraSwitcher>();
        for (auto* c : cams)
            switcher->cameras.push_back(c);
        switcher->select(switcher->startIndex);
    }
    int shown() const {
        int which = -1, count = 0;
        for (int i = 0; i < 3; ++i)
            if (cams[i]->activeSelf()) which = i, ++count;
        return count == 1 ? which : -1 - count;
    }
};

TEST_F(CameraSwitcherTest, NextAndPreviousWrapAndExactlyTheActiveCameraIsOn) {
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 0);
    const int afterNext[] = {1, 2, 0, 1};
    for (int expected : afterNext) {
        switcher->next();
        EXPECT_EQ(switcher->index(), expected);
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(tw::CameraSwitcher::activeIndex(), expected);
    }
    const int afterPrevious[] = {0, 2, 1, 0};
    for (int expected : afterPrevious) {
        switcher->previous();
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(tw::CameraSwitcher::activeIndex(), expected);
    }
    switcher->select(-1);
    EXPECT_EQ(shown(), 2);
    switcher->select(7);
    EXPECT_EQ(shown(), 1);
}

TEST_F(CameraSwitcherTest, MissingCamerasAndAnEmptyListAreSafe) {
    cams[1]->destroy();
    world.frames(1);
    switcher->next(); // index 1, whose camera is gone
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 1);
    EXPECT_FALSE(cams[0]->activeSelf());
    EXPECT_FALSE(cams[2]->activeSelf());
    switcher->next();
    EXPECT_TRUE(cams[2]->activeSelf());
    switcher->cameras.clear();
    switcher->next();
    switcher->previous();
    EXPECT_EQ(switcher->index(), 0);
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 0);
}

} // namespace
