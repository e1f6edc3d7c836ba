// The renderer drawing small scenes offscreen, checked by the colours of regions of the picture;
// meshes, particles and materials on their own. GL tests skip when no context can be made here.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "TestWorld.h"
#include "platform/core/Assets.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Atmosphere.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/PngFile.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/render/Shaders.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/system/Quality.h"
#include "tests/OffscreenTest.h"

using tw::Color;
using tw::Quat;
using tw::Vec3;

namespace {

struct Rgb {
    int r, g, b;
};

bool near(Rgb p, Color c, int tolerance = 12) {
    return std::abs(p.r - int(c.r * 255 + 0.5f)) <= tolerance && std::abs(p.g - int(c.g * 255 + 0.5f)) <= tolerance &&
           std::abs(p.b - int(c.b * 255 + 0.5f)) <= tolerance;
}

std::string show(Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

} // namespace

class RenderTest : public OffscreenTest {
protected:
    static constexpr int kWidth = 160, kHeight = 90;
    const Color background{0.1f, 0.2f, 0.3f, 1};

    RenderTest() : OffscreenTest(kWidth, kHeight) {}

    tw::Camera* camera(Vec3 at = {0, 0, -3}, Quat rotation = Quat::identity()) {
        auto* o = world.make("Camera");
        o->transform.localPosition = at;
        o->transform.localRotation = rotation;
        auto* c = o->addComponent<tw::Camera>();
        c->background = background;
        return c;
    }
    tw::MeshRenderer* shape(const std::string& mesh, tw::Material* m, Vec3 at = {}, Vec3 size = Vec3::one()) {
        auto* o = world.make(mesh);
        o->transform.localPosition = at;
        o->transform.localScale = size;
        auto* r = o->addComponent<tw::MeshRenderer>();
        r->mesh = tw::MeshLibrary::instance().find(mesh);
        r->material = m;
        return r;
    }
    tw::Material* material(const std::string& name, const std::string& shader, Color c,
                           const char* property = "_Color") {
        auto* m = tw::MaterialLibrary::instance().add(name, shader);
        m->setColor(property, c);
        return m;
    }
    void sun() {
        auto* o = world.make("Sun");
        o->transform.localRotation = Quat::euler(30, 20, 0); // shining forward and down
        o->addComponent<tw::Light>();
    }
    // x, y from the bottom-left, in pixels.
    Rgb at(int x, int y) const {
        size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    Rgb atFraction(float fx, float fy) const {
        return at(std::clamp(int(fx * width), 0, width - 1), std::clamp(int(fy * height), 0, height - 1));
    }
};

TEST_F(RenderTest, ALitRedBoxIsRedInTheMiddleAndTheBackgroundElsewhere) {
    camera();
    sun();
    shape("box", material("RtRed", "lit", {1, 0, 0, 1}), {}, {1, 1, 1});
    draw();
    Rgb middle = atFraction(0.5f, 0.5f);
    EXPECT_GT(middle.r, 90) << show(middle);
    EXPECT_LT(middle.g, 30) << show(middle);
    EXPECT_LT(middle.b, 30) << show(middle);
    for (auto [fx, fy] : {std::pair{0.02f, 0.02f}, {0.98f, 0.98f}, {0.1f, 0.5f}, {0.9f, 0.5f}})
        EXPECT_TRUE(near(atFraction(fx, fy), background)) << fx << "," << fy << ": " << show(atFraction(fx, fy));
}

TEST_F(RenderTest, LightingFollowsTheSun) {
    // The face turned to the light is brighter than one lit by ambient light alone.
    camera();
    auto* o = world.make("Sun");
    o->transform.localRotation = Quat::euler(0, 0, 0); // shining along +z, onto the face we see
    auto* light = o->addComponent<tw::Light>();
    shape("box", material("RtWhite", "lit", {1, 1, 1, 1}));
    draw();
    int lit = atFraction(0.5f, 0.5f).r;
    light->intensity = 0;
    draw();
    int ambientOnly = atFraction(0.5f, 0.5f).r;
    EXPECT_GT(lit, ambientOnly + 60);
    EXPECT_GT(ambientOnly, 40); // ambient still shows the shape
}

TEST_F(RenderTest, AnOrthographicCameraOfSizeSFramesAUnitQuad) {
    renderer.reset();
    start(200, 100);
    for (float size : {1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE("size " + std::to_string(size));
        world.scene().clear();
        auto* cam = camera({0, 0, -5});
        cam->orthographic = true;
        cam->orthographicSize = size;
        shape("quad", material("RtUnlit", "unlit", {1, 1, 1, 1}));
        draw();
        // The quad's half-extent 0.5 of a half-height `size`: fractions of the picture from the
        // centre, the same both ways in world units (aspect 2).
        float halfY = 0.5f / size * 0.5f, halfX = halfY / 2;
        float in = 0.7f, out = 1.3f;
        Color white{1, 1, 1, 1};
        EXPECT_TRUE(near(atFraction(0.5f + halfX * in, 0.5f), white));
        EXPECT_TRUE(near(atFraction(0.5f - halfX * in, 0.5f), white));
        EXPECT_TRUE(near(atFraction(0.5f, 0.5f + halfY * in), white));

        EXPECT_TRUE(near(atFraction(0.5f, 0.5f - halfY * in), white));
        EXPECT_TRUE(near(atFraction(0.5f + halfX * out, 0.5f), background));
        EXPECT_TRUE(near(atFraction(0.5f - halfX * out, 0.5f), background));
        EXPECT_TRUE(near(atFraction(0.5f, 0.5f + halfY * out), background));
        EXPECT_TRUE(near(atFraction(0.5f, 0.5f - halfY * out), background));
    }
}

TEST_F(RenderTest, APerspectiveCameraShowsNearThingsLarger) {
    auto* cam = camera({0, 0, -3});
    cam->fieldOfView = 60;
    shape("quad", material("RtUnlit", "unlit", {1, 1, 1, 1}));
    // tan(30 deg) * 3 m = 1.73 m of half-height: the 0.5 m half-quad covers 29% of it.
    draw();
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f + 0.25f * 0.5f), {1, 1, 1, 1}));
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f + 0.33f * 0.5f), background));
    cam->fieldOfView = 20; // zoomed in: the quad now overfills the picture's height
    draw();
    EXPECT_TRUE(near(atFraction(0.5f, 0.95f), {1, 1, 1, 1}));
}

