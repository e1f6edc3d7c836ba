// The first race as a player meets it in the real binary: started from the menu's level list and
// driven with the HUD's on-screen buttons, what the save keeps when it is left half way or when a
// lap is driven to the results (with their stars, and a slower lap after), the wrong-way sign when
// the car is turned round, and the computer cars lapping every track by themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/LiveBinary.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;
using live_play::LiveBinary;

// The race HUD's driving buttons on a 1280x720 screen, from the bottom left.
constexpr Px kGas{1170, 130}, kBrake{1000, 110}, kLeft{100, 110}, kRight{270, 110};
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

// A careful driver on the HUD's buttons who looks at the screen every quarter of a second, in the
// same run: where the car is, which way it points and how fast it goes, and where the road runs
// (the track's AINode chain). The steering button is held for a share of each twelfth of a second
// by how far the road a little ahead lies off the bonnet; the gas is held below the speed the
// bends ahead allow and the brake pressed above it, and before a braking node at speed. A car
// that has stopped against something backs off with the wheel the other way. It reads nothing the
// track or the car is tuned by, so it drives any track as it is.
class RaceDriver {
public:
    RaceDriver(LiveBinary& binary, int buildIndex) : live(binary), track(buildIndex) {}

    std::string journal; // where the car was at each look, for a failure's message
    int looks = 0;

    // Drives from the look at frame `from` (the track loaded or loading) over the line; `finished`
    // is the frame of the look that saw the results, the fingers off the frame after. False with
    // the reason when the run failed or the results are not up by `giveUpAt`.
    bool drive(int64_t from, int64_t giveUpAt, int64_t& finished, std::string& why) {
        for (int64_t end = from; end <= giveUpAt; end += kLook) {
            SceneDump seen;
            std::vector<std::string> only = {"Cars/Player", "HUD/GameFinish", "HUD/GamePlay/Time"};
            // The nodes once, as soon as the track is there: Path/1, Path/2 and on (no track has
            // nearly as many as asked for).
            for (int i = 1; road.empty() && i <= kMostNodes; ++i)
                only.push_back("Path/" + std::to_string(i));
            if (!live.look(end, seen, why, only)) return false;
            ++looks;
            if (seen.buildIndex != track) {
                if (road.empty()) continue; // still on the way from the menu
                return fail(why, "the run left the track at frame " + std::to_string(end));
            }
            if (road.empty() && !readRoad(seen)) return fail(why, "the track has no AINode chain");
            if (seen.shown("HUD/GameFinish")) {
                // Over the line: the fingers come off.
                press(end + 1, kGasFinger, kGas, gas, false);
                press(end + 1, kBrakeFinger, kBrake, brake, false);
                steerTo(end + 1, 0);
                finished = end;
                return true;
            }
            look(seen, end);
        }
        return fail(why, "no results by frame " + std::to_string(giveUpAt));
    }

private:
    static constexpr int64_t kLook = 15, kSlot = 5; // frames between looks; of one steering pulse
    static constexpr int kMostNodes = 500;
    static constexpr int kGasFinger = 1, kSteerFinger = 2, kBrakeFinger = 4;
    // Aim this far ahead (m, and s of the speed), steer this much for each radian off, keep the
    // sideways pull in the bends under this (m/s²) and the speed under this (km/h), brake this far
    // over it.
    static constexpr double kAim = 10, kAimPerSpeed = 0.6, kSteer = 2.5, kGrip = 8, kTop = 120, kBrakeOver = 8;

    bool fail(std::string& why, const std::string& what) {
        why = "build index " + std::to_string(track) + ": " + what + "\n" + journal;
        return false;
    }

    bool readRoad(const SceneDump& seen) {
        for (int i = 1; seen.has("Path/" + std::to_string(i)); ++i) {
            const std::vector<double> p = seen.position("Path/" + std::to_string(i));
            const json* setting = seen.field("Path/" + std::to_string(i), "AINode", "nodeSetting");
            if (p.size() != 3) return false;
            road.push_back({p[0], p[2]});
            braking.push_back(setting && setting->is_object() && setting->value("brakeing", false));
        }
        return road.size() >= 3;
    }

    size_t n() const { return road.size(); }
    const std::pair<double, double>& node(size_t k) const { return road[k % n()]; }
    double legLength(size_t k) const {
        return std::hypot(node(k + 1).first - node(k).first, node(k + 1).second - node(k).second);
    }

