// Meshes rewritten a part at a time by an owner that builds its own triangles: what is checked
// (only the written indices, all of them after a shrink), the bounds that grow, the parts named
// for the renderer, and the renderer sending only those parts and drawing what they say
// (offscreen).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "tests/MeshViewTest.h"
#include "tests/TestWorld.h"

using tw::Mesh;
using tw::MeshRewrite;
using tw::MeshVertex;
using tw::Vec3;

namespace {

// Quad q of a row along x: 0.4 wide, 0.4 tall, its bottom at `y`, facing -z.
void writeQuad(std::span<MeshVertex> v, std::span<uint32_t> t, size_t q, float y = -0.2f) {
    const float x = -0.95f + 0.5f * float(q);
    const Vec3 corner[4] = {{x, y, 0}, {x + 0.4f, y, 0}, {x, y + 0.4f, 0}, {x + 0.4f, y + 0.4f, 0}};
    for (int k = 0; k < 4; ++k)
        v[q * 4 + k] = {corner[k], {0, 0, -1}, {1, 1, 1, 1}, {0, 0}};
    const uint32_t b = static_cast<uint32_t>(q * 4);
    const uint32_t tri[6] = {b, b + 2, b + 1, b + 2, b + 3, b + 1};
    std::copy_n(tri, 6, &t[q * 6]);
}

// A row of `quads` quads, built by one rewrite of an empty mesh.
std::shared_ptr<Mesh> row(size_t quads) {
    auto m = std::make_shared<Mesh>("row");
    EXPECT_TRUE(m->rewrite(quads * 4, quads * 6, [&](MeshRewrite& r) {
        for (size_t q = 0; q < quads; ++q)
            writeQuad(r.vertices(), r.indices(), q);
    }));
    return m;
}

} // namespace

