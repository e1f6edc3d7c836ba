/*
 * Plays random input into tw::Input and keeps watch on the world and the heap meanwhile. A frame's
 * input() notes a change of scene, lets play() move the fingers, keys, axes and tilt, and at
 * sample frames calls watch(), which checks poses and files the live heap under the scene it was
 * taken in. After the run, heapGrowth() compares the two sets of samples and summary() prints the
 * counters. The choices come from one generator, so adding or reordering a draw changes what an
 * existing seed plays.
 */
#include "app/Monkey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/scene/SceneManager.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_COUNTED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_COUNTED_HEAP 1
#endif
#endif
#ifdef TARNWICK_COUNTED_HEAP
// The sanitizer runtime's count of bytes handed out and not yet freed (GCC ships the runtime but
// not the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace app {

namespace {

// The keys the game answers to: driving (arrows, WASD, Space) and the shortcuts (camera, horn,
// park, pause).
const char* const kKeys[] = {"Left", "Right", "Up", "Down", "A", "D", "W", "S", "Space", "C", "H", "Return", "Q", "O", "P", "Escape"};
const char* const kAxes[] = {"Horizontal", "Vertical", "Jump"};

// A heap that grew by more than this between the two halves of a run in the same scene is taken as
// growing without bound: well above what a scene's caches settle at, well below what a leak of a
// few hundred bytes a frame reaches over a soak.
constexpr uint64_t kHeapSlack = 8ull << 20;

std::string mib(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

bool finite(const tw::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const tw::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

} // namespace

Monkey::Monkey(uint64_t seed, int64_t frames) : random(seed), seed(seed), frames(frames) {}

// Blocks the allocator maps on their own are counted in hblkhd and not in uordblks, hence the sum.
// The fields of mallinfo2 are size_t, where mallinfo's int fields would wrap on a large heap.
uint64_t Monkey::liveHeap() {
#ifdef TARNWICK_COUNTED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

void Monkey::residentMemory(uint64_t& now, uint64_t& peak) {
    now = peak = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kb = 0;
        // The kernel's kB is 1024 bytes, so "VmRSS: 2048 kB" becomes 2097152. A line of another
        // name converts nothing and leaves both results alone.
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) now = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) peak = kb * 1024;
    }
}

void Monkey::input() {
    const int64_t frame = static_cast<int64_t>(tw::Time::frameCount());
    framesPlayed = frame;
    if (auto* scenes = tw::SceneManager::current()) {
        int active = scenes->activeBuildIndex();
        // lastScene starts at -2, so the first scene counts as opened even if its index is -1. A
        // scene reloaded over itself keeps its index and is not counted.
        if (active != lastScene) {
            lastScene = active;
            ++scenesOpened;
        }
    }
    play();
    // The last frame is looked at too: a run of 100 frames is sampled at 30, 60, 90 and 100.
    if (frame % kSampleEvery == 0 || frame == frames) watch(frame);
}

void Monkey::physicsStep(float) { ++physicsSteps; }

void Monkey::moveFinger(int id, Finger& f) {
    const tw::Vec2 screen = tw::Input::screenSize();
    auto anywhere = [&] {
        f.x = std::uniform_real_distribution<float>(0.0f, screen.x)(random);
        // Half the presses land in the bottom third, where the driving controls sit.
        float top = chance() < 0.5f ? screen.y / 3 : screen.y;
        f.y = std::uniform_real_distribution<float>(0.0f, top)(random);
    };
    auto send = [&](void (*pointer)(tw::Vec2), void (*touch)(int, tw::Vec2)) {
        if (id == 0)
            pointer({f.x, f.y});
        else
            touch(id, {f.x, f.y});
    };
    // One draw settles what the finger does this frame. Held, it lifts below 0.15, moves from
    // there up to 0.45 and otherwise rests, so a press lasts about 7 frames on average.
    float c = chance();
    if (!f.down) {
        if (c < (id == 0 ? 0.06f : 0.02f)) {
            anywhere();
            f.down = true;
            send(tw::Input::pointerDown, tw::Input::touchDown);
        }
        return;
    }
    if (c < 0.15f) {
        f.down = false;
        send(tw::Input::pointerUp, tw::Input::touchUp);
    } else if (c < 0.45f) {
        // A drag: mostly small steps (the steering wheel), now and then a jump across the screen.
        if (chance() < 0.1f) {
            anywhere();
        } else {
            std::normal_distribution<float> step(0.0f, 25.0f);
            f.x = std::clamp(f.x + step(random), 0.0f, screen.x);
            f.y = std::clamp(f.y + step(random), 0.0f, screen.y);
        }
        send(tw::Input::pointerMove, tw::Input::touchMove);
    }
}

