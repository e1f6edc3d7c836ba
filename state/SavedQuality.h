#pragma once
// The graphics level a saved QualitySettings value stands for, read the same wherever the game
// applies it (the menu on opening, a run started at a level): 0, which a new save holds, and 1
// are Low, 2 to 4 stand for themselves; any other value stands for none, and the level in force
// stays.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/system/Quality.h"

inline std::optional<int> savedQualityLevel(int32_t saved) {
    if (saved < 0 || saved > tw::Quality::kHighest) return std::nullopt;
    return std::max(int(saved), tw::Quality::kLowest);
}
