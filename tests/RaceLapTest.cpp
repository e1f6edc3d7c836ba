// The first race as a player meets it in the real binary: started from the menu's level list and
// driven with the HUD's on-screen buttons, what the save keeps when it is left half way or when a
// lap is driven to the results (with their stars, and a slower lap after), the wrong-way sign when
// the car is turned round, and the computer cars lapping every track by themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// The race HUD's driving buttons on a 1280x720 screen, from the bottom left.
constexpr Px kGas{1170, 130}, kLeft{100, 110};
// The results panel's main-menu button.
constexpr Px kResultsMenu{770, 110};

bool signRed(Rgb p) { return p.r > 170 && p.g < 70 && p.b < 70; }
bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }

std::optional<double> number(const std::string& text) {
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

// "mm:ss.cc" as seconds.
std::optional<double> clock(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != '.') return std::nullopt;
    std::optional<double> m = number(text.substr(0, 2)), sec = number(text.substr(3));
    if (!m || !sec) return std::nullopt;
    return *m * 60 + *sec;
}

// The buttons from the title to the first race's start.
void toTheFirstRace(Script& s) {
    int64_t frame = 1;
    for (const char* button : {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level6",
                               "Canvas/LevelList/StartButton"})
        s.click(++frame, button);
}

// One lap of the first race from the menu as timed touches on the HUD's gas, brake and steering
// buttons: the menu's buttons, then the fingers of a player who looked at the road every third of
// a second (tests/data/race1_lap.py wrote it by playing the track that way). A run is the same
// frame for frame on any machine and any build, so the lap is the same lap every time; a change to
// the car, the first track or the computer cars' driving needs it written afresh.
Script lapScript() {
    Script s;
    const json steps = json::parse(readText(fs::path(TARNWICK_SOURCE_DIR) / "tests/data/race1_lap.json"));
    for (const json& st : steps) {
        const int64_t f = st.at("frame").get<int64_t>();
        if (st.contains("click"))
            s.click(f, st["click"].get<std::string>().substr(1));
        else
            s.touch(f, st.at("touch").get<std::string>().c_str(), st.at("id").get<int>(),
                    {st.at("x").get<double>(), st.at("y").get<double>()});
    }
    return s;
}
// The lap script ends with the fingers coming off once the car is over the line; the results
// stand a second later.
int64_t resultsFrame(const Script& lap) { return lap.lastFrame() + 60; }