    // The leg the car is on (from node `leg` to the next) and how far along it (0..1): the nearest
    // leg a few either side of the last one, or of the whole chain when the car is far from those
    // (put back on the road by the game).
    void locate(double x, double z) {
        auto distance = [&](size_t k, double& u) {
            const double ex = node(k + 1).first - node(k).first, ez = node(k + 1).second - node(k).second;
            const double len2 = std::max(ex * ex + ez * ez, 1e-9);
            u = std::clamp(((x - node(k).first) * ex + (z - node(k).second) * ez) / len2, 0.0, 1.0);
            return std::hypot(x - node(k).first - ex * u, z - node(k).second - ez * u);
        };
        double best = 1e30;
        auto consider = [&](size_t k) {
            double u = 0;
            if (const double d = distance(k, u); d < best) best = d, leg = k % n(), along = u;
        };
        if (located)
            for (size_t k = leg + n() - 2; k <= leg + n() + 6; ++k)
                consider(k);
        if (!located || best > 20)
            for (size_t k = 0; k < n(); ++k)
                consider(k);
        located = true;
    }

    // The point `distance` metres on along the chain from where the car is on it.
    std::pair<double, double> ahead(double distance) const {
        size_t k = leg;
        double u = along;
        for (;;) {
            const double len = std::max(legLength(k), 1e-6), left = (1 - u) * len;
            if (distance <= left) {
                const double t = u + distance / len;
                return {node(k).first + (node(k + 1).first - node(k).first) * t,
                        node(k).second + (node(k + 1).second - node(k).second) * t};
            }
            distance -= left;
            ++k;
            u = 0;
        }
    }

    // The sharpest turn of the road (radians per metre) at the next `span` nodes.
    double bend(size_t span) const {
        double sharpest = 0;
        for (size_t k = leg; k < leg + span; ++k) {
            const double a1 = std::atan2(node(k + 1).first - node(k).first, node(k + 1).second - node(k).second);
            const double a2 =
                std::atan2(node(k + 2).first - node(k + 1).first, node(k + 2).second - node(k + 1).second);
            const double turn = std::fabs(std::remainder(a2 - a1, 2 * std::numbers::pi));
            sharpest = std::max(sharpest, turn / std::max(legLength(k + 1), 1.0));
        }
        return sharpest;
    }

    // A braking node within `distance` metres on.
    bool brakingWithin(double distance) const {
        double gone = -along * legLength(leg);
        for (size_t k = leg + 1; gone < distance && k < leg + n(); ++k) {
            gone += legLength(k - 1);
            if (gone <= distance && braking[k % n()]) return true;
        }
        return false;
    }

    void look(const SceneDump& seen, int64_t end) {
        const std::vector<double> p = seen.position("Cars/Player");
        if (p.size() != 3) return;
        const json* kmh = seen.field("Cars/Player", "VehicleControl", "speed");
        const double speed = kmh && kmh->is_number() ? kmh->get<double>() : 0, v = speed / 3.6;
        const double h = seen.heading("Cars/Player") * std::numbers::pi / 180;
        locate(p[0], p[2]);
        const auto [ax, az] = ahead(kAim + v * kAimPerSpeed);
        const double dx = ax - p[0], dz = az - p[2];
        const double off = std::atan2(std::cos(h) * dx - std::sin(h) * dz, std::sin(h) * dx + std::cos(h) * dz);
        double duty = std::clamp(off * kSteer, -1.0, 1.0);
        double limit = std::min(std::sqrt(kGrip / std::max(bend(4), 1e-3)) * 3.6, kTop);
        // Braking nodes mark the bends that want it: at speed, slow before them.
        if (brakingWithin(10 + v * v / 14)) limit = std::min(limit, 70.0);
        bool wantGas = speed<limit, wantBrake = speed> limit + kBrakeOver && speed > 20;

        // Stopped against something once the clock runs: back off, the wheel the other way.
        const json* clock = seen.field("HUD/GamePlay/Time", "Text", "text");
        const bool racing = clock && clock->is_string() && clock->get<std::string>() != "Time: 00:00.00";
        stuck = racing && speed < 3 && gas ? stuck + 1 : 0;
        if (backing > 0) {
            --backing;
            wantGas = false;
            wantBrake = true;
            duty = -backingSteer;
        } else if (stuck >= 4) {
            backing = 5;
            backingSteer = duty >= 0 ? 1 : -1;
            stuck = 0;
        }

        std::ostringstream line;
        line.precision(4);
        const json* gear = seen.field("Cars/Player", "VehicleControl", "currentGear");
        line << "  frame " << end << ": at " << p[0] << ", " << p[2] << " leg " << leg + 1 << " gear "
             << (gear ? gear->dump() : "?") << " speed " << speed << " limit " << limit << " off "
             << off * 180 / std::numbers::pi << (wantGas ? " gas" : "") << (wantBrake ? " brake" : "")
             << (backing ? " backing" : "") << "\n";
        journal += line.str();

        const int64_t f = end + 1;
        press(f, kGasFinger, kGas, gas, wantGas);
        press(f, kBrakeFinger, kBrake, brake, wantBrake);
        // The steering button held for |duty| of each pulse.
        const int64_t on = std::llround(std::fabs(duty) * kSlot);
        const int want = on == 0 ? 0 : duty > 0 ? 1 : -1;
        for (int64_t s = f; s < f + kLook; s += kSlot) {
            steerTo(s, want);
            if (on < kSlot) steerTo(s + on, 0);
        }
    }

