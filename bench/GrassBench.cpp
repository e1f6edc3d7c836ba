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
#include <string>

#include "bench/LevelBench.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace {

using bench::Clock;
using bench::kFrame;

// The level, its truck spawned and settled on its wheels, and its grass.
struct GrassWorld : bench::LevelWorld {
    tw::SceneObject* grass = nullptr;

    explicit GrassWorld(int level) {
        if (!open(level, 240)) return;
        grass = engine.scene().findByPath("Grass");
        if (!grass) failure = "the level has no grass";
    }
};

void BM_GrassFrameDrawn(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    GrassWorld w(static_cast<int>(state.range(0)));
    constexpr int kTurns = 6, kFrames = 90, kSettle = 20;
    const bool ran = bench::drawnLevelLoop(state, w, 4, 120, [&](tw::Renderer& renderer) {
        double ms[2] = {0, 0}, cpu[2] = {0, 0};
        int meshes[2] = {0, 0};
        bench::inTurns(kTurns, [&](int on) {
            w.grass->setActive(on != 0);
            bench::drawnFrames(w, renderer, kSettle);
            const double cpu0 = bench::processCpuMs();
            const auto t0 = Clock::now();
            bench::drawnFrames(w, renderer, kFrames);
            ms[on] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            cpu[on] += bench::processCpuMs() - cpu0;
            meshes[on] = renderer.counts().meshes;
        });
        const double frames = kTurns * kFrames;
        bench::reportTurns(state, "grass", "bare", ms, cpu, frames);
        // draws of the grass's patches a frame (meshes drawn with it, less without)
        state.counters["grass_draws"] = meshes[1] - meshes[0];
    });
    if (ran) w.grass->setActive(true);
}
BENCHMARK(BM_GrassFrameDrawn)->Arg(5)->Arg(13)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