TEST_F(RenderTest, ARingMaterialDrawsOneColourWhicheverNameSetIt) {
    camera();
    auto* ring = tw::MaterialLibrary::instance().add("RtRing", "ring");
    shape("quad", ring);
    sun();
    tw::ShaderGlobals::setColor("_AmbientColor", {1, 1, 1, 1}); // full ambient: colour as set

    ring->setColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(ring->getColor("_DiffuseColor"), (Color{0, 1, 0, 1}));
    draw();
    Rgb viaColor = atFraction(0.5f, 0.5f);
    EXPECT_GT(viaColor.g, 200) << show(viaColor);
    EXPECT_LT(viaColor.r, 30) << show(viaColor);

    ring->setColor("_DiffuseColor", {0, 0, 1, 1});
    EXPECT_EQ(ring->getColor("_Color"), (Color{0, 0, 1, 1}));
    draw();
    Rgb viaDiffuse = atFraction(0.5f, 0.5f);
    EXPECT_GT(viaDiffuse.b, 200) << show(viaDiffuse);
    EXPECT_LT(viaDiffuse.g, 30) << show(viaDiffuse);
}

TEST_F(RenderTest, RingMaterialsFromTheMaterialsFileAreLinkedToo) {
    std::string file = testing::TempDir() + "/rt_materials-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << R"({"RtFileRing": {"shader": "ring", "colors": {"_DiffuseColor": [1, 0.5, 0, 1]}},
                              "RtFileLit": {"shader": "lit", "colors": {"_Color": [1, 1, 1, 1]}}})";
    std::string error;
    ASSERT_TRUE(tw::MaterialLibrary::instance().load(file, error)) << error;
    tw::Material* ring = tw::MaterialLibrary::instance().find("RtFileRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getColor("_Color"), (Color{1, 0.5f, 0, 1}));
    ring->setColor("_Color", {0.2f, 0.3f, 0.4f, 1});
    EXPECT_EQ(ring->getColor("_DiffuseColor"), (Color{0.2f, 0.3f, 0.4f, 1}));
    // Other shaders keep their names apart.
    tw::Material* lit = tw::MaterialLibrary::instance().find("RtFileLit");
    lit->setColor("_Color", {0, 0, 0, 1});
    EXPECT_FALSE(lit->hasColor("_DiffuseColor"));
}

TEST_F(RenderTest, FogTurnsFarThingsToTheFogColour) {
    camera();
    sun();
    auto* o = world.make("Weather");
    auto* air = o->addComponent<tw::Atmosphere>();
    air->fogColor = {0.9f, 0.9f, 0.2f, 1};
    air->fogStart = 5;
    air->fogEnd = 20;
    auto* near_ = shape("box", material("RtFogRed", "lit", {1, 0, 0, 1}), {-1.2f, 0, 1});
    auto* far_ = shape("box", tw::MaterialLibrary::instance().find("RtFogRed"), {20, 0, 40}, {12, 12, 12});
    (void)near_;
    (void)far_;
    draw();
    Rgb close = atFraction(0.3f, 0.5f), distant = atFraction(0.75f, 0.5f);
    EXPECT_LT(close.g, 40) << show(close);                         // before the fog starts
    EXPECT_TRUE(near(distant, air->fogColor, 8)) << show(distant); // past its end
    air->fog = false;
    draw();
    EXPECT_LT(atFraction(0.75f, 0.5f).g, 40) << show(atFraction(0.75f, 0.5f));
}

TEST_F(RenderTest, ASkyCameraShowsTheGradientFromHorizonToTop) {
    auto* cam = camera({0, 0, 0});
    cam->sky = true;
    cam->fieldOfView = 90;
    Color top{0.1f, 0.2f, 0.9f, 1}, horizon{0.9f, 0.9f, 0.9f, 1};
    tw::ShaderGlobals::setColor("_SkyTopColor", top);
    tw::ShaderGlobals::setColor("_SkyHorizonColor", horizon);
    draw();
    // Just below the horizon is the horizon colour (a touch darker).
    EXPECT_TRUE(near(atFraction(0.5f, 0.45f), horizon, 10)) << show(atFraction(0.5f, 0.45f));
    Rgb high = atFraction(0.5f, 0.99f), low = atFraction(0.5f, 0.6f);
    EXPECT_LT(high.r, low.r); // bluer going up
    // Looking straight up sees the zenith colour.
    cam->transform().localRotation = Quat::euler(-90, 0, 0);
    draw();
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f), top, 10)) << show(atFraction(0.5f, 0.5f));
}

TEST_F(RenderTest, CamerasDrawByDepthInTheirViewports) {
    auto* back = camera();
    back->background = {1, 0, 0, 1};
    back->depth = 0;
    auto* inset = camera();
    inset->background = {0, 0, 1, 1};
    inset->depth = 1;
    inset->viewport[0] = 0.5f;
    inset->viewport[2] = 0.5f;
    draw();
    EXPECT_TRUE(near(atFraction(0.25f, 0.5f), {1, 0, 0, 1}));
    EXPECT_TRUE(near(atFraction(0.75f, 0.5f), {0, 0, 1, 1}));
    EXPECT_EQ(renderer->counts().cameras, 2);
    // A viewport that is not a number draws nothing rather than garbage.
    inset->viewport[2] = std::numeric_limits<float>::quiet_NaN();
    draw();
    EXPECT_EQ(renderer->counts().cameras, 1);
    inset->viewport[2] = 0.5f;
    // Depth, not creation order, decides: the inset drawn first is covered by the full one.
    inset->depth = -1;
    draw();
    EXPECT_TRUE(near(atFraction(0.75f, 0.5f), {1, 0, 0, 1}));
    // Culling masks leave objects of other layers out.
    world.scene().clear();
    auto* cam = camera();
    auto* r = shape("quad", material("RtMask", "unlit", {1, 1, 1, 1}));
    r->object().layer = 3;
    cam->cullingMask = ~(1u << 3);
    draw();
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f), background));
}