    void touch(int64_t frame, const char* phase, int finger, Px at) {
        live.add({{"frame", frame}, {"touch", phase}, {"id", finger}, {"x", at.x}, {"y", at.y}});
    }
    void press(int64_t frame, int finger, Px at, bool& down, bool want) {
        if (down != want) touch(frame, want ? "down" : "up", finger, at);
        down = want;
    }
    // The steering finger on the left (-1) or right (1) button, or off (0).
    void steerTo(int64_t frame, int want) {
        if (want == steer) return;
        if (steer != 0) touch(frame, "up", kSteerFinger, steer < 0 ? kLeft : kRight);
        if (want != 0) touch(frame, "down", kSteerFinger, want < 0 ? kLeft : kRight);
        steer = want;
    }

    LiveBinary& live;
    int track;
    std::vector<std::pair<double, double>> road; // x, z of each node
    std::vector<bool> braking;
    size_t leg = 0;
    double along = 0;
    bool located = false, gas = false, brake = false;
    int steer = 0, stuck = 0, backing = 0, backingSteer = 0;
};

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

// What the results panel shows: this run's time, its total and the place among the six cars.
struct Results {
    double yours = 0, total = 0;
    int place = 0; // n of "Place: n/6"
};
// Reads the panel as both lap runs check it: the total is the track prize and the drift coins, and
// the place is one of six; with `balance`, the saved balance grew from it by the total. Fails the
// test (and answers false) where a figure is missing.
bool readResults(const SceneDump& d, const Binary& bin, std::optional<double> balance, Results& out) {
    std::optional<double> yours = resultClock(d, "Yours", "Current: ");
    std::optional<double> total = resultNumber(d, "Total", "Total: ");
    std::optional<double> track = resultNumber(d, "Track", "Track: ");
    std::optional<double> drift = resultNumber(d, "DriftPrize", "Drift Coins: ");
    const std::string place = resultText(d, "Place");
    const bool placed = place.size() == 10 && place.rfind("Place: ", 0) == 0 && place.substr(8) == "/6" &&
                        place[7] >= '1' && place[7] <= '6';
    EXPECT_TRUE(yours && total && track && drift && placed)
        << resultText(d, "Yours") << " / " << resultText(d, "Total") << " / " << place;
    if (!yours || !total || !track || !drift || !placed) return false;
    EXPECT_EQ(*total, *track + *drift);
    if (balance) {
        EXPECT_EQ(number(bin.pref("GameScore")), *balance + *total);
    }
    out = {*yours, *total, place[7] - '0'};
    return true;
}

class RaceLap : public BinaryTest {};

