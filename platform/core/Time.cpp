#include "platform/core/Time.h"

#include <algorithm>

namespace tw {

void Time::setFixedStep(float seconds) {
    if (seconds > 0) fixedDelta = seconds;
}

void Time::setScale(float scale) { timeScale = std::max(0.0f, scale); }

void Time::beginFrame(float unscaledSeconds) {
    // Not a number counts as no time at all: one bad reading must not poison the clock for good.
    rawDelta = unscaledSeconds > 0 ? std::min(unscaledSeconds, kMaximumDelta) : 0.0f;
    scaledDelta = rawDelta * timeScale;
    rawTime += rawDelta;
    scaledTime += scaledDelta;
    ++frames;
}

void Time::reset() {
    rawDelta = scaledDelta = 0;
    fixedDelta = 0.02f;
    timeScale = 1;
    scaledTime = rawTime = 0;
    frames = 0;
}

} // namespace tw