void Monkey::play() {
    for (int id = 0; id < static_cast<int>(std::size(fingers)); ++id)
        moveFinger(id, fingers[id]);
    if (chance() < 0.04f) {
        const char* key = kKeys[std::uniform_int_distribution<size_t>(0, std::size(kKeys) - 1)(random)];
        // A key's first use inserts false, so its first toggle is a press and the next a release.
        // With 16 keys at 4% a frame, a given key changes about once in 400 frames.
        bool& held = keysHeld[key];
        held = !held;
        tw::Input::setKey(key, held);
    }
    if (chance() < 0.02f) {
        const char* axis = kAxes[std::uniform_int_distribution<size_t>(0, std::size(kAxes) - 1)(random)];
        // Exact zero gets its own 30%, since a draw from the range would hardly ever let the axis
        // go.
        float value = chance() < 0.3f ? 0.0f : std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        tw::Input::setAxis(axis, value);
    }
    if (chance() < 0.01f) {
        std::uniform_real_distribution<float> tilt(-1.0f, 1.0f);
        // Braces fix the order of the two draws from left to right; as plain function arguments
        // their order would be unspecified and a seed could play differently.
        tw::Input::setAcceleration({tilt(random), tilt(random), -1.0f});
    }
}

void Monkey::watch(int64_t frame) {
    tw::Scene& scene = tw::Engine::current().scene();
    if (failure.empty()) {
        scene.visit([&](tw::SceneObject& o) {
            if (finite(o.transform.position()) && finite(o.transform.rotation())) return true;
            failure = "monkey (seed " + std::to_string(seed) + "): frame " + std::to_string(frame) + ": " + o.path() +
                      " has a non-finite pose";
            return false;
        });
    }
    uint64_t heap = liveHeap(), resident = 0, peak = 0;
    residentMemory(resident, peak);
    // Zero means no sample yet, so the "at start" figures come from the first sample, normally
    // frame 30, and not from process start.
    if (heapAtStart == 0) {
        heapAtStart = heap;
        residentAtStart = resident;
        peakAtStart = peak;
    }
    // Overwritten at each sample, so the last one stands. In a run of 100 frames, the sample at 30
    // goes to the first half (60 <= 100) and the one at 60 to the second.
    heapAtEnd = heap;
    residentAtEnd = resident;
    peakAtEnd = peak;
    (frame * 2 <= frames ? firstHalf : secondHalf)[scene.buildIndex()].push_back(heap);
}

HeapGrowth findHeapGrowth(const HeapSamples& firstHalf, const HeapSamples& secondHalf) {
    constexpr size_t kEnough = 20;
    // Takes a copy because nth_element reorders its input. Of 20 samples it returns the eleventh
    // smallest; an empty list must not get here, which the kEnough test ensures.
    auto middle = [](std::vector<uint64_t> heaps) {
        std::nth_element(heaps.begin(), heaps.begin() + static_cast<std::ptrdiff_t>(heaps.size() / 2), heaps.end());
        return heaps[heaps.size() / 2];
    };
    for (auto& [index, early] : firstHalf) {
        auto late = secondHalf.find(index);
        if (late == secondHalf.end() || early.size() < kEnough || late->second.size() < kEnough) continue;
        uint64_t before = middle(early), after = middle(late->second);
        // From 20 MiB the middle must pass 28, from 100 MiB it must pass 125; the quarter takes
        // over above 32 MiB. Adding to `before` avoids an unsigned difference that would wrap when
        // the heap shrank.
        if (after > before + std::max(kHeapSlack, before / 4)) return {index, before, after};
    }
    return {};
}

std::string Monkey::heapGrowth() const {
    HeapGrowth g = findHeapGrowth(firstHalf, secondHalf);
    if (g.scene < 0) return "";
    std::string name = "scene " + std::to_string(g.scene);
    if (auto* scenes = tw::SceneManager::current(); scenes && !scenes->sceneFile(g.scene).empty())
        name += " (" + scenes->sceneFile(g.scene) + ")";
    return "monkey (seed " + std::to_string(seed) + "): the live heap grew in " + name + " from " + mib(g.before) +
           " in the first half of the run to " + mib(g.after) + " in the second";
}

std::string Monkey::summary() const {
    return "monkey: seed " + std::to_string(seed) + ", " + std::to_string(framesPlayed) + " frames, " +
           std::to_string(physicsSteps) + " physics steps, " + std::to_string(scenesOpened) + " scenes opened, " +
           std::to_string(restarts) + " restarts after quitting; live heap " + mib(heapAtStart) + " at start, " +
           mib(heapAtEnd) + " at end; resident " + mib(residentAtStart) + " at start, " + mib(residentAtEnd) +
           " at end; peak resident " + mib(peakAtStart) + " at start, " + mib(peakAtEnd) + " at end";
}

} // namespace app
