#pragma once
// Position, rotation and scale of a scene object relative to its parent; world values are derived
// by walking up the parents on each call (trees are shallow, and nothing goes stale).

#include "platform/core/Math.h"

namespace tw {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner(owner) {}

    Vec3 localPosition;
    Quat localRotation;
    Vec3 localScale = Vec3::one();

    Transform* parent() const;
    SceneObject& object() const { return owner; }

    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);
    void setPositionAndRotation(Vec3 world, Quat rotation);
    // Product of the scales up the chain (exact only without rotated, non-uniform parents).
    Vec3 lossyScale() const;

    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
    Vec3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vec3 e) { localRotation = Quat::euler(e); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    Mat4 localMatrix() const { return Mat4::trs(localPosition, localRotation, localScale); }
    Mat4 localToWorld() const;
    Mat4 worldToLocal() const { return localToWorld().inverse(); }

    // Scale, turn and move up the parents one level at a time: exactly the matrix product applied
    // to the point, without building the matrices (wheels and cameras ask for this every step).
    Vec3 transformPoint(Vec3 local) const;
    // The inverse, level by level from the root down; a zero scale axis maps to 0.
    Vec3 inverseTransformPoint(Vec3 world) const;
    // Directions are turned, never scaled.
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }

    // Turns by euler angles, about the object's own axes (local) or the world's.
    void rotate(Vec3 eulerDegrees, bool worldSpace = false);
    // Turns the object about `axis` through the world point `point` by `degrees`, moving it too.
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void lookAt(Vec3 worldTarget, Vec3 up = Vec3::up());

private:
    SceneObject& owner;
};

} // namespace tw
