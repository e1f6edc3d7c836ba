#pragma once
// Ground from a grid of heights: `columns` samples along x by `rows` samples along z, `heights`
// row by row (the height of column c, row r is heights[r * columns + c], metres up from the
// object). Sample (0, 0) sits at the object's origin (plus `centre`) and the grid runs towards
// +x and +z, `cellSize` metres apart (x, z). Only for static and kinematic colliders: on a
// dynamic body it builds nothing (and logs why), as it does when the grid is smaller than 2 x 2
// or `heights` has fewer than columns x rows values.

#include <vector>

#include "platform/physics/Collider.h"

namespace tw {

class HeightFieldCollider : public Collider {
public:
    int columns = 0;
    int rows = 0;
    Vec2 cellSize{1, 1};
    std::vector<float> heights;

    // Replaces the grid and rebuilds the collider.
    void setHeights(int columns, int rows, std::vector<float> heights);

    bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const override;
    static void describe(Describe<HeightFieldCollider>& d);
};

} // namespace tw
