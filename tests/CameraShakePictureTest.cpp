// The collision shake as the player sees it: the light truck at rest on the first mud level, the
// chase view drawn offscreen at 1280x720 while a side knock plays out on the view. With the
// trucks' own throw, a 15 m/s knock moves the truck across the picture by a small part of its
// width (at the rig's default throw it jumps by half its width) and the view is back within a
// second; a 4.9 m/s knock moves nothing. The most thrown frame is left in the temporary folder
// (tarnwick-shake-15.png) for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "camera/TruckCam.h"
#include "platform/physics/Collider.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/PngFile.h"
#include "platform/render/Renderer.h"
#include "tests/LevelScene.h"
#include "tests/Picture.h"

namespace fs = std::filesystem;
using tw::Vec3;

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

} // namespace

// One level, one rig: first the knock below the threshold, then the 15 m/s one, each watched for
// a second. The truck's paint is measured every other frame; the smoke over it moves its centre by
// a pixel or two on its own.
TEST(CameraShakePicture, ASideKnockShakesTheViewWithoutThrowingTheTruckOutOfTheMiddle) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    LevelScene level(1, 0);
    tw::Renderer renderer(1280, 720, nullptr);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    level.seconds(2); // the truck has come down on its wheels and the chase has settled
    auto* rig = level.truck().getComponentInChildren<TruckCam>();
    ASSERT_NE(rig, nullptr);
    auto look = [&] {
        renderer.drawFrame();
        Picture p;
        EXPECT_TRUE(renderer.readPixels(p.rgba, p.width, p.height));
        return p;
    };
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
            level.frames(1);
            if (f % 2) continue;
            const Picture p = look();
            last = truckIn(p);
            farthest = std::max(farthest, std::fabs(last.x - rest.x));
            if (f == 8 && c.speed == 15) {
                std::string why;
                tw::writePng((fs::temp_directory_path() / "tarnwick-shake-15.png").string(), p.width, p.height, p.rgba,
                             why);
            }
        }
        EXPECT_GE(farthest, c.least) << "the knock does not show";
        EXPECT_LE(farthest, c.most) << "the view jumps rather than shakes";
        EXPECT_LT(std::fabs(last.x - rest.x), 4) << "the view has not settled a second on";
    }
}