// The results panel's text at `name`, or empty.
std::string resultText(const SceneDump& d, const std::string& name) {
    const json* t = d.field("HUD/GameFinish/" + name, "Text", "text");
    return t && t->is_string() ? t->get<std::string>() : std::string();
}
// The number after `label` on the results panel ("Total: 1800"), or none.
std::optional<double> resultNumber(const SceneDump& d, const std::string& name, const std::string& label) {
    const std::string t = resultText(d, name);
    if (t.rfind(label, 0) != 0) return std::nullopt;
    return number(t.substr(label.size()));
}
std::optional<double> resultClock(const SceneDump& d, const std::string& name, const std::string& label) {
    const std::string t = resultText(d, name);
    if (t.rfind(label, 0) != 0) return std::nullopt;
    return clock(t.substr(label.size()));
}
// Lit on the results panel: the star's image whitened.
bool starOn(const SceneDump& d, int k) {
    const json* c = d.field("HUD/GameFinish/Star" + std::to_string(k), "Image", "color");
    return c && c->is_array() && c->size() == 4 && (*c)[0].get<double>() > 0.99 && (*c)[2].get<double>() > 0.99;
}
// Laps the computer cars Car1..Car5 have completed.
std::vector<int> computerLaps(const SceneDump& d) {
    std::vector<int> laps;
    for (int k = 1; k <= 5; ++k) {
        const json* lap = d.field("Cars/Car" + std::to_string(k), "AIVehicle", "currentLap");
        laps.push_back(lap && lap->is_number() ? lap->get<int>() : -1);
    }
    return laps;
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
    toTheFirstRace(s);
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

bool starWhite(Rgb p) { return p.r > 230 && p.g > 230 && p.b > 230; }

// One lap from the menu on the on-screen buttons alone: through the countdown and round the first
// track to the results. The panel shows this run's time, the stored best, its stars (white on the
// card where lit) and a total the balance grew by; the first race is done, so the second opens.
// The same run, played on through the panel's menu button, is back in the menu with the second
// race open, the third still locked and the first's best and stars in its entry.
TEST_F(RaceLap, OneLapOnTheButtonsPaysTheShownTotalAndOpensTheNextRace) {
    ASSERT_TRUE(bin.freshSave({{"CurrentLevelUnlocked", 5}, {"GameScore", 1000}}));
    ASSERT_TRUE(bin.setPref("QualitySettings", "int", "3"));
    const fs::path png = dir / "results.png";
    Script lap = lapScript();
    const int64_t resultsAt = resultsFrame(lap);
    SceneDump results;
    std::string why;
    ASSERT_TRUE(
        bin.play(lap, resultsAt, results, why, "--screenshot " + png.string() + " --at " + std::to_string(resultsAt)))
        << why;
    ASSERT_EQ(results.buildIndex, 6);
    std::vector<double> car = results.position("Cars/Player");
    ASSERT_TRUE(results.shown("HUD/GameFinish"))
        << "no results by frame " << resultsAt << ": the lap script no longer gets round (the car is at "
        << (car.size() == 3 ? std::to_string(car[0]) + ", " + std::to_string(car[2]) : "?")
        << "); if the car, the track or the computer cars changed, write it afresh with tests/data/race1_lap.py";
    EXPECT_FALSE(results.shown("HUD/GamePlay"));

    std::optional<double> total = resultNumber(results, "Total", "Total: ");
    std::optional<double> track = resultNumber(results, "Track", "Track: ");
    std::optional<double> drift = resultNumber(results, "DriftPrize", "Drift Coins: ");
    ASSERT_TRUE(total && track && drift) << resultText(results, "Total");
    EXPECT_EQ(*total, *track + *drift);
    EXPECT_GT(*total, 0);
    EXPECT_EQ(number(bin.pref("GameScore")), 1000 + *total);
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "6");
    // This run's time is the stored best (to the hundredth shown), and the panel's best says so.
    std::optional<double> yours = resultClock(results, "Yours", "Current: ");
    std::optional<double> best = number(bin.pref("BestTime6"));
    ASSERT_TRUE(yours && best) << resultText(results, "Yours") << " / " << bin.pref("BestTime6");
    EXPECT_NEAR(*best, *yours, 0.0101);
    EXPECT_EQ(resultClock(results, "Best", "Best: "), yours);
    EXPECT_EQ(resultText(results, "Place").rfind("Place: ", 0), 0u) << resultText(results, "Place");

    // The stars lit on the panel are the stars stored, and the picture shows them: white where lit,
    // the card's grey where not. The lap earns at least one and not all three, so both are seen.
    Picture p;
    ASSERT_TRUE(tw::readPng(png.string(), p.width, p.height, p.rgba));
    ASSERT_EQ(p.width, 1280);
    const Px star[] = {{480, 135}, {590, 123}, {700, 135}}; // 100 by 100, from the top left
    int lit = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("star " + std::to_string(k + 1));
        const bool on = starOn(results, k + 1);
        lit += on;
        const int white = p.count(static_cast<int>(star[k].x), static_cast<int>(star[k].y), 100, 100, starWhite);
        if (on)
            EXPECT_GT(white, 1500);
        else
            EXPECT_LT(white, 100);
    }
    EXPECT_GE(lit, 1) << resultText(results, "Yours");
    EXPECT_LE(lit, 2) << resultText(results, "Yours");
    EXPECT_EQ(bin.pref("LevelStar6"), std::to_string(lit));

    // On through the results' menu button (the fingers are off the HUD since the line).
    lap.tap(resultsAt + 10, kResultsMenu);
    ASSERT_TRUE(bin.freshSave({{"CurrentLevelUnlocked", 5}, {"GameScore", 1000}}));
    SceneDump menu;
    ASSERT_TRUE(bin.play(lap, resultsAt + 600, menu, why)) << why;
    EXPECT_EQ(menu.buildIndex, 0) << "the results' menu button did not lead to the menu";
    EXPECT_EQ(number(bin.pref("GameScore")), 1000 + *total);
    const json* open = menu.field("Canvas/LevelList/Level7", "Button", "interactable");
    EXPECT_TRUE(open && open->get<bool>());
    EXPECT_FALSE(menu.activeSelf("Canvas/LevelList/Level7/Lock"));
    const json* closed = menu.field("Canvas/LevelList/Level8", "Button", "interactable");
    EXPECT_TRUE(closed && !closed->get<bool>());
    EXPECT_TRUE(menu.activeSelf("Canvas/LevelList/Level8/Lock"));
    const json* entryBest = menu.field("Canvas/LevelList/Level6/Best", "Text", "text");
    ASSERT_TRUE(entryBest && entryBest->is_string());
    EXPECT_EQ(entryBest->get<std::string>(), "BEST : " + resultText(results, "Yours").substr(9));
}

