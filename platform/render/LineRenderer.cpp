/*
 * Gives a polyline's points in world space, as stored or carried through the object's transform,
 * and registers its fields.
 */
#include "platform/render/LineRenderer.h"

#include "platform/core/Transform.h"

namespace tw {

void LineRenderer::worldPoints(std::vector<Vec3>& out) const {
    // Whatever the caller's vector held is discarded, so one can be reused.
    out.clear();
    if (worldSpace) {
        out = points;
        return;
    }
    Mat4 m = transform().localToWorld();
    for (Vec3 p : points)
        out.push_back(m.transformPoint(p));
}

void LineRenderer::describe(Describe<LineRenderer>& d) {
    d.field("points", &LineRenderer::points);
    d.field("width", &LineRenderer::width);
    d.field("color", &LineRenderer::color);
    d.field("worldSpace", &LineRenderer::worldSpace);
}

} // namespace tw