// What a rewrite keeps, checks and reports, from a row of four quads.
TEST(MeshRewrite, OnlyWrittenIndicesAreCheckedAndABadOneEmptiesTheMesh) {
    struct Case {
        const char* what;
        size_t vertices, indices;
        std::function<void(MeshRewrite&)> write;
        bool ok;
        size_t firstVertex, endVertex, firstIndex, endIndex; // parts named, when ok
    } cases[] = {
        {"quad 2 moved up", 16, 24,
         [](MeshRewrite& r) {
             writeQuad(r.vertices(), r.indices(), 2, 0.5f);
             r.wroteVertices(8, 12);
         },
         true, 8, 12, 0, 0},
        {"grown by a quad, written from the old end", 20, 30,
         [](MeshRewrite& r) { writeQuad(r.vertices(), r.indices(), 4); }, true, 16, 20, 24, 30},
        {"cut to two quads", 8, 12, [](MeshRewrite&) {}, true, 0, 0, 0, 0},
        {"a written index past the end", 16, 24,
         [](MeshRewrite& r) {
             r.indices()[3] = 16;
             r.wroteIndices(3, 4);
         },
         false},
        {"vertices cut from under kept indices", 12, 24, [](MeshRewrite&) {}, false},
        {"parts named past the end are cut to it", 16, 24,
         [](MeshRewrite& r) {
             r.wroteVertices(12, 99);
             r.wroteIndices(30, 40);
         },
         true, 12, 16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = row(4);
        const uint64_t revision = m->revision(), shape = m->shapeRevision();
        EXPECT_EQ(m->rewrite(c.vertices, c.indices, c.write), c.ok);
        EXPECT_EQ(m->revision(), revision + 1);
        if (!c.ok) {
            EXPECT_TRUE(m->vertices().empty());
            EXPECT_TRUE(m->indices().empty());
            EXPECT_GT(m->shapeRevision(), shape);
            continue;
        }
        ASSERT_EQ(m->vertices().size(), c.vertices);
        ASSERT_EQ(m->indices().size(), c.indices);
        const Mesh::Written& w = m->lastWritten();
        EXPECT_EQ(w.revision, m->revision());
        EXPECT_EQ(w.firstVertex, c.firstVertex);
        EXPECT_EQ(w.endVertex, c.endVertex);
        EXPECT_EQ(w.firstIndex, c.firstIndex);
        EXPECT_EQ(w.endIndex, c.endIndex);
        // The triangles changed (or may have) exactly when their list did.
        EXPECT_EQ(m->shapeRevision() != shape, c.indices != 24 || c.endIndex > c.firstIndex);
        for (uint32_t i : m->indices())
            EXPECT_LT(i, m->vertices().size());
    }
    // An index count that makes no triangles changes nothing.
    auto m = row(4);
    const uint64_t revision = m->revision();
    EXPECT_FALSE(m->rewrite(16, 23, [](MeshRewrite&) {}));
    EXPECT_EQ(m->revision(), revision);
    EXPECT_EQ(m->indices().size(), 24u);
    // Any other change is not a rewrite: its parts are no longer the last change's.
    ASSERT_TRUE(m->set(m->vertices(), m->indices()));
    EXPECT_NE(m->lastWritten().revision, m->revision());
}

// The bounds take the written vertices (measured, or as the caller gives them) and never shrink
// in a partial rewrite; writing every vertex makes them exact again.
TEST(MeshRewrite, BoundsGrowWithWrittenPartsAndAreExactWhenAllIsWritten) {
    auto m = row(4);
    EXPECT_FLOAT_EQ(m->boundsMin().x, -0.95f);
    EXPECT_FLOAT_EQ(m->boundsMax().y, 0.2f);
    m->rewrite(16, 24, [](MeshRewrite& r) {
        writeQuad(r.vertices(), r.indices(), 1, 1.0f);
        r.wroteVertices(4, 8);
    });
    EXPECT_FLOAT_EQ(m->boundsMin().y, -0.2f);
    EXPECT_FLOAT_EQ(m->boundsMax().y, 1.4f);
    m->rewrite(16, 24, [](MeshRewrite& r) { // back down: the bounds keep the top
        writeQuad(r.vertices(), r.indices(), 1);
        r.wroteVertices(4, 8);
        r.writtenWithin({-0.45f, -0.2f, 0}, {-0.05f, 0.2f, 0});
    });
    EXPECT_FLOAT_EQ(m->boundsMax().y, 1.4f);
    m->rewrite(8, 12, [](MeshRewrite& r) { r.wroteVertices(0, 8); });
    EXPECT_FLOAT_EQ(m->boundsMax().y, 0.2f);
    EXPECT_NEAR(m->boundsMax().x, -0.05f, 1e-6f);
}

// Drawn offscreen through an orthographic camera that sees -1..1 in x and y.
class MeshRewriteUploadTest : public MeshViewTest {
protected:
    MeshRewriteUploadTest() : MeshViewTest("MeshRewriteWhite") {}

    // Lit at the middle of quad q of the row whose bottom is at y.
    bool lit(size_t q, float y = -0.2f) const {
        const float x = -0.75f + 0.5f * float(q), cy = y + 0.2f;
        const size_t px = size_t((x + 1) / 2 * width), py = size_t((cy + 1) / 2 * height);
        return pixels[(py * size_t(width) + px) * 4] > 128;
    }
};

TEST_F(MeshRewriteUploadTest, OnlyTheWrittenPartsAreSentAndThePictureFollowsThem) {
    auto mesh = row(3);
    show(mesh);
    draw();
    EXPECT_EQ(renderer->counts().meshUploads, 1);
    const int64_t quadBytes = 4 * sizeof(MeshVertex), quadIndexBytes = 6 * sizeof(uint32_t);
    EXPECT_EQ(renderer->counts().uploadBytes, 3 * (quadBytes + quadIndexBytes));

    struct Step {
        const char* what;
        size_t quads;
        std::function<void(MeshRewrite&)> write;
        int64_t sent;              // bytes to the buffers
        std::vector<bool> row, up; // lit at each quad of the row and of the raised row
    } steps[] = {
        {"quad 1 raised",
         3,
         [](MeshRewrite& r) {
             writeQuad(r.vertices(), r.indices(), 1, 0.5f);
             r.wroteVertices(4, 8);
         },
         quadBytes,
         {true, false, true},
         {false, true, false}},
        // Past the buffers' room: both are made again, larger, with everything in them.
        {"grown by a quad",
         4,
         [](MeshRewrite& r) { writeQuad(r.vertices(), r.indices(), 3); },
         4 * (quadBytes + quadIndexBytes),
         {true, false, true, true},
         {false, true, false, false}},
        {"cut to two", 2, [](MeshRewrite&) {}, 0, {true, false, false, false}, {false, true, false, false}},
        // Within the room kept from before: only the new quad's bytes go up.
        {"grown again",
         3,
         [](MeshRewrite& r) { writeQuad(r.vertices(), r.indices(), 2, 0.5f); },
         quadBytes + quadIndexBytes,
         {true, false, false, false},
         {false, true, true, false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(mesh->rewrite(s.quads * 4, s.quads * 6, s.write));
        draw();
        EXPECT_EQ(renderer->counts().partRewrites, 1);
        EXPECT_EQ(renderer->counts().meshUploads, 0);
        EXPECT_EQ(renderer->counts().uploadBytes, s.sent);
        for (size_t q = 0; q < s.row.size(); ++q) {
            EXPECT_EQ(lit(q), s.row[q]) << "row " << q;
            EXPECT_EQ(lit(q, 0.5f), s.up[q]) << "raised " << q;
        }
    }
    // Two rewrites between draws: the parts of the last one are not all that changed, so the
    // whole mesh goes up.
    mesh->rewrite(12, 18, [](MeshRewrite& r) {
        writeQuad(r.vertices(), r.indices(), 0, 0.5f);
        r.wroteVertices(0, 4);
    });
    mesh->rewrite(12, 18, [](MeshRewrite& r) {
        writeQuad(r.vertices(), r.indices(), 2);
        r.wroteVertices(8, 12);
    });
    draw();
    EXPECT_EQ(renderer->counts().partRewrites, 0);
    EXPECT_EQ(renderer->counts().vertexRewrites, 1);
    EXPECT_EQ(renderer->counts().uploadBytes, 3 * quadBytes);
    for (size_t q = 0; q < 3; ++q) {
        EXPECT_EQ(lit(q), q == 2) << q;
        EXPECT_EQ(lit(q, 0.5f), q <= 1) << q;
    }
    draw(); // unchanged: nothing goes up
    EXPECT_EQ(renderer->counts().uploadBytes, 0);
}
