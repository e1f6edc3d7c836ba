// The lit shader's vegetation and snow, drawn offscreen in process: snow settles on the upward
// faces of trees and props above the snow line and never on plain meshes (the trucks), and the
// wind moves the tops of trees, and their shadows, while it blows and nothing when it is off;
// grass shows near the eye only, sways and takes its own snow.

#include <gtest/gtest.h>

#include <cmath>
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
    static constexpr int kFootRow = 40; // rows from the bottom below the shadow test's tree's foot
    tw::SceneObject* sun = nullptr;
    tw::SceneObject* cam = nullptr;

    FoliageRenderTest() : OffscreenTest(kWidth, kHeight) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (!ready()) return;
        // Looking down at 35 degrees from the front, with the sun behind the eye.
        cam = world.make("Camera");
        cam->transform.localPosition = {0, 4.5f, -5.5f};
        cam->transform.localRotation = tw::Quat::euler(35, 0, 0);
        cam->addComponent<tw::Camera>()->background = {0.1f, 0.2f, 0.3f, 1};
        sun = world.make("Sun");
        sun->transform.localRotation = tw::Quat::euler(40, 10, 0);
        sun->addComponent<tw::Light>();
    }
    // A green box standing on its foot at `x` (the origin at its bottom, as the tree models have),
    // drawn as `kind` (0 plain, 1 tree, 3 prop).
    tw::MeshRenderer* stand(float x, float kind, Vec3 size = {1.5f, 1.5f, 1.5f}, float z = 0) {
        auto* m = tw::MaterialLibrary::instance().add("FoliageGreen" + std::to_string(int(kind)), "lit");
        m->setColor("_Color", {0.1f, 0.45f, 0.15f, 1});
        m->setFloat("_Foliage", kind);
        auto* o = world.make("Thing");
        o->transform.localPosition = {x, 0, z};
        o->transform.localScale = size;
        auto* part = world.make("Part", o);
        part->transform.localPosition = {0, 0.5f, 0};
        auto* r = part->addComponent<tw::MeshRenderer>();
        r->mesh = tw::MeshLibrary::instance().find("box");
        r->material = m;
        return r;
    }
    // A floor `size` metres across under everything, in `colour`.
    void floor(float size, Color colour) {
        auto* ground = tw::MaterialLibrary::instance().add("FoliageGround", "lit");
        ground->setColor("_Color", colour);
        auto* o = world.make("Floor");
        o->transform.localScale = {size, 1, size};
        auto* plane = o->addComponent<tw::MeshRenderer>();
        plane->mesh = tw::MeshLibrary::instance().find("plane");
        plane->material = ground;
    }
    // The trees' wind across the view (along +x) at `amplitude`, their tops free to bend; whether
    // it blows is AGW_WindToggle's.
    static void windAcross(float amplitude) {
        ShaderGlobals::setVector("AGW_WindDirection", {1, 0, 0});
        ShaderGlobals::setFloat("AGW_WindAmplitude", amplitude);
        ShaderGlobals::setFloat("AGW_WindSpeed", 2);
        ShaderGlobals::setFloat("AGW_WindScale", 0.5f);
        ShaderGlobals::setFloat("AGW_WindTreeStiffness", 0);
    }
    // Draws a picture and another three quarters of a second later: the first is handed back, the
    // later one is left in `pixels`.
    std::vector<uint8_t> drawTwiceApart() {
        draw();
        std::vector<uint8_t> first = pixels;
        draw(45);
        return first;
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
    windAcross(1.0f);
    for (float on : {1.0f, 0.0f}) {
        SCOPED_TRACE(on > 0 ? "wind on" : "wind off");
        ShaderGlobals::setFloat("AGW_WindToggle", on);
        const std::vector<uint8_t> first = drawTwiceApart();
        long changed = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            changed += std::abs(int(pixels[i + 1]) - int(first[i + 1])) > 20 ? 1 : 0;
        if (on > 0)
            EXPECT_GT(changed, 60) << "the tree did not move";
        else
            EXPECT_EQ(changed, 0) << "the tree moved with the wind off";
    }
}

// A tree casting its shadow towards the eye, the wind across the view: the shadow on the ground
// in front of the tree's foot (where the tree itself never is on screen) moves between two
// frames as the tree's top does, and stands still with the wind off.
TEST_F(FoliageRenderTest, ASwayingTreesShadowMovesWithIt) {
    floor(30, {0.6f, 0.6f, 0.6f, 1});
    stand(0, 1, {0.5f, 4, 0.5f}, 3)->castShadows = true;
    // The sun behind the tree, so its shadow falls towards the eye.
    sun->transform.localRotation = tw::Quat::euler(35, 180, 0);
    windAcross(1.5f);
    for (float on : {1.0f, 0.0f}) {
        SCOPED_TRACE(on > 0 ? "wind on" : "wind off");
        ShaderGlobals::setFloat("AGW_WindToggle", on);
        const std::vector<uint8_t> first = drawTwiceApart();
        // The shadow's dark on the ground below the tree's foot on screen.
        long changed = 0, dark = 0;
        for (int y = 0; y < kFootRow; ++y)
            for (int x = 0; x < width; ++x) {
                size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
                changed += std::abs(int(pixels[i]) - int(first[i])) > 20 ? 1 : 0;
                dark += pixels[i] < 120 ? 1 : 0;
            }
        EXPECT_GT(dark, 40) << "no shadow on the ground before the tree";
        if (on > 0)
            EXPECT_GT(changed, 20) << "the shadow stood still while the tree swayed";
        else
            EXPECT_EQ(changed, 0) << "the shadow moved with the wind off";
    }
}

