#include "platform/render/QualitySettings.h"

#include <algorithm>

#include "platform/system/Quality.h"

namespace tw {

QualitySettings QualitySettings::forLevel(int level) {
    switch (std::clamp(level, Quality::kLowest, Quality::kHighest)) {
    case 1: return {0.5f, 0, 0.25f, false};
    case 2: return {0.75f, 0, 0.5f, false};
    case 3: return {1.0f, 2, 0.75f, true};
    default: return {1.0f, 4, 1.0f, true};
    }
}

QualitySettings QualitySettings::current() { return forLevel(Quality::level()); }

} // namespace tw
