// The collision shake as the player sees it: the light truck at rest on the first mud level, the
// chase view drawn offscreen at 1280x720 while a side knock plays out on the view. With the
// trucks' own throw, a 15 m/s knock moves the truck across the picture by a small part of its
// width (at the rig's default throw it jumps by half its width) and the view is back within a
// second; a 4.9 m/s knock moves nothing. The most thrown frame is left in the temporary folder
// (tarnwick-shake-15.png) for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/Collider.h"
#include "tests/LevelPicture.h"

namespace {

bool paint(Rgb p) { return p.r > 110 && p.r > 2 * p.g && p.r > 2 * p.b; } // the truck's red body

// Where the truck's paint is across the picture: its mean column, and how many pixels.
struct Spot {
    double x = 0;
    int pixels = 0;
};
Spot truckIn(const Picture& p) {
    Spot s;
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (paint(p.at(x, y))) {
                sum += x;
                ++s.pixels;
            }
    s.x = s.pixels ? sum / s.pixels : 0;
    return s;
}

tw::Collision sideKnock(const TruckCam& rig, float speed) {
    tw::Collision c;
    c.relativeVelocity = rig.transform().right() * speed;
    c.contacts.push_back({{0, 0, 0}, rig.transform().right(), 0});
    return c;
}

class CameraShakePicture : public LevelPicture {};

} // namespace

// One level, one rig: first the knock below the threshold, then the 15 m/s one, each watched for
// a second. The truck's paint is measured every other frame; the smoke over it moves its centre by
// a pixel or two on its own.
TEST_F(CameraShakePicture, ASideKnockShakesTheViewWithoutThrowingTheTruckOutOfTheMiddle) {
    const Spot rest = truckIn(look());
    ASSERT_GT(rest.pixels, 5000) << "no truck in the middle of the view";

    struct Case {
        float speed;     // m/s along the rig's right and the contact normal
        int least, most; // pixels the truck's middle moves at its farthest
    } cases[] = {{4.9f, 0, 3}, {15, 15, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s");
        rig->Collision(sideKnock(*rig, c.speed));
        double farthest = 0;
        Spot last;
        for (int f = 1; f <= 60; ++f) {
            level->frames(1);
            if (f % 2) continue;
            const Picture p = look();
            last = truckIn(p);
            farthest = std::max(farthest, std::fabs(last.x - rest.x));
            if (f == 8 && c.speed == 15) keep(p, "tarnwick-shake-15.png");
        }
        EXPECT_GE(farthest, c.least) << "the knock does not show";
        EXPECT_LE(farthest, c.most) << "the view jumps rather than shakes";
        EXPECT_LT(std::fabs(last.x - rest.x), 4) << "the view has not settled a second on";
    }
}
