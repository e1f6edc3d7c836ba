// The first mud level as a player sees it: the real binary draws a frame offscreen in each of the
// truck's three views (chase, hood, top), switched the way the player switches them (the C key,
// the CAM button), and with the finish panel up; each picture is checked loosely where it matters.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/render/PngFile.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }
bool sky(Rgb p) { return p.b > 170 && p.b > p.r + 40; }
bool ground(Rgb p) { return p.r > p.b + 40 && p.r > 90; }      // the level's brown dirt
bool body(Rgb p) { return p.r > 150 && p.g < 80 && p.b < 80; } // the pickup's red paint
bool green(Rgb p) { return p.g > 130 && p.g > p.r + 40 && p.g > p.b + 40; }
bool dark(Rgb p) { return p.r < 80 && p.g < 80 && p.b < 90; }
std::string show(Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

class MissionScreenshot : public BinaryTest {
protected:
    // The level started directly, `script` played, and frame `at` taken (the truck rests by then).
    Picture shoot(const Script& script, int at = 120) { return shot(script, 1, at); }
};

// The HUD's driving controls as drawn over every view.
void expectDrivingControls(const Picture& p) {
    EXPECT_GT(p.count(1110, 500, 40, 40, green), 1400);                                      // GAS, bottom right
    EXPECT_GT(p.count(140, 500, 100, 30, [](Rgb c) { return c.r < 90 && c.g < 90; }), 1000); // the wheel's spoke
    EXPECT_GT(p.count(1060, 45, 60, 30, white), 60);                                         // "CAM"
}

TEST_F(MissionScreenshot, ChaseViewShowsTheTruckFromBehindOnTheGroundUnderTheSky) {
    Picture p = shoot({});
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(560, 210, 160, 150, body), 8000);    // the red pickup in the middle
    EXPECT_GT(p.count(400, 0, 500, 80, sky), 35000);       // sky across the top
    EXPECT_GT(p.count(380, 420, 150, 100, ground), 12000); // dirt below the horizon
    EXPECT_GT(p.count(40, 45, 260, 30, white), 250);       // the parking hint, top left
    expectDrivingControls(p);
}

// The sun is high over the first level: the pickup's shadow lies on the dirt under its rear
// bumper at the highest quality (the shadow map), and not at the lowest (no shadows), where that
// dirt is as bright as the dirt beside the truck.
TEST_F(MissionScreenshot, TheTruckCastsAShadowOnTheGroundAtTheHighestQualityAndNoneAtTheLowest) {
    struct Case {
        int quality;
        bool shadow;
    };
    for (Case c : {Case{4, true}, Case{1, false}}) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        Picture p = shot({}, 1, 120, nullptr, c.quality);
        ASSERT_EQ(p.width, 1280);
        Rgb under = p.mean(590, 376, 85, 10), beside = p.mean(760, 376, 85, 10);
        if (c.shadow) {
            EXPECT_LT(under.r, beside.r - 50) << show(under) << " vs " << show(beside);
        } else {
            EXPECT_NEAR(under.r, beside.r, 25) << show(under) << " vs " << show(beside);
        }
    }
}

TEST_F(MissionScreenshot, HoodViewLooksDownTheRoadOverTheBonnet) {
    // The C key changes the camera, as the CAM button does.
    Script s;
    s.key(60, "C", true);
    s.key(61, "C", false);
    Picture p = shoot(s);
    ASSERT_EQ(p.width, 1280);
    EXPECT_LT(p.count(560, 210, 160, 150, body), 100);    // nothing of the cab before the eyes
    EXPECT_GT(p.count(450, 640, 400, 60, body), 22000);   // the red bonnet across the bottom
    EXPECT_LT(p.count(450, 470, 400, 60, body), 1000);    // and no higher than the lower part
    EXPECT_GT(p.count(500, 200, 280, 100, sky), 22000);   // the horizon sits lower: sky to mid-height
    EXPECT_GT(p.count(450, 480, 400, 60, ground), 20000); // the road comes up to the bonnet
    // The mud pool lies ahead, darker than the dirt round it.
    Rgb pool = p.mean(500, 420, 200, 40), dirt = p.mean(500, 500, 200, 40);
    EXPECT_LT(pool.r, dirt.r - 40);
    expectDrivingControls(p);
}

TEST_F(MissionScreenshot, TopViewLooksDownOnTheTruckAndTheGroundWithNoSky) {
    // From the hood view by the C key, then to the top view by the CAM button.
    Script s;
    s.key(60, "C", true);
    s.key(61, "C", false);
    s.tap(70, hud::kCamera);
    Picture p = shoot(s);
    ASSERT_EQ(p.width, 1280);
    EXPECT_EQ(p.count(0, 110, 1280, 200, sky), 0); // no horizon anywhere
    const int truck = p.count(480, 220, 320, 280, body);
    EXPECT_GT(truck, 3000);                                // the pickup, seen from above
    EXPECT_LT(truck, 40000);                               // and small, from high up
    EXPECT_GT(p.count(700, 100, 300, 200, ground), 55000); // dirt round it
    expectDrivingControls(p);
}

TEST_F(MissionScreenshot, FinishPanelShowsTheSumsAndItsButtonsOverADarkenedLevel) {
    Script s;
    s.call(60, "@HUD:CanvasControl.FillFinishValues");
    Picture p = shoot(s);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(400, 95, 480, 50, white), 2000);  // "MISSION COMPLETE"
    EXPECT_GT(p.count(740, 210, 100, 160, white), 600); // the reward, bonus and total figures
    EXPECT_GT(p.count(400, 210, 180, 160, white), 900); // and their captions
    EXPECT_TRUE(green(p.mean(470, 430, 60, 20)));       // next
    Rgb menu = p.mean(700, 530, 40, 20);                // main menu, red
    EXPECT_GT(menu.r, menu.g + 80);
    EXPECT_TRUE(dark(p.mean(300, 390, 40, 20)));  // the card
    EXPECT_TRUE(dark(p.mean(60, 300, 100, 100))); // the level darkened round it
    EXPECT_TRUE(dark(p.mean(1120, 300, 100, 100)));
    EXPECT_EQ(p.count(1110, 500, 40, 40, green), 0); // the driving controls are gone
}

} // namespace
