// Marks on the ground through the real binary: a race car thrown into a slide on the first track
// (driven from looks at the live run) leaves joined marks that stop growing once the slide is
// over and show behind it; the pickup driven straight through the first mud pool of the second
// mud level leaves ruts in it, and on the first snow level tracks behind it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/LiveBinary.h"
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
    // The player's car on the first track, played live: gas once the computer cars have left
    // the grid (they shove it off the line), a look every tenth of a second, the gas held under
    // 38 km/h, and from the first look that sees the car 70 m from where it stood (on the
    // straight, before the first bend), full gas, the left button and the handbrake for 120
    // frames, when every finger lets go. The slide starts at the frame after that look
    // (`start`); `seen` gets the scene at that look and at each of `after` frames past the start,
    // and `steps` every touch, to replay the run.
    struct Slide {
        int64_t start = 0;
        std::vector<SceneDump> seen;
        std::vector<json> steps;
        std::string journal; // where the car was at each look, for a failure's message
    };
    bool slide(const std::vector<int64_t>& after, Slide& out, std::string& why) {
        constexpr int64_t kGo = 450, kGiveUp = 2000;
        std::filesystem::create_directories(dir / "live");
        live_play::LiveBinary live(dir / "live");
        if (!live.start({"--frames", "3000", "--scene", "6"}, why)) return false;
        auto touch = [&](int64_t frame, const char* phase, int finger, Px at) {
            live.add({{"frame", frame}, {"touch", phase}, {"id", finger}, {"x", at.x}, {"y", at.y}});
        };
        std::vector<std::string> only{"Cars/Player", "Skidmarks"};
        for (const char* w : kPlayerWheels)
            only.push_back(std::string("Cars/Player/") + w);
        std::vector<double> from;
        bool gas = false;
        for (int64_t f = kGo;; f += 6) {
            if (f > kGiveUp) {
                why = "the car did not come 70 m by frame " + std::to_string(kGiveUp);
                return false;
            }
            SceneDump d;
            if (!live.look(f, d, why, only)) return false;
            const std::vector<double> at = d.position("Cars/Player");
            const json* kmh = d.field("Cars/Player", "VehicleControl", "speed");
            if (at.size() != 3 || !kmh || !kmh->is_number()) {
                why = "no car in the look at frame " + std::to_string(f);
                return false;
            }
            if (from.empty()) from = at;
            const json* gear = d.field("Cars/Player", "VehicleControl", "currentGear");
            out.journal += "  frame " + std::to_string(f) + ": at " + std::to_string(at[0]) + ", " +
                           std::to_string(at[2]) + " gear " + (gear ? gear->dump() : "?") + " " +
                           std::to_string(kmh->get<double>()) + " km/h\n";
            if (std::hypot(at[0] - from[0], at[2] - from[2]) >= 70) {
                out.start = f + 1;
                out.seen.push_back(std::move(d));
                break;
            }
            const bool want = kmh->get<double>() < 38;
            if (want != gas) touch(f + 1, want ? "down" : "up", 1, kRaceGas);
            gas = want;
        }
        if (!gas) touch(out.start, "down", 1, kRaceGas); // full gas through the slide
        touch(out.start, "down", 2, kRaceLeft);
        touch(out.start, "down", 3, kRaceHandbrake);
        touch(out.start + 120, "up", 2, kRaceLeft);
        touch(out.start + 120, "up", 3, kRaceHandbrake);
        touch(out.start + 120, "up", 1, kRaceGas);
        for (int64_t a : after) {
            out.seen.emplace_back();
            if (!live.look(out.start + a, out.seen.back(), why, only)) return false;
        }
        live.finish(true);
        for (const json& st : live.sent())
            if (st.contains("touch")) out.steps.push_back(st);
        return true;
    }
    // The slide's touches up to frame `end` (a script may not outlast its run).
    static Script replay(const Slide& slide, int64_t end) {
        Script s;
        for (const json& st : slide.steps)
            if (st["frame"].get<int64_t>() <= end)
                s.touch(st["frame"].get<int64_t>(), st["touch"].get<std::string>().c_str(), st["id"].get<int>(),
                        Px{st["x"].get<double>(), st["y"].get<double>()});
        return s;
    }
};

TEST_F(SkidmarksRun, ASlidingRaceCarLeavesJoinedMarksThatStopWhenTheSlideDoes) {
    Slide run;
    std::string why;
    // As the slide starts, as every finger lets go, once the slide has died out, and when the car
    // has rolled to a stop.
    ASSERT_TRUE(slide({120, 180, 360}, run, why)) << why;
    struct Moment {
        int sections, quads, marks;
    } moments[4];
    for (size_t i = 0; i < 4; ++i) {
        const SceneDump& d = run.seen[i];
        SCOPED_TRACE("look " + std::to_string(i));
        moments[i] = {sections(d, "Cars/Player", kPlayerWheels), number(d, "Skidmarks", "Skidmarks", "quadCount"),
                      number(d, "Skidmarks", "Skidmarks", "numMarks")};
        EXPECT_EQ(d.position("Skidmarks"), (std::vector<double>{0, 0, 0}));
        if (i >= 2) {
            for (const char* w : kPlayerWheels)
                EXPECT_EQ(number(d, std::string("Cars/Player/") + w, "WheelSkidmarks", "lastSkidmark"), -1) << w;
        }
    }
    // The slide marks (every wheel's sections are joined: quads but for each mark's first); the
    // car rolling to a stop afterwards adds nothing.
    EXPECT_GE(moments[1].sections - moments[0].sections, 60) << run.journal;
    EXPECT_GT(moments[1].quads, moments[0].quads);
    EXPECT_GT(moments[1].quads * 10, moments[1].marks * 8);
    EXPECT_EQ(moments[3].sections, moments[2].sections);
}

// The race camera's third view (three taps on CAM), high behind the car: after the slide the
// dirt round the car shows the marks' arcs, far more of that colour than the same view of the
// same run just before the slide (the car's shadow, dust and the dirt's darker patches).
TEST_F(SkidmarksRun, MarksShowBehindTheCarAfterItsSlide) {
    Slide run;
    std::string why;
    ASSERT_TRUE(slide({}, run, why)) << why;
    int seen[2] = {0, 0};
    const int64_t at[2] = {-10, 300}, tapsAt[2] = {-100, 200}; // frames from the slide's start
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(run.start + at[i]));
        Script s = replay(run, run.start + at[i]);
        for (int k = 0; k < 3; ++k)
            s.tap(run.start + tapsAt[i] + 10 * k, kRaceCamera);
        Picture p = shot(s, 6, static_cast<int>(run.start + at[i]));
        ASSERT_EQ(p.width, 1280);
        seen[i] = tyreMarksSeen(p);
    }
    EXPECT_GT(seen[1], 3000) << "before the slide " << seen[0];
    EXPECT_GT(seen[1], 2 * seen[0]) << "before the slide " << seen[0] << ", after it " << seen[1];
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
