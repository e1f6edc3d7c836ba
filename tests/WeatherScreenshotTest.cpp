// The levels' weather and woods as the player sees them, drawn offscreen by the real binary at
// frame 200 (over three seconds in, the rain or snow already following the truck) and checked
// loosely by regions: rain streaks over the stormy mud level's ground, snow lying on a snow
// level's trees, and the trees of a mud level moving between two frames while the ground and
// the standing truck do not. The verges' grass shows as thin marks against the ground beside
// it: light green blades on a mud level, moving in the wind, and pale straw blades standing out
// of a snow level's snow.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

constexpr int kStormyMud = 5, kSnowCamp = 12, kMistyMud = 2; // build indices

// Thin bright marks: a pixel lighter in every channel than the pixels three to either side.
int streaks(const Picture& p, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0 + 3; x < x0 + w - 3; ++x) {
            Rgb c = p.at(x, y), l = p.at(x - 3, y), r = p.at(x + 3, y);
            n +=
                c.r - l.r > 18 && c.g - l.g > 18 && c.b - l.b > 18 && c.r - r.r > 18 && c.g - r.g > 18 && c.b - r.b > 18
                    ? 1
                    : 0;
        }
    return n;
}

// Thin marks standing out from the ground four pixels to either side: each channel of a pixel
// `by` above them (light green blades: green alone), or below them (dark blades).
int blades(const Picture& p, int x0, int y0, int w, int h, bool greenOnly, int by) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0 + 4; x < x0 + w - 4; ++x) {
            Rgb c = p.at(x, y), l = p.at(x - 4, y), r = p.at(x + 4, y);
            if (greenOnly)
                n += c.g - c.r > 25 && c.g - l.g > by && c.g - r.g > by ? 1 : 0;
            else
                n += l.r - c.r > by && l.g - c.g > by && l.b - c.b > by && r.r - c.r > by && r.g - c.g > by &&
                             r.b - c.b > by
                         ? 1
                         : 0;
        }
    return n;
}

class WeatherScreenshot : public BinaryTest {};

TEST_F(WeatherScreenshot, RainFallsOverTheStormyLevelsGround) {
    Picture p = shot({}, kStormyMud, 200);
    ASSERT_EQ(p.width, 1280);
    // The meadow left of the road and the road before the truck: plain ground but for the rain
    // (each shows a few dozen such marks without it).
    EXPECT_GT(streaks(p, 0, 170, 330, 200), 250) << "no rain over the meadow";
    EXPECT_GT(streaks(p, 330, 420, 560, 300), 40) << "no rain over the road";
}

TEST_F(WeatherScreenshot, ASnowLevelsTreesAreUnderSnow) {
    Picture p = shot({}, kSnowCamp, 200);
    ASSERT_EQ(p.width, 1280);
    // The big fir right of the road: white on its branches (a third as much without the snow
    // cover), and still dark green below them.
    auto white = [](Rgb c) { return c.r > 195 && c.g > 195 && c.b > 195 && c.b >= c.r; };
    auto needles = [](Rgb c) { return c.g > c.r + 15 && c.g < 140 && c.r < 150 && c.b < 150; };
    EXPECT_GT(p.count(990, 20, 140, 200, white), 2800) << "the tree is not snowed on";
    EXPECT_GT(p.count(990, 20, 140, 200, needles), 1000) << "the tree is all white";
    // The verge left of the road, up to the steering wheel: straw grass out of the snow (none
    // such marks on the bare snow).
    EXPECT_GT(blades(p, 0, 240, 340, 140, false, 35), 250) << "no grass on the snowy verge";
}

TEST_F(WeatherScreenshot, TreesSwayBetweenTwoFramesAndTheGroundStaysStill) {
    Picture a = shot({}, kMistyMud, 200);
    Picture b = shot({}, kMistyMud, 290);
    ASSERT_EQ(a.width, 1280);
    ASSERT_EQ(b.width, 1280);
    auto changed = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                Rgb p = a.at(x, y), q = b.at(x, y);
                n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30 ? 1 : 0;
            }
        return n;
    };
    // The wood left of the road (the nearest trees are on hinges, and all of them in the wind).
    EXPECT_GT(changed(0, 40, 420, 150), 1000) << "the trees did not move";
    // The grass on the verge left of the road, up to the steering wheel: there, and moving
    // (neither on the bare verge).
    EXPECT_GT(blades(a, 0, 220, 340, 160, true, 18), 150) << "no grass on the verge";
    EXPECT_GT(changed(0, 220, 340, 160), 300) << "the grass did not move";
    // The road and the meadow before the truck, clear of its exhaust.
    EXPECT_LT(changed(340, 400, 560, 320), 50) << "the ground moved";
}

} // namespace
