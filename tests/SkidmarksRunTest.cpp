// Marks on the ground through the real binary: a race car thrown into a slide on the first track
// leaves joined marks that stop growing once the slide is over and show behind it; the pickup
// driven straight through the first mud pool of the second mud level leaves ruts in it, and on
// the first snow level tracks behind it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

namespace {

using namespace mission_play;

// The race HUD's buttons (1280x720, from the bottom left) and the mission HUD's gas pedal.
constexpr Px kRaceGas{1170, 130}, kRaceLeft{100, 110}, kRaceHandbrake{1000, 250}, kRaceCamera{1090, 660};

const char* kPlayerWheels[] = {"frontRightWheelCollider", "frontLeftWheelCollider", "backRightWheelCollider",
                               "backLeftWheelCollider"};
const char* kPickupWheels[] = {"ColliderL0", "ColliderR0", "ColliderL1", "ColliderR1"};

int number(const SceneDump& d, const std::string& path, const char* type, const char* field) {
    const json* v = d.field(path, type, field);
    return v && v->is_number_integer() ? v->get<int>() : -100;
}
// Sections the wheels under `car` have added.
template <size_t N> int sections(const SceneDump& d, const std::string& car, const char* const (&wheels)[N]) {
    int n = 0;
    for (const char* w : wheels)
        n += number(d, car + "/" + w, "WheelSkidmarks", "sectionsAdded");
    return n;
}

// Dark tyre rubber on the track's dirt, lit by the sun (the HUD's dark buttons are darker still,
// the dirt lighter, the grass green).
bool tyreMark(Rgb p) {
    return p.r >= 95 && p.r <= 145 && p.g >= 70 && p.g <= 108 && p.b >= 40 && p.b <= 75 && p.r > p.g && p.g > p.b;
}
// The ground of the race picture, without the HUD's buttons and gauge.
int tyreMarksSeen(const Picture& p) {
    int n = 0;
    for (int y = 380; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const bool hud = (x >= 25 && x <= 345 && y >= 535 && y <= 685) || (x >= 555 && x <= 725 && y >= 540) ||
                             (x >= 920 && y >= 420);
            if (!hud && tyreMark(p.at(x, y))) ++n;
        }
    return n;
}

class SkidmarksRun : public BinaryTest {
protected:
    // The player's car on the first track: full gas from the end of the countdown, then (from
    // frame 1200, at about 30 km/h) the left button and the handbrake until frame 1320, when
    // every finger lets go. Only the steps up to `end` (a script may not outlast its run).
    static Script slide(int end, bool withSlide = true) {
        Script s;
        s.touch(300, "down", 1, kRaceGas);
        if (withSlide && end >= 1200) {
            s.touch(1200, "down", 2, kRaceLeft);
            s.touch(1200, "down", 3, kRaceHandbrake);
        }
        if (withSlide && end >= 1320) {
            s.touch(1320, "up", 2, kRaceLeft);
            s.touch(1320, "up", 3, kRaceHandbrake);
            s.touch(1320, "up", 1, kRaceGas);
        }
        return s;
    }
};

TEST_F(SkidmarksRun, ASlidingRaceCarLeavesJoinedMarksThatStopWhenTheSlideDoes) {
    struct Moment {
        int frame;
        int sections, quads, marks;
    } moments[] = {{1200, 0, 0, 0}, {1320, 0, 0, 0}, {1500, 0, 0, 0}};
    for (Moment& m : moments) {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        SceneDump d;
        std::string why;
        ASSERT_TRUE(bin.play(slide(m.frame), m.frame, d, why, "--scene 6")) << why;
        m.sections = sections(d, "Cars/Player", kPlayerWheels);
        m.quads = number(d, "Skidmarks", "Skidmarks", "quadCount");
        m.marks = number(d, "Skidmarks", "Skidmarks", "numMarks");
        EXPECT_EQ(d.position("Skidmarks"), (std::vector<double>{0, 0, 0}));
        if (m.frame == 1500) {
            for (const char* w : kPlayerWheels)
                EXPECT_EQ(number(d, std::string("Cars/Player/") + w, "WheelSkidmarks", "lastSkidmark"), -1) << w;
        }
    }
    // The slide marks (every wheel's sections are joined: quads but for each mark's first); the
    // car rolling to a stop afterwards adds nothing.
    EXPECT_GE(moments[1].sections - moments[0].sections, 60);
    EXPECT_GT(moments[1].quads, moments[0].quads);
    EXPECT_GT(moments[1].quads * 10, moments[1].marks * 8);
    EXPECT_EQ(moments[2].sections, moments[1].sections);
}

// The race camera's third view (three taps on CAM), high behind the car: after the slide the
// dirt round the car shows the marks' arcs; the same view of the same run before the slide shows
// little of that colour (the car's shadow and dust).
TEST_F(SkidmarksRun, MarksShowBehindTheCarAfterItsSlide) {
    struct Case {
        int at;
        bool after;
    } cases[] = {{1190, false}, {1500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.at));
        Script s = slide(c.at);
        for (int k = 0; k < 3; ++k)
            s.tap((c.after ? 1400 : 1100) + 10 * k, kRaceCamera);
        Picture p = shot(s, 6, c.at);
        ASSERT_EQ(p.width, 1280);
        const int seen = tyreMarksSeen(p);
        if (c.after) {
            EXPECT_GT(seen, 3000);
        } else {
            EXPECT_LT(seen, 1500);
        }
    }
}

