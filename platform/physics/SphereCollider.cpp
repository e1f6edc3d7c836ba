/*
 * Builds a Bullet sphere whose radius follows the largest absolute axis of the scale, while its
 * centre is scaled axis by axis.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/ColliderShape.h"

namespace tw {

bool SphereCollider::buildShape(ColliderShape& out, Vec3 s, bool) const {
    float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    // The negated test refuses NaN as well as zero and negative radii.
    if (!(r > 0) || !std::isfinite(r)) return false;
    out.shape = std::make_unique<btSphereShape>(r);
    Vec3 c = scale(centre, s);
    out.offset.setOrigin(btVector3(c.x, c.y, c.z));
    return true;
}

void SphereCollider::describe(Describe<SphereCollider>& d) {
    describeCollider(d);
    d.field("radius", &SphereCollider::radius);
}

} // namespace tw