TEST(CameraTest, ScreenPointRaysGoThroughTheCameraViewport) {
    TestWorld world;
    auto* o = world.make("Camera");
    auto* cam = o->addComponent<tw::Camera>();
    cam->fieldOfView = 90;
    Vec3 origin, dir;
    // Full screen: the centre looks straight ahead, the right edge 45 degrees times the aspect.
    cam->screenPointToRay({640, 360}, {1280, 720}, origin, dir);
    EXPECT_NEAR(dir.z, 1, 1e-5f);
    cam->screenPointToRay({1280, 360}, {1280, 720}, origin, dir);
    EXPECT_NEAR(dir.x / dir.z, 1280.0f / 720.0f, 1e-4f);
    // In the right half of the screen, the camera's centre is the centre of that half.
    cam->viewport[0] = 0.5f;
    cam->viewport[2] = 0.5f;
    cam->screenPointToRay({960, 360}, {1280, 720}, origin, dir);
    EXPECT_NEAR(dir.x, 0, 1e-5f);
    cam->screenPointToRay({1280, 720}, {1280, 720}, origin, dir);
    EXPECT_NEAR(dir.x / dir.z, 640.0f / 720.0f, 1e-4f);
    EXPECT_NEAR(dir.y / dir.z, 1, 1e-4f);
    // Orthographic: parallel rays from points across the view.
    cam->orthographic = true;
    cam->orthographicSize = 2;
    cam->screenPointToRay({1280, 720}, {1280, 720}, origin, dir);
    EXPECT_EQ(dir, (Vec3{0, 0, 1}));
    EXPECT_NEAR(origin.y, 2, 1e-5f);
    EXPECT_NEAR(origin.x, 2 * 640.0f / 720.0f, 1e-4f);
}

TEST_F(RenderTest, TransparentAndVertexColourMaterialsBlendOverWhatIsBehind) {
    camera();
    shape("quad", material("RtBack", "unlit", {1, 0, 0, 1}), {0, 0, 1});
    shape("quad", material("RtGlass", "unlit", {0, 0, 1, 0.5f}), {0, 0, 0});
    draw();
    Rgb mixed = atFraction(0.5f, 0.5f);
    EXPECT_NEAR(mixed.r, 128, 12) << show(mixed);
    EXPECT_NEAR(mixed.b, 128, 12) << show(mixed);

    // A code-made mesh with a half-transparent vertex colour, drawn by "vertexcolor".
    world.scene().clear();
    camera();
    std::vector<Vec3> tri = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
    std::vector<Color> colours(3, Color{0, 1, 0, 0.5f});
    auto* r = shape("quad", tw::MaterialLibrary::instance().add("RtVertex", "vertexcolor"));
    r->mesh = tw::Mesh::fromTriangles("tri", tri, colours);
    draw();
    Rgb v = atFraction(0.5f, 0.4f);
    EXPECT_TRUE(near(v, {background.r * 0.5f, 0.5f + background.g * 0.5f, background.b * 0.5f, 1})) << show(v);
}

TEST_F(RenderTest, ALineIsARibbonOfItsWidthAndColour) {
    camera({0, 0, -5});
    auto* o = world.make("Cable");
    auto* line = o->addComponent<tw::LineRenderer>();
    line->points = {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}};
    line->width = 0.4f;
    line->color = {1, 1, 0, 1};
    draw();
    EXPECT_TRUE(near(atFraction(0.2f, 0.5f), {1, 1, 0, 1}));
    EXPECT_TRUE(near(atFraction(0.8f, 0.5f), {1, 1, 0, 1}));
    EXPECT_TRUE(near(atFraction(0.5f, 0.75f), background));
    EXPECT_EQ(renderer->counts().lines, 1);
}

TEST_F(RenderTest, ParticlesDrawAsCameraFacingQuads) {
    camera();
    auto* o = world.make("Smoke");
    auto* ps = o->addComponent<tw::ParticleSystem>();
    ps->emitting = false;
    ps->startSpeed = 0;
    ps->startSize = 1.5f;
    ps->endSize = 1.5f;
    ps->endColor = ps->startColor = {1, 1, 1, 1};
    ps->material = material("RtSmoke", "particles", {1, 1, 1, 1}, "_TintColor");
    ps->material->setFloat("_Additive", 1);
    ps->emit(1);
    draw();
    EXPECT_EQ(renderer->counts().particles, 1);
    Rgb centre = atFraction(0.5f, 0.5f);
    EXPECT_GT(centre.r, 240) << show(centre); // additive white over the background
    EXPECT_TRUE(near(atFraction(0.05f, 0.5f), background));

    // Blended particles are drawn far to near: the near one covers the far one, whichever was
    // emitted first. The older particle has aged towards blue, the newer one is still red.
    ps->material->setFloat("_Additive", 0);
    ps->startColor = {1, 0, 0, 0.95f};
    ps->endColor = {0, 0, 1, 0.95f};
    ps->lifetime = 1;
    for (bool olderIsNear : {true, false}) {
        SCOPED_TRACE(olderIsNear ? "the older one near" : "the older one far");
        ps->clear();
        o->transform.localPosition = {0, 0, olderIsNear ? -1.0f : 2.0f};
        ps->emit(1);
        ps->simulate(0.75f); // past half its life however long it was given: mostly blue
        o->transform.localPosition = {0, 0, olderIsNear ? 2.0f : -1.0f};
        ps->emit(1);
        renderer->drawFrame();
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
        Rgb c = atFraction(0.5f, 0.5f);
        if (olderIsNear) {
            EXPECT_GT(c.b, c.r + 60) << show(c);
        } else {
            EXPECT_GT(c.r, c.b + 60) << show(c);
        }
    }
}

