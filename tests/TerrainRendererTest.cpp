// The drawn terrain is the ground the wheels touch: the same triangles, coloured by surface, and
// drawn with soft edges between surfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/system/Quality.h"
#include "tests/TestWorld.h"

TEST(TerrainRenderer, DrawsTheTerrainsOwnTrianglesOnItsObject) {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::SceneObject* ground = world.make("Ground");
    auto* terrain = ground->addComponent<tw::Terrain>();
    terrain->setHeights(3, 3, {0, 0, 0, 0, 2, 0, 0, 0, 0});
    auto* drawn = ground->addComponent<tw::TerrainRenderer>();
    world.frames(1);

    auto* r = ground->getComponent<tw::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->mesh);
    tw::Terrain::Mesh grid = terrain->buildMesh(true);
    EXPECT_EQ(r->mesh->triangleCount(), grid.indices.size() / 3);
    EXPECT_EQ(r->mesh->triangleCount(), 8u);       // 2 x 2 cells, two triangles each
    EXPECT_NEAR(r->mesh->boundsMax().y, 2, 1e-4f); // the raised middle sample

    // Without a Terrain there is nothing to draw, and nothing breaks.
    tw::SceneObject* bare = world.make("Bare");
    bare->addComponent<tw::TerrainRenderer>();
    world.frames(1);
    EXPECT_EQ(bare->getComponent<tw::MeshRenderer>(), nullptr);
    (void)drawn;
}

// The far ground's coarser versions hold the vertices their triangles name and no others: every
// one is a vertex of the grid or one of its skirts' (straight below a grid vertex), and the
// coarsest keeps a small part of the grid.
TEST(TerrainRenderer, CoarserVersionsKeepOnlyTheVerticesTheyDraw) {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::SceneObject* ground = world.make("Ground");
    auto* terrain = ground->addComponent<tw::Terrain>();
    constexpr int kSide = 49; // three patches each way
    terrain->size = {96, 96};
    std::vector<float> heights(size_t(kSide) * kSide);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = std::sin(static_cast<float>(i % kSide) * 0.9f) + 0.5f * std::cos(static_cast<float>(i / kSide));
    terrain->setHeights(kSide, kSide, heights);
    ground->addComponent<tw::TerrainRenderer>();
    world.frames(1);
    auto* r = ground->getComponent<tw::MeshRenderer>();
    ASSERT_TRUE(r && r->mesh);
    const auto& grid = r->mesh->vertices();
    ASSERT_EQ(grid.size(), size_t(kSide) * kSide);
    ASSERT_EQ(r->coarser.size(), 2u);
    auto same = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
    for (size_t k = 0; k < r->coarser.size(); ++k) {
        SCOPED_TRACE("coarser version " + std::to_string(k));
        const tw::Mesh& m = *r->coarser[k].mesh;
        std::vector<bool> named(m.vertices().size(), false);
        for (uint32_t i : m.indices())
            named[i] = true;
        EXPECT_TRUE(std::all_of(named.begin(), named.end(), [](bool b) { return b; }));
        EXPECT_LT(m.vertices().size(), grid.size() / (k == 0 ? 2 : 6));
        for (const tw::MeshVertex& v : m.vertices()) {
            // The grid vertex at the same place, from its position on the regular grid.
            const float cell = 96.0f / (kSide - 1);
            const long c = std::lround(v.position.x / cell), row = std::lround(v.position.z / cell);
            ASSERT_TRUE(c >= 0 && c < kSide && row >= 0 && row < kSide);
            const tw::MeshVertex& g = grid[size_t(row) * kSide + size_t(c)];
            ASSERT_TRUE(same(g.position.x, v.position.x) && same(g.position.z, v.position.z));
            EXPECT_LE(v.position.y, g.position.y + 1e-4f); // the vertex itself, or a skirt's below it
            if (same(g.position.y, v.position.y)) {
                EXPECT_TRUE(same(g.normal.y, v.normal.y) && same(g.uv.x, v.uv.x));
            }
        }
    }
}

// The picture tests draw at the top quality over a clean set of shader globals, and put back what
// they change for the tests after them.
class TerrainRendererPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
        savedRoot = tw::Assets::root();
        savedQuality = tw::Quality::level();
        restore = true;
        tw::ShaderGlobals::clear();
        tw::Quality::setLevel(4);
    }
    void TearDown() override {
        if (!restore) return;
        tw::Quality::setLevel(savedQuality);
        tw::ShaderGlobals::clear();
        tw::Assets::setRoot(savedRoot);
    }

