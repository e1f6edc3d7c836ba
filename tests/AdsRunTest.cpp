// The adverts through the real binary, played from the menu with the house adverts: the free-cash
// control's video watched to the end pays 2500 and one closed early pays nothing, while the video
// takes the taps meant for the menu behind it; and the pictures a player sees: the banner over the
// menu, an interstitial before and after its close button comes, the video's countdown.

#include <gtest/gtest.h>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// Screen points (pixels from the bottom-left of a 1280x720 screen) of what the runs tap.
constexpr Px kAdvertClose{1180, 668}; // the full-screen advert's close button, top right
constexpr Px kPlay{640, 340};         // the title's PLAY button

// Frames of a run at the default 1/60 s: the splash is over by 250, a house video lasts 600.
constexpr int64_t kMenuReady = 250;
constexpr int64_t kVideoFrames = 600;

bool darkPanel(Rgb c) { return c.r < 45 && c.g < 45 && c.b < 55; }
bool light(Rgb c) { return c.r > 190 && c.g > 190 && c.b > 190; }
bool red(Rgb c) { return c.r > 180 && c.g < 90 && c.b < 80; }
bool cashGreen(Rgb c) { return c.g > 170 && c.r < 120 && c.b < 130; }

class AdsRun : public BinaryTest {
protected:
    // The free-cash button, then the panel's WATCH: the video starts at kMenuReady + 5.
    Script watchFreeCash() {
        Script s;
        s.click(kMenuReady, "Canvas/Title/FreeCashButton");
        s.click(kMenuReady + 5, "Canvas/FreeCashPanel/Card/WatchButton");
        return s;
    }
};

TEST_F(AdsRun, TheFreeCashVideoPaysWhenWatchedToTheEndAndNothingWhenClosedEarly) {
    struct Case {
        const char* name;
        int64_t closeAt; // frame of the tap on the close button
        const char* balance;
    };
    const int64_t videoEnds = kMenuReady + 5 + kVideoFrames;
    for (const Case& c :
         {Case{"watched to the end", videoEnds + 20, "3500"}, Case{"closed early", kMenuReady + 150, "1000"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bin.freshSave({{"GameScore", 1000}}));
        Script s = watchFreeCash();
        // A tap on PLAY behind the video reaches nothing.
        s.tap(kMenuReady + 60, kPlay);
        s.tap(c.closeAt, kAdvertClose);
        SceneDump menu;
        std::string why;
        ASSERT_TRUE(bin.play(s, videoEnds + 60, menu, why)) << why;
        EXPECT_EQ(bin.pref("GameScore"), c.balance);
        EXPECT_FALSE(menu.shown("AdFullScreen"));
        EXPECT_TRUE(menu.shown("Canvas/Title"));
        EXPECT_FALSE(menu.shown("Canvas/ModeSelect"));
        EXPECT_FALSE(menu.shown("Canvas/FreeCashPanel"));
    }
}

// The provider is a setting: a bad one stops the run with one line naming it; a scripted one that
// never fills leaves the free-cash control doing nothing.
TEST_F(AdsRun, TheProviderIsASettingAndABadOneIsRefused) {
    struct Case {
        const char* settings;
        int status;
        const char* says;
    };
    for (const Case& c :
         {Case{"--setting ads.provider=network", 2, "ads.provider"},
          Case{"--setting ads.provider=scripted --setting ads.script=fill=sometimes", 2, "ads.script"}}) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(bin.run(std::string("--headless --frames 1 ") + c.settings), c.status);
        EXPECT_NE(bin.errors().find(c.says), std::string::npos) << bin.errors();
    }
    ASSERT_TRUE(bin.freshSave({{"GameScore", 1000}}));
    Script s = watchFreeCash();
    SceneDump menu;
    std::string why;
    ASSERT_TRUE(bin.play(s, kMenuReady + 100, menu, why, "--setting ads.provider=scripted --setting ads.script=fill=0"))
        << why;
    EXPECT_FALSE(menu.shown("AdFullScreen"));
    EXPECT_FALSE(menu.shown("AdBanner"));
    EXPECT_EQ(bin.pref("GameScore"), "1000");
}

