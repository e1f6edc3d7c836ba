// The pickup driven into the first mud level's pool with a finger on the gas pedal, drawn offscreen
// by the real binary: mud thrown from its wheels in the pool's colour, the gas pedal drawn pressed,
// and the HUD's marker over the parking zone ahead with its distance. Before the pool, standing,
// the same view shows no mud in the air. Checked loosely by regions.

#include <gtest/gtest.h>

#include <string>

#include "platform/render/PngFile.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// The pool's brown (the level's mud colour, lit): darker than the dirt, redder than it is blue.
bool mud(Rgb p) { return p.r >= 40 && p.r <= 120 && p.r > p.b + 15 && p.g < 95 && p.r < p.g * 1.6 + 10; }
bool marker(Rgb p) { return p.g > 200 && p.g > p.r + 80 && p.g > p.b + 80; } // the bright green arrow
bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }
bool pedal(Rgb p) { return p.g > 130 && p.g > p.r + 40 && p.g > p.b + 40; } // the gas pedal, not pressed
bool pressedPedal(Rgb p) { return p.g > 80 && p.g < 125 && p.g > p.r + 30 && p.g > p.b + 30; }

class MudScreenshot : public BinaryTest {
protected:
    Picture shoot(int gasFrom, int at) {
        Script script;
        if (gasFrom >= 0) script.touch(gasFrom, "down", 1, hud::kGas);
        return shoot(script, at);
    }
    Picture shoot(const Script& script, int at) { return shot(script, 1, at); }
};

TEST_F(MudScreenshot, ThePickupInThePoolThrowsMudAndTheMarkerShowsTheZoneAhead) {
    struct Case {
        const char* what;
        int gasFrom, at;
        bool inMud;
    };
    for (Case c : {Case{"standing before the pool", -1, 140, false}, Case{"driven into the pool", 30, 165, true}}) {
        SCOPED_TRACE(c.what);
        Picture p = shoot(c.gasFrom, c.at);
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        // Mud in the air over the truck's red tail, round the rear wheels (not the truck's own
        // shadow on the dirt by the cab, as dark as mud).
        const int spray = p.count(560, 322, 150, 28, mud);
        if (c.inMud) {
            EXPECT_GT(spray, 150) << "no mud thrown";
            EXPECT_GT(p.count(1110, 500, 40, 40, pressedPedal), 1200) << "the held gas pedal is not drawn pressed";
            EXPECT_LT(p.count(1110, 500, 40, 40, pedal), 100);
        } else {
            EXPECT_LT(spray, 20) << "mud in the air with the truck standing on dirt";
            EXPECT_GT(p.count(1110, 500, 40, 40, pedal), 1400);
        }
        // The marker over the zone straight ahead: the arrow, and the distance above it.
        EXPECT_GT(p.count(605, 90, 70, 65, marker), 600);
        EXPECT_GT(p.count(595, 50, 95, 40, white), 60);
    }
}

// Turned hard right off the road, the truck leaves the zone behind it on the left: the marker waits
// at the bottom of the screen, left of the middle, with the distance over it; none stands where
// the zone was ahead.
TEST_F(MudScreenshot, TurnedAwayTheMarkerWaitsAtTheScreensEdgeOnTheZonesSide) {
    Script script;
    script.touch(30, "down", 1, hud::kGas);
    script.touch(30, "down", 2, hud::onWheel(0));
    int frame = 32;
    for (double degrees : {40, 80, 120, 160, 170})
        script.touch(frame, "move", 2, hud::onWheel(degrees)), frame += 2;
    Picture p = shoot(script, 220);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(440, 590, 200, 110, marker), 300) << "no marker at the bottom edge, left of the middle";
    EXPECT_GT(p.count(440, 560, 200, 60, white), 60) << "no distance over it";
    EXPECT_LT(p.count(560, 60, 160, 120, marker), 20) << "a marker where the zone no longer is";
}

} // namespace
