// What a menu frame costs: the real menu scene (through SceneManager), headless, and drawn into a
// 1280x720 offscreen buffer at each quality level, split into logic (the engine's frame without
// drawing), UI (building and drawing the canvases) and rendering (the cameras' 3D picture). The
// GPU's work is waited for, so the split includes it; with Mesa's software rasteriser it is CPU
// time too.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/Components.h"
#include "app/Game.h"
#include "bench/LevelBench.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/UiRenderer.h"

namespace {

struct MenuWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::UiRenderer ui;
    tw::SceneManager scenes{engine};

    MenuWorld() {
        app::registerAllComponents();
        engine.setPrefs(&store);
        engine.addSubsystem(&ui);
        tw::Assets::setRoot(app::defaultAssetsDir());
        std::string error;
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error) ||
            !scenes.loadBuildList(tw::Assets::path("build.json"), error) || !scenes.openNow(0, error))
            throw std::runtime_error(error);
        // Past the splash and the menu's start-up.
        for (int i = 0; i < 300; ++i)
            engine.frame(1.0f / 60);
    }
    ~MenuWorld() { engine.removeSubsystem(&ui); }
};

void BM_MenuFrameHeadless(benchmark::State& state) {
    MenuWorld w;
    for (auto _ : state)
        w.engine.frame(1.0f / 60);
}
BENCHMARK(BM_MenuFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameDrawn(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    MenuWorld w;
    const bench::QualityLevel quality(static_cast<int>(state.range(0)));
    tw::Renderer renderer(1280, 720, &w.ui);
    renderer.syncTimings = true;
    renderer.drawFrame(); // uploads and font atlases outside the timing
    double logic = 0, ui = 0, scene = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        w.engine.frame(1.0f / 60);
        logic += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        renderer.drawFrame();
        ui += renderer.timings().uiBuild + renderer.timings().uiDraw;
        scene += renderer.timings().scene;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["logic_ms"] = logic / n;
    state.counters["ui_ms"] = ui / n;
    state.counters["render_ms"] = scene / n;
    state.counters["ui_triangles"] = renderer.counts().uiTriangles;
    state.counters["meshes"] = renderer.counts().meshes;
}
BENCHMARK(BM_MenuFrameDrawn)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace
