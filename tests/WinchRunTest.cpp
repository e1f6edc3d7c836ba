// The winch through the real binary. A whole round from the menu, with the HUD's on-screen
// controls only: on the third mud level a steep bank crosses the road. Driven alone for a minute,
// the pickup is held at its foot; a player who then backs off until it stands level, opens the
// winch, pushes the pull slider up, taps the tree on the top and holds PULL (and the gas) gets up
// it, and parks. And the desktop keys on the same level: Q, O and P.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/MissionPlayer.h"

using namespace mission_play;

namespace {

// The winch controls on a 1280x720 screen (the canvas drawn 1:1).
constexpr Px kWinchButton{1170, 450}; // WINCH, above the horn, and CLOSE in its place once open
constexpr Px kSliderLow{920, 565}, kSliderHigh{1082, 565};
constexpr Px kPull{1000, 445};
constexpr int kPullFinger = 5, kGasFinger = 6, kSlideFinger = 7, kBrakeFinger = 8;

const Mission kMud3{"mud3",
                    3,
                    {"Canvas/Title/PlayButton", "Canvas/ModeSelect/NormalButton", "Canvas/LevelList/Level3",
                     "Canvas/LevelList/StartButton"},
                    {{"CurrentLevelUnlocked", 2}}};
constexpr const char* kTopAnchor = "Anchors/Anchor2"; // the tree on top of the bank

// A world point on the screen of a camera the dump shows (its pose; rotation as the engine's
// Euler angles: roll, then pitch, then heading), pixels from the bottom left; false behind it.
bool onScreen(const SceneDump& seen, const std::string& camera, const std::vector<double>& world, Px& out) {
    const json* o = seen.object(camera);
    std::vector<double> c = seen.position(camera);
    if (!o || c.size() != 3 || world.size() != 3) return false;
    const json& r = (*o)["rotation"];
    const double d2r = std::numbers::pi / 180;
    const double ax = r[0].get<double>() * d2r, ay = r[1].get<double>() * d2r, az = r[2].get<double>() * d2r;
    double v[3] = {world[0] - c[0], world[1] - c[1], world[2] - c[2]};
    // Undo the heading, then the pitch, then the roll.
    double x = v[0] * std::cos(ay) - v[2] * std::sin(ay), z = v[0] * std::sin(ay) + v[2] * std::cos(ay), y = v[1];
    double y2 = y * std::cos(ax) + z * std::sin(ax), z2 = -y * std::sin(ax) + z * std::cos(ax);
    double x3 = x * std::cos(az) + y2 * std::sin(az), y3 = -x * std::sin(az) + y2 * std::cos(az);
    if (z2 < 0.5) return false;
    const json* fov = seen.field(camera, "Camera", "fieldOfView");
    const double t = std::tan((fov ? fov->get<double>() : 60) * d2r / 2);
    out = {(x3 / (z2 * t * 1280.0 / 720.0) + 1) * 640, (y3 / (z2 * t) + 1) * 360};
    return true;
}

// Whether the dump shows the truck's cable drawn (it is drawn only while hooked).
bool cableShown(const SceneDump& seen) {
    if (const json* o = seen.object(seen.tagged("Vehicle") + "/WinchCable"))
        for (const json& c : (*o)["components"])
            if (c.value("type", "") == "LineRenderer") return c.value("enabled", false);
    return false;
}

// How level the truck stands: the world's up seen in its own frame, 1 when level (the dump's
// rotation: pitch about x, heading about y, roll about z, in degrees).
double uprightness(const SceneDump& seen, const std::string& path) {
    const json* o = seen.object(path);
    if (!o) return 0;
    const json& r = (*o)["rotation"];
    const double d2r = std::numbers::pi / 180;
    return std::cos(r[0].get<double>() * d2r) * std::cos(r[2].get<double>() * d2r);
}

// What the player does about the bank. For the first minute they drive as anyone would, and the
// pickup is held at the bank's foot. Then they back off until the truck stands level and barely
// rolls (reared up on the bank, the chase view looks at the bank from below its edge and the tree
// on top is out of sight), open the winch, push the slider to the top and tap the tree's trunk
// where the screen shows it, looking afresh before every tap until the cable shows; then hold
// PULL and the gas, looking every second (letting go and backing a little when the truck is held
// at the edge), until the truck is up on the top, close the winch and drive on.
class Wincher {
public:
    static constexpr int64_t kAlone = 600 + 60 * 60; // a minute after the level starts

    explicit Wincher(Player& driving) : driver(driving) {}

    int64_t heldAt = 0;  // the first look after the minute, with the truck still below the top
    int hooks = 0;       // taps that hooked
    std::string trouble; // why the player gave up on the winch, empty while all goes well
    std::string journal; // the truck, the camera and each tap, for a failure's message

