// The start of every mission level as a player first sees it: the real binary draws the chase
// view offscreen once the truck has settled, and each picture is checked loosely where it matters:
// the sky shows the level's own weather, the ground below the truck is the level's, and the
// landmark that greets the player at that start stands where the view shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "platform/render/PngFile.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;
using Test = std::function<bool(Rgb)>;

struct Box {
    int x, y, w, h;
};

int spread(Rgb p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}); }
// A grey between `lo` and `hi` in every channel, its channels within `most` of each other.
Test grey(int lo, int hi, int most) {
    return [=](Rgb p) {
        return std::min({p.r, p.g, p.b}) >= lo && std::max({p.r, p.g, p.b}) <= hi && spread(p) < most;
    };
}
bool muddy(Rgb p) { return p.r > p.b + 25 && p.r > 80; }                        // brown earth
bool snowy(Rgb p) { return std::min({p.r, p.g, p.b}) > 150 && p.b >= p.r - 5; } // white to blue-white
bool gaudy(Rgb p) { return spread(p) > 70; }                                    // painted barrels
bool wood(Rgb p) { return p.r > p.b + 30 && p.r > 60 && p.r < 200; }            // timber against snow

struct LevelStart {
    const char* name;
    int buildIndex;
    const char* weather;
    Box skyBox;
    Test sky;
    Test ground;
    const char* landmark;
    Box landmarkBox;
    Test landmarkPaint;
    int landmarkAtLeast; // pixels of its paint in its box; the same box without it shows next to none
};

std::ostream& operator<<(std::ostream& os, const LevelStart& c) { return os << c.name; }

const Box kTopStrip{330, 0, 700, 30};
const LevelStart kStarts[] = {
    {"mud1",
     1,
     "clear blue",
     kTopStrip,
     [](Rgb p) { return p.b > p.r + 40; },
     muddy,
     "the cabin's red roof",
     {310, 95, 125, 40},
     [](Rgb p) { return p.r > p.g + 50 && p.r > 120 && p.b < 100; },
     400},
    {"mud2",
     2,
     "misty",
     kTopStrip,
     grey(170, 230, 25),
     muddy,
     "the signpost's boards",
     {900, 140, 80, 40},
     [](Rgb p) { return p.r > 150 && p.g > 110 && p.b < 110 && p.r > p.b + 60; },
     250},
    {"mud3",
     3,
     "overcast",
     {480, 0, 130, 30},
     [](Rgb p) { return grey(140, 205, 30)(p) && p.b >= p.r; },
     muddy,
     "the barrels",
     {1010, 172, 70, 40},
     gaudy,
     350},
    {"mud4",
     4,
     "golden evening",
     kTopStrip,
     [](Rgb p) { return p.r > p.b + 30 && p.r > 150; },
     muddy,
     "the hay bales",
     {870, 130, 80, 65},
     [](Rgb p) { return p.r > 110 && p.r > p.b + 50; },
     800},
    {"mud5",
     5,
     "stormy",
     {560, 0, 140, 18},
     [](Rgb p) { return grey(110, 190, 40)(p) && p.b > p.r + 15; },
     muddy,
     "the log pile",
     {1030, 150, 115, 70},
     [](Rgb p) { return p.r > p.b + 35 && p.r > 100; },
     1000},
    {"snow1",
     9,
     "clear and cold",
     kTopStrip,
     [](Rgb p) { return p.b > p.r + 20 && p.b > 200; },
     snowy,
     "the cabin",
     {100, 95, 200, 115},
     wood,
     4000},
    {"snow2",
     10,
     "grey snowfall",
     kTopStrip,
     grey(165, 225, 25),
     snowy,
     "the fallen log",
     {810, 170, 220, 30},
     [](Rgb p) { return p.r < 130 && p.r > p.b + 10; },
     900},
    {"snow3",
     11,
     "pink dawn",
     kTopStrip,
     [](Rgb p) { return p.r > p.g + 12 && p.r > 180; },
     snowy,
     "the signpost's boards",
     {450, 135, 60, 50},
     [](Rgb p) { return p.r > p.b + 60; },
     350},
    {"snow4",
     12,
     "overcast",
     kTopStrip,
     [](Rgb p) { return p.b > p.r + 12 && grey(150, 215, 40)(p); },
     snowy,
     "the shed",
     {50, 110, 165, 100},
     [](Rgb p) { return p.r > p.b + 15 && p.r < 170; },
     3500},
    {"snow5",
     13,
     "blizzard white",
     {560, 0, 300, 30},
     grey(205, 255, 20),
     snowy,
     "the lookout tower",
     {430, 0, 90, 155},
     [](Rgb p) {
         return p.r > p.b + 8 && std::max({p.r, p.g, p.b}) < 200;
     },
     1200},
};

class LevelStartScreenshot : public BinaryTest, public ::testing::WithParamInterface<LevelStart> {};

int share(const Picture& p, Box b, const Test& test) { return p.count(b.x, b.y, b.w, b.h, test) * 100 / (b.w * b.h); }

TEST_P(LevelStartScreenshot, ShowsTheLevelsWeatherGroundAndLandmark) {
    const LevelStart& c = GetParam();
    const int at = 90; // the truck has dropped onto its wheels and rests
    SceneDump seen;
    Picture p = shot({}, c.buildIndex, at, &seen);
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(seen.buildIndex, c.buildIndex);
    EXPECT_GE(share(p, c.skyBox, c.sky), 85) << "the sky is not " << c.weather;
    // Most of it: the ground's detail (cracks, stones, grain) takes some pixels past the colour test,
    // the more so under a low evening sun.
    EXPECT_GE(share(p, {400, 620, 480, 80}, c.ground), 60) << "the ground before the truck is not the level's";
    const Box& b = c.landmarkBox;
    EXPECT_GE(p.count(b.x, b.y, b.w, b.h, c.landmarkPaint), c.landmarkAtLeast) << c.landmark << " is not in view";
}

INSTANTIATE_TEST_SUITE_P(EveryMissionLevel, LevelStartScreenshot, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<LevelStart>& info) { return std::string(info.param.name); });

} // namespace
