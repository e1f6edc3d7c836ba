/*
 * Clamps the level; a later call with false leaves an already pending expensive change pending.
 */
#include "platform/system/Quality.h"

#include <algorithm>

namespace tw {

void Quality::setLevel(int level, bool applyExpensiveChanges) {
    current = std::clamp(level, kLowest, kHighest);
    pendingExpensive = pendingExpensive || applyExpensiveChanges;
}

} // namespace tw
