// The lit shader's vegetation and snow, drawn offscreen in process: snow settles on the upward
// faces of trees and props above the snow line and never on plain meshes (the trucks), and the
// wind moves the tops of trees while it blows and nothing when it is off.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/system/Quality.h"
#include "tests/OffscreenTest.h"

namespace {

using tw::Color;
using tw::ShaderGlobals;
using tw::Vec3;

class FoliageRenderTest : public OffscreenTest {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    FoliageRenderTest() : OffscreenTest(kWidth, kHeight) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (!ready()) return;
        // Looking down at 35 degrees from the front, with the sun behind the eye.
        auto* cam = world.make("Camera");
        cam->transform.localPosition = {0, 4.5f, -5.5f};
        cam->transform.localRotation = tw::Quat::euler(35, 0, 0);
        cam->addComponent<tw::Camera>()->background = {0.1f, 0.2f, 0.3f, 1};
        auto* sun = world.make("Sun");
        sun->transform.localRotation = tw::Quat::euler(40, 10, 0);
        sun->addComponent<tw::Light>();
    }
    // A green box standing on its foot at `x` (the origin at its bottom, as the tree models have),
    // drawn as `kind` (0 plain, 1 tree, 3 prop).
    void stand(float x, float kind, Vec3 size = {1.5f, 1.5f, 1.5f}) {
        auto* m = tw::MaterialLibrary::instance().add("FoliageGreen" + std::to_string(int(kind)), "lit");
        m->setColor("_Color", {0.1f, 0.45f, 0.15f, 1});
        m->setFloat("_Foliage", kind);
        auto* o = world.make("Thing");
        o->transform.localPosition = {x, 0, 0};
        o->transform.localScale = size;
        auto* part = world.make("Part", o);
        part->transform.localPosition = {0, 0.5f, 0};
        auto* r = part->addComponent<tw::MeshRenderer>();
        r->mesh = tw::MeshLibrary::instance().find("box");
        r->material = m;
    }
    // The mean over a box of pixels, from the bottom-left.
    Color mean(int x0, int y0, int w, int h) const {
        double r = 0, g = 0, b = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
                r += pixels[i], g += pixels[i + 1], b += pixels[i + 2];
            }
        double n = 255.0 * w * h;
        return {float(r / n), float(g / n), float(b / n), 1};
    }
};

// Three boxes side by side (prop, tree, plain): the tops of the first two go white under snow,
// the plain one's stays green; a snow line above them, or no intensity, leaves all green.
TEST_F(FoliageRenderTest, SnowLiesOnTheTopsOfTreesAndPropsAboveTheSnowLineOnly) {
    stand(-2.6f, 3);
    stand(0, 1);
    stand(2.6f, 0);
    struct Case {
        const char* what;
        float intensity, lowest;
        bool snowy;
    };
    for (Case c : {Case{"snowing", 1, -100, true}, Case{"no snow", 0, -100, false},
                   Case{"snow line above the tops", 1, 5, false}}) {
        SCOPED_TRACE(c.what);
        for (const char* n : {"AGP_SnowIntensity", "AGT_SnowIntensity"})
            ShaderGlobals::setFloat(n, c.intensity);
        ShaderGlobals::setFloat("AGH_SnowMinimumHeight", c.lowest);
        ShaderGlobals::setFloat("AGH_SnowFadeHeight", 1);
        draw();
        // The top faces, seen from above in front: the upper middle of each box on screen.
        Color top[3] = {mean(30, 68, 12, 6), mean(77, 68, 12, 6), mean(119, 68, 12, 6)};
        // and the front faces below them, which stay green
        Color front[2] = {mean(30, 50, 12, 8), mean(77, 50, 12, 8)};
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(front[i].g, front[i].r + 0.1f) << "box " << i << "'s front is not green";
            if (c.snowy)
                EXPECT_GT(top[i].r, 0.6f) << "box " << i << " has no snow on top";
            else
                EXPECT_LT(top[i].r, 0.3f) << "box " << i << " is white";
        }
        EXPECT_LT(top[2].r, 0.3f) << "a plain mesh took snow";
        EXPECT_GT(top[2].g, top[2].r + 0.1f);
    }
}

// A tall tree in the wind: two frames a second apart differ where its top is, and are the same
// with the wind off.
TEST_F(FoliageRenderTest, TheWindSwaysTheTopOfATreeWhileItBlows) {
    stand(0, 1, {0.8f, 6, 0.8f});
    ShaderGlobals::setVector("AGW_WindDirection", {1, 0, 0});
    ShaderGlobals::setFloat("AGW_WindAmplitude", 1.0f);
    ShaderGlobals::setFloat("AGW_WindSpeed", 2);
    ShaderGlobals::setFloat("AGW_WindScale", 0.5f);
    ShaderGlobals::setFloat("AGW_WindTreeStiffness", 0);
    for (float on : {1.0f, 0.0f}) {
        SCOPED_TRACE(on > 0 ? "wind on" : "wind off");
        ShaderGlobals::setFloat("AGW_WindToggle", on);
        draw();
        std::vector<uint8_t> first = pixels;
        draw(45); // three quarters of a second later
        long changed = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            changed += std::abs(int(pixels[i + 1]) - int(first[i + 1])) > 20 ? 1 : 0;
        if (on > 0)
            EXPECT_GT(changed, 60) << "the tree did not move";
        else
            EXPECT_EQ(changed, 0) << "the tree moved with the wind off";
    }
}

} // namespace