TEST_F(RenderTest, EachQualityLevelChangesWhatIsDrawn) {
    camera();
    struct Case {
        int level;
        int sceneWidth;
        float particleScale;
        bool smoothEdges, blobShadows;
        int shadowMapSize;
    };
    for (Case c : {Case{1, kWidth / 2, 0.25f, false, false, 0}, Case{2, kWidth * 3 / 4, 0.5f, false, true, 0},
                   Case{3, kWidth, 0.75f, false, false, 512}, Case{4, kWidth, 1.0f, false, false, 1024}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        tw::Quality::setLevel(c.level);
        draw();
        tw::QualitySettings q = tw::QualitySettings::current();
        EXPECT_EQ(renderer->counts().sceneWidth, c.sceneWidth);
        EXPECT_EQ(renderer->counts().samples, 0);
        EXPECT_FLOAT_EQ(q.particleScale, c.particleScale);
        EXPECT_EQ(q.smoothEdges, c.smoothEdges);
        EXPECT_EQ(q.blobShadows, c.blobShadows);
        EXPECT_EQ(q.shadowMapSize, c.shadowMapSize);
        EXPECT_EQ(q.shadows, c.level >= 2);
        // The picture is still the whole window at every level.
        EXPECT_TRUE(near(atFraction(0.9f, 0.9f), background));
    }
}

// A crate in the sun over lit ground, seen from above and in front, the sun shining from the
// left and down at 45 degrees: at the higher levels the shadow map lays its shadow on the ground
// to its right, two metres long (the crate is two metres tall), soft at the rim; at level 2 a disc
// lies round the crate's foot instead; at the lowest level there is none.
TEST_F(RenderTest, TheSunCastsAShadowAtTheHigherLevelsABlobAtLevelTwoAndNoneAtTheLowest) {
    start(320, 180);
    tw::Camera* cam = camera({0, 6, -7}, Quat::euler(40, 0, 0));
    auto* sunObject = world.make("Sun");
    sunObject->transform.localRotation = Quat::euler(45, 90, 0); // along +x and down
    sunObject->addComponent<tw::Light>();
    tw::ShaderGlobals::setColor("_AmbientColor", {0.3f, 0.3f, 0.3f, 1});
    shape("plane", material("RtShadowGround", "lit", {0.8f, 0.8f, 0.8f, 1}), {}, {30, 1, 30});
    auto* crate = shape("box", material("RtShadowCrate", "lit", {0.1f, 0.2f, 0.9f, 1}), {0, 1, 0}, {1, 2, 1});
    crate->castShadows = true;
    // A second caster far outside the shadow map's square is left out of it.
    shape("box", material("RtShadowFar", "lit", {0.1f, 0.2f, 0.9f, 1}), {0, 1, 400}, {1, 2, 1})->castShadows = true;
    auto ground = [&](Vec3 p) {
        tw::Mat4 vp = cam->projection(float(width) / float(height)) * cam->view();
        float m[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; ++r)
            m[r] = vp.at(r, 0) * p.x + vp.at(r, 1) * p.y + vp.at(r, 2) * p.z + vp.at(r, 3);
        return atFraction((m[0] / m[3] + 1) / 2, (m[1] / m[3] + 1) / 2);
    };
    const Vec3 inShadow{1.5f, 0, 0}, inSun{-1.5f, 0, 0}, atFoot{0, 0, -0.65f}, awayFromFoot{-3, 0, -0.65f};
    struct Case {
        int level;
        bool mapped;
    };
    for (Case c : {Case{4, true}, Case{3, true}, Case{2, false}, Case{1, false}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        tw::Quality::setLevel(c.level);
        draw();
        Rgb shade = ground(inShadow), sun = ground(inSun);
        EXPECT_GT(sun.r, 150) << show(sun);
        EXPECT_EQ(renderer->counts().shadowCasters, c.mapped ? 1 : 0);
        if (c.mapped) {
            EXPECT_LT(shade.r, sun.r - 80) << show(shade) << " vs " << show(sun);
        } else {
            EXPECT_NEAR(shade.r, sun.r, 12) << show(shade) << " vs " << show(sun);
        }
        Rgb foot = ground(atFoot), away = ground(awayFromFoot);
        if (c.level == 2) {
            EXPECT_LT(foot.r, away.r - 30) << show(foot) << " vs " << show(away);
        } else if (c.level == 1) {
            EXPECT_NEAR(foot.r, away.r, 12) << show(foot) << " vs " << show(away);
        }
    }
    // The map is drawn once and kept while nothing that casts moves, however the camera moves; a
    // caster that moves is drawn again, its shadow where it now falls. One that creeps (a
    // centimetre a frame, under a texel) is drawn every other frame; one that moves further is
    // drawn every frame.
    struct Step {
        Vec3 eye, crateAt;
        bool drawn;
        Vec3 shaded, lit;
    };
    tw::Quality::setLevel(4);
    draw();
    for (Step s : {Step{{0, 6, -7}, {0, 1, 0}, false, inShadow, inSun},
                   Step{{0.4f, 6.3f, -6.8f}, {0, 1, 0}, false, inShadow, inSun},
                   Step{{0.4f, 6.3f, -6.8f}, {-3, 1, 0}, true, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-3, 1, 0}, false, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-2.99f, 1, 0}, false, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-2.98f, 1, 0}, true, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-2.97f, 1, 0}, false, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-2.8f, 1, 0}, true, inSun, inShadow},
                   Step{{0.4f, 6.3f, -6.8f}, {-2.6f, 1, 0}, true, inSun, inShadow}}) {
        SCOPED_TRACE("crate at x " + std::to_string(s.crateAt.x) + ", eye at x " + std::to_string(s.eye.x));
        cam->transform().localPosition = s.eye;
        crate->transform().localPosition = s.crateAt;
        draw();
        EXPECT_EQ(renderer->counts().shadowMapDrawn, s.drawn);
        EXPECT_EQ(renderer->counts().shadowCasters, 1);
        Rgb shade = ground(s.shaded), sun = ground(s.lit);
        EXPECT_LT(shade.r, sun.r - 80) << show(shade) << " vs " << show(sun);
    }
    // Seen from high straight above through an orthographic lens (the top view), the map is
    // drawn round the caster below all the same.
    cam->transform().localPosition = {0, 60, 0};
    cam->transform().localRotation = Quat::euler(90, 0, 0);
    cam->orthographic = true;
    cam->orthographicSize = 6;
    draw();
    EXPECT_EQ(renderer->counts().shadowCasters, 1);
    Rgb below = ground(inSun), beside = ground(inShadow);
    EXPECT_LT(below.r, beside.r - 80) << show(below) << " vs " << show(beside);
    // Without casters nothing is mapped and nothing is shaded.
    crate->castShadows = false;
    tw::Quality::setLevel(4);
    draw();
    EXPECT_EQ(renderer->counts().shadowCasters, 0);
    EXPECT_NEAR(ground(inShadow).r, ground(inSun).r, 12);
}

