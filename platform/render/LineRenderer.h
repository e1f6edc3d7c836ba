#pragma once
// A polyline drawn as a flat ribbon that faces the camera (winch cables, guide lines). Points are
// in world space, or in the object's space when worldSpace is off.

#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

class LineRenderer : public Component {
public:
    std::vector<Vec3> points;
    float width = 0.1f; // metres
    Color color = Color::white();
    bool worldSpace = true;

    // The points in world space.
    void worldPoints(std::vector<Vec3>& out) const;
    static void describe(Describe<LineRenderer>& d);
};

} // namespace tw
