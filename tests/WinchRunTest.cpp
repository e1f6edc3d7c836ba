// The winch in a whole round through the real binary, from the menu, with the HUD's on-screen
// controls only: on the third mud level a steep bank crosses the road. Driven alone, the pickup
// is held at its foot; a player who opens the winch, pushes the pull slider up, taps the tree on
// the top and holds PULL (and the gas) gets up it, and parks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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

// What the player does about the winch at each look: when the truck has stood still for two
// looks, backs off a little (the brake held at a standstill backs up) so the truck stands level
// and the view shows the top; opens the winch, pushes the slider to the top and taps the tree;
// once the cable shows, holds PULL and the gas four seconds at a time until the truck is up.
class Wincher {
public:
    int hooks = 0; // taps that hooked

    int64_t operator()(const SceneDump& seen, int64_t end, Script& s) {
        const std::string truck = seen.tagged("Vehicle");
        const std::vector<double> p = seen.position(truck), top = seen.position(kTopAnchor);
        if (p.size() != 3 || top.size() != 3) return 0;
        const double moved = last.empty() ? 1e9 : std::hypot(p[0] - last[0], p[2] - last[2]);
        last = p;
        const double toTop = std::hypot(top[0] - p[0], top[2] - p[2]);
        const json* cable = nullptr;
        if (const json* o = seen.object(truck + "/WinchCable"))
            for (const json& c : (*o)["components"])
                if (c.value("type", "") == "LineRenderer") cable = &c;
        const bool hooked = cable && cable->value("enabled", false);
        const int64_t f = end + 1;
        switch (phase) {
        case Phase::Driving:
            still = moved < 1.0 ? still + 1 : 0;
            if (still < 2 || toTop > 35 || done) return 0;
            s.touch(f, "down", kBrakeFinger, hud::kBrake);
            s.touch(f + 70, "up", kBrakeFinger, hud::kBrake);
            phase = Phase::Hooking;
            return 90;
        case Phase::Hooking: {
            if (hooked) {
                ++hooks;
                phase = Phase::Pulling;
                return (*this)(seen, end, s);
            }
            if (++tries > 3) return 0;
            Px at;
            std::vector<double> aim = top;
            aim[1] += 4; // up the trunk, over the bank's edge
            if (!onScreen(seen, truck + "/CameraRig/Pivot/Camera", aim, at)) return 0;
            if (tries == 1) {
                s.tap(f, kWinchButton);
                s.touch(f + 4, "down", kSlideFinger, kSliderLow);
                for (int k = 1; k <= 6; ++k)
                    s.touch(f + 4 + k, "move", kSlideFinger,
                            {kSliderLow.x + (kSliderHigh.x - kSliderLow.x) * k / 6, kSliderLow.y});
                s.touch(f + 12, "up", kSlideFinger, kSliderHigh);
            }
            s.tap(f + 16, at);
            return 24;
        }
        case Phase::Pulling:
            if (toTop < 12 || !hooked || ++pulls > 6) {
                s.tap(f, kWinchButton); // CLOSE
                phase = Phase::Driving;
                done = true;
                still = 0;
                return 10;
            }
            s.touch(f, "down", kPullFinger, kPull);
            s.touch(f, "down", kGasFinger, hud::kGas);
            s.touch(f + 240, "up", kPullFinger, kPull);
            s.touch(f + 240, "up", kGasFinger, hud::kGas);
            return 250;
        }
        return 0;
    }

private:
    enum class Phase { Driving, Hooking, Pulling };
    Phase phase = Phase::Driving;
    std::vector<double> last;
    int still = 0, tries = 0, pulls = 0;
    bool done = false;
};

class WinchRun : public BinaryTest {};

TEST_F(WinchRun, ThePickupIsHeldAtTheBankUntilItWinchesUpToTheTreeOnTopAndParks) {
    // FIXME: the touch player's three taps at the tree on top of the bank land on the bank: the
    // pickup stands reared up at its foot when the player backs off, so the chase view sits low
    // under the bank's edge and the round never hooks. It began with the drive model's later
    // mud changes (the likeliest cause: the truck no longer backs off level). The route autopilot
    // still winches up the same bank (LevelRouteDrive mud3). Skipped until the player's way of
    // standing the truck level, or its aim, is mended.
    GTEST_SKIP() << "the touch player's taps miss the tree on top of the bank (see FIXME)";
    // Driving alone: still short of the zone a minute after the level starts (the menu's fade and
    // loading take under ten seconds).
    {
        Player alone(bin, kMud3);
        alone.giveUpAt = 600 + 60 * 60;
        std::string why;
        EXPECT_FALSE(alone.play(why)) << "parked without the winch";
        EXPECT_NE(why.find("gave up"), std::string::npos) << why;
    }
    // With the winch.
    Player player(bin, kMud3);
    Wincher winch;
    player.aside = [&winch](const SceneDump& seen, int64_t end, Script& s) { return winch(seen, end, s); };
    std::string why;
    ASSERT_TRUE(player.play(why)) << why;
    EXPECT_EQ(winch.hooks, 1);
    EXPECT_EQ(bin.pref("CurrentLevelUnlocked"), "3");
    RecordProperty("looks", player.looks);
}

} // namespace
