// What one frame of the loop costs: empty, with many components that override no per-frame hook
// (they should add nothing: they are not on the engine's lists), and with components that do
// override onFrame (reported per component); and what a level's drawn frame costs with one
// setting changed against without (below).

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Components.h"
#include "app/Game.h"
#include "bench/LevelBench.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/GL.h"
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

using bench::processCpuMs;
// This thread's alone: on a software GL the vertex work, clipping and binning, which no worker
// shares, so the part of a frame's wall that more cores do not shorten.
double threadCpuMs() { return tw::Time::threadCpuMs(); }
using bench::median;

// The level as the game loads it (the shared bench world), its scene reads waited for.
struct LevelWorld : bench::LevelWorld {
    explicit LevelWorld(int scene) {
        scenes->waitForLoads = true;
        // Past the start: the camera has come round and the truck has settled.
        if (!open(scene, 120)) throw std::runtime_error(failure);
    }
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
    case 4: name = "with both sides of every face drawn"; break;          // Renderer::oneSidedFaces off
    case 5: name = "flushed only at the end"; break;                      // Renderer::earlyFlushes off
    case 6: name = "both sides drawn and flushed only at the end"; break; // both off
    case 7: name = "without the far versions of models"; break;           // Renderer::distantVersions off
    default: name = "the same (noise floor)";
    }
    return q;
}

void BM_LevelFrameAB(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    const bench::QualityLevel quality(tw::Quality::kHighest);
    {
        LevelWorld w(static_cast<int>(state.range(0)));
        std::string name;
        const tw::QualitySettings sides[2] = {tw::QualitySettings::current(),
                                              variant(static_cast<int>(state.range(1)), name)};
        tw::Renderer renderer(1280, 720, &w.ui);
        renderer.syncTimings = true;
        constexpr int kBlock = 4;
        std::vector<double> perFrame[2], wallPerFrame[2], threadPerFrame[2];
        int redrawn[2] = {0, 0}, drawn[2] = {0, 0}; // frames whose shadow map was drawn afresh
        int turn = 0;
        for (auto _ : state) {
            for (int k = 0; k < 2; ++k) {
                const int side = (k + turn) % 2;
                renderer.settings = sides[side];
                renderer.oneSidedFaces = !((state.range(1) == 4 || state.range(1) == 6) && side == 1);
                renderer.earlyFlushes = !((state.range(1) == 5 || state.range(1) == 6) && side == 1);
                renderer.distantVersions = !(state.range(1) == 7 && side == 1);
                // A frame to settle in (buffers remade, the shadow map drawn) before the block.
                w.engine.frame(1.0f / 60);
                renderer.drawFrame();
                double spent = 0, wall = 0, own = 0;
                for (int i = 0; i < kBlock; ++i) {
                    w.engine.frame(1.0f / 60);
                    double t0 = processCpuMs(), o0 = threadCpuMs();
                    auto w0 = std::chrono::steady_clock::now();
                    renderer.drawFrame();
                    spent += processCpuMs() - t0;
                    own += threadCpuMs() - o0;
                    wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
                    redrawn[side] += renderer.counts().shadowMapDrawn ? 1 : 0;
                    ++drawn[side];
                }
                perFrame[side].push_back(spent / kBlock);
                wallPerFrame[side].push_back(wall / kBlock);
                threadPerFrame[side].push_back(own / kBlock);
            }
            ++turn;
        }
        const double a = median(perFrame[0]), b = median(perFrame[1]);
        state.counters["a_cpu_ms"] = a;
        state.counters["b_cpu_ms"] = b;
        state.counters["b_over_a"] = a > 0 ? b / a : 0;
        // Wall time of the drawing, the GPU's work waited for: on a busy machine the software
        // rasteriser's workers wait for cores, so this is steady only on a quiet one.
        const double at = median(threadPerFrame[0]), bt = median(threadPerFrame[1]);
        state.counters["a_thread_ms"] = at;
        state.counters["b_thread_over_a"] = at > 0 ? bt / at : 0;
        const double aw = median(wallPerFrame[0]), bw = median(wallPerFrame[1]);
        state.counters["a_wall_ms"] = aw;
        state.counters["b_wall_over_a"] = aw > 0 ? bw / aw : 0;
        state.counters["a_map_redrawn"] = drawn[0] ? static_cast<double>(redrawn[0]) / drawn[0] : 0;
        state.SetLabel("B " + name);
    }
}
// Mission levels 1-5 (mud) and 9-13 (snow), the first race track (6); B by variant() above.
BENCHMARK(BM_LevelFrameAB)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace

