#pragma once
// What the benches of whole levels share: a level opened as the game opens it, with the game's
// headless subsystems, and run at 60 frames a second; for the drawn ones the offscreen GL context,
// the quality level, drawn frames and the turns in which a thing is set against its absence; the
// process's processor time, which they read around their frames; and the median of their samples.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/Components.h"
#include "app/Game.h"
#include "platform/core/Time.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Quality.h"
#include "platform/ui/UiRenderer.h"

namespace bench {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60.0f;

// Processor time of the whole process (the game's thread and the software rasteriser's), in
// milliseconds: on a shared machine it holds still where wall-clock time swings with the load.
inline double processCpuMs() { return tw::Time::processCpuMs(); }

// The middle of `v` (of an even count, the upper of the two middle values); 0 when empty.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The game's headless subsystems in the game's order (input, UI, physics, scene switching), with
// an in-memory store. A bench that times the
// physics world's steps from outside passes the subsystems to register just ahead of the world
// and just behind it (they must outlive this).
struct LevelWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::InputSystem inputStage{false};
    tw::UiRenderer ui;
    std::unique_ptr<tw::PhysicsWorld> physics;
    std::unique_ptr<tw::SceneManager> scenes;
    // Why the level could not be set up (the world is still whole, so it is taken down as usual).
    std::string failure;

    explicit LevelWorld(tw::Subsystem* beforePhysics = nullptr, tw::Subsystem* afterPhysics = nullptr)
        : before(beforePhysics), after(afterPhysics) {
        app::registerAllComponents();
        tw::Input::reset();
        tw::Time::setScale(1);
        engine.setPrefs(&store);
        engine.addSubsystem(&inputStage);
        engine.addSubsystem(&ui);
        if (before) engine.addSubsystem(before);
        physics = std::make_unique<tw::PhysicsWorld>(engine);
        if (after) engine.addSubsystem(after);
        scenes = std::make_unique<tw::SceneManager>(engine);
        tw::Assets::setRoot(app::defaultAssetsDir());
    }
    ~LevelWorld() {
        scenes.reset();
        if (after) engine.removeSubsystem(after);
        physics.reset();
        if (before) engine.removeSubsystem(before);
        engine.removeSubsystem(&ui);
        engine.removeSubsystem(&inputStage);
        tw::Input::reset();
        tw::Time::setScale(1);
    }
    LevelWorld(const LevelWorld&) = delete;
    LevelWorld& operator=(const LevelWorld&) = delete;

    // Opens the level of build index `level` with the game's materials and build list and runs
    // `settle` frames; false, with `failure` saying why, when it does not open.
    bool open(int level, int settle) {
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), failure) ||
            !scenes->loadBuildList(tw::Assets::path("build.json"), failure) || !scenes->openNow(level, failure)) {
            if (failure.empty()) failure = "the level does not open";
            return false;
        }
        for (int i = 0; i < settle; ++i)
            engine.frame(kFrame);
        return true;
    }

private:
    tw::Subsystem* before;
    tw::Subsystem* after;
};

// `n` frames of the level, each drawn.
inline void drawnFrames(LevelWorld& w, tw::Renderer& renderer, int n) {
    for (int i = 0; i < n; ++i) {
        w.engine.frame(kFrame);
        renderer.drawFrame();
    }
}

// The turns of a bench that sets one thing against its absence on the same machine: each turn
// runs `side(1)`, with the thing, and `side(0)`, without it, and which goes first changes every
// turn, so the two see the same load from moment to moment.
template <class Side> void inTurns(int turns, Side side) {
    for (int turn = 0; turn < turns; ++turn)
        for (int k = 0; k < 2; ++k)
            side((turn + k) % 2);
}

// What a bench in turns reports, per frame over `frames` frames of each side: the wall time of
// each (`with`_ms, `without`_ms) and their ratio (`with`_vs_`without`), the same of the processor
// time (`with`_cpu_ms, `without`_cpu_ms, cpu_`with`_vs_`without`); the iteration's time is the
// side with the thing. Index 1 of `ms` and `cpu` is that side, 0 the one without.
inline void reportTurns(benchmark::State& state, const std::string& with, const std::string& without,
                        const double ms[2], const double cpu[2], double frames) {
    state.SetIterationTime(ms[1] / 1000.0 / frames);
    state.counters[with + "_ms"] = ms[1] / frames;
    state.counters[without + "_ms"] = ms[0] / frames;
    state.counters[with + "_vs_" + without] = ms[0] > 0 ? ms[1] / ms[0] : 0;
    state.counters[with + "_cpu_ms"] = cpu[1] / frames;
    state.counters[without + "_cpu_ms"] = cpu[0] / frames;
    state.counters["cpu_" + with + "_vs_" + without] = cpu[0] > 0 ? cpu[1] / cpu[0] : 0;
}

// The offscreen GL context a drawn bench draws into; without one the benchmark is skipped, saying
// why.
inline bool offscreenOrSkip(benchmark::State& state) {
    std::string error;
    if (tw::OffscreenContext::acquire(error)) return true;
    state.SkipWithError(("no GL context: " + error).c_str());
    return false;
}

// The quality level a drawn bench runs at while this lives; the level before is put back after,
// with the changes that would rebuild the window forgotten.
struct QualityLevel {
    int saved = tw::Quality::level();
    explicit QualityLevel(int level) { tw::Quality::setLevel(level); }
    ~QualityLevel() {
        tw::Quality::setLevel(saved);
        tw::Quality::clearExpensiveChanges();
    }
    QualityLevel(const QualityLevel&) = delete;
    QualityLevel& operator=(const QualityLevel&) = delete;
};

// The loop of a bench that draws a level frame after frame: skipped, saying why, when the level
// did not open; else at quality level `quality`, into a 1280x720 offscreen picture whose frames wait
// for the GPU's work, `warm` frames drawn outside the timing (uploads, font atlases, the driver's
// first compiles of each drawing state), then `iteration(renderer)` for each of the benchmark's
// iterations. False when it was skipped.
template <class Iteration>
bool drawnLevelLoop(benchmark::State& state, LevelWorld& w, int quality, int warm, Iteration iteration) {
    if (!w.failure.empty()) {
        state.SkipWithError(w.failure.c_str());
        return false;
    }
    const QualityLevel level(quality);
    tw::Renderer renderer(1280, 720, &w.ui);
    renderer.syncTimings = true;
    drawnFrames(w, renderer, warm);
    for (auto _ : state)
        iteration(renderer);
    return true;
}

} // namespace bench