// Turned round on the track (the gas held and the left button with it, straight after the
// countdown), the car comes to face back along the road and the red sign stands over the middle of
// the screen; the same car before its turn shows none. A live run finds the first frame the sign
// is up, looking every third of a second, so the turn may take as long as the car needs.
TEST_F(RaceLap, TurnedRoundTheCarShowsTheWrongWaySign) {
    Script s;
    s.touch(300, "down", 1, kGas);
    s.touch(300, "down", 2, kLeft);
    int turned = 0;
    {
        LiveBinary live(dir);
        std::string why;
        ASSERT_TRUE(live.start({"--frames", "2000", "--scene", "6"}, why)) << why;
        live.add({{"frame", 300}, {"touch", "down"}, {"id", 1}, {"x", kGas.x}, {"y", kGas.y}});
        live.add({{"frame", 300}, {"touch", "down"}, {"id", 2}, {"x", kLeft.x}, {"y", kLeft.y}});
        for (int f = 320; f <= 1500 && turned == 0; f += 20) {
            SceneDump seen;
            ASSERT_TRUE(live.look(f, seen, why, {"HUD/GamePlay/WrongWay"})) << why;
            if (seen.shown("HUD/GamePlay/WrongWay")) turned = f;
        }
        live.finish(true);
        ASSERT_GT(turned, 0) << "the car turning round never showed the sign";
    }
    struct Case {
        int at;
        bool wrong;
    } cases[] = {{300, false}, {turned, true}};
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

// One lap from the menu on the on-screen buttons alone, driven by looks in one live run: through
// the countdown and round the first track to the results. The panel shows this run's time, the
// stored best, its stars and a total the balance grew by; the first race is done, so the second
// opens. Played on through the panel's menu button, the run is back in the menu with the second
// race open, the third still locked and the first's best in its entry. The lap's steps played
// again from a file draw the results with the stars white on the card where lit.
TEST_F(RaceLap, OneLapOnTheButtonsPaysTheShownTotalAndOpensTheNextRace) {
    const std::vector<SavedInt> save = {{"CurrentLevelUnlocked", 5}, {"GameScore", 1000}, {"QualitySettings", 3}};
    ASSERT_TRUE(bin.freshSave(save));
    LiveBinary live(dir);
    std::string why;
    ASSERT_TRUE(live.start({"--frames", "12000"}, why)) << why;
    int64_t frame = 1;
    for (const char* button : {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level6",
                               "Canvas/LevelList/StartButton"})
        live.add({{"frame", ++frame}, {"click", std::string("@") + button}});
    RaceDriver driver(live, 6);
    int64_t finished = 0;
    ASSERT_TRUE(driver.drive(300, 9000, finished, why)) << why;
    // The results stand a second after the line.
    const int64_t resultsAt = finished + 60;
    SceneDump results;
    ASSERT_TRUE(live.look(resultsAt, results, why)) << why;
    ASSERT_EQ(results.buildIndex, 6);
    ASSERT_TRUE(results.shown("HUD/GameFinish"));
    EXPECT_FALSE(results.shown("HUD/GamePlay"));
    // On through the results' menu button (the fingers are off the HUD since the line).
    live.add({{"frame", resultsAt + 10}, {"pointer", "down"}, {"x", kResultsMenu.x}, {"y", kResultsMenu.y}});
    live.add({{"frame", resultsAt + 12}, {"pointer", "up"}, {"x", kResultsMenu.x}, {"y", kResultsMenu.y}});
    SceneDump menu;
    ASSERT_TRUE(live.look(resultsAt + 600, menu, why)) << why;
    ASSERT_EQ(live.finish(true), 0) << live.errors();

    Results shown;
    ASSERT_TRUE(readResults(results, bin, 1000, shown));
    EXPECT_GT(shown.total, 0);
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "6");
    // This run's time is the stored best (to the hundredth shown), and the panel's best says so.
    std::optional<double> best = number(bin.pref("BestTime6"));
    ASSERT_TRUE(best) << bin.pref("BestTime6");
    EXPECT_NEAR(*best, shown.yours, 0.0101);
    EXPECT_EQ(resultClock(results, "Best", "Best: "), shown.yours);
    std::printf("[ lap      ] from the menu: %.2f s, place %d, %d looks\n", shown.yours, shown.place, driver.looks);
    // A careful lap earns at least one star and not all three, so both looks are seen below.
    int lit = 0;
    for (int k = 1; k <= 3; ++k)
        lit += starOn(results, k);
    EXPECT_GE(lit, 1) << resultText(results, "Yours");
    EXPECT_LE(lit, 2) << resultText(results, "Yours");
    EXPECT_EQ(bin.pref("LevelStar6"), std::to_string(lit));

    EXPECT_EQ(menu.buildIndex, 0) << "the results' menu button did not lead to the menu";
    const json* open = menu.field("Canvas/LevelList/Level7", "Button", "interactable");
    EXPECT_TRUE(open && open->get<bool>());
    EXPECT_FALSE(menu.activeSelf("Canvas/LevelList/Level7/Lock"));
    const json* closed = menu.field("Canvas/LevelList/Level8", "Button", "interactable");
    EXPECT_TRUE(closed && !closed->get<bool>());
    EXPECT_TRUE(menu.activeSelf("Canvas/LevelList/Level8/Lock"));
    const json* entryBest = menu.field("Canvas/LevelList/Level6/Best", "Text", "text");
    ASSERT_TRUE(entryBest && entryBest->is_string());
    EXPECT_EQ(entryBest->get<std::string>(), "BEST : " + resultText(results, "Yours").substr(9));

    // The lap again from a file, drawn at the results: the stars lit on the panel are white where
    // lit and the card's grey where not.
    json steps = json::array();
    for (const json& st : live.sent())
        if (!st.contains("look") && st["frame"].get<int64_t>() <= resultsAt) steps.push_back(st);
    const fs::path script = dir / "lap.json", png = dir / "results.png", dump = dir / "replay.json";
    std::ofstream(script) << steps.dump(1);
    ASSERT_TRUE(bin.freshSave(save));
    const std::string at = std::to_string(resultsAt);
    ASSERT_EQ(bin.run("--headless --frames " + at + " --script " + script.string() + " --dump-scene " + dump.string() +
                      " --screenshot " + png.string() + " --at " + at),
              0)
        << bin.errors();
    SceneDump replay;
    ASSERT_TRUE(replay.load(dump, why)) << why;
    ASSERT_EQ(resultText(replay, "Yours"), resultText(results, "Yours")) << "the replay drove another lap";
    Picture p;
    ASSERT_TRUE(tw::readPng(png.string(), p.width, p.height, p.rgba));
    ASSERT_EQ(p.width, 1280);
    const Px star[] = {{480, 135}, {590, 123}, {700, 135}}; // 100 by 100, from the top left
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("star " + std::to_string(k + 1));
        const int white = p.count(static_cast<int>(star[k].x), static_cast<int>(star[k].y), 100, 100, starWhite);
        if (starOn(results, k + 1))
            EXPECT_GT(white, 1500);
        else
            EXPECT_LT(white, 100);
    }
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
    Results shown;
    ASSERT_TRUE(readResults(results, bin, 1000, shown));
    EXPECT_GT(shown.yours, 39.5);
    EXPECT_EQ(resultText(results, "Best"), "Best: 00:39.50");
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(starOn(results, k)) << "star " << k;
    EXPECT_EQ(number(bin.pref("BestTime6")), 39.5);
    EXPECT_EQ(bin.pref("LevelStar6"), "2");
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "6");
    // A place past first; the computer cars ahead have completed their lap by now.
    EXPECT_GT(shown.place, 1) << resultText(results, "Place");
    const std::vector<int> laps = computerLaps(results);
    EXPECT_GE(std::count_if(laps.begin(), laps.end(), [](int l) { return l >= 1; }), shown.place - 1)
        << resultText(results, "Place");
}

