#pragma once
// A seeded random player for soak runs: every frame it may tap, drag, hold fingers, press keys and
// push the axes, anywhere on the screen, as a restless child with the phone would. The same seed
// gives the same run. It also watches the run: every few frames it checks that every object's
// pose is finite and samples the live heap per scene, so a run that corrupts the world or keeps
// growing fails with one line naming what went wrong.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace app {

// Live heap samples per scene (build index).
using HeapSamples = std::map<int, std::vector<uint64_t>>;
// A scene whose heap grew from the first half of a run to the second: the middle of its samples
// rose by more than 8 MiB or a quarter. A dip (the scene replaced by a fresh copy of itself) or a
// spike (a load under way) does not count, and neither does one scene being bigger than another;
// a heap that keeps growing lifts the middle of the second half. A scene seen fewer than 20 times
// in either half is not judged. `scene` is -1 when none grew.
struct HeapGrowth {
    int scene = -1;
    uint64_t before = 0, after = 0;
};
HeapGrowth findHeapGrowth(const HeapSamples& firstHalf, const HeapSamples& secondHalf);

class Monkey : public tw::Subsystem {
public:
    // `frames`: the run's length, so the heap of its first half can be compared with its second.
    Monkey(uint64_t seed, int64_t frames);

    void input() override;
    void physicsStep(float step) override;
    // The game was quit and started over.
    void restarted() { ++restarts; }

    // Set when a pose went non-finite; the run then stops.
    bool failed() const { return !failure.empty(); }
    const std::string& failureText() const { return failure; }
    // After the run: the heap verdict (empty when the heap held steady) ...
    std::string heapGrowth() const;
    // ... and one line of figures (frames, physics steps, scenes opened, memory).
    std::string summary() const;

    // Bytes of heap in use (the allocator's own count, not resident pages, so freed memory a
    // sanitizer holds back or the allocator keeps mapped does not count).
    static uint64_t liveHeap();
    // Resident and peak resident memory of the process in bytes (0 where it cannot be read).
    static void residentMemory(uint64_t& now, uint64_t& peak);

    // How often (frames) the world and the heap are looked at.
    static constexpr int64_t kSampleEvery = 30;

private:
    struct Finger {
        bool down = false;
        float x = 0, y = 0;
    };
    void play();
    void watch(int64_t frame);
    float chance() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); }
    void moveFinger(int id, Finger& f);

    std::mt19937_64 random;
    uint64_t seed;
    int64_t frames;
    Finger fingers[3]; // the pointer (touch 0) and two more fingers
    std::map<std::string, bool> keysHeld;

    int lastScene = -2;
    int64_t scenesOpened = 0, restarts = 0, physicsSteps = 0, framesPlayed = 0;
    // The live heap samples per scene (build index), in the run's first and second half.
    HeapSamples firstHalf, secondHalf;
    uint64_t heapAtStart = 0, heapAtEnd = 0, residentAtStart = 0, residentAtEnd = 0, peakAtStart = 0, peakAtEnd = 0;
    std::string failure;
};

} // namespace app