    int64_t operator()(const SceneDump& seen, int64_t end, Script& s) {
        const std::string truck = seen.tagged("Vehicle"), camera = truck + "/CameraRig/Pivot/Camera";
        const std::vector<double> p = seen.position(truck), top = seen.position(kTopAnchor);
        if (p.size() != 3 || top.size() != 3) return 0;
        const double speed = last.empty() ? 1e9 : std::hypot(p[0] - last[0], p[2] - last[2]) / ((end - lastEnd) / 60.0);
        last = p;
        lastEnd = end;
        const double upright = uprightness(seen, truck);
        const bool hooked = cableShown(seen);
        if (phase != Phase::Driving && phase != Phase::Done) {
            const std::vector<double> c = seen.position(camera);
            char line[200];
            std::snprintf(
                line, sizeof line,
                "  frame %lld: truck at %.1f, %.1f, %.1f, %.2f m/s, upright %.3f; camera at %.1f, %.1f, %.1f\n",
                static_cast<long long>(end), p[0], p[1], p[2], speed, upright, c.size() == 3 ? c[0] : 0.0,
                c.size() == 3 ? c[1] : 0.0, c.size() == 3 ? c[2] : 0.0);
            journal += line;
        }
        return act(seen, end, s, p, top, speed, upright, hooked);
    }

private:
    enum class Phase { Driving, Backing, Aiming, Pulling, Done };

    int64_t giveUp(const std::string& why) {
        trouble = why;
        phase = Phase::Done;
        return 0;
    }

    int64_t act(const SceneDump& seen, int64_t end, Script& s, const std::vector<double>& p,
                const std::vector<double>& top, double speed, double upright, bool hooked) {
        int64_t f = end + 1;
        const double toTop = std::hypot(top[0] - p[0], top[2] - p[2]);
        switch (phase) {
        case Phase::Driving:
            if (end < kAlone) {
                // Held at the bank's foot: the player keeps trying on the gas for the rest of the
                // minute, three seconds at a time.
                still = speed < 0.5 && toTop < 35 ? still + 1 : 0;
                if (still < 2) return 0;
                for (int64_t g = f; g + 180 < kAlone; g += 240) {
                    s.touch(g, "down", kGasFinger, hud::kGas);
                    s.touch(g + 180, "up", kGasFinger, hud::kGas);
                }
                return kAlone - end;
            }
            if (toTop > 35) return giveUp("a minute on, the truck is not by the bank");
            if (p[1] < top[1] - 1) heldAt = end;
            phase = Phase::Backing;
            [[fallthrough]];
        case Phase::Backing:
            if (speed > 1) {
                // Rolling back faster than a slow walk: a touch of the gas (in reverse it brakes).
                s.touch(f, "down", kGasFinger, hud::kGas);
                s.touch(f + 15, "up", kGasFinger, hud::kGas);
            } else if (upright < 0.97) {
                // Reared up at the bank's foot: a little back (the brake held at a standstill backs
                // up), and a touch of the gas to stop rolling.
                s.touch(f, "down", kBrakeFinger, hud::kBrake);
                s.touch(f + 40, "up", kBrakeFinger, hud::kBrake);
                s.touch(f + 45, "down", kGasFinger, hud::kGas);
                s.touch(f + 60, "up", kGasFinger, hud::kGas);
                ++backs;
                return 90;
            } else {
                // Level and barely rolling: the winch opens and the slider goes to the top.
                s.tap(f, kWinchButton);
                s.touch(f + 4, "down", kSlideFinger, kSliderLow);
                for (int k = 1; k <= 6; ++k)
                    s.touch(f + 4 + k, "move", kSlideFinger,
                            {kSliderLow.x + (kSliderHigh.x - kSliderLow.x) * k / 6, kSliderLow.y});
                s.touch(f + 12, "up", kSlideFinger, kSliderHigh);
                phase = Phase::Aiming;
                return 20;
            }
            if (++backs > 10) return giveUp("the truck never stood level and still below the bank");
            return 45;
        case Phase::Aiming: {
            if (hooked) {
                ++hooks;
                phase = Phase::Pulling;
                return act(seen, end, s, p, top, speed, upright, hooked);
            }
            if (++taps > 4) return giveUp("four taps at the tree did not hook it");
            // The middle of the tree's trunk (its collider) as the screen shows it now.
            std::vector<double> aim = top;
            if (const json* centre = seen.field(kTopAnchor, "BoxCollider", "centre"); centre && centre->size() == 3)
                for (size_t i = 0; i < 3; ++i)
                    aim[i] += (*centre)[i].get<double>();
            Px at;
            if (!onScreen(seen, seen.tagged("Vehicle") + "/CameraRig/Pivot/Camera", aim, at) || at.x < 0 ||
                at.x > 1280 || at.y < 0 || at.y > 720)
                return giveUp("the tree on top is not on the screen");
            journal += "  tap at " + std::to_string(static_cast<int>(at.x)) + ", " +
                       std::to_string(static_cast<int>(at.y)) + "\n";
            s.tap(f, at);
            return 8;
        }
        case Phase::Pulling:
            if (!hooked || p[1] > top[1] - 0.5 || toTop < 12) {
                // Up on the top (or the cable gone): the fingers come off PULL and the gas.
                if (pulling) {
                    s.touch(f, "up", kPullFinger, kPull);
                    s.touch(f, "up", kGasFinger, hud::kGas);
                    pulling = false;
                }
                if (!hooked) {
                    phase = Phase::Aiming;
                    return 10;
                }
                s.tap(f + 2, kWinchButton); // CLOSE
                phase = Phase::Done;
                return 10;
            }
            if (++pulls > 15) return giveUp("fifteen seconds of pulling did not get the truck up to the tree");
            if (pulling && speed < 0.3) {
                // Held at the edge: let go, back a little and pull again.
                s.touch(f, "up", kPullFinger, kPull);
                s.touch(f, "up", kGasFinger, hud::kGas);
                s.touch(f + 2, "down", kBrakeFinger, hud::kBrake);
                s.touch(f + 42, "up", kBrakeFinger, hud::kBrake);
                f += 50;
                pulling = false;
            }
            if (!pulling) {
                driver.straightenWheel(f); // pulled straight at the tree
                s.touch(f, "down", kPullFinger, kPull);
                s.touch(f, "down", kGasFinger, hud::kGas);
                pulling = true;
            }
            return f - end - 1 + 60;
        case Phase::Done: return 0;
        }
        return 0;
    }

