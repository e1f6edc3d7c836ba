// What the verges' grass costs: a mission level drawn into a 1280x720 offscreen buffer at the
// highest quality level, frame after frame with the truck standing by the grass at its start,
// against the same level with its grass switched off. Both are timed in one run, in turns (each
// first in every other turn), so they see the same machine; grass_vs_bare is the ratio of their
// frame times (the engine's frame and the drawing, the GPU's work waited for), and
// cpu_grass_vs_bare the ratio of the processor time they take (the software rasteriser's threads
// included), the steadier figure where other work shares the machine. The argument is the
// level's build index (the longest mud and snow levels, with the most grass).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "app/Components.h"
#include "app/Game.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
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

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60.0f;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct LevelWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::InputSystem inputStage{false};
    tw::UiRenderer ui;
    std::unique_ptr<tw::PhysicsWorld> physics;
    std::unique_ptr<tw::SceneManager> scenes;
    tw::SceneObject* grass = nullptr;
    std::string failure;

    explicit LevelWorld(int level) {
        app::registerAllComponents();
        tw::Input::reset();
        tw::Time::setScale(1);
        engine.setPrefs(&store);
        engine.addSubsystem(&inputStage);
        engine.addSubsystem(&ui);
        physics = std::make_unique<tw::PhysicsWorld>(engine);
        scenes = std::make_unique<tw::SceneManager>(engine);
        tw::Assets::setRoot(app::defaultAssetsDir());
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), failure) ||
            !scenes->loadBuildList(tw::Assets::path("build.json"), failure) || !scenes->openNow(level, failure)) {
            if (failure.empty()) failure = "the level does not open";
            return;
        }
        // The truck spawned and settled on its wheels.
        for (int i = 0; i < 240; ++i)
            engine.frame(kFrame);
        grass = engine.scene().findByPath("Grass");
        if (!grass) failure = "the level has no grass";
    }
};

void BM_GrassFrameDrawn(benchmark::State& state) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    LevelWorld w(static_cast<int>(state.range(0)));
    if (!w.failure.empty()) {
        state.SkipWithError(w.failure.c_str());
        return;
    }
    const int savedLevel = tw::Quality::level();
    tw::Quality::setLevel(4);
    constexpr int kTurns = 6, kFrames = 90, kSettle = 20;
    {
        tw::Renderer renderer(1280, 720, &w.ui);
        renderer.syncTimings = true;
        // Uploads and the driver's first compiles outside the timing.
        for (int i = 0; i < 120; ++i) {
            w.engine.frame(kFrame);
            renderer.drawFrame();
        }
        for (auto _ : state) {
            double ms[2] = {0, 0}, cpu[2] = {0, 0};
            int meshes[2] = {0, 0};
            for (int turn = 0; turn < kTurns; ++turn)
                for (int k = 0; k < 2; ++k) {
                    const int on = (turn + k) % 2; // each goes first in every other turn
                    w.grass->setActive(on != 0);
                    for (int i = 0; i < kSettle; ++i) {
                        w.engine.frame(kFrame);
                        renderer.drawFrame();
                    }
                    const double cpu0 = cpuMs();
                    const auto t0 = Clock::now();
                    for (int i = 0; i < kFrames; ++i) {
                        w.engine.frame(kFrame);
                        renderer.drawFrame();
                    }
                    ms[on] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    cpu[on] += cpuMs() - cpu0;
                    meshes[on] = renderer.counts().meshes;
                }
            const double frames = kTurns * kFrames;
            state.SetIterationTime(ms[1] / 1000.0 / frames);
            state.counters["grass_ms"] = ms[1] / frames;
            state.counters["bare_ms"] = ms[0] / frames;
            state.counters["grass_vs_bare"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
            state.counters["grass_cpu_ms"] = cpu[1] / frames;
            state.counters["bare_cpu_ms"] = cpu[0] / frames;
            state.counters["cpu_grass_vs_bare"] = cpu[0] > 0 ? cpu[1] / cpu[0] : 0;
            // draws of the grass's patches a frame (meshes drawn with it, less without)
            state.counters["grass_draws"] = meshes[1] - meshes[0];
        }
    }
    w.grass->setActive(true);
    tw::Quality::setLevel(savedLevel);
    tw::Quality::clearExpensiveChanges();
}
BENCHMARK(BM_GrassFrameDrawn)->Arg(5)->Arg(13)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
