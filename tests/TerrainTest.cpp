// Terrain: heights from PGM pictures (8 and 16 bits) and from a seed, clear errors for bad
// pictures, painted areas answering the wheels, and the mesh handed to the renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "tests/TestWorld.h"

using tw::SurfaceKind;
using tw::Terrain;
using tw::Vec3;

namespace {

class TerrainTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    std::filesystem::path dir;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tarnwick-terrain-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A terrain whose fields are set before it builds again (onCreate already built the default).
    Terrain* make(const std::string& heightMap, tw::Vec2 size, float heightScale) {
        auto* t = world.make("Ground")->addComponent<Terrain>();
        t->heightMap = heightMap;
        t->size = size;
        t->heightScale = heightScale;
        return t;
    }
    float groundUnder(float x, float z) {
        tw::CastHit hit;
        return physics.raycast({x, 100, z}, {0, -1, 0}, 200, hit) ? hit.point.y : -1e9f;
    }
};

TEST_F(TerrainTest, An8BitPgmGivesHeightsWithItsTopRowAtTheFarEdge) {
    // 3 x 2 pixels with a comment in the header; the top row is the far (+z) edge.
    std::string pgm = std::string("P5\n# made by hand\n3 2\n255\n") + std::string("\x00\x80\xff\x33\x33\x33", 6);
    Terrain* t = make(write("hill.pgm", pgm), {20, 10}, 10);
    ASSERT_TRUE(t->build());
    EXPECT_EQ(t->columns(), 3);
    EXPECT_EQ(t->rows(), 2);
    struct Case {
        float x, z, height;
    };
    const float grey = 0x33 / 255.0f * 10;
    for (Case c :
         {Case{0, 10, 0}, Case{10, 10, 0x80 / 255.0f * 10}, Case{20, 10, 10}, Case{0, 0, grey}, Case{20, 0, grey}}) {
        EXPECT_NEAR(t->heightAt({c.x, 0, c.z}), c.height, 1e-4f) << c.x << ", " << c.z;
        // The collider agrees (a hair inside the edges, where the ray is sure to land on the grid).
        float x = std::clamp(c.x, 0.01f, 19.99f), z = std::clamp(c.z, 0.01f, 9.99f);
        EXPECT_NEAR(groundUnder(x, z), t->heightAt({x, 0, z}), 0.02f) << c.x << ", " << c.z;
    }
    ASSERT_NE(t->collider(), nullptr);
    EXPECT_FLOAT_EQ(t->collider()->cellSize.x, 10);
    EXPECT_FLOAT_EQ(t->collider()->cellSize.y, 10);
}

TEST_F(TerrainTest, A16BitPgmIsReadBigEndianAgainstItsMaximum) {
    // 2 x 2, maximum 1000: 0, 250 / 500, 1000.
    std::string pixels("\x00\x00\x00\xfa\x01\xf4\x03\xe8", 8);
    Terrain* t = make(write("deep.pgm", "P5 2 2 1000\n" + pixels), {4, 4}, 8);
    ASSERT_TRUE(t->build());
    EXPECT_NEAR(t->heightAt({0, 0, 4}), 0, 1e-4f);
    EXPECT_NEAR(t->heightAt({4, 0, 4}), 2, 1e-4f);
    EXPECT_NEAR(t->heightAt({0, 0, 0}), 4, 1e-4f);
    EXPECT_NEAR(t->heightAt({4, 0, 0}), 8, 1e-4f);
}

TEST_F(TerrainTest, ABadPictureIsReportedWithTheFileAndTheReasonAndTheGroundIsFlat) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"ascii.pgm", "P2\n2 2\n255\n0 0 0 0\n", "not a binary PGM"},
        {"short.pgm", std::string("P5\n4 4\n255\n") + std::string(10, '\x10'),
         "truncated: 4 x 4 pixels need 16 bytes, found 10"},
        {"dark.pgm", "P5\n2 2\n0\n\x01\x01\x01\x01", "bad maximum gray value"},
        {"nosize.pgm", "P5\nwide tall\n255\n", "bad size"},
        {"huge.pgm", "P5\n99999 2\n255\n", "bad size"},
        {"bright.pgm", std::string("P5\n2 1\n100\n") + "\x10\xff", "brighter than the maximum"},
        {"empty.pgm", "", "not a binary PGM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tw::Log::Capture log;
        Terrain* t = make(write(c.name, c.bytes), {10, 10}, 5);
        log.clear();
        EXPECT_FALSE(t->build());
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        EXPECT_NE(line.find(c.name), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_NE(line.find("Ground"), std::string::npos) << "names the object: " << line;
        EXPECT_EQ(t->heightAt({5, 0, 5}), 0);
        t->object().destroy();
        world.frames(1);
    }
    tw::Log::Capture log;
    Terrain* missing = make((dir / "nowhere.pgm").string(), {10, 10}, 5);
    log.clear();
    EXPECT_FALSE(missing->build());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("nowhere.pgm: cannot be opened"), std::string::npos) << log.lines()[0];
}

