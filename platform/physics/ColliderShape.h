#pragma once
// The Bullet shape a collider builds, with whatever the shape reads from (Bullet's mesh and
// height-grid shapes point into arrays they do not own). Physics sources only: this header pulls
// in Bullet.

#include <memory>

#include <btBulletCollisionCommon.h>

namespace tw {

struct ColliderShape {
    // Arrays the shape points into; declared first so that they go after the shape.
    std::shared_ptr<void> data;
    std::unique_ptr<btCollisionShape> shape;
    // Where the shape's origin sits in the object's frame (rotation of the object not included,
    // its scale already applied).
    btTransform offset = btTransform::getIdentity();
};

} // namespace tw