// Grass as the levels have it: clumps of blades in one mesh, each vertex's height above its
// clump's foot in uv.y. Grass far from the eye sinks into the ground (within one mesh) or is left
// out (a mesh wholly that far), so a second clump 40 m off changes no pixel of the picture, while
// one 18 m off shows; the wind moves the near one, and the grass's snow whitens it.
TEST_F(FoliageRenderTest, GrassShowsNearTheEyeSinksAwayFarOffAndSwaysInTheWind) {
    cam->transform.localRotation = tw::Quat::euler(8, 0, 0); // looking along the ground
    floor(200, {0.45f, 0.35f, 0.25f, 1});
    auto* grass = tw::MaterialLibrary::instance().add("FoliageGrass", "lit");
    grass->setColor("_Color", {0.2f, 0.6f, 0.15f, 1});
    grass->setFloat("_Foliage", 2);
    // Three broad blades round a foot at (x, 0, z) of the mesh, 2.5 m tall.
    auto clump = [](std::vector<tw::MeshVertex>& v, std::vector<uint32_t>& idx, float x, float z) {
        for (int b = 0; b < 3; ++b) {
            float a = float(b) * 2.1f;
            Vec3 side{std::cos(a) * 0.8f, 0, std::sin(a) * 0.8f};
            for (Vec3 p : {Vec3{x, 0, z} - side, Vec3{x, 0, z} + side, Vec3{x + 0.2f, 2.5f, z}}) {
                tw::MeshVertex m;
                m.position = p, m.normal = {0, 1, 0}, m.uv = {0, p.y};
                idx.push_back(uint32_t(v.size()));
                v.push_back(m);
            }
        }
    };
    auto field = [&](const char* name, std::vector<Vec3> feet, Vec3 at) {
        std::vector<tw::MeshVertex> v;
        std::vector<uint32_t> idx;
        for (Vec3 f : feet)
            clump(v, idx, f.x - at.x, f.z - at.z);
        auto mesh = std::make_shared<tw::Mesh>(name);
        mesh->set(std::move(v), std::move(idx));
        auto* o = world.make(name);
        o->transform.localPosition = at;
        auto* r = o->addComponent<tw::MeshRenderer>();
        r->mesh = mesh;
        r->material = grass;
        return o;
    };
    const Vec3 nearFoot{-1.5f, 0, 4}; // 9.5 m from the eye
    auto picture = [&](std::vector<tw::SceneObject*> made) {
        draw();
        std::vector<uint8_t> p = pixels;
        for (auto* o : made)
            o->destroy();
        world.frames(1);
        return p;
    };
    const std::vector<uint8_t> bare = picture({});
    const std::vector<uint8_t> alone = picture({field("Alone", {nearFoot}, nearFoot)});
    EXPECT_NE(alone, bare) << "the near clump does not show";
    struct Case {
        const char* what;
        float far; // metres ahead of the eye
        bool merged, shows;
    };
    for (Case c : {Case{"one mesh, 18 m", 12.5f, true, true}, Case{"one mesh, 40 m", 34.5f, true, false},
                   Case{"two meshes, 18 m", 12.5f, false, true}, Case{"two meshes, 40 m", 34.5f, false, false}}) {
        SCOPED_TRACE(c.what);
        const Vec3 farFoot{1.5f, 0, c.far};
        std::vector<tw::SceneObject*> made;
        if (c.merged)
            made = {field("Both", {nearFoot, farFoot}, nearFoot)};
        else
            made = {field("Near", {nearFoot}, nearFoot), field("Far", {farFoot}, farFoot)};
        const std::vector<uint8_t> both = picture(made);
        if (c.shows)
            EXPECT_NE(both, alone) << "the second clump does not show";
        else
            EXPECT_EQ(both, alone) << "grass far off shows";
    }
    // The near clump in the wind: two frames three quarters of a second apart differ.
    ShaderGlobals::setVector("AGW_WindDirection", {1, 0, 0});
    ShaderGlobals::setFloat("AGW_WindToggle", 1);
    ShaderGlobals::setFloat("AGW_WindGrassAmplitude", 0.6f);
    ShaderGlobals::setFloat("AGW_WindGrassSpeed", 3);
    field("Windy", {nearFoot}, nearFoot);
    const std::vector<uint8_t> first = drawTwiceApart();
    EXPECT_NE(first, pixels) << "the grass did not sway";
    // Still air, and the grass's snow: white on the blades (turned up here) or none at all.
    ShaderGlobals::setFloat("AGW_WindToggle", 0);
    ShaderGlobals::setFloat("AGH_SnowMinimumHeight", -100);
    for (float snow : {1.0f, 0.0f}) {
        SCOPED_TRACE(snow > 0 ? "snowing" : "no snow");
        ShaderGlobals::setFloat("AGG_SnowIntensity", snow);
        draw();
        long white = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            white += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200 ? 1 : 0;
        if (snow > 0)
            EXPECT_GT(white, 20) << "no snow on the grass";
        else
            EXPECT_EQ(white, 0) << "white grass without snow";
    }
}

} // namespace
