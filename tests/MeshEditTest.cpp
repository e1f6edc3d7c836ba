// Meshes whose vertices change after creation: the edit in place with its bounds and normals,
// the copy a holder changes on its own, and the renderer rewriting only the vertex buffer of a
// mesh whose triangles stayed (drawn offscreen).

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/system/Quality.h"
#include "tests/MeshViewTest.h"
#include "tests/TestWorld.h"

using tw::Mesh;
using tw::MeshVertex;
using tw::Normals;
using tw::Vec3;

namespace {

// A square sheet of n x n quads in x and y (z = 0), two triangles a quad, the vertices shared
// between quads (a smooth surface), normals facing +z.
std::shared_ptr<Mesh> sheet(int n, float size = 1) {
    std::vector<MeshVertex> vs;
    std::vector<uint32_t> is;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            MeshVertex v;
            v.position = {size * (float(x) / n - 0.5f), size * (float(y) / n - 0.5f), 0};
            v.normal = {0, 0, 1};
            vs.push_back(v);
        }
    auto at = [n](int x, int y) { return uint32_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            is.insert(is.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            is.insert(is.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    auto m = std::make_shared<Mesh>("sheet");
    EXPECT_TRUE(m->set(std::move(vs), std::move(is)));
    return m;
}

bool nearVec(Vec3 a, Vec3 b, float e = 1e-5f) { return (a - b).length() <= e; }

} // namespace

// An edit changes vertex data only: the revision moves, the shape revision does not, the bounds
// follow the new positions (measured, or as the caller gives them), and set() moves both.
TEST(MeshEdit, AnEditMovesTheRevisionAndTheBoundsButNotTheShape) {
    auto m = sheet(4);
    const uint64_t revision = m->revision(), shape = m->shapeRevision();
    m->editVertices([](tw::VertexEdit& e) { e.vertices()[0].position = {-2, -0.5f, -1}; });
    EXPECT_EQ(m->revision(), revision + 1);
    EXPECT_EQ(m->shapeRevision(), shape);
    EXPECT_EQ(m->boundsMin(), (Vec3{-2, -0.5f, -1}));
    EXPECT_EQ(m->boundsMax(), (Vec3{0.5f, 0.5f, 0}));
    m->editVertices([](tw::VertexEdit& e) {
        e.vertices()[0].position = {-0.5f, -0.5f, 0};
        e.bounds({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
    });
    EXPECT_EQ(m->boundsMin(), (Vec3{-0.5f, -0.5f, 0}));
    std::vector<MeshVertex> vs = m->vertices();
    std::vector<uint32_t> is = m->indices();
    ASSERT_TRUE(m->set(vs, is));
    EXPECT_EQ(m->shapeRevision(), shape + 1);
}

// Normals made again round the moved vertices alone must be the normals a whole remake gives,
// for a smooth (shared vertex) sheet with a corner, an edge and a middle vertex pushed in; and
// the faces far from them keep the normals they had. The same after a run of edits: pushed
// again, a neighbour moved by an edit that marks nothing and keeps the normals, then pushed once
// more, when the corners of the pushed vertex's faces (whose faces include the neighbour's) must
// have the normals of a whole remake: the partial remake's kept sums must not miss the move.
TEST(MeshEdit, NormalsRoundMovedVerticesMatchAWholeRemake) {
    const int n = 6;
    struct Step {
        int offset; // from the pushed vertex
        float z;
        bool marked;
        Normals normals;
    };
    const Step steps[] = {{0, -0.3f, true, Normals::Smooth},
                          {0, -0.45f, true, Normals::Smooth},
                          {1, -0.2f, false, Normals::Keep},
                          {0, -0.5f, true, Normals::Smooth}};
    for (uint32_t pushed : {0u, 3u, uint32_t(3 * (n + 1) + 3)}) {
        auto partial = sheet(n), whole = sheet(n);
        bool neighbourMoved = false;
        for (size_t step = 0; step < std::size(steps); ++step) {
            SCOPED_TRACE("vertex " + std::to_string(pushed) + ", step " + std::to_string(step));
            const Step& st = steps[step];
            const uint32_t v = pushed + uint32_t(st.offset);
            for (auto& m : {partial, whole})
                m->editVertices(
                    [&](tw::VertexEdit& e) {
                        e.vertices()[v].position.z = st.z;
                        if (m == partial && st.marked) e.moved(v);
                    },
                    st.normals);
            if (st.normals == Normals::Keep) {
                neighbourMoved = true;
                continue;
            }
            // Once the neighbour's move kept its normals, only the corners round the pushed
            // vertex are remade by the partial edit.
            std::vector<bool> checked(partial->vertices().size(), !neighbourMoved);
            const auto& is = partial->indices();
            for (size_t f = 0; f + 2 < is.size(); f += 3)
                if (is[f] == v || is[f + 1] == v || is[f + 2] == v)
                    checked[is[f]] = checked[is[f + 1]] = checked[is[f + 2]] = true;
            const auto &a = partial->vertices(), &b = whole->vertices();
            int tilted = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                if (checked[i]) {
                    EXPECT_TRUE(nearVec(a[i].normal, b[i].normal)) << "vertex " << i;
                }
                if (!nearVec(a[i].normal, {0, 0, 1})) ++tilted;
            }
            EXPECT_GT(tilted, 0) << "the dent shows in the normals";
            EXPECT_TRUE(nearVec(a.back().normal, {0, 0, 1})) << "the far corner keeps its normal";
        }
    }
}

// Flat normals give each face's corners that face's own normal: a triangle list (corners not
// shared) with one corner lifted gets its tilted face normal on all three corners.
TEST(MeshEdit, FlatNormalsAreTheFacesOwn) {
    auto m = Mesh::fromTriangles("two", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}});
    m->editVertices(
        [](tw::VertexEdit& e) {
            e.vertices()[2].position.z = 1; // the first face now leans back
            e.moved(2);
        },
        Normals::Flat);
    Vec3 expected = cross(Vec3{1, 0, 0}, Vec3{0, 1, 1}).normalized();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(nearVec(m->vertices()[i].normal, expected)) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(nearVec(m->vertices()[i].normal, {0, 0, 1})) << i;
}

// A copy is changed on its own: the original (shared by everyone who named it) stays.
TEST(MeshEdit, ACopyChangesWithoutTheOriginal) {
    auto original = sheet(2);
    auto own = original->copy();
    own->editVertices([](tw::VertexEdit& e) { e.vertices()[4].position.z = -1; });
    EXPECT_EQ(original->vertices()[4].position.z, 0);
    EXPECT_EQ(own->vertices()[4].position.z, -1);
    EXPECT_EQ(own->name(), original->name());
    EXPECT_EQ(own->indices(), original->indices());
}

// Drawn offscreen: a vertex-only change rewrites the vertex buffer in place (no new buffers) and
// the picture follows it; a large mesh drawn in pieces is cut to the view by its pieces' new
// bounds, not the old ones; set() remakes the buffers.
class MeshUploadTest : public MeshViewTest {
protected:
    MeshUploadTest() : MeshViewTest("MeshUploadWhite") {}

