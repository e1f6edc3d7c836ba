#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/ColliderShape.h"

namespace tw {

bool BoxCollider::buildShape(ColliderShape& out, Vec3 s, bool) const {
    // Bullet keeps a box's collision margin inside its extents; a flat box still needs some depth.
    constexpr float kThinnest = 1e-3f;
    btVector3 half(std::max(std::fabs(size.x * s.x) * 0.5f, kThinnest),
                   std::max(std::fabs(size.y * s.y) * 0.5f, kThinnest),
                   std::max(std::fabs(size.z * s.z) * 0.5f, kThinnest));
    if (!std::isfinite(half.x()) || !std::isfinite(half.y()) || !std::isfinite(half.z())) return false;
    auto box = std::make_unique<btBoxShape>(half);
    // The default margin (4 cm) would round the corners of small boxes away.
    box->setMargin(std::min(box->getMargin(), 0.2f * std::min({half.x(), half.y(), half.z()})));
    out.shape = std::move(box);
    Vec3 c = scale(centre, s);
    out.offset.setOrigin(btVector3(c.x, c.y, c.z));
    return true;
}

void BoxCollider::describe(Describe<BoxCollider>& d) {
    describeCollider(d);
    d.field("size", &BoxCollider::size);
}

} // namespace tw
