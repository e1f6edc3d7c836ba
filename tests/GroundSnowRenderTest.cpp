// Fresh snow on the ground, drawn offscreen in process: the low-growth snow setting whitens flat
// terrain above the snow line, and leaves it its own colour without snow or below the line. The
// ground is drawn close by and from far off (where it is drawn without its detail picture), and
// both must agree: the look may not change where the two meet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/core/Assets.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/system/Quality.h"

namespace {

using tw::Color;
using tw::ShaderGlobals;

struct Case {
    const char* name;
    float intensity; // AGG_SnowIntensity
    float line;      // AGH_SnowMinimumHeight (the ground lies at 0)
    bool white;
};

// The mean colour of the middle of a picture of flat dirt seen straight down from `height`
// metres, in the sun, with the given snow.
Color groundSeenFrom(float height, const Case& c) {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    ShaderGlobals::clear();
    ShaderGlobals::setFloat("AGG_SnowIntensity", c.intensity);
    ShaderGlobals::setFloat("AGH_SnowMinimumHeight", c.line);
    ShaderGlobals::setFloat("AGH_SnowFadeHeight", 1);
    ShaderGlobals::setColor("_AmbientColor", {0.5f, 0.5f, 0.5f, 1});
    tw::SceneObject* ground = world.make("Ground");
    auto* terrain = ground->addComponent<tw::Terrain>();
    terrain->size = {400, 400};
    terrain->setHeights(101, 101, std::vector<float>(101 * 101, 0.0f));
    terrain->dirt.colour = {0.55f, 0.42f, 0.28f, 1};
    auto* drawn = ground->addComponent<tw::TerrainRenderer>();
    drawn->dirtTexture = drawn->mudTexture = drawn->snowTexture = drawn->rockTexture = ""; // plain grey
    tw::SceneObject* eye = world.make("Eye");
    eye->transform.localPosition = {200, height, 200};
    eye->transform.localRotation = tw::Quat::euler(90, 0, 0);
    auto* cam = eye->addComponent<tw::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 4;
    cam->farClip = height + 50;
    tw::SceneObject* sun = world.make("Sun");
    sun->transform.localRotation = tw::Quat::euler(60, 30, 0);
    sun->addComponent<tw::Light>()->intensity = 0.6f;
    tw::Renderer renderer(64, 64, nullptr);
    EXPECT_TRUE(renderer.ok()) << renderer.error();
    world.frames(1);
    renderer.drawFrame();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.readPixels(px, w, h));
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x, ++n)
            for (int k = 0; k < 3; ++k)
                sum[k] += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)];
    if (n == 0) return {};
    return {float(sum[0] / n / 255), float(sum[1] / n / 255), float(sum[2] / n / 255), 1};
}

} // namespace

TEST(GroundSnowRender, FlatGroundTurnsWhiteUnderSnowAboveTheSnowLineNearAndFar) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    const std::string savedRoot = tw::Assets::root();
    const int savedQuality = tw::Quality::level();
    tw::Assets::setRoot(sourceAssets());
    tw::Quality::setLevel(4);
    for (const Case& c : {Case{"snowing", 1, -100, true}, Case{"no snow", 0, -100, false},
                          Case{"snow line above the ground", 1, 5, false}}) {
        SCOPED_TRACE(c.name);
        // Close by, and from well past the distance the ground's detail is drawn to.
        Color near = groundSeenFrom(12, c), far = groundSeenFrom(150, c);
        for (const Color& seen : {near, far}) {
            if (c.white) {
                EXPECT_GT(seen.r, 0.8f); // white, not the dirt's brown
                EXPECT_GT(seen.g, 0.8f);
                EXPECT_GT(seen.b, 0.8f);
            } else {
                EXPECT_GT(seen.r, seen.b + 0.1f); // still brown
            }
        }
        EXPECT_NEAR(near.r, far.r, 0.03f);
        EXPECT_NEAR(near.g, far.g, 0.03f);
        EXPECT_NEAR(near.b, far.b, 0.03f);
    }
    tw::Quality::setLevel(savedQuality);
    ShaderGlobals::clear();
    tw::Assets::setRoot(savedRoot);
}
