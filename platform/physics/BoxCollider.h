#pragma once
// A box collider: `size` along the object's local axes, around `centre`.

#include "platform/physics/Collider.h"

namespace tw {

class BoxCollider : public Collider {
public:
    Vec3 size = Vec3::one();

    bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const override;
    static void describe(Describe<BoxCollider>& d);
};

} // namespace tw
