/*
 * Wraps a requested index into the camera list, switches the cameras to match and publishes the
 * index for activeIndex().
 */
#include "platform/vehicle/CameraSwitcher.h"

#include "platform/core/SceneObject.h"

namespace tw {

void CameraSwitcher::select(int i) {
    // With three cameras, -1 gives (-1 % 3 + 3) % 3 = 2.
    const int n = static_cast<int>(cameras.size());
    // Wrapped in 64 bits: i + 1 from next() at INT_MAX must not overflow.
    current = n > 0 ? static_cast<int>(((static_cast<long long>(i) % n) + n) % n) : 0;
    // An empty reference is skipped but keeps its index, so selecting it leaves no camera on.
    for (int k = 0; k < n; ++k)
        if (SceneObject* o = cameras[static_cast<size_t>(k)].get()) o->setActive(k == current);
    published = current;
}

void CameraSwitcher::describe(Describe<CameraSwitcher>& d) {
    d.field("cameras", &CameraSwitcher::cameras);
    d.field("startIndex", &CameraSwitcher::startIndex);
    d.op("Next", &CameraSwitcher::next);
    d.op("Previous", &CameraSwitcher::previous);
}

} // namespace tw