private:
    std::string savedRoot;
    int savedQuality = 0;
    bool restore = false;
};

// A ground of side x side samples over a square of `metres`, its heights from height(row, column),
// drawn with plain grey detail so that only the surfaces' own colours show.
struct DrawnGround {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::Terrain* terrain = nullptr;
    tw::TerrainRenderer* drawn = nullptr;

    template <class Height> DrawnGround(int side, float metres, Height height) {
        tw::SceneObject* ground = world.make("Ground");
        terrain = ground->addComponent<tw::Terrain>();
        terrain->size = {metres, metres};
        std::vector<float> heights(size_t(side) * size_t(side));
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                heights[size_t(r) * size_t(side) + size_t(c)] = height(r, c);
        terrain->setHeights(side, side, heights);
        drawn = ground->addComponent<tw::TerrainRenderer>();
        drawn->dirtTexture = drawn->mudTexture = drawn->snowTexture = drawn->rockTexture = "";
    }
};

// The ground as drawn, from straight above: a round mud patch in dirt on a grid of metre cells
// (only the part of the ground in view is drawn).
// With plain grey detail the colours are the surfaces' own, and the patch's rim fades from dirt to
// mud over a good part of a metre instead of stepping from cell to cell; with the game's detail
// pictures the dirt shows its grain.
TEST_F(TerrainRendererPicture, SurfacesMeetInASoftEdgeAndTheDetailPicturesShow) {
    tw::Assets::setRoot(sourceAssets());
    DrawnGround g(81, 80, [](int, int) { return 0.0f; });
    TestWorld& world = g.world;
    tw::Terrain* terrain = g.terrain;
    tw::TerrainRenderer* drawn = g.drawn;
    terrain->dirt.colour = {0.8f, 0.6f, 0.3f, 1};
    terrain->mud.colour = {0.2f, 0.15f, 0.1f, 1};
    tw::TerrainArea patch;
    patch.surface = tw::SurfaceKind::Mud;
    patch.centre = {40.3f, 40.3f};
    patch.radius = 6.2f;
    terrain->areas = {patch};
    tw::SceneObject* eye = world.make("Eye");
    eye->transform.localPosition = {34.3f, 20, 40.3f}; // over the patch's left rim
    eye->transform.localRotation = tw::Quat::euler(90, 0, 0);
    auto* cam = eye->addComponent<tw::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5; // ten metres a side: twenty pixels a metre
    tw::ShaderGlobals::setColor("_AmbientColor", {1, 1, 1, 1});
    tw::Renderer renderer(200, 200, nullptr);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    auto red = [&](int x, int y) { return int(px[(size_t(y) * size_t(w) + size_t(x)) * 4]); };
    world.frames(1);
    renderer.drawFrame();
    ASSERT_TRUE(renderer.readPixels(px, w, h));
    // Only the patches of ground under the camera are drawn.
    EXPECT_GT(renderer.counts().piecesCulled, 0);
    // Along the middle row: dirt at the left edge, mud at the right, and a ramp between.
    const int dirt = red(5, h / 2), mud = red(w - 5, h / 2);
    ASSERT_GT(dirt, mud + 100);
    for (int y : {h / 4, h / 2, 3 * h / 4}) {
        SCOPED_TRACE("row " + std::to_string(y));
        int between = 0;
        for (int x = 0; x < w; ++x)
            if (red(x, y) > mud + 15 && red(x, y) < dirt - 15) ++between;
        EXPECT_GE(between, 6);  // soft: no step from one pixel to the next
        EXPECT_LE(between, 80); // but an edge, not a wash over the whole picture
    }
    // Plain grey detail: the dirt is one colour.
    int lo = 255, hi = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 2; x < 20; ++x)
            lo = std::min(lo, red(x, y)), hi = std::max(hi, red(x, y));
    EXPECT_LE(hi - lo, 14); // only the broad brightness, over a few metres
    // The game's pictures: the same dirt has grain.
    drawn->dirtTexture = "textures/dirt.png";
    drawn->rebuild();
    world.frames(1);
    renderer.drawFrame();
    ASSERT_TRUE(renderer.readPixels(px, w, h));
    lo = 255, hi = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 2; x < 20; ++x)
            lo = std::min(lo, red(x, y)), hi = std::max(hi, red(x, y));
    EXPECT_GE(hi - lo, 25);
}

