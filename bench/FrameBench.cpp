// What one frame of the loop costs: empty, with many components that override no per-frame hook
// (they should add nothing: they are not on the engine's lists), and with components that do
// override onFrame (reported per component); and what a level's drawn frame costs with one
// setting changed against without (below).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Components.h"
#include "app/Game.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Quality.h"
#include "platform/ui/UiRenderer.h"

namespace {

class Idle : public tw::Component {
public:
    int created = 0;
    void onCreate() override { ++created; }
    void onStart() override { ++created; }
};

class Busy : public tw::Component {
public:
    float value = 0;
    void onFrame() override { value += 1.0f; }
};

// An engine with an in-memory store and no window, as the headless runner has.
struct BenchWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    BenchWorld() { engine.setPrefs(&store); }

    template <class T> void populate(int count) {
        tw::SceneObject* root = engine.scene().createObject("Root");
        for (int i = 0; i < count; ++i)
            engine.scene().createObject("Prop", root)->addComponent<T>();
        engine.frame(1.0f / 60); // past everyone's onStart
    }
};

void BM_FrameEmpty(benchmark::State& state) {
    BenchWorld w;
    w.engine.frame(1.0f / 60);
    for (auto _ : state)
        w.engine.frame(1.0f / 60);
}
BENCHMARK(BM_FrameEmpty);

void BM_FrameIdleComponents(benchmark::State& state) {
    BenchWorld w;
    w.populate<Idle>(static_cast<int>(state.range(0)));
    for (auto _ : state)
        w.engine.frame(1.0f / 60);
    state.counters["components"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameIdleComponents)->Arg(1000)->Arg(100000);

void BM_FrameBusyComponents(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BenchWorld w;
    w.populate<Busy>(n);
    for (auto _ : state)
        w.engine.frame(1.0f / 60);
    // Seconds of frame time per component that runs onFrame.
    state.counters["per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameBusyComponents)->Arg(1000);

} // namespace

// ---- A level's drawn frame, two settings in turn (A/B)
//
// One mission level (or race track) loaded as the game loads it, its truck at rest, drawn into a
// 1280x720 offscreen buffer at the highest quality. Blocks of frames are drawn alternately with
// the level's own settings (A) and with one thing changed (B), A and B swapping which goes first
// each turn, and each block's CPU time is read from the process's clock (every thread, so the
// software rasteriser's workers count) around the drawing alone, the GPU's work waited for. So
// the two sides share the machine's load from moment to moment, and the ratio holds steady on a
// busy machine where two separate runs can differ by a quarter. Variant 0 changes nothing: its
// ratio shows the noise floor.
//
//   tarnwick_bench --benchmark_filter='LevelFrameAB/5/1/'   # mud5, with the edge pass

namespace {

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct LevelWorld {
    tw::PreferenceStore store;
    tw::Engine engine;
    tw::UiRenderer ui;
    tw::PhysicsWorld physics{engine};
    tw::SceneManager scenes{engine};

    explicit LevelWorld(int scene) {
        app::registerAllComponents();
        engine.setPrefs(&store);
        engine.addSubsystem(&ui);
        tw::Assets::setRoot(app::defaultAssetsDir());
        scenes.waitForLoads = true;
        std::string error;
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error) ||
            !scenes.loadBuildList(tw::Assets::path("build.json"), error) || !scenes.openNow(scene, error))
            throw std::runtime_error(error);
        // Past the start: the camera has come round and the truck has settled.
        for (int i = 0; i < 120; ++i)
            engine.frame(1.0f / 60);
    }
    ~LevelWorld() { engine.removeSubsystem(&ui); }
};

// What B changes, by the benchmark's second argument.
tw::QualitySettings variant(int which, std::string& name) {
    tw::QualitySettings q = tw::QualitySettings::forLevel(tw::Quality::kHighest);
    switch (which) {
    case 1:
        q.smoothEdges = !q.smoothEdges;
        name = q.smoothEdges ? "with the edge pass" : "without the edge pass";
        break;
    case 2:
        name = "without the shadow map";
        q.shadowMapSize = 0;
        break;
    case 3:
        name = "at quality 3";
        q = tw::QualitySettings::forLevel(3);
        break;
    default: name = "the same (noise floor)";
    }
    return q;
}

void BM_LevelFrameAB(benchmark::State& state) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    const int savedLevel = tw::Quality::level();
    tw::Quality::setLevel(tw::Quality::kHighest);
    {
        LevelWorld w(static_cast<int>(state.range(0)));
        std::string name;
        const tw::QualitySettings sides[2] = {tw::QualitySettings::current(),
                                              variant(static_cast<int>(state.range(1)), name)};
        tw::Renderer renderer(1280, 720, &w.ui);
        renderer.syncTimings = true;
        constexpr int kBlock = 4;
        std::vector<double> perFrame[2];
        int redrawn[2] = {0, 0}, drawn[2] = {0, 0}; // frames whose shadow map was drawn afresh
        int turn = 0;
        for (auto _ : state) {
            for (int k = 0; k < 2; ++k) {
                const int side = (k + turn) % 2;
                renderer.settings = sides[side];
                // A frame to settle in (buffers remade, the shadow map drawn) before the block.
                w.engine.frame(1.0f / 60);
                renderer.drawFrame();
                double spent = 0;
                for (int i = 0; i < kBlock; ++i) {
                    w.engine.frame(1.0f / 60);
                    double t0 = processCpuMs();
                    renderer.drawFrame();
                    spent += processCpuMs() - t0;
                    redrawn[side] += renderer.counts().shadowMapDrawn ? 1 : 0;
                    ++drawn[side];
                }
                perFrame[side].push_back(spent / kBlock);
            }
            ++turn;
        }
        auto median = [](std::vector<double> v) {
            if (v.empty()) return 0.0;
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const double a = median(perFrame[0]), b = median(perFrame[1]);
        state.counters["a_cpu_ms"] = a;
        state.counters["b_cpu_ms"] = b;
        state.counters["b_over_a"] = a > 0 ? b / a : 0;
        state.counters["a_map_redrawn"] = drawn[0] ? static_cast<double>(redrawn[0]) / drawn[0] : 0;
        state.SetLabel("B " + name);
    }
    tw::Quality::setLevel(savedLevel);
}
// Mission levels 1-5 (mud) and 9-13 (snow), the first race track (6); B by variant() above.
BENCHMARK(BM_LevelFrameAB)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}, {0, 1, 2, 3}})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace
