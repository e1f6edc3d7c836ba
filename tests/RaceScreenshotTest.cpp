// The race tracks as a player sees them: the real binary draws a frame offscreen and each picture
// is checked loosely where it matters (the countdown, the gauges, the mini-map in its corner, the
// pause panel), on each of the three tracks.

#include <gtest/gtest.h>

#include <string>

#include "platform/render/PngFile.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }
bool yellow(Rgb p) { return p.r > 200 && p.g > 170 && p.b < 90; }
bool needle(Rgb p) { return p.r > 200 && p.g < 110 && p.b < 90; }
bool sky(Rgb p) { return p.b > 170 && p.b > p.r + 40; }
bool dark(Rgb p) { return p.r < 80 && p.g < 80 && p.b < 90; }

class RaceScreenshot : public BinaryTest {};

// A second into the countdown the "3" stands big and yellow in the middle over the road, with
// the tachometer, the driving buttons and the map in its corner; the map is the ground seen from
// above (no sky in it).
TEST_F(RaceScreenshot, CountdownOverTheTrackWithTheGaugesAndTheMap) {
    for (int scene : {6, 7, 8}) {
        SCOPED_TRACE("build index " + std::to_string(scene));
        Picture p = shot({}, scene, 75);
        ASSERT_EQ(p.width, 1280);
        EXPECT_GT(p.count(580, 230, 120, 130, yellow), 900); // "3", shrinking
        EXPECT_GT(p.count(400, 0, 480, 60, sky), 20000);     // sky over the track
        EXPECT_GT(p.count(600, 560, 80, 60, dark), 1500);    // the tachometer's dial
        EXPECT_GT(p.count(600, 540, 80, 170, needle), 150);  // and its needle
        EXPECT_GT(p.count(10, 25, 200, 30, white), 300);     // "Time: 00:00.00"
        EXPECT_GT(p.count(1110, 560, 40, 40, [](Rgb c) { return c.g > c.r + 40 && c.g > c.b + 40; }), 1400); // GAS
        EXPECT_LT(p.count(1030, 140, 215, 210, sky), 3000); // the map looks down (a blue car may show)
        Rgb edge = p.mean(1030, 370, 215, 10), map = p.mean(1030, 140, 215, 210);
        EXPECT_GT(std::abs(map.r - edge.r) + std::abs(map.g - edge.g) + std::abs(map.b - edge.b), 0)
            << "the map is a picture of its own";
    }
}

TEST_F(RaceScreenshot, ThePausePanelWithItsSwitchesOverADarkenedTrack) {
    Script s;
    s.click(80, "HUD/GamePlay/PauseButton");
    Picture p = shot(s, 6, 100);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(500, 130, 280, 60, white), 900); // "PAUSED"
    EXPECT_TRUE(dark(p.mean(40, 300, 100, 100)));      // the track darkened round the card
    EXPECT_EQ(p.count(580, 230, 120, 130, yellow), 0); // the countdown is put away
    // the sound and music switches, on
    EXPECT_GT(p.count(567, 497, 26, 26, [](Rgb c) { return c.g > 150 && c.r < 120; }), 300);
    EXPECT_GT(p.count(567, 557, 26, 26, [](Rgb c) { return c.g > 150 && c.r < 120; }), 300);
}

bool paint(Rgb p) { return p.b > 200 && p.r < 90 && p.g > 80 && p.g < 170; } // the player's blue car

// The CAM button's first press puts the camera on the bonnet: the car's own blue bonnet across
// the bottom of the picture and the road and sky ahead. Three more (past the car's three fixed
// views) give the cinematic view: from high above the track ahead, narrow, looking down at the
// player's car in the middle of the picture.
TEST_F(RaceScreenshot, AFixedViewFromTheBonnetAndTheCinematicView) {
    Script bonnet;
    bonnet.click(60, "HUD/GamePlay/CameraButton");
    Picture p = shot(bonnet, 6, 130);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(400, 505, 480, 30, paint), 10000); // the bonnet
    EXPECT_GT(p.count(400, 0, 480, 60, sky), 20000);     // sky ahead
    EXPECT_LT(p.count(400, 420, 480, 60, paint), 14400); // and the road under it

    Script far;
    for (int k = 0; k < 4; ++k)
        far.click(60 + 2 * k, "HUD/GamePlay/CameraButton");
    Picture c = shot(far, 6, 130);
    ASSERT_EQ(c.width, 1280);
    EXPECT_GT(c.count(540, 280, 200, 140, paint), 800); // the player's car, centred
    EXPECT_LT(c.count(300, 150, 600, 150, sky), 500);   // looking down on the track
    EXPECT_LT(c.count(400, 505, 480, 30, paint), 500);  // no bonnet
}

} // namespace