// Ground past the reach of its detail is drawn from coarser versions of the mesh (fewer
// triangles where each covers a few pixels). Where a coarser patch meets a finer one their edges
// differ, and the sky must not show through between them: seen from just above rippled ground
// against a magenta background, no column of the picture has background below ground (looking
// down a column, the ground only comes nearer).
TEST_F(TerrainRendererPicture, FarGroundIsDrawnCoarserWithNoCracksBetweenPatches) {
    // 2.5 m cells over 400 m: broad hills and ripples a cell or two long, which a coarser grid
    // misses.
    DrawnGround g(161, 400, [](int r, int c) {
        float x = static_cast<float>(c) * 2.5f, z = static_cast<float>(r) * 2.5f;
        return 4 * std::sin(x * 0.03f) * std::sin(z * 0.025f) + 0.8f * std::sin(x * 1.1f + z * 0.7f);
    });
    TestWorld& world = g.world;
    tw::SceneObject* eye = world.make("Eye");
    eye->transform.localPosition = {200, 8, 4};
    eye->transform.localRotation = tw::Quat::euler(6, 0, 0); // along the ground, a little down
    auto* cam = eye->addComponent<tw::Camera>();
    const tw::Color magenta{1, 0, 1, 1};
    cam->background = magenta;
    tw::ShaderGlobals::setColor("_AmbientColor", {0.5f, 0.5f, 0.5f, 1});
    tw::Renderer renderer(320, 180, nullptr);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    world.frames(1);
    renderer.drawFrame();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.readPixels(px, w, h));
    EXPECT_GT(renderer.counts().piecesCoarser, 0);
    auto background = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return p[0] > 240 && p[1] < 15 && p[2] > 240;
    };
    int groundPixels = 0, cracks = 0;
    for (int x = 0; x < w; ++x) {
        bool groundAbove = false;
        for (int y = h - 1; y >= 0; --y) { // rows bottom-up: from the top of the picture down
            if (!background(x, y)) {
                groundAbove = true;
                ++groundPixels;
            } else if (groundAbove) {
                ++cracks;
            }
        }
    }
    EXPECT_GT(groundPixels, w * h / 3); // the ground fills the lower part and more
    EXPECT_EQ(cracks, 0);
}

// The ground's faces turned from the eye are left out while the eye is above the ground, where
// a hill's far side lies behind its near one: the picture is the same with them drawn. Below
// the ground, or off its edge looking back at it, every face is drawn as before.
TEST_F(TerrainRendererPicture, FacesTurnedFromTheEyeAreLeftOutOnlyFromAboveTheGround) {
    // 2.5 m cells over 200 m: hills whose far sides face away from an eye in the valley.
    DrawnGround g(81, 200, [](int r, int c) {
        return 6 * std::sin(static_cast<float>(c) * 0.2f) * std::sin(static_cast<float>(r) * 0.15f);
    });
    TestWorld& world = g.world;
    tw::Terrain* terrain = g.terrain;
    tw::SceneObject* eye = world.make("Eye");
    auto* cam = eye->addComponent<tw::Camera>();
    cam->background = {1, 0, 1, 1};
    tw::ShaderGlobals::setColor("_AmbientColor", {0.5f, 0.5f, 0.5f, 1});
    tw::Renderer renderer(320, 180, nullptr);
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    struct Case {
        const char* name;
        tw::Vec3 at, angles;
        bool dropped;
    } cases[] = {
        {"above the hills", {100, 14, 20}, {12, 0, 0}, true},
        {"just over the ground", {60, 0, 0}, {8, 30, 0}, true}, // height set below
        {"under the ground", {100, -12, 100}, {-20, 0, 0}, false},
        {"off the edge, looking back", {-20, -2, 100}, {0, 90, 0}, false},
    };
    world.frames(1);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.at.y == 0) c.at.y = terrain->heightAt(c.at) + 2.5f;
        eye->transform.localPosition = c.at;
        eye->transform.localRotation = tw::Quat::euler(c.angles);
        std::vector<uint8_t> both, one;
        int w = 0, h = 0;
        renderer.oneSidedFaces = false;
        world.frames(1);
        renderer.drawFrame();
        ASSERT_TRUE(renderer.readPixels(both, w, h));
        renderer.oneSidedFaces = true;
        renderer.drawFrame();
        ASSERT_TRUE(renderer.readPixels(one, w, h));
        EXPECT_EQ(renderer.counts().oneSided > 0, c.dropped) << renderer.counts().oneSided;
        EXPECT_GT(renderer.counts().groundTriangles, 0);
        int differ = 0;
        for (size_t i = 0; i < one.size() && i < both.size(); ++i)
            differ += std::abs(int(one[i]) - int(both[i])) > 2 ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}
