#pragma once
// Graphics quality levels 1 (Low) to 4 (Ultra); the renderer reads the level each frame.

namespace tw {

class Quality {
public:
    static constexpr int kLowest = 1, kHighest = 4;
    static int level() { return current; }
    // Out-of-range levels are clamped. `applyExpensiveChanges`: anti-aliasing and the like change
    // at once rather than at the next window rebuild.
    static void setLevel(int level, bool applyExpensiveChanges = true);
    static bool expensiveChangesPending() { return pendingExpensive; }
    static void clearExpensiveChanges() { pendingExpensive = false; }

private:
    static inline int current = 3;
    static inline bool pendingExpensive = false;
};

} // namespace tw
