/*
 * Turns a radius, a whole height and an axis into a Bullet capsule at the object's scale, with
 * `centre` as its offset.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/ColliderShape.h"

namespace tw {

bool CapsuleCollider::buildShape(ColliderShape& out, Vec3 s, bool) const {
    float a[3] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    int axis = direction == 0 || direction == 2 ? direction : 1;
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) across = std::max(across, a[i]);
    // The larger crosswise scale widens the radius, so the caps stay round: at scale (2, 3, 1)
    // along y, radius 0.5 becomes 1 and height 2 becomes 6, leaving a cylinder of 4.
    float r = radius * across;
    float length = std::fabs(height) * a[axis];
    // The negated test refuses NaN along with zero and negative radii.
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(length)) return false;
    // Bullet's capsules are measured without their caps.
    float cylinder = std::max(0.0f, length - 2 * r);
    if (axis == 0)
        out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
    else if (axis == 2)
        out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    else
        out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    Vec3 c = scale(centre, s);
    out.offset.setOrigin(btVector3(c.x, c.y, c.z));
    return true;
}

void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
    describeCollider(d);
    d.field("radius", &CapsuleCollider::radius);
    d.field("height", &CapsuleCollider::height);
    d.field("direction", &CapsuleCollider::direction);
}

} // namespace tw