    // Lit (white) at a fraction of the picture, from the bottom-left.
    bool lit(float fx, float fy) const {
        size_t i = (size_t(fy * height) * size_t(width) + size_t(fx * width)) * 4;
        return pixels[i] > 128;
    }
    // Moves every vertex by `by`.
    static void shift(Mesh& m, Vec3 by) {
        m.editVertices([by](tw::VertexEdit& e) {
            for (auto& v : e.vertices())
                v.position += by;
        });
    }
};

TEST_F(MeshUploadTest, AVertexChangeRewritesTheVerticesInPlaceAndThePictureFollows) {
    auto mesh = sheet(2, 0.8f); // in the middle, clear of the edges
    show(mesh);
    draw();
    EXPECT_EQ(renderer->counts().meshUploads, 1);
    EXPECT_TRUE(lit(0.5f, 0.5f));
    EXPECT_FALSE(lit(0.85f, 0.5f));
    shift(*mesh, {0.7f, 0, 0}); // to the right half
    draw();
    EXPECT_EQ(renderer->counts().meshUploads, 0);
    EXPECT_EQ(renderer->counts().vertexRewrites, 1);
    EXPECT_FALSE(lit(0.2f, 0.5f));
    EXPECT_TRUE(lit(0.85f, 0.5f));
    draw(); // unchanged: nothing goes up again
    EXPECT_EQ(renderer->counts().meshUploads + renderer->counts().vertexRewrites, 0);
    std::vector<MeshVertex> vs = mesh->vertices();
    ASSERT_TRUE(mesh->set(vs, mesh->indices()));
    draw();
    EXPECT_EQ(renderer->counts().meshUploads, 1);
    EXPECT_EQ(renderer->counts().vertexRewrites, 0);
}

TEST_F(MeshUploadTest, ALargeMeshMovedIntoViewIsDrawnThere) {
    // 12,800 triangles, drawn in pieces (bands of rows), each cut to the view: 4 m tall, only its
    // lowest part in view at first.
    auto mesh = sheet(80, 0.8f);
    mesh->editVertices([](tw::VertexEdit& e) {
        for (auto& v : e.vertices())
            v.position.y = v.position.y * 5 + 1.1f; // y from -0.9 to 3.1
    });
    show(mesh);
    draw();
    EXPECT_EQ(renderer->counts().meshUploads, 1);
    EXPECT_TRUE(lit(0.5f, 0.5f));
    shift(*mesh, {0, -2.5f, 0}); // the rows from above the view come down into it
    draw();
    EXPECT_EQ(renderer->counts().vertexRewrites, 1);
    EXPECT_TRUE(lit(0.5f, 0.5f)) << "the pieces' bounds follow the vertices";
    EXPECT_FALSE(lit(0.5f, 0.9f)); // above the sheet's top now
}
