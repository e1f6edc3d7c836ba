#pragma once
// The truck's cameras, one shown at a time: exactly the camera object at the active index is
// active, the others are switched off. next() and previous() step through the list and wrap at
// the ends. The active index is also kept process-wide (activeIndex()) for any component to
// read, e.g. a HUD that shows a panel only with a given camera; the last switcher to change or
// start sets it.

#include <vector>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class CameraSwitcher : public Component {
public:
    std::vector<Ref<SceneObject>> cameras;
    // Shown first.
    int startIndex = 0;

    void next() { select(current + 1); }
    void previous() { select(current - 1); }
    // Shows camera `i`, taken round the list (-1 is the last one). With no cameras it stays 0.
    void select(int i);
    int index() const { return current; }
    static int activeIndex() { return published; }

    // At start, not at creation: every camera's owner has found its camera by then, while all of
    // them were still switched on.
    void onStart() override { select(startIndex); }
    static void describe(Describe<CameraSwitcher>& d);

private:
    int current = 0;
    static inline int published = 0;
};

} // namespace tw