TEST_F(SkidmarksRun, APickupDrivenThroughAMudPoolLeavesRuts) {
    Script s;
    s.touch(30, "down", 1, hud::kGas);
    struct Moment {
        int frame;
        bool ruts;
    } moments[] = {{150, false}, {260, true}};
    for (const Moment& m : moments) {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        SceneDump d;
        std::string why;
        ASSERT_TRUE(bin.play(s, m.frame, d, why, "--scene 2")) << why;
        // On the gravel before the pool, rolling straight, no marks; through the pool, ruts from
        // every wheel, joined.
        const int marks = number(d, "Skidmarks", "Skidmarks", "numMarks");
        EXPECT_EQ(sections(d, "Pickup", kPickupWheels), marks);
        if (m.ruts) {
            EXPECT_GE(marks, 16);
            for (const char* w : kPickupWheels)
                EXPECT_GE(number(d, std::string("Pickup/") + w, "WheelSkidmarks", "sectionsAdded"), 3) << w;
            EXPECT_GE(number(d, "Skidmarks", "Skidmarks", "quadCount"), marks - 8);
        } else {
            EXPECT_EQ(marks, 0);
        }
    }
}

// The ground behind the truck, between the HUD's wheel and pedals, as the chase view shows it.
TEST_F(SkidmarksRun, RutsInMudAndTracksInSnowShowBehindTheTruck) {
    struct Case {
        const char* level;
        int scene, at;
        bool (*print)(Rgb);
        bool (*ground)(Rgb);
        int least;
    } cases[] = {
        {"mud2", 2, 260, [](Rgb p) { return p.r < 46 && p.g < 32 && p.b < 20 && p.r > p.b; },
         [](Rgb p) { return p.r >= 50 && p.r <= 66 && p.g >= 36 && p.g <= 50 && p.b >= 19 && p.b <= 32; }, 2500},
        {"snow1", 9, 200,
         [](Rgb p) { return p.r >= 165 && p.r <= 205 && p.g >= 180 && p.g <= 215 && p.b >= 215 && p.b - p.r > 30; },
         [](Rgb p) { return p.r > 215 && p.g > 225 && p.b > 235; }, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Script s;
        s.touch(30, "down", 1, hud::kGas);
        Picture p = shot(s, c.scene, c.at);
        ASSERT_EQ(p.width, 1280);
        // Two ruts or tracks running back from the wheels, on the mud or the snow round them.
        EXPECT_GT(p.count(420, 420, 440, 290, c.print), c.least);
        EXPECT_GT(p.count(420, 420, 440, 290, c.ground), 40000);
        // Each of the two: one left of the truck's middle, one right.
        EXPECT_GT(p.count(420, 420, 220, 290, c.print), c.least / 3);
        EXPECT_GT(p.count(640, 420, 220, 290, c.print), c.least / 3);
    }
}

} // namespace