    Player& driver; // who drives the rest of the round, and has a finger on the wheel
    Phase phase = Phase::Driving;
    std::vector<double> last;
    int64_t lastEnd = 0;
    int still = 0, backs = 0, taps = 0, pulls = 0; // pulls: looks while pulling
    bool pulling = false;                          // PULL and the gas held
};

class WinchRun : public BinaryTest {};

// One round: a minute of driving alone leaves the pickup below the top (it never parks without
// the winch), then the winch gets it up and it parks.
TEST_F(WinchRun, ThePickupIsHeldAtTheBankUntilItWinchesUpToTheTreeOnTopAndParks) {
    Player player(bin, kMud3);
    player.giveUpAt = Wincher::kAlone + 90 * 60;
    Wincher winch(player);
    player.aside = [&](const SceneDump& seen, int64_t end, Script& s) {
        const int64_t busy = winch(seen, end, s);
        if (!winch.trouble.empty()) player.giveUpAt = end; // the round ends at the next look
        return busy;
    };
    std::string why;
    ASSERT_TRUE(player.play(why)) << why << winch.trouble << "\n" << winch.journal;
    EXPECT_GT(winch.heldAt, 0) << "up the bank within a minute without the winch\n" << winch.journal;
    EXPECT_EQ(winch.hooks, 1) << winch.journal;
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "3");
    RecordProperty("looks", player.looks);
}

// The winch's keys on a desktop, on the third mud level started directly, with the post by the road
// ahead on the screen: Q hooks what lies under the pointer; while O is held each physics step
// writes the cable's length to the log and the hook stays; P breaks the cable.
TEST_F(WinchRun, OnADesktopQHooksTheAnchorUnderThePointerOWritesTheLengthAndPBreaks) {
    constexpr const char* kPost = "Anchors/Anchor1";
    const std::string level = "--scene 3", logged = "--log " + (dir / "log.txt").string();
    Script s;
    SceneDump seen;
    std::string why;
    ASSERT_TRUE(bin.play(s, 60, seen, why, level)) << why;
    EXPECT_FALSE(cableShown(seen));
    std::vector<double> aim = seen.position(kPost);
    const json* centre = seen.field(kPost, "BoxCollider", "centre");
    ASSERT_TRUE(aim.size() == 3 && centre && centre->size() == 3);
    for (size_t i = 0; i < 3; ++i)
        aim[i] += (*centre)[i].get<double>();
    Px at;
    ASSERT_TRUE(onScreen(seen, seen.tagged("Vehicle") + "/CameraRig/Pivot/Camera", aim, at));

    s.pointer(61, "move", at);
    s.key(62, "Q", true);
    s.key(64, "Q", false);
    s.key(70, "O", true);
    s.key(100, "O", false);
    ASSERT_TRUE(bin.play(s, 105, seen, why, level + " " + logged)) << why;
    EXPECT_TRUE(cableShown(seen)) << "Q with the pointer on the post did not hook it";
    const std::vector<double> truck = seen.position(seen.tagged("Vehicle")), post = seen.position(kPost);
    ASSERT_EQ(truck.size(), 3u);
    const double apart = std::hypot(post[0] - truck[0], post[1] - truck[1], post[2] - truck[2]);
    std::istringstream log(readText(dir / "log.txt"));
    int lengths = 0;
    for (std::string line; std::getline(log, line);) {
        char* rest = nullptr;
        const double v = std::strtod(line.c_str(), &rest);
        if (line.empty() || *rest != '\0') continue;
        ++lengths;
        EXPECT_NEAR(v, apart, 3) << "a length in the log far from the truck's distance to the post";
    }
    EXPECT_GT(lengths, 0) << "holding O wrote no length";

    fs::remove(dir / "log.txt");
    s.key(106, "P", true);
    s.key(108, "P", false);
    ASSERT_TRUE(bin.play(s, 115, seen, why, level + " " + logged)) << why;
    EXPECT_FALSE(cableShown(seen)) << "P did not break the cable";
    EXPECT_NE(readText(dir / "log.txt").find("break\n"), std::string::npos);
}

} // namespace