// ---- Where a level's frame goes on the thread that runs the game
//
// The same level as above, drawn at the highest quality: per frame, the game's update (the
// engine's frame with nothing drawn), the calling thread's CPU time in each pass of the drawing
// (a software GL shades the vertices, clips and bins the triangles there), and the wall time then
// spent waiting for the GPU's work to end (the software rasteriser's workers); medians over the
// frames. With the frame's triangles (the ground's among them) and those sent to the shadow map.
//
//   tarnwick_bench --benchmark_filter='LevelFrameSplit/3/0/'   # mud3

namespace {

void BM_LevelFrameSplit(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    const bench::QualityLevel quality(tw::Quality::kHighest);
    {
        LevelWorld w(static_cast<int>(state.range(0)));
        tw::Renderer renderer(1280, 720, &w.ui);
        renderer.passTimings = true;
        // The second argument 1: every face drawn both sides and the picture flushed only at the
        // end, to set beside the renderer as it is.
        renderer.oneSidedFaces = renderer.earlyFlushes = state.range(1) == 0;
        enum { kUpdate, kShadow, kGround, kGrass, kModels, kBlended, kUi, kSubmit, kWait, kCpu, kCount };
        const char* names[kCount] = {"update_ms",  "shadow_ms", "ground_ms", "grass_ms", "models_ms",
                                     "blended_ms", "ui_ms",     "submit_ms", "wait_ms",  "process_cpu_ms"};
        std::vector<double> samples[kCount];
        std::vector<double> triangles, ground, shadow, oneSided, uiBuild;
        int redrawn = 0, drawn = 0;
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        renderer.drawFrame();
        glFinish();
        for (auto _ : state) {
            const double cpu0 = processCpuMs();
            auto t0 = Clock::now();
            w.engine.frame(1.0f / 60);
            auto t1 = Clock::now();
            renderer.drawFrame();
            auto t2 = Clock::now();
            glFinish();
            auto t3 = Clock::now();
            const tw::Renderer::Timings& t = renderer.timings();
            const double values[kCount] = {ms(t0, t1),  t.shadowPass,         t.groundPass, t.grassPass,
                                           t.modelPass, t.blendedPass,        t.uiPass,     ms(t1, t2),
                                           ms(t2, t3),  processCpuMs() - cpu0};
            for (int i = 0; i < kCount; ++i)
                samples[i].push_back(values[i]);
            const tw::Renderer::Counts& c = renderer.counts();
            triangles.push_back(static_cast<double>(c.triangles));
            ground.push_back(static_cast<double>(c.groundTriangles));
            shadow.push_back(static_cast<double>(c.shadowTriangles));
            oneSided.push_back(static_cast<double>(c.oneSided));
            uiBuild.push_back(t.uiBuild);
            redrawn += c.shadowMapDrawn ? 1 : 0;
            ++drawn;
        }
        for (int i = 0; i < kCount; ++i)
            state.counters[names[i]] = median(samples[i]);
        state.counters["triangles"] = median(triangles);
        state.counters["ground_triangles"] = median(ground);
        state.counters["shadow_triangles"] = median(shadow);
        state.counters["map_redrawn"] = drawn ? static_cast<double>(redrawn) / drawn : 0;
        state.counters["ui_build_ms"] = median(uiBuild);
        state.counters["one_sided_triangles"] = median(oneSided);
    }
}
BENCHMARK(BM_LevelFrameSplit)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}, {0, 1}})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

} // namespace
