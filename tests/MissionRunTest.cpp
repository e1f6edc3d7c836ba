// A round of a mission level as a player plays it in the real binary: the level started from the
// menu with the menu's buttons, the truck driven with the HUD's on-screen controls only (fingers on
// the pedals and the steering wheel), parked with the park button, and back to the menu by the
// finish panel's button. The save then holds the prize and the progress, and the menu shows the
// next level of the set open and the one after it still locked.
//
// Before that, the controls one at a time: each steering set turns the truck the way it shows
// while another finger holds the gas, the set that is hidden steers nothing, and the brake pedal
// and the handbrake each stop the truck sooner than letting it roll.

#include <charconv>
#include <optional>

#include "tests/MissionPlayer.h"

namespace {

using namespace mission_play;

std::optional<long> number(const std::string& text) {
    long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

class MissionRun : public BinaryTest {
protected:
    // A level entry of the menu as the player sees it: open (takes taps, no padlock) or not.
    static bool entryOpen(const SceneDump& menu, const std::string& entry) {
        const json* interactable = menu.field(entry, "Button", "interactable");
        return interactable && interactable->get<bool>() && !menu.activeSelf(entry + "/Lock");
    }

    struct Round {
        Mission mission;
        const char* progressKey;
        int progress;
        const char* opened; // the entry the round opens
        const char* locked; // the one after it
    };

    void playRound(const Round& r) {
        Player player(bin, r.mission);
        std::string why;
        ASSERT_TRUE(player.play(why)) << why;
        // The round the player found, played once more on a save with money in it.
        ASSERT_TRUE(bin.freshSave(r.mission.save));
        ASSERT_TRUE(bin.setPref("GameScore", "int", "1000"));
        SceneDump menu;
        ASSERT_TRUE(bin.play(player.script, player.frames, menu, why)) << why;
        ASSERT_EQ(menu.buildIndex, 0) << "the round did not end in the menu";

        // The level's prize (build index times 6000) and a time bonus of two draws of 200..750.
        std::optional<long> score = number(bin.pref("GameScore"));
        ASSERT_TRUE(score.has_value());
        const long paid = *score - 1000, prize = 6000L * r.mission.buildIndex;
        EXPECT_GE(paid, prize + 400) << player.journal;
        EXPECT_LE(paid, prize + 1500);
        EXPECT_EQ(bin.pref(r.progressKey), std::to_string(r.progress));

        EXPECT_TRUE(entryOpen(menu, r.opened)) << r.opened;
        EXPECT_FALSE(entryOpen(menu, r.locked)) << r.locked;
        EXPECT_TRUE(menu.activeSelf(std::string(r.locked) + "/Lock")) << r.locked;
        RecordProperty("looks", player.looks);
        RecordProperty("frames", static_cast<int>(player.frames));
    }
};

// ---- The controls one at a time

TEST_F(MissionRun, EachSteeringSetTurnsTheTruckItsWayWhileAnotherFingerHoldsTheGas) {
    // The truck rests after a second; the gas goes down at frame 80 and stays down.
    constexpr int64_t kGasDown = 80, kEnd = 260;
    enum Steer { None, WheelRight, WheelLeft, HoldRight, HoldLeft };
    struct Case {
        const char* mode;
        Steer steer;
        int sign; // the heading the truck ends on: 1 right, -1 left, 0 straight
        const char* what;
    } cases[] = {
        {"Str", None, 0, "the gas alone drives straight"},
        {"Str", WheelRight, 1, "the wheel turned clockwise"},
        {"Str", WheelLeft, -1, "the wheel turned anticlockwise"},
        {"Buttons", HoldRight, 1, "the right button held"},
        {"Buttons", HoldLeft, -1, "the left button held"},
        // The hidden set takes no part: the wheel's place turns nothing in button mode, and a
        // finger resting where the right button would be only holds the wheel still.
        {"Buttons", WheelRight, 0, "the wheel's place with the buttons shown"},
        {"Str", HoldRight, 0, "the right button's place with the wheel shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.what);
        bin.freshSave();
        ASSERT_TRUE(bin.setPref("ControlMode", "string", c.mode));
        Script s;
        s.touch(kGasDown, "down", 1, hud::kGas);
        const int64_t from = kGasDown + 20, to = kGasDown + 100;
        if (c.steer == WheelRight || c.steer == WheelLeft) {
            const double way = c.steer == WheelRight ? 1 : -1;
            s.touch(from, "down", 2, hud::onWheel(0));
            s.touch(from + 1, "move", 2, hud::onWheel(way * 30));
            s.touch(from + 2, "move", 2, hud::onWheel(way * 60));
            s.touch(to, "up", 2, hud::onWheel(way * 60));
        } else if (c.steer != None) {
            const Px at = c.steer == HoldRight ? hud::kRightButton : hud::kLeftButton;
            s.touch(from, "down", 2, at);
            s.touch(to, "up", 2, at);
        }
        SceneDump seen;
        std::string why;
        ASSERT_TRUE(bin.play(s, kEnd, seen, why, "--scene 1")) << why;
        const std::string truck = seen.tagged("Vehicle");
        ASSERT_FALSE(truck.empty());
        const double heading = std::remainder(seen.heading(truck), 360.0);
        const std::vector<double> p = seen.position(truck);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_GT(std::hypot(p[0], p[2]), 8) << "the gas did not take the truck far";
        if (c.sign == 0)
            EXPECT_LT(std::fabs(heading), 3) << heading;
        else
            EXPECT_GT(c.sign * heading, 10) << heading;
    }
}

TEST_F(MissionRun, TheBrakePedalAndTheHandbrakeEachStopTheTruckSoonerThanRolling) {
    // Two seconds of gas, then a finger on the brake pedal, on the handbrake, or none.
    constexpr int64_t kGasDown = 80, kGasUp = 200, kEnd = 380;
    auto rolled = [&](const Px* stop) {
        bin.freshSave();
        Script s;
        s.touch(kGasDown, "down", 1, hud::kGas);
        s.touch(kGasUp, "up", 1, hud::kGas);
        if (stop) s.touch(kGasUp + 1, "down", 2, *stop);
        SceneDump seen;
        std::string why;
        EXPECT_TRUE(bin.play(s, kEnd, seen, why, "--scene 1")) << why;
        std::vector<double> p = seen.position(seen.tagged("Vehicle"));
        return p.size() == 3 ? p[2] : 0.0;
    };
    const double rolling = rolled(nullptr), braked = rolled(&hud::kBrake), held = rolled(&hud::kHandbrake);
    EXPECT_GT(rolling, 12) << "the gas did not take the truck far";
    EXPECT_LT(braked, rolling - 2) << "brake pedal";
    EXPECT_LT(held, rolling - 1) << "handbrake";
}

TEST_F(MissionRun, ThePausePanelCoversTheParkButton) {
    // The park button shown as the parking zone shows it; then a tap on it or its key, with the
    // game paused by its key first or not. Paused, the pause panel is in front and neither the tap
    // nor the key pays anything.
    for (bool paused : {true, false})
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(paused ? "paused" : "driving") + (byKey ? ", the Enter key" : ", a tap"));
            bin.freshSave();
            ASSERT_TRUE(bin.setPref("GameScore", "int", "1000"));
            Script s;
            s.call(60, "@HUD:CanvasControl.ParkEtsinMi");
            if (paused) {
                s.key(62, "Escape", true);
                s.key(64, "Escape", false);
            }
            if (byKey) {
                s.key(70, "Return", true);
                s.key(72, "Return", false);
            } else {
                s.tap(70, hud::kPark);
            }
            SceneDump seen;
            std::string why;
            ASSERT_TRUE(bin.play(s, 80, seen, why, "--scene 1")) << why;
            EXPECT_EQ(seen.shown("HUD/StopPanel"), paused);
            EXPECT_EQ(seen.shown("HUD/FinishPanel"), !paused);
            EXPECT_EQ(bin.pref("GameScore") == "1000", paused) << bin.pref("GameScore");
        }
}

// ---- Whole rounds from the menu

TEST_F(MissionRun, FirstMudLevelFromTheMenuPaysItsPrizeAndOpensTheSecond) {
    playRound({{"mud1",
                1,
                {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level1",
                 "Canvas/LevelList/StartButton"}},
               "CurrentLevelUnlocked",
               1,
               "Canvas/LevelList/Level2",
               "Canvas/LevelList/Level3"});
}

TEST_F(MissionRun, FirstSnowLevelFromTheSnowPanelPaysItsPrizeAndOpensTheSecondSnowLevel) {
    // The snow panel's first entry, open once the mud set is done, starts its level at once; the
    // road bends left, then right.
    playRound({{"snow1",
                9,
                {"Canvas/Title/PlayButton", "Canvas/ModeSelect/SnowButton", "Canvas/SnowList/Snow1"},
                {{"CurrentLevelUnlocked", 5}}},
               "CurrentLevelUnlocked2",
               9,
               "Canvas/SnowList/Snow2",
               "Canvas/SnowList/Snow3"});
}

} // namespace
