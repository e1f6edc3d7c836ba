#pragma once
// A collider made of triangles given in code: vertices in the object's local units and three
// indices per triangle. Static or kinematic, the triangles collide as they are; on a dynamic body
// the collider is the convex hull of the vertices (Bullet moves only convex shapes). Triangles
// with an index out of range are left out (and logged); a mesh with no triangle builds nothing.

#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"

namespace tw {

class MeshCollider : public Collider {
public:
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;

    // Replaces the mesh and rebuilds the collider.
    void setMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);

    bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const override;
    static void describe(Describe<MeshCollider>& d);
};

} // namespace tw
