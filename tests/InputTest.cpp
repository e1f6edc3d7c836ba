// Touch phases and axes as components see them from one frame to the next.

#include <gtest/gtest.h>

#include "platform/input/Input.h"

using tw::Input;
using tw::Touch;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::reset(); }
    void TearDown() override { Input::reset(); }
};

TEST_F(InputTest, ThePointerGoesThroughBeganMovedStationaryAndEnded) {
    Input::beginFrame();
    Input::pointerDown({100, 100});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Began);

    Input::beginFrame();
    Input::pointerMove({103, 100});
    Input::pointerMove({106, 101});
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Moved);
    EXPECT_FLOAT_EQ(Input::touch(0).deltaPosition.x, 6); // the frame's whole movement
    EXPECT_FLOAT_EQ(Input::touch(0).deltaPosition.y, 1);

    Input::beginFrame();
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Stationary);
    EXPECT_FLOAT_EQ(Input::touch(0).deltaPosition.x, 0);

    Input::pointerUp({106, 101});
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Ended);
    Input::beginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    // Out of range reads as a default touch, never as memory past the list.
    EXPECT_EQ(Input::touch(3).id, 0);
}

TEST_F(InputTest, FingersFollowTheMouseAndKeepTheirOwnIds) {
    Input::beginFrame();
    Input::touchDown(2, {10, 10});
    Input::pointerDown({50, 50});
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::touch(0).id, 0);
    EXPECT_EQ(Input::touch(1).id, 2);
}

TEST_F(InputTest, KeysReportTheirEdgesForOneFrame) {
    Input::beginFrame();
    Input::setKey("Q", true);
    EXPECT_TRUE(Input::key("Q"));
    EXPECT_TRUE(Input::keyDown("Q"));
    Input::beginFrame();
    EXPECT_TRUE(Input::key("Q"));
    EXPECT_FALSE(Input::keyDown("Q"));
    Input::setKey("Q", false);
    EXPECT_TRUE(Input::keyUp("Q"));
    EXPECT_FALSE(Input::key("Q"));
}

// A quick key stroke on a slow frame: the press and the release come before the frame runs.
// Components must still see the key go down (a key shortcut clicks on it).
TEST_F(InputTest, AKeyPressedAndReleasedWithinOneFrameIsSeenGoingDownThenUp) {
    Input::beginFrame();
    Input::setKey("P", true);
    Input::setKey("P", false);
    Input::setKey("Q", true);
    Input::setKey("Q", false);
    Input::setKey("Q", true); // and down again: held
    EXPECT_TRUE(Input::keyDown("P"));
    EXPECT_TRUE(Input::key("P"));
    EXPECT_FALSE(Input::keyUp("P"));

    Input::beginFrame();
    EXPECT_TRUE(Input::keyUp("P"));
    EXPECT_FALSE(Input::key("P"));
    EXPECT_FALSE(Input::keyDown("P"));
    EXPECT_TRUE(Input::key("Q"));
    EXPECT_FALSE(Input::keyUp("Q"));

    Input::beginFrame();
    EXPECT_FALSE(Input::keyUp("P"));
}

// The mouse let go of one button and clicked another before the frame ran: the frame sees the
// lift where it happened, the next frame the new press, the one after its release.
TEST_F(InputTest, ALiftAndANewPressWithinOneFrameAreSeenInTurn) {
    Input::beginFrame();
    Input::pointerDown({100, 100});
    Input::beginFrame();
    Input::pointerUp({100, 100});
    Input::pointerMove({600, 500});
    Input::pointerDown({600, 500});
    Input::pointerUp({600, 500});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Ended);
    EXPECT_FLOAT_EQ(Input::touch(0).position.x, 100);

    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::touch(0).phase, Touch::Phase::Ended); // down and up: the UI taps on this
    EXPECT_FLOAT_EQ(Input::touch(0).position.x, 600);

    Input::beginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, AnAxisAddsDevicesAndScriptAndStaysInRange) {
    Input::setDeviceAxis("Vertical", 1);
    Input::setAxis("Vertical", 1);
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 1);
    Input::setAxis("Vertical", -0.5f);
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 0.5f);
    EXPECT_FLOAT_EQ(Input::axis("NoSuchAxis"), 0);
    Input::beginFrame(); // a held script value stays until set again
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 0.5f);
}
