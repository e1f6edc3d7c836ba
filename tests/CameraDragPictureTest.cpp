// The view orbited by a finger, in the real binary: the first mud level, a drag over the HUD's
// view area 2.5 s in (after the area has found the rig), then the frame 4 s in. A drag that began
// on the gas pedal and slides over the area is the pedal's, not the view's.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

using namespace mission_play;

namespace {

constexpr Px kViewArea{640, 470}; // the middle of the HUD's view drag area

bool paint(Rgb p) { return p.r > 110 && p.r > 2 * p.g && p.r > 2 * p.b; } // the truck's red body

// Columns of the middle of the picture (clear of the HUD's controls) that show the truck's body.
int truckColumns(const Picture& p) {
    int n = 0;
    for (int x = 380; x < 900; ++x)
        if (p.count(x, 150, 1, 300, paint) >= 5) ++n;
    return n;
}

double turn(double a) { return std::remainder(a, 360.0); }

} // namespace

class CameraDragPicture : public BinaryTest {};

TEST_F(CameraDragPicture, ADragOverTheViewAreaOrbitsTheChaseViewAroundTheTruck) {
    struct Case {
        const char* what;
        Px from, to;
        double orbit; // degrees the view turns round the truck
    } cases[] = {
        {"no drag", {}, {}, 0},
        // 350 pixels to the right at 1/7 degree a pixel.
        {"a drag over the view area", {kViewArea.x - 175, kViewArea.y}, {kViewArea.x + 175, kViewArea.y}, 50},
        {"a drag from the gas pedal into the view area", hud::kGas, kViewArea, 0},
    };
    int rearColumns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        if (c.from.x > 0) {
            s.pointer(150, "down", c.from);
            for (int i = 1; i <= 10; ++i)
                s.pointer(150 + 2 * i, "move",
                          {c.from.x + (c.to.x - c.from.x) * i / 10.0, c.from.y + (c.to.y - c.from.y) * i / 10.0});
            s.pointer(172, "up", c.to);
        }
        SceneDump seen;
        Picture p = shot(s, 1, 240, &seen);
        ASSERT_EQ(p.width, 1280);
        const double truck = seen.heading("Pickup"), rig = seen.heading("Pickup/CameraRig");
        EXPECT_NEAR(turn(rig - truck), c.orbit, 2.5);
        const int columns = truckColumns(p);
        EXPECT_GT(columns, 100) << "the truck is not in the middle of the view";
        if (c.orbit == 0 && rearColumns == 0) rearColumns = columns;
        // Seen from the side the truck is nearly twice as long as it is wide from behind.
        if (c.orbit > 0) {
            EXPECT_GT(columns, rearColumns * 3 / 2);
        }
    }
}