TEST_F(TerrainTest, GeneratedHeightsRepeatForASeedAndSpanTheHeightScale) {
    auto a = Terrain::generateHeights(7, 33), b = Terrain::generateHeights(7, 33), c = Terrain::generateHeights(8, 33);
    ASSERT_EQ(a.size(), 33u * 33u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_FLOAT_EQ(*std::min_element(a.begin(), a.end()), 0);
    EXPECT_FLOAT_EQ(*std::max_element(a.begin(), a.end()), 1);
    // Neighbours differ by little: hills, not noise.
    float steepest = 0;
    for (int r = 0; r < 33; ++r)
        for (int col = 0; col + 1 < 33; ++col)
            steepest = std::max(steepest, std::fabs(a[r * 33 + col + 1] - a[r * 33 + col]));
    EXPECT_LT(steepest, 0.35f);

    Terrain* t = make("", {64, 64}, 12);
    t->seed = 7;
    t->resolution = 33;
    ASSERT_TRUE(t->build());
    // The query and the collider agree between samples too, along the collider's diagonals.
    for (Vec3 p : {Vec3{1.3f, 0, 2.9f}, Vec3{2.9f, 0, 1.3f}, Vec3{30.5f, 0, 47.2f}, Vec3{63, 0, 0.5f}}) {
        float h = t->heightAt(p);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 12);
        EXPECT_NEAR(groundUnder(p.x, p.z), h, 0.02f) << p.x << ", " << p.z;
    }
}

TEST_F(TerrainTest, SurfaceAtAnswersWithThePaintedArea) {
    Terrain* t = make("", {100, 100}, 0);
    t->baseSurface = SurfaceKind::Dirt;
    // A 4 x 4 area picture: bands of gray by column, left to right dirt, mud, snow, rock.
    std::string pixels;
    for (int y = 0; y < 4; ++y)
        pixels += std::string("\x10\x50\x90\xf0", 4);
    t->areaMap = write("areas.pgm", "P5 4 4 255\n" + pixels);
    t->areas.push_back({SurfaceKind::Rock, {60, 60}, {20, 10}, 0}); // rectangle 50..70 x 55..65
    t->areas.push_back({SurfaceKind::Mud, {65, 60}, {}, 3});        // a circle inside it
    ASSERT_TRUE(t->build());
    struct Case {
        float x, z;
        SurfaceKind kind;
    };
    const Case cases[] = {
        {10, 10, SurfaceKind::Dirt}, {30, 90, SurfaceKind::Mud},  {60, 5, SurfaceKind::Snow},
        {90, 40, SurfaceKind::Rock}, {52, 56, SurfaceKind::Rock}, {65, 62, SurfaceKind::Mud},
        {71, 60, SurfaceKind::Snow}, {-5, 10, SurfaceKind::Dirt}, {150, 10, SurfaceKind::Dirt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        EXPECT_EQ(t->surfaceKindAt({c.x, 0, c.z}), c.kind);
        float grip = -1, rolling = -1;
        t->surfaceAt({c.x, 3, c.z}, grip, rolling);
        EXPECT_EQ(grip, t->surface(c.kind).grip);
        EXPECT_EQ(rolling, t->surface(c.kind).rollingResistance);
    }
    // Areas are in the terrain's own metres: moving it moves them.
    t->object().transform.setPosition({1000, 0, 0});
    EXPECT_EQ(t->surfaceKindAt({1065, 0, 62}), SurfaceKind::Mud);
    EXPECT_EQ(t->surfaceKindAt({65, 0, 62}), SurfaceKind::Dirt);
    // Turned a quarter to the right, its +z runs along the world's +x and its +x along -z.
    t->object().transform.setRotation(tw::Quat::angleAxis(90, Vec3::up()));
    EXPECT_EQ(t->surfaceKindAt({1062, 0, -65}), SurfaceKind::Mud);
    EXPECT_EQ(t->surfaceKindAt({1065, 0, 62}), SurfaceKind::Dirt);
    // The starting values: mud and snow hold less and drag more or less.
    EXPECT_LT(t->mud.grip, t->dirt.grip);
    EXPECT_LT(t->snow.grip, t->mud.grip);
    EXPECT_GT(t->mud.rollingResistance, t->snow.rollingResistance);
    // A surface number scene data made up reads as dirt.
    EXPECT_EQ(&t->surface(static_cast<SurfaceKind>(42)), &t->dirt);
}

TEST_F(TerrainTest, MeshHasTheGridsTrianglesFacingUpColouredBySurface) {
    Terrain* t = make("", {30, 20}, 0);
    t->areas.push_back({SurfaceKind::Snow, {25, 10}, {10, 20}, 0}); // the right third
    t->setHeights(4, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3});
    for (bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat" : "shared");
        Terrain::Mesh m = t->buildMesh(flat);
        const size_t triangles = 3 * 2 * 2;
        ASSERT_EQ(m.indices.size(), triangles * 3);
        EXPECT_EQ(m.vertices.size(), flat ? triangles * 3 : 12u);
        ASSERT_EQ(m.colours.size(), m.vertices.size());
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            ASSERT_LT(m.indices[i + 2], m.vertices.size());
            Vec3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
            EXPECT_GT(tw::cross(b - a, c - a).y, 0) << "triangle " << i / 3;
            for (Vec3 v : {a, b, c})
                EXPECT_NEAR(v.y, t->heightAt(v), 1e-4f);
        }
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            Vec3 v = m.vertices[i];
            if (flat) continue; // flat triangles take their middle's colour, checked below
            EXPECT_EQ(m.colours[i], v.x >= 20 ? t->snow.colour : t->dirt.colour) << v.x;
        }
        if (flat) {
            EXPECT_EQ(m.colours.front(), t->dirt.colour);
            EXPECT_EQ(m.colours.back(), t->snow.colour);
        }
    }
}

} // namespace
