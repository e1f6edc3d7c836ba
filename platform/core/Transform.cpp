/*
 * Converts between an object's local values and world space by walking its chain of parents.
 * Getters combine the parent's world value with the local one; setters take the world value back
 * through the parent and store only local fields, so children follow without being touched. For a
 * root, local and world space are the same.
 */
#include "platform/core/Transform.h"

#include "platform/core/SceneObject.h"

namespace tw {

Transform* Transform::parent() const {
    SceneObject* p = owner.parent();
    return p ? &p->transform : nullptr;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    Vec3 p = local;
    for (const Transform* t = this; t; t = t->parent())
        p = t->localPosition + t->localRotation * scale(t->localScale, p);
    return p;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Transform* p = parent();
    Vec3 inParent = p ? p->inverseTransformPoint(world) : world;
    // Undoes transformPoint's steps in reverse order. On one axis with position 5, scale 2 and no
    // rotation, 1 goes out as 1 * 2 + 5 = 7 and comes back as (7 - 5) / 2 = 1.
    Vec3 r = localRotation.inverse() * (inParent - localPosition);
    // Most scales are 1, and v / 1 is v: no division for those.
    auto undo = [](float v, float s) { return s == 1.0f ? v : s != 0 ? v / s : 0.0f; };
    return {undo(r.x, localScale.x), undo(r.y, localScale.y), undo(r.z, localScale.z)};
}

Vec3 Transform::position() const {
    Transform* p = parent();
    return p ? p->transformPoint(localPosition) : localPosition;
}

void Transform::setPosition(Vec3 world) {
    Transform* p = parent();
    localPosition = p ? p->inverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    Transform* p = parent();
    return p ? (p->rotation() * localRotation).normalized() : localRotation;
}

void Transform::setRotation(Quat world) {
    Transform* p = parent();
    localRotation = p ? (p->rotation().inverse() * world).normalized() : world.normalized();
}

void Transform::setPositionAndRotation(Vec3 world, Quat rot) {
    setPosition(world);
    setRotation(rot);
}

Vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? scale(p->lossyScale(), localScale) : localScale;
}

Mat4 Transform::localToWorld() const {
    Transform* p = parent();
    return p ? p->localToWorld() * localMatrix() : localMatrix();
}

void Transform::rotate(Vec3 e, bool worldSpace) {
    Quat q = Quat::euler(e);
    // The side q stands on picks the axes: left for the world's, right for the object's own.
    if (worldSpace)
        setRotation(q * rotation());
    else
        localRotation = (localRotation * q).normalized();
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::angleAxis(degrees, axis);
    // Half a turn about y through (1, 0, 0) takes an object at (3, 0, 0) to (-1, 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target at the object's own position gives no direction, so the rotation is kept.
    if (!d.isZero()) setRotation(Quat::lookRotation(d, up));
}

} // namespace tw
