#include "platform/core/Time.h"

#include <algorithm>

namespace tw {

void Time::setFixedStep(float seconds) {
    if (seconds > 0) fixedDelta = seconds;
}

void Time::setScale(float scale) { timeScale = std::max(0.0f, scale); }

void Time::beginFrame(float unscaledSeconds) {
    rawDelta = std::clamp(unscaledSeconds, 0.0f, kMaximumDelta);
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