// The same driver on a track started directly, with a seed and the first look (its first touch
// the frame after) given: it gets round a lap to the results, with a lap time and a place shown.
void lapFromTheGrid(const Binary& bin, const fs::path& dir, int track, int seed, int64_t from) {
    bin.freshSave();
    LiveBinary live(dir);
    std::string why;
    ASSERT_TRUE(
        live.start({"--frames", "12000", "--scene", std::to_string(track), "--seed", std::to_string(seed)}, why))
        << why;
    RaceDriver driver(live, track);
    int64_t finished = 0;
    ASSERT_TRUE(driver.drive(from, 9000, finished, why)) << why;
    SceneDump results;
    std::vector<std::string> panel;
    for (const char* name : {"Yours", "Total", "Track", "DriftPrize", "Place"})
        panel.push_back(std::string("HUD/GameFinish/") + name);
    ASSERT_TRUE(live.look(finished + 60, results, why, panel)) << why;
    EXPECT_EQ(live.finish(true), 0) << live.errors();
    Results shown;
    ASSERT_TRUE(readResults(results, bin, std::nullopt, shown));
    EXPECT_GT(shown.yours, 20);
    std::printf("[ lap      ] build index %d, seed %d, from frame %d: %.2f s, place %d, %d looks\n", track, seed,
                static_cast<int>(from), shown.yours, shown.place, driver.looks);
}

// The driver is not made for one track or one start: it gets round the first track on other seeds
// (a seed changes only the cinematic camera) and from a late start, when the computer cars are
// elsewhere, and the forest road and the mountain pass as they are.
TEST_F(RaceLap, TheSameDriverGetsRoundTheFirstTrackOnAnotherSeed) { lapFromTheGrid(bin, dir, 6, 1, 15); }
TEST_F(RaceLap, TheSameDriverGetsRoundTheFirstTrackFromALateStart) { lapFromTheGrid(bin, dir, 6, 2, 250); }
TEST_F(RaceLap, TheSameDriverGetsRoundTheForestRoad) { lapFromTheGrid(bin, dir, 7, 0, 15); }
TEST_F(RaceLap, TheSameDriverGetsRoundTheMountainPass) { lapFromTheGrid(bin, dir, 8, 0, 15); }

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