// In a mission the banner shows only under the pause panel; resuming and leaving ask for an
// interstitial, and the one asked for on the way to the menu is still up once the menu is there.
TEST_F(AdsRun, AMissionsPauseShowsTheBannerAndResumingOrLeavingShowsAnInterstitial) {
    Script s;
    s.click(200, "HUD/ControlPanel/PauseButton");
    SceneDump paused, resumed, menu;
    std::string why;
    ASSERT_TRUE(bin.play(s, 220, paused, why, "--scene 1")) << why;
    EXPECT_TRUE(paused.shown("AdBanner"));
    EXPECT_FALSE(paused.shown("AdFullScreen"));

    s.click(230, "HUD/StopPanel/ResumeButton");
    ASSERT_TRUE(bin.play(s, 240, resumed, why, "--scene 1")) << why;
    EXPECT_TRUE(resumed.shown("AdFullScreen"));
    EXPECT_FALSE(resumed.shown("AdBanner"));
    EXPECT_TRUE(resumed.shown("HUD/ControlPanel"));

    // Closed once its wait is over; the next one has loaded by the time the player leaves.
    s.tap(450, kAdvertClose);
    s.click(470, "HUD/ControlPanel/PauseButton");
    s.click(480, "HUD/StopPanel/MainMenuButton");
    ASSERT_TRUE(bin.play(s, 600, menu, why, "--scene 1")) << why;
    EXPECT_EQ(menu.buildIndex, 0);
    EXPECT_TRUE(menu.shown("AdFullScreen"));
}

TEST_F(AdsRun, TheBannerSitsAtTheTopCentreOfTheMenu) {
    Picture p = shot(Script{}, 0, 300, nullptr, 1);
    ASSERT_EQ(p.width, 1280);
    // The banner: 320x50 at the top centre, dark, with its coloured edge and a line of text.
    EXPECT_GT(p.count(482, 2, 6, 46, red), 200);
    EXPECT_GT(p.count(500, 5, 260, 40, light), 150);
    EXPECT_GT(p.count(490, 0, 300, 50, darkPanel), 8000);
    // Nothing of it beside the banner: the free-cash button at the top right is there.
    EXPECT_GT(p.count(1000, 85, 240, 50, [](Rgb c) { return c.r > 200 && c.g > 140 && c.b < 90; }), 3000);
}

TEST_F(AdsRun, AnInterstitialCoversTheMenuAndItsCloseButtonComesAfterTheWait) {
    Script s;
    s.click(kMenuReady, "Canvas/Title/GarageButton");
    s.click(kMenuReady + 10, "Canvas/Garage/BackButton"); // the first cadenced call shows one
    struct Case {
        int at;
        bool closeButton;
    };
    for (const Case& c : {Case{300, false}, Case{500, true}}) {
        SCOPED_TRACE(c.at);
        SceneDump seen;
        Picture p = shot(s, 0, c.at, &seen, 1);
        ASSERT_EQ(p.width, 1280);
        EXPECT_TRUE(seen.shown("AdFullScreen"));
        // Dark from edge to edge; the headline large in the card.
        EXPECT_GT(p.count(0, 0, 1280, 720, darkPanel), 1280 * 720 * 6 / 10);
        EXPECT_GT(p.count(240, 120, 800, 100, [](Rgb x) { return x.r > 150 || x.g > 150 || x.b > 150; }), 2000);
        EXPECT_EQ(p.count(1100, 20, 160, 64, light) > 4000, c.closeButton);
    }
}

TEST_F(AdsRun, TheRewardedVideoCountsDownWithItsProgress) {
    SceneDump seen;
    // 245 frames of the 600 played: "REWARD IN 6", the bar about two fifths full.
    Picture p = shot(watchFreeCash(), 0, kMenuReady + 5 + 245, &seen, 1);
    ASSERT_EQ(p.width, 1280);
    ASSERT_TRUE(seen.shown("AdFullScreen"));
    const json* count = seen.field("AdFullScreen/Card/Countdown", "Text", "text");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->get<std::string>(), "REWARD IN 6");
    EXPECT_GT(p.count(300, 500, 680, 50, light), 400);                   // the countdown's white letters
    EXPECT_GT(p.count(292, 556, 260, 12, cashGreen), 260 * 12 * 9 / 10); // played part of the bar
    EXPECT_EQ(p.count(640, 556, 340, 12, cashGreen), 0);                 // still to play
    EXPECT_GT(p.count(1100, 20, 160, 64, light), 4000);                  // SKIP, from the start
}

} // namespace
