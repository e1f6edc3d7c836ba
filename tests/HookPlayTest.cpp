// The grappling hook in the real binary, on the first mud level, worked by on-screen touches only
// as a player with one finger would: the level started from the menu's level list, then the
// HUD's hook button, a tap on the ground, and the reel control held. The truck is reeled to the
// tapped spot, and the reel control's own press does not move the target; drawn offscreen, the
// rope runs from the truck's front to the tapped spot, and the reel and let-go controls show only
// while the hook is out. Checked loosely by regions.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// The HUD's hook controls on a 1280x720 screen (canvas units, drawn 1:1), left of the screen
// above the steering wheel.
constexpr Px kHook{85, 580};
constexpr Px kReel{85, 470};

// The rope's pale yellow, drawn over the dirt; the dirt is redder and darker.
bool rope(Rgb p) { return p.r > 200 && p.g > 170 && p.b < 160 && p.g > p.b + 50; }
// The reel control's grey.
bool grey(Rgb p) { return std::abs(p.r - p.g) < 15 && std::abs(p.g - p.b) < 20 && p.r > 60 && p.r < 140; }

// Where the rope ends (the hook's target): from the rope object along its forward axis by the
// rope's length.
std::vector<double> ropeEnd(const SceneDump& d) {
    std::vector<double> p = d.position("Pickup/Hook");
    const json* r = d.object("Pickup/Hook");
    const json* length = d.field("Pickup", "kanca", "mesafe");
    if (p.size() != 3 || !r || !length) return {};
    const double pitch = (*r)["rotation"][0].get<double>() * std::numbers::pi / 180;
    const double yaw = (*r)["rotation"][1].get<double>() * std::numbers::pi / 180;
    const double m = length->get<double>();
    return {p[0] + std::sin(yaw) * std::cos(pitch) * m, p[1] - std::sin(pitch) * m,
            p[2] + std::cos(yaw) * std::cos(pitch) * m};
}
double apart(const std::vector<double>& a, const std::vector<double>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The first mud level from the menu's level list: the title's play button, the normal set, the
// first entry and its start button. By frame kInLevel the fade and the loading are long over and
// the truck stands at rest at the start.
const Mission kMud1{"mud1",
                    1,
                    {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level1",
                     "Canvas/LevelList/StartButton"}};
constexpr int kInLevel = 600;

// From the menu, the hook button tapped at `at`, then the ground at `spot`; the reel held for
// `reel` frames from 20 frames after the hook button.
Script hooked(int at, Px spot, int reel = 0) {
    Script s;
    int frame = 1;
    for (const std::string& button : kMud1.menuTaps)
        s.click(++frame, button);
    s.tap(at, kHook);
    s.tap(at + 10, spot);
    if (reel > 0) {
        s.pointer(at + 20, "down", kReel);
        s.pointer(at + 20 + reel, "up", kReel);
    }
    return s;
}

class HookPlay : public BinaryTest {};

TEST_F(HookPlay, FromTheMenuAimedAtASpotAheadTheTruckIsReeledToWithinTheStopDistance) {
    const Px ahead{700, 520}; // the dirt some twenty metres ahead of the truck, right of the pool
    SceneDump aimed, reeled;
    std::string why;
    ASSERT_TRUE(bin.play(hooked(kInLevel, ahead), kInLevel + 19, aimed, why)) << why;
    ASSERT_EQ(aimed.buildIndex, kMud1.buildIndex) << "the menu's buttons did not start the level";
    ASSERT_TRUE(bin.play(hooked(kInLevel, ahead, 320), kInLevel + 360, reeled, why)) << why;

    EXPECT_TRUE(aimed.shown("HUD/ControlPanel/HookSet/ReelButton")) << "the hook is not out after the tap";
    const std::vector<double> target = ropeEnd(aimed), end = ropeEnd(reeled);
    ASSERT_EQ(target.size(), 3u);
    ASSERT_EQ(end.size(), 3u);
    EXPECT_LT(apart(target, end), 0.2) << "holding the reel control moved the target";

    const std::vector<double> from = aimed.position("Pickup"), to = reeled.position("Pickup");
    ASSERT_EQ(from.size(), 3u);
    ASSERT_EQ(to.size(), 3u);
    EXPECT_GT(apart(from, to), 15) << "the truck was not reeled";
    const double length = reeled.field("Pickup", "kanca", "mesafe")->get<double>();
    EXPECT_LT(length, 1.3) << "the rope's end is not within the stop distance of the target";
    EXPECT_LT(apart(reeled.position("Pickup/Hook"), target), 1.3);
    EXPECT_FALSE(reeled.shown("HUD/ControlPanel/HookSet/ReelButton")) << "the reel has not ended";
}

TEST_F(HookPlay, TheRopeRunsFromTheTrucksFrontToTheTappedSpot) {
    struct Case {
        const char* what;
        bool aim;
    };
    for (Case c : {Case{"the hook button only", false}, Case{"then the ground right of the truck", true}}) {
        SCOPED_TRACE(c.what);
        Script s;
        s.tap(60, kHook);
        if (c.aim) s.tap(70, {1000, 420});
        Picture p = shot(s, 1, 79);
        ASSERT_EQ(p.width, 1280);
        // From the truck's right front corner out to the tapped spot (300 px from the top).
        const int along = p.count(760, 270, 220, 40, rope);
        // The reel control, left of the screen.
        const int reel = p.count(30, 215, 110, 30, grey);
        if (c.aim) {
            EXPECT_GT(along, 500) << "no rope";
            EXPECT_GT(p.count(960, 285, 45, 25, rope), 60) << "the rope does not reach the tapped spot";
            EXPECT_GT(reel, 2500) << "the reel control is not shown";
        } else {
            EXPECT_LT(along, 20);
            EXPECT_LT(reel, 100);
        }
    }
}

} // namespace
