// The winch as the player sees it on the second mud level: the WINCH button opens it, the anchor
// post beside the road ahead shows its ring, and a tap on the post hooks it; the cable then runs
// from the truck's front to the post, a dark line over the road and the meadow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/Camera.h"
#include "tests/LevelScene.h"
#include "tests/MissionPlayer.h"

using namespace mission_play;

namespace {

constexpr int kTapAt = 100, kShotAt = 160;
constexpr Px kWinchButton{1170, 450}; // the HUD's WINCH button, right, above the horn

// A world point on a 1280x720 screen through the main camera, pixels from the bottom left.
Px onScreen(tw::Vec3 world) {
    tw::Camera* cam = tw::Camera::main();
    if (!cam) return {};
    const tw::Vec3 local = cam->transform().rotation().inverse() * (world - cam->transform().position());
    const double t = std::tan(cam->fieldOfView * tw::kDegToRad * 0.5), aspect = 1280.0 / 720.0;
    return {(local.x / (local.z * t * aspect) + 1) * 640, (local.y / (local.z * t) + 1) * 360};
}

class WinchScreenshot : public BinaryTest {};

TEST_F(WinchScreenshot, TheCableRunsFromTheTruckToTheTappedAnchor) {
    // Where the post, the drum and a point of the cable show at the tap and at the shot, from the
    // same level played the same way in this process (a run is the same frame for frame).
    Px post, drum, post2;
    {
        LevelScene level(2, 0);
        level.frames(kTapAt);
        tw::SceneObject& anchor = level.at("Anchors/Anchor1");
        post = onScreen(anchor.transform.position() + tw::Vec3{0, 1.2f, 0});
        level.frames(kShotAt - kTapAt);
        drum = onScreen(level.truck().transform.position() + level.truck().transform.forward() * 2.0f);
        post2 = onScreen(anchor.transform.position());
    }
    Script s;
    s.tap(40, kWinchButton);
    s.tap(kTapAt, post);
    SceneDump seen;
    Picture p = shot(s, 2, kShotAt, &seen);
    ASSERT_EQ(p.width, 1280);
    EXPECT_TRUE(seen.shown("HUD/ControlPanel/WinchControls"));
    EXPECT_TRUE(seen.shown("HUD/ControlPanel/WinchCloseButton"));
    const std::string truck = seen.tagged("Vehicle");
    const json* enabled = nullptr;
    if (const json* cable = seen.object(truck + "/WinchCable"))
        for (const json& c : (*cable)["components"])
            if (c.value("type", "") == "LineRenderer") enabled = &c["enabled"];
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->get<bool>()) << "the cable is not drawn; the tap was at " << post.x << ", " << post.y;

    // Along the cable's far half (the near end runs behind the cab) the line is dark, and the
    // meadow just left of it is not.
    auto dark = [](Rgb c) { return c.r < 55 && c.g < 55 && c.b < 55; };
    int onLine = 0, beside = 0, samples = 0;
    for (double u = 0.6; u <= 0.95; u += 0.05, ++samples) {
        const int x = static_cast<int>(drum.x + (post2.x - drum.x) * u);
        const int y = 720 - static_cast<int>(drum.y + (post2.y - drum.y) * u);
        onLine += p.count(x - 3, y - 3, 7, 7, dark) > 0;
        beside += p.count(x - 33, y - 3, 7, 7, dark) > 0;
    }
    EXPECT_GE(onLine, samples - 1) << "drum " << drum.x << ", " << drum.y << "; post " << post2.x << ", " << post2.y;
    EXPECT_LE(beside, 1);
    // The post's ring: yellow round the post's foot.
    auto yellow = [](Rgb c) { return c.r > 170 && c.g > 130 && c.b < 90; };
    EXPECT_GT(p.count(static_cast<int>(post2.x) - 40, 720 - static_cast<int>(post2.y) - 20, 80, 40, yellow), 20);
}

} // namespace
