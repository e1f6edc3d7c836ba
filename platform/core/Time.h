#pragma once
// The game clock, process-wide like the time scale it carries: a pause set in a level is still in
// force when the menu loads, until the menu sets it back. Advanced only by Engine::frame.

#include <cstdint>

namespace tw {

class Time {
public:
    // Scaled duration of the current frame in seconds (0 while the time scale is 0).
    static float delta() { return scaledDelta; }
    static float unscaledDelta() { return rawDelta; }
    // Length of one physics step in seconds.
    static float fixedStep() { return fixedDelta; }
    static void setFixedStep(float seconds);
    static float scale() { return timeScale; }
    // Negative values are taken as 0.
    static void setScale(float scale);
    // Scaled seconds since the engine started (waits and delayed calls count this).
    static double sinceStart() { return scaledTime; }
    static double unscaledSinceStart() { return rawTime; }
    // Number of the frame being run, from 1.
    static uint64_t frameCount() { return frames; }

    // Processor time used so far, milliseconds: by the calling thread alone, and by the whole
    // process (every thread; a software GL's workers among them). On a shared machine these hold
    // still where wall-clock time swings with the load.
    static double threadCpuMs();
    static double processCpuMs();

    // A single frame never counts for more than this, so a stall does not fling the world.
    static constexpr float kMaximumDelta = 1.0f / 3.0f;

    // Engine only.
    static void beginFrame(float unscaledSeconds);
    static void reset();

private:
    static inline float rawDelta = 0, scaledDelta = 0, fixedDelta = 0.02f, timeScale = 1;
    static inline double scaledTime = 0, rawTime = 0;
    static inline uint64_t frames = 0;
};

} // namespace tw
