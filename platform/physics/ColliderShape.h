#pragma once
// The Bullet shape a collider builds, with whatever the shape reads from (Bullet's mesh and
// height-grid shapes point into arrays they do not own). Physics sources only: this header pulls
// in Bullet.

#include <memory>

#include <btBulletCollisionCommon.h>

namespace tw {

// A height grid as its shape was built, for casts: a short ray crosses a cell or two, and testing
// their triangles directly is cheaper than Bullet's general walk over the grid. The heights point
// into the shape's `data`.
struct HeightGrid {
    const float* heights = nullptr; // row by row; null: the shape is no height grid
    int columns = 0, rows = 0;
    btVector3 scaling{1, 1, 1}; // metres per sample step along x and z, per height unit along y
    float middle = 0;           // the mid-range height, where the shape's origin sits
};

struct ColliderShape {
    // Arrays the shape points into; declared first so that they go after the shape.
    std::shared_ptr<void> data;
    std::unique_ptr<btCollisionShape> shape;
    // Where the shape's origin sits in the object's frame (rotation of the object not included,
    // its scale already applied).
    btTransform offset = btTransform::getIdentity();
    HeightGrid grid;
};

} // namespace tw