// A caster sunk a little into the ground (a wheel in soft dirt) still shows its disc at level 2
// round its foot: the ground a few centimetres above the disc's plane does not cover it.
TEST_F(RenderTest, ABlobShadowShowsRoundTheFootOfACasterSunkIntoTheGround) {
    start(320, 180);
    tw::Camera* cam = camera({0, 6, -7}, Quat::euler(40, 0, 0));
    world.make("Sun")->addComponent<tw::Light>();
    shape("plane", material("RtBlobGround", "lit", {0.8f, 0.8f, 0.8f, 1}), {}, {30, 1, 30});
    shape("box", material("RtBlobCrate", "lit", {0.1f, 0.2f, 0.9f, 1}), {0, 0.88f, 0}, {1, 2, 1})->castShadows = true;
    tw::Quality::setLevel(2);
    draw();
    auto ground = [&](Vec3 p) {
        Vec3 s = (cam->projection(float(width) / float(height)) * cam->view()).transformPoint(p);
        return atFraction((s.x + 1) / 2, (s.y + 1) / 2);
    };
    Rgb foot = ground({0, 0, -0.65f}), away = ground({-3, 0, -0.65f});
    EXPECT_LT(foot.r, away.r - 30) << show(foot) << " vs " << show(away);
}

// The frame's order: opaque meshes cut to the view and drawn before the sky, which fills only
// what they left; a mesh behind the camera is not drawn at all.
TEST_F(RenderTest, MeshesOutsideTheViewAreLeftOutAndTheSkyFillsOnlyWhatIsLeft) {
    auto* cam = camera({0, 0, -3});
    cam->sky = true;
    Color top{0.1f, 0.2f, 0.9f, 1}, horizon{0.9f, 0.9f, 0.9f, 1};
    tw::ShaderGlobals::setColor("_SkyTopColor", top);
    tw::ShaderGlobals::setColor("_SkyHorizonColor", horizon);
    shape("box", material("RtFront", "unlit", {1, 0, 0, 1}), {0, 0, 0});
    shape("box", material("RtBehind", "unlit", {0, 1, 0, 1}), {0, 0, -8});
    shape("box", material("RtAside", "unlit", {0, 1, 0, 1}), {40, 0, 0});
    draw();
    EXPECT_EQ(renderer->counts().meshes, 1);
    EXPECT_EQ(renderer->counts().culled, 2);
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f), {1, 0, 0, 1})) << show(atFraction(0.5f, 0.5f));
    EXPECT_TRUE(near(atFraction(0.05f, 0.45f), horizon, 16)) << show(atFraction(0.05f, 0.45f));
    // Turned round, the box behind is the one in view.
    cam->transform().localRotation = Quat::euler(0, 180, 0);
    draw();
    EXPECT_EQ(renderer->counts().meshes, 1);
    EXPECT_TRUE(near(atFraction(0.5f, 0.5f), {0, 1, 0, 1})) << show(atFraction(0.5f, 0.5f));
}

