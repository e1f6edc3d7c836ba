/*
 * Builds ground from a grid of heights as a Bullet terrain shape. buildShape checks the grid,
 * copies it, finds its lowest and highest values, and hands over shape, offset and copy together,
 * because Bullet only points into the samples. Input it cannot use is logged and gives false.
 * setHeights swaps in a new grid and asks for a rebuild.
 */
#include "platform/physics/HeightFieldCollider.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/ColliderShape.h"

namespace tw {

namespace {
// Larger grids are split into several colliders (and Bullet counts samples in ints).
constexpr long long kMostSamples = 16LL * 1024 * 1024;
} // namespace

void HeightFieldCollider::setHeights(int c, int r, std::vector<float> h) {
    columns = c;
    rows = r;
    heights = std::move(h);
    refresh();
}

bool HeightFieldCollider::buildShape(ColliderShape& out, Vec3 s, bool movingBody) const {
    const std::string where = "HeightFieldCollider on " + object().path() + ": ";
    if (movingBody) {
        Log::warning(where + "a height grid cannot move with a dynamic body; it is left out");
        return false;
    }
    // Widened before multiplying: 65536 x 65536 would overflow an int. The cast to size_t below is
    // reached only once both counts are known to be at least 2, so the product is positive there.
    long long samples = static_cast<long long>(columns) * rows;
    if (columns < 2 || rows < 2 || samples > kMostSamples || heights.size() < static_cast<size_t>(samples)) {
        Log::warning(where + "needs at least 2 x 2 samples and columns x rows heights");
        return false;
    }
    // Written as a negation so that NaN is refused too.
    if (!(cellSize.x > 0) || !(cellSize.y > 0)) {
        Log::warning(where + "cell sizes must be positive");
        return false;
    }
    // Surplus heights are cut off, and later edits to `heights` leave the built shape as it is
    // until a refresh().
    auto grid = std::make_shared<std::vector<float>>(heights.begin(), heights.begin() + samples);
    float lowest = (*grid)[0], highest = (*grid)[0];
    for (float h : *grid) {
        if (!std::isfinite(h)) {
            Log::warning(where + "heights must be finite numbers");
            return false;
        }
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
    auto shape = std::make_unique<btHeightfieldTerrainShape>(columns, rows, grid->data(), lowest, highest, 1, false);
    btVector3 stretch(std::fabs(s.x) * cellSize.x, std::fabs(s.y), std::fabs(s.z) * cellSize.y);
    shape->setLocalScaling(stretch);
    // Bullet centres the grid on its bounds; ours starts at sample (0, 0).
    Vec3 c = scale(centre, s);
    // At scale 1, 5 columns 2 m apart move the shape 4 m along x, and heights from 1 to 5 lift it
    // by 3 m.
    out.offset.setOrigin(btVector3(c.x + (columns - 1) * stretch.x() * 0.5f,
                                   c.y + (lowest + highest) * 0.5f * stretch.y(),
                                   c.z + (rows - 1) * stretch.z() * 0.5f));
    out.shape = std::move(shape);
    out.grid = HeightGrid{grid->data(), columns, rows, stretch, (lowest + highest) * 0.5f};
    out.data = grid;
    return true;
}

void HeightFieldCollider::describe(Describe<HeightFieldCollider>& d) {
    describeCollider(d);
    // A grid larger than 4096 x 4096 samples is more than a collider takes (see kMostSamples).
    d.field("columns", &HeightFieldCollider::columns, {0, 4096});
    d.field("rows", &HeightFieldCollider::rows, {0, 4096});
    d.field("cellSize", &HeightFieldCollider::cellSize);
    d.field("heights", &HeightFieldCollider::heights);
}

} // namespace tw
