#pragma once
// A sphere collider around `centre`; the largest axis of the object's scale scales the radius.

#include "platform/physics/Collider.h"

namespace tw {

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const override;
    static void describe(Describe<SphereCollider>& d);
};

} // namespace tw