// Faces turned from the eye are left out only where they cannot show: the picture is the same
// with them drawn, and they are dropped from a closed solid seen from outside (mirrored too)
// but kept for the eye inside one, a card (also beside a solid in one mesh), an open box and a
// box wound inside out.
TEST_F(RenderTest, FacesTurnedFromTheEyeAreLeftOutOnlyWhereTheyCannotShow) {
    auto box = tw::MeshLibrary::instance().find("box");
    ASSERT_TRUE(box);
    auto variant = [&](const char* name, bool reverse, size_t dropTriangles) {
        std::vector<uint32_t> indices = box->indices();
        if (reverse)
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
                std::swap(indices[t + 1], indices[t + 2]);
        indices.erase(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(3 * dropTriangles));
        auto m = std::make_shared<tw::Mesh>(name);
        EXPECT_TRUE(m->set(box->vertices(), indices));
        return m;
    };
    // The open box loses its face towards the camera's side or another one: either way its
    // inside may show, so it keeps every face.
    const std::shared_ptr<tw::Mesh> insideOut = variant("inside out", true, 0), open = variant("open", false, 2);
    // A row of eight boxes (solids of many faces together) and a card beside them in one mesh:
    // the boxes' far faces go, the card keeps both sides.
    const auto quad = tw::MeshLibrary::instance().find("quad");
    ASSERT_TRUE(quad);
    auto boxesAndCard = std::make_shared<tw::Mesh>("boxes and card");
    {
        std::vector<tw::MeshVertex> vertices;
        std::vector<uint32_t> indices;
        auto add = [&](const tw::Mesh& m, Vec3 offset, float size) {
            const auto first = static_cast<uint32_t>(vertices.size());
            for (tw::MeshVertex v : m.vertices()) {
                v.position = v.position * size + offset;
                vertices.push_back(v);
            }
            for (uint32_t i : m.indices())
                indices.push_back(first + i);
        };
        for (int i = 0; i < 8; ++i)
            add(*box, {-0.7f + 0.2f * static_cast<float>(i), -0.3f, 0}, 0.15f);
        add(*quad, {0, 0.2f, 0}, 0.6f);
        ASSERT_TRUE(boxesAndCard->set(vertices, indices));
    }
    struct Case {
        const char* name;
        std::shared_ptr<tw::Mesh> mesh;
        Vec3 at, size;
        Quat turn;
        bool dropped;
    } cases[] = {
        {"a box from outside", box, {0, 0, 0}, {1, 1, 1}, Quat::euler(20, 30, 0), true},
        {"a box mirrored", box, {0, 0, 0}, {-1, 1, 1}, Quat::euler(20, 30, 0), true},
        {"the eye in a box", box, {0, 0, -3}, {4, 4, 4}, Quat::euler(20, 30, 0), false},
        {"a box wound inside out", insideOut, {0, 0, 0}, {1, 1, 1}, Quat::euler(20, 30, 0), false},
        {"an open box", open, {0, 0, 0}, {1, 1, 1}, Quat::euler(20, 30, 0), false},
        {"a card from behind", quad, {0, 0, 0}, {1, 1, 1}, Quat::euler(0, 180, 0), false},
        {"boxes and a card from behind", boxesAndCard, {0, 0, 0}, {1, 1, 1}, Quat::euler(0, 180, 0), true},
    };
    camera();
    sun();
    tw::Material* red = material("RtOneSided", "lit", {1, 0, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tw::MeshRenderer* r = shape("box", red, c.at, c.size);
        r->mesh = c.mesh;
        r->transform().localRotation = c.turn;
        renderer->oneSidedFaces = false;
        draw();
        const std::vector<uint8_t> both = pixels;
        EXPECT_EQ(renderer->counts().oneSided, 0);
        renderer->oneSidedFaces = true;
        draw();
        EXPECT_EQ(renderer->counts().oneSided > 0, c.dropped) << renderer->counts().oneSided;
        // Drawn, and the same to the pixel.
        EXPECT_GT(atFraction(0.5f, 0.5f).r, 60) << show(atFraction(0.5f, 0.5f));
        int differ = 0;
        for (size_t i = 0; i < pixels.size() && i < both.size(); ++i)
            differ += std::abs(int(pixels[i]) - int(both[i])) > 2 ? 1 : 0;
        EXPECT_EQ(differ, 0);
        r->object().destroy();
        world.frames(1);
    }
}

// The models drawn by the hundred (trees, rocks) and the tyres every truck and car shows are
// closed solids wound outwards, so every one of their triangles is drawn one-sided. A trunk left
// open at its ends, a round part whose seam does not meet, or one wound inside out would have the
// whole model drawn both sides.
TEST_F(RenderTest, TreesRocksAndTyresAreDrawnOneSidedThroughout) {
    const std::string savedRoot = tw::Assets::root();
    tw::Assets::setRoot(sourceAssets());
    camera({0, 0, -6});
    sun();
    tw::Material* grey = material("RtModelsOneSided", "lit", {0.7f, 0.7f, 0.7f, 1});
    for (const char* name :
         {"models/pine.glb", "models/fir.glb", "models/birch.glb", "models/pine_snow.glb", "models/fir_snow.glb",
          "models/rock_sand1.glb", "models/rock_granite2.glb", "models/rock_snow3.glb", "models/hay_bales.glb",
          "models/barrels.glb", "models/brute.glb#Tyre", "models/pickup.glb#Tyre", "models/hauler.glb#Tyre",
          "models/ranger.glb#Tyre", "models/comet.glb#Tyre", "models/hauler.glb#Ring", "models/comet.glb#Ring"}) {
        SCOPED_TRACE(name);
        tw::MeshRenderer* r = shape(name, grey);
        ASSERT_NE(r->mesh, nullptr);
        // Fitted to the view whatever its size, a little turned.
        const Vec3 lo = r->mesh->boundsMin(), hi = r->mesh->boundsMax();
        const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-3f});
        r->transform().localScale = Vec3::one() * (3.0f / size);
        r->transform().localPosition = (lo + hi) * (-0.5f * 3.0f / size);
        r->transform().localRotation = Quat::euler(15, 35, 0);
        draw();
        EXPECT_GT(renderer->counts().triangles, 0);
        EXPECT_EQ(renderer->counts().oneSided, renderer->counts().triangles);
        r->object().destroy();
        world.frames(1);
    }
    tw::Assets::setRoot(savedRoot);
}

