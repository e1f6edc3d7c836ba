/*
 * Maps a quality level to a fixed set of drawing settings, looked up afresh by each current()
 * call.
 */
#include "platform/render/QualitySettings.h"

#include <algorithm>

#include "platform/system/Quality.h"

namespace tw {

QualitySettings QualitySettings::forLevel(int level) {
    switch (std::clamp(level, Quality::kLowest, Quality::kHighest)) {
    // Values follow the order of the struct's fields, so both must change together.
    case 1: return {0.5f, 0, false, 0.25f, false, false, 0};
    case 2: return {0.75f, 0, false, 0.5f, true, true, 0};
    case 3: return {1.0f, 0, false, 0.75f, true, false, 512};
    default: return {1.0f, 0, false, 1.0f, true, false, 1024};
    }
}

QualitySettings QualitySettings::current() { return forLevel(Quality::level()); }

} // namespace tw
