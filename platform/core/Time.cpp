#include "platform/core/Time.h"

#include <algorithm>

#include <time.h>

namespace tw {

namespace {
double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
} // namespace

double Time::threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
double Time::processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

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
