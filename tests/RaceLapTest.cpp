// The first race as a player meets it in the real binary: started from the menu's level list and
// driven with the HUD's on-screen buttons, what the save keeps when it is left half way, and the
// wrong-way sign when the car is turned round.

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// The race HUD's driving buttons on a 1280x720 screen, from the bottom left.
constexpr Px kGas{1170, 130}, kLeft{100, 110};

bool signRed(Rgb p) { return p.r > 170 && p.g < 70 && p.b < 70; }
bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }

std::optional<double> number(const std::string& text) {
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

class RaceLap : public BinaryTest {};

// Turned round on the track (the gas held and the left button with it, straight after the
// countdown), the car faces back along the road and the red sign stands over the middle of the
// screen; the same car before its turn shows none.
TEST_F(RaceLap, TurnedRoundTheCarShowsTheWrongWaySign) {
    Script s;
    s.touch(300, "down", 1, kGas);
    s.touch(300, "down", 2, kLeft);
    struct Case {
        int at;
        bool wrong;
    } cases[] = {{300, false}, {560, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.at));
        SceneDump seen;
        Picture p = shot(s, 6, c.at, &seen);
        ASSERT_EQ(p.width, 1280);
        EXPECT_EQ(seen.shown("HUD/GamePlay/WrongWay"), c.wrong);
        // The sign: 420 by 110, centred 140 above the middle, "WRONG WAY" in white on it.
        if (c.wrong) {
            EXPECT_GT(p.count(440, 170, 400, 100, signRed), 20000);
            EXPECT_GT(p.count(440, 170, 400, 100, white), 800);
        } else {
            EXPECT_LT(p.count(440, 170, 400, 100, signRed), 2000);
        }
    }
}

// The first race from the menu: its level-list entry, open once the mud set is done, starts the
// track; after the countdown the on-screen gas drives the car off the grid along the start
// straight (the road runs along +x there). Left by the pause panel's menu button half way down
// the straight, the run pays nothing and keeps no time, and the menu is back.
TEST_F(RaceLap, TheFirstRaceFromTheLevelListDrivesOnTheGasAndLeavesByThePausePanel) {
    ASSERT_TRUE(bin.freshSave({{"CurrentLevelUnlocked", 5}, {"GameScore", 1000}}));
    Script s;
    int64_t frame = 1;
    for (const char* button : {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level6",
                               "Canvas/LevelList/StartButton"})
        s.click(++frame, button);
    // The fade, the loading panel and the countdown are over by frame 700.
    s.touch(700, "down", 1, kGas);
    SceneDump racing;
    std::string why;
    ASSERT_TRUE(bin.play(s, 940, racing, why)) << why;
    ASSERT_EQ(racing.buildIndex, 6);
    EXPECT_FALSE(racing.shown("HUD/GameStart/Countdown"));
    EXPECT_TRUE(racing.shown("HUD/GamePlay"));
    const json* time = racing.field("HUD/GamePlay/Time", "Text", "text");
    ASSERT_TRUE(time);
    EXPECT_NE(time->get<std::string>(), "Time: 00:00.00") << "the lap clock is running";
    std::vector<double> car = racing.position("Cars/Player");
    ASSERT_EQ(car.size(), 3u);
    EXPECT_GT(car[0], 25) << "the car did not leave the grid along the straight";

    s.touch(941, "up", 1, kGas);
    s.click(945, "HUD/GamePlay/PauseButton");
    s.click(950, "HUD/GamePaused/MenuButton");
    SceneDump menu;
    ASSERT_TRUE(bin.play(s, 1400, menu, why)) << why;
    EXPECT_EQ(menu.buildIndex, 0);
    EXPECT_EQ(bin.pref("GameScore"), "1000");
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "5");
    std::optional<double> best = number(bin.pref("BestTime6"));
    EXPECT_TRUE(!best || *best == 0) << bin.pref("BestTime6");
}

} // namespace