// A slower run on a save that holds a better time and more stars (as a first good lap leaves
// it): a player who only holds the gas, put back on the road each time the car leaves it, gets
// round behind computer cars that have done their lap, with the place shown. The panel shows this
// run's stars and the stored best; the save keeps both, and the balance grows by the total shown.
// (Such a car can also end up pressed against a bank for good, where a player would steer out:
// the run is the same every time, and from this start it gets round.)
TEST_F(RaceLap, AThrottleOnlyLapFinishesBehindComputerCarsAndKeepsTheBestTimeAndStars) {
    ASSERT_TRUE(bin.freshSave({{"CurrentLevelUnlocked", 6}, {"GameScore", 1000}, {"LevelStar6", 2}}));
    ASSERT_TRUE(bin.setPref("BestTime6", "float", "39.5"));
    Script s;
    toTheFirstRace(s);
    s.touch(640, "down", 1, kGas);
    SceneDump results;
    std::string why;
    ASSERT_TRUE(bin.play(s, 4400, results, why)) << why;
    ASSERT_EQ(results.buildIndex, 6);
    ASSERT_TRUE(results.shown("HUD/GameFinish")) << "the throttle-only lap did not finish";
    std::optional<double> yours = resultClock(results, "Yours", "Current: ");
    ASSERT_TRUE(yours) << resultText(results, "Yours");
    EXPECT_GT(*yours, 39.5);
    EXPECT_EQ(resultText(results, "Best"), "Best: 00:39.50");
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(starOn(results, k)) << "star " << k;
    EXPECT_EQ(number(bin.pref("BestTime6")), 39.5);
    EXPECT_EQ(bin.pref("LevelStar6"), "2");
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "6");
    std::optional<double> total = resultNumber(results, "Total", "Total: ");
    ASSERT_TRUE(total);
    EXPECT_EQ(number(bin.pref("GameScore")), 1000 + *total);

    // "Place: n/6", n past first; the computer cars ahead have completed their lap by now.
    const std::string place = resultText(results, "Place");
    ASSERT_EQ(place.size(), 10u) << place;
    ASSERT_EQ(place.rfind("Place: ", 0), 0u) << place;
    EXPECT_EQ(place.substr(8), "/6");
    const int n = place[7] - '0';
    EXPECT_GT(n, 1) << place;
    const std::vector<int> laps = computerLaps(results);
    EXPECT_GE(std::count_if(laps.begin(), laps.end(), [](int l) { return l >= 1; }), n - 1) << place;
}

// Each track started directly, the player's car left on the grid: all five computer cars get
// round a lap by themselves within a minute and a half, each with a lap time, and none of them
// ends the player's race; the start reports nothing missing.
TEST_F(RaceLap, TheComputerCarsLapEveryTrackByThemselves) {
    for (int track : {6, 7, 8}) {
        SCOPED_TRACE("build index " + std::to_string(track));
        bin.freshSave();
        SceneDump d;
        std::string why;
        ASSERT_TRUE(bin.play(Script(), 5400, d, why, "--scene " + std::to_string(track))) << why;
        ASSERT_EQ(d.buildIndex, track);
        const std::vector<int> laps = computerLaps(d);
        for (int k = 0; k < 5; ++k) {
            const std::string name = "Cars/Car" + std::to_string(k + 1);
            EXPECT_GE(laps[static_cast<size_t>(k)], 1) << name;
            const json* t = d.field(name, "AIVehicle", "playerBestTime");
            EXPECT_TRUE(t && t->is_number() && t->get<double>() > 20) << name;
        }
        // The track places its own cars: its start makes no truck and reports no missing one.
        EXPECT_EQ(bin.errors().find("level start"), std::string::npos) << bin.errors();
        const json* mine = d.field("Cars/Player", "AIVehicle", "currentLap");
        EXPECT_TRUE(mine && mine->get<int>() == 0);
        EXPECT_FALSE(d.shown("HUD/GameFinish"));
        EXPECT_TRUE(d.shown("HUD/GamePlay"));
    }
}

} // namespace