// A model with a version for far off is drawn from it only where it is small on screen, and a
// rock's file brings its coarser version along, in the same box.
TEST_F(RenderTest, AModelFarOffIsDrawnFromItsCoarserVersion) {
    auto sphere = tw::MeshLibrary::instance().find("sphere")->copy();
    sphere->distant = tw::MeshLibrary::instance().find("box");
    ASSERT_LT(sphere->distant->triangleCount(), sphere->triangleCount());
    camera();
    sun();
    tw::MeshRenderer* r = shape("sphere", material("RtDistant", "lit", {1, 0, 0, 1}));
    r->mesh = sphere;
    struct Case {
        float metres; // in front of the eye
        bool distant;
    } cases[] = {{3, false}, {20, false}, {60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        r->transform().localPosition = {0, 0, c.metres - 3};
        draw();
        EXPECT_EQ(renderer->counts().distantMeshes, c.distant ? 1 : 0);
        EXPECT_EQ(renderer->counts().triangles,
                  static_cast<int64_t>((c.distant ? sphere->distant : sphere)->triangleCount()));
    }
    const std::string savedRoot = tw::Assets::root();
    tw::Assets::setRoot(sourceAssets());
    for (const char* name : {"models/rock_sand1.glb", "models/rock_granite2.glb", "models/rock_snow3.glb"}) {
        SCOPED_TRACE(name);
        auto rock = tw::MeshLibrary::instance().find(name);
        ASSERT_TRUE(rock && rock->distant);
        EXPECT_LE(rock->distant->triangleCount() * 2, rock->triangleCount());
        EXPECT_NEAR((rock->distant->boundsMin() - rock->boundsMin()).length(), 0.0f, 0.01f);
        EXPECT_NEAR((rock->distant->boundsMax() - rock->boundsMax()).length(), 0.0f, 0.01f);
        EXPECT_FALSE(rock->distant->distant);
        EXPECT_FALSE(rock->copy()->distant) << "a copy is made to be changed";
    }
    EXPECT_FALSE(tw::MeshLibrary::instance().find("models/pine.glb")->distant);
    tw::Assets::setRoot(savedRoot);
}

// One shader source serves desktop GL and phones: every program must build both ways.
TEST(ShaderTest, EveryProgramBuildsAsGlsl330CoreAndAsGlslEs300) {
    struct Api {
        const char* name;
        bool (*acquire)(std::string&);
        const char* versionLine;
    };
    for (Api api : {Api{"GL 3.3 core", &tw::OffscreenContext::acquire, tw::kGlslCoreVersionLine},
                    Api{"GLES 3.0", &tw::OffscreenContext::acquireGles, tw::kGlslEsVersionLine}}) {
        SCOPED_TRACE(api.name);
        std::string error;
        if (!api.acquire(error)) {
            std::string back;
            tw::OffscreenContext::acquire(back);
            GTEST_SKIP() << "no " << api.name << " context can be made here: " << error;
        }
        for (int k = 0; k < static_cast<int>(tw::ProgramKind::Count); ++k)
            for (bool shadowed : {false, true}) {
                auto kind = static_cast<tw::ProgramKind>(k);
                if (shadowed && !tw::hasShadowedVariant(kind)) continue;
                GLuint p = tw::buildProgram(kind, error, api.versionLine, shadowed);
                EXPECT_NE(p, 0u) << "program " << k << (shadowed ? " (shadowed)" : "") << ": " << error;
                if (p) glDeleteProgram(p);
            }
    }
    std::string error;
    EXPECT_TRUE(tw::OffscreenContext::acquire(error)) << error;
}

TEST(ParticleSystemTest, QualityScalesTheLimitAndTheEmission) {
    TestWorld world;
    int saved = tw::Quality::level();
    auto* ps = world.make("Dust")->addComponent<tw::ParticleSystem>();
    ps->maxParticles = 100;
    for (auto [level, limit] : {std::pair{1, 25}, {2, 50}, {3, 75}, {4, 100}}) {
        tw::Quality::setLevel(level);
        ps->clear();
        ps->emit(1000);
        EXPECT_EQ(int(ps->particles().size()), limit) << "level " << level;
    }
    tw::Quality::setLevel(4);
    ps->clear();
    ps->emissionRate = 30;
    ps->lifetime = 100;
    for (int i = 0; i < 60; ++i)
        ps->simulate(1.0f / 60);
    EXPECT_NEAR(int(ps->particles().size()), 30, 1); // a second's worth, fractions carried over
    // Rates set from code that are not numbers, or endless, stay within the limit.
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ps->clear();
        ps->emissionRate = rate;
        ps->simulate(1.0f / 60);
        ps->simulate(std::numeric_limits<float>::quiet_NaN());
        EXPECT_LE(int(ps->particles().size()), 100);
    }
    tw::Quality::setLevel(saved);
}

TEST(ParticleSystemTest, ParticlesMoveFallAgeAndDie) {
    TestWorld world;
    auto* o = world.make("Splash");
    o->transform.localPosition = {0, 1, 0};
    o->transform.localRotation = Quat::euler(-90, 0, 0); // forward is up
    auto* ps = o->addComponent<tw::ParticleSystem>();
    ps->emitting = false;
    ps->spread = 0;
    ps->startSpeed = 5;
    ps->gravity = 1;
    ps->lifetime = 1;
    ps->startSize = 0.2f;
    ps->endSize = 1.0f;
    ps->emit(1);
    ASSERT_EQ(ps->particles().size(), 1u);
    ps->simulate(0.1f);
    const auto& p = ps->particles()[0];
    EXPECT_NEAR(p.position.y, 1 + (5 - 0.981f) * 0.1f, 1e-3f);
    EXPECT_NEAR(p.position.x, 0, 1e-4f);
    EXPECT_GT(ps->sizeOf(p), 0.2f);
    EXPECT_LT(ps->colorOf(p).a, 1.0f); // fades towards the end colour
    for (int i = 0; i < 20; ++i)
        ps->simulate(0.1f);
    EXPECT_TRUE(ps->particles().empty());
}

TEST(MeshTest, BuiltInShapesAreClosedAndCentredWithOutwardNormals) {
    for (const char* name : {"box", "cylinder", "sphere"}) {
        SCOPED_TRACE(name);
        auto mesh = tw::MeshLibrary::instance().find(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->triangleCount(), 0u);
        EXPECT_NEAR(mesh->boundsMin().y, -0.5f, 1e-4f);
        EXPECT_NEAR(mesh->boundsMax().y, 0.5f, 1e-4f);
        // Every face's normal points away from the centre.
        for (size_t i = 0; i < mesh->indices().size(); i += 3) {
            const auto& v = mesh->vertices()[mesh->indices()[i]];
            Vec3 centroid = (v.position + mesh->vertices()[mesh->indices()[i + 1]].position +
                             mesh->vertices()[mesh->indices()[i + 2]].position) /
                            3;
            ASSERT_GT(tw::dot(v.normal, centroid), 0) << "triangle " << i / 3;
        }
    }
    EXPECT_EQ(tw::MeshLibrary::instance().find("no such mesh"), nullptr);
}

