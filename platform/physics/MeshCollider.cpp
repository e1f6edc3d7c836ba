/*
 * Turns a list of vertices and index triples into a Bullet shape, with the object's scale already
 * multiplied into the points. Out-of-range triangles are dropped first; what remains becomes a
 * convex hull for a moving body or a triangle mesh with a bounding-volume tree otherwise.
 */
#include "platform/physics/MeshCollider.h"

#include <cmath>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/ColliderShape.h"

namespace tw {

namespace {
// What a triangle mesh shape reads from: Bullet keeps pointers into these.
struct MeshArrays {
    std::vector<btScalar> points;
    std::vector<int> triangles;
    std::unique_ptr<btTriangleIndexVertexArray> view;
};
} // namespace

// Assigning the two fields directly skips refresh(), so a shape already built would keep the old
// mesh.
void MeshCollider::setMesh(std::vector<Vec3> v, std::vector<uint32_t> i) {
    vertices = std::move(v);
    indices = std::move(i);
    refresh();
}

bool MeshCollider::buildShape(ColliderShape& out, Vec3 s, bool movingBody) const {
    auto arrays = std::make_shared<MeshArrays>();
    arrays->points.reserve(vertices.size() * 3);
    for (const Vec3& v : vertices) {
        Vec3 p = scale(v, s);
        arrays->points.insert(arrays->points.end(), {p.x, p.y, p.z});
    }
    size_t skipped = 0;
    const size_t count = vertices.size();
    // One or two leftover indices are ignored: with 7, t takes 0 and 3, then stops because 8 < 7
    // fails.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= count || b >= count || c >= count) {
            ++skipped;
            continue;
        }
        arrays->triangles.insert(arrays->triangles.end(),
                                 {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
    }
    if (skipped)
        Log::warning("MeshCollider on " + object().path() + ": " + std::to_string(skipped) +
                     " triangles name vertices that do not exist and are left out");
    if (arrays->triangles.empty()) return false;

    if (movingBody) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Only corners of kept triangles enter the hull, so a vertex no triangle uses cannot widen
        // it.
        for (size_t k = 0; k < arrays->triangles.size(); ++k) {
            size_t v = static_cast<size_t>(arrays->triangles[k]) * 3;
            hull->addPoint(btVector3(arrays->points[v], arrays->points[v + 1], arrays->points[v + 2]), false);
        }
        // addPoint was told not to update the bounds each time, so they are computed once here.
        hull->recalcLocalAabb();
        out.shape = std::move(hull);
    } else {
        arrays->view = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(arrays->triangles.size() / 3), arrays->triangles.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(vertices.size()), arrays->points.data(), static_cast<int>(3 * sizeof(btScalar)));
        out.shape = std::make_unique<btBvhTriangleMeshShape>(arrays->view.get(), true);
        // The mesh shape reads through the view into these vectors, so they must live as long as
        // it does; the hull copies its points and needs none of this.
        out.data = arrays;
    }
    Vec3 c = scale(centre, s);
    out.offset.setOrigin(btVector3(c.x, c.y, c.z));
    return true;
}

void MeshCollider::describe(Describe<MeshCollider>& d) {
    describeCollider(d);
    d.field("vertices", &MeshCollider::vertices);
    d.field("indices", &MeshCollider::indices);
}

} // namespace tw
