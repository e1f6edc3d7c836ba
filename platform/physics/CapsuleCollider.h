#pragma once
// A capsule collider around `centre`: `height` is the whole length, end caps included, along the
// local axis `direction` (0 x, 1 y, 2 z; anything else is taken as y).

#include "platform/physics/Collider.h"

namespace tw {

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;

    bool buildShape(ColliderShape& out, Vec3 scale, bool movingBody) const override;
    static void describe(Describe<CapsuleCollider>& d);
};

} // namespace tw