TEST(MeshTest, AMeshRefusesIndicesOutsideItsVertices) {
    tw::Mesh m;
    std::vector<tw::MeshVertex> three(3);
    EXPECT_TRUE(m.set(three, {0, 1, 2}));
    uint64_t revision = m.revision();
    EXPECT_FALSE(m.set(three, {0, 1, 3})); // names a fourth vertex
    EXPECT_FALSE(m.set(three, {0, 1}));    // not whole triangles
    EXPECT_EQ(m.revision(), revision);     // unchanged by the refusals
    EXPECT_EQ(m.indices().size(), 3u);
    // A trailing partial triangle of a triangle list is dropped, not read past.
    auto t = tw::Mesh::fromTriangles("t", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    EXPECT_EQ(t->triangleCount(), 1u);
}

TEST(MeshTest, SceneDataNamesMeshesAndMaterials) {
    TestWorld world;
    tw::MaterialLibrary::instance().add("RtSceneMat", "lit");
    tw::Json doc = tw::Json::parse(R"({"objects": [
        {"name": "Wheel", "components": [{"type": "MeshRenderer", "mesh": "cylinder", "material": "@material:RtSceneMat"}]},
        {"name": "Sun", "components": [{"type": "Light", "intensity": 0.8}, {"type": "Atmosphere", "fogEnd": 90}]},
        {"name": "Smoke", "components": [{"type": "ParticleSystem", "emissionRate": 5, "material": "@material:RtSceneMat"}]},
        {"name": "Cable", "components": [{"type": "LineRenderer", "points": [[0, 0, 0], [1, 2, 3]], "width": 0.05}]}
    ]})");
    std::vector<std::string> errors;
    auto scene = tw::SceneBuilder::buildScene(doc, "t.json", "t", 0, errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* r = scene->findByPath("Wheel")->getComponent<tw::MeshRenderer>();
    EXPECT_EQ(r->mesh, tw::MeshLibrary::instance().find("cylinder"));
    EXPECT_EQ(r->material, tw::MaterialLibrary::instance().find("RtSceneMat"));
    EXPECT_EQ(scene->findByPath("Cable")->getComponent<tw::LineRenderer>()->points.size(), 2u);

    tw::Json bad =
        tw::Json::parse(R"({"objects": [{"name": "W", "components": [{"type": "MeshRenderer", "mesh": "hexagon"}]}]})");
    errors.clear();
    tw::SceneBuilder::buildScene(bad, "bad.json", "bad", 0, errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("hexagon"), std::string::npos) << errors.front();
}

TEST(ShaderGlobalsTest, ValuesReadBackByKindWithFallbacks) {
    tw::ShaderGlobals::clear();
    tw::ShaderGlobals::setFloat("_FogStart", 12);
    tw::ShaderGlobals::setColor("_FogColor", {1, 0, 0, 1});
    tw::ShaderGlobals::setVector("_Wind", {1, 2, 3});
    EXPECT_EQ(tw::ShaderGlobals::getFloat("_FogStart"), 12);
    EXPECT_EQ(tw::ShaderGlobals::getColor("_FogColor"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(tw::ShaderGlobals::getVector("_Wind"), (Vec3{1, 2, 3}));
    // Unknown names, and names read as another kind, give the fallback.
    EXPECT_EQ(tw::ShaderGlobals::getFloat("_Nothing", 7), 7);
    EXPECT_EQ(tw::ShaderGlobals::getFloat("_FogColor", 3), 3);
    EXPECT_EQ(tw::ShaderGlobals::getColor("_FogStart", Color::white()), Color::white());
    tw::ShaderGlobals::clear();
    EXPECT_FALSE(tw::ShaderGlobals::has("_FogStart"));
}

// The binary: a headless screenshot of the menu, and a headless run without one needs no video.
TEST(ScreenshotTest, AHeadlessRunWritesThePictureOfTheFrameAsked) {
    std::string dir = testing::TempDir() + "/rt_shot-" + std::to_string(::getpid());
    std::string png = dir + "/menu.png";
    std::remove(png.c_str());
    std::string mk = "mkdir -p " + dir;
    ASSERT_EQ(std::system(mk.c_str()), 0);
    std::string run = std::string(TARNWICK_BINARY) + " --headless --frames 3 --screenshot " + png +
                      " --at 2 --data-dir " + dir + " 2>" + dir + "/err.txt";
    int status = std::system(run.c_str());
    std::ifstream err(dir + "/err.txt");
    std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (status != 0 && errText.find("--screenshot: cannot") != std::string::npos)
        GTEST_SKIP() << "no GL context can be made here: " << errText;
    ASSERT_EQ(status, 0) << errText;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(tw::readPng(png, w, h, rgba));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Not one flat colour: the menu's canvas is on it.
    size_t differing = 0;
    for (size_t i = 4; i < rgba.size(); i += 4)
        if (rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2]) ++differing;
    EXPECT_GT(differing, rgba.size() / 4 / 100);

    // Asking for a frame past the end of the run is refused before anything runs.
    std::string late = std::string(TARNWICK_BINARY) + " --headless --frames 3 --screenshot " + png +
                       " --at 4 --data-dir " + dir + " 2>/dev/null";
    EXPECT_NE(std::system(late.c_str()), 0);
}

TEST(ScreenshotTest, AHeadlessRunWithoutAScreenshotNeedsNoVideoDriver) {
    std::string dir = testing::TempDir() + "/rt_novideo-" + std::to_string(::getpid());
    std::string mk = "mkdir -p " + dir;
    ASSERT_EQ(std::system(mk.c_str()), 0);
    // A driver that does not exist: any attempt to start video (and so GL) would fail the run.
    std::string run = "SDL_VIDEODRIVER=no-such-driver " + std::string(TARNWICK_BINARY) +
                      " --headless --frames 5 --data-dir " + dir + " 2>/dev/null";
    EXPECT_EQ(std::system(run.c_str()), 0);
}
