// What the weather and the swaying woods cost: the stormy mud level (the rainiest: rain and its
// particles over the truck, hinged trees by the start, the wind in every tree) drawn into a
// 1280x720 offscreen buffer at the high quality level, frame after frame with the truck standing,
// against the same level with the rain, the hinged trees' motors and the wind switched off.
// Both are timed in one run, in turns (each first in every other turn), so they see the same
// machine; weather_vs_still is the ratio of their frame times, split into logic (the engine's
// frame: components, particles, physics) and drawing (the GPU's work waited for), and
// cpu_weather_vs_still the ratio of the processor time they take (the software rasteriser's
// threads included), the steadier figure where other work shares the machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/LevelBench.h"
#include "mission/AGGlobalWind.h"
#include "mission/ElasticTree.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/HingeJoint.h"
#include "platform/render/ParticleSystem.h"

namespace {

using bench::Clock;
using bench::kFrame;
constexpr int kStormyMud = 5;

struct StormWorld : bench::LevelWorld {
    StormWorld() {
        // Past the rain's move under the truck, and the rain's fall filled.
        if (!open(kStormyMud, 240)) return;
        if (!engine.scene().findObjectOfType<tw::ParticleSystem>() || !engine.scene().findObjectOfType<ElasticTree>())
            failure = "the level has no rain or no hinged trees";
    }

    // The rain's particles, the hinged trees' motors and the wind in the shaders, on or off.
    void weather(bool on) {
        for (tw::ParticleSystem* p : engine.scene().findObjectsOfType<tw::ParticleSystem>()) {
            if (p->object().name != "Rain") continue;
            p->emitting = on;
            if (!on) p->clear();
        }
        for (ElasticTree* t : engine.scene().findObjectsOfType<ElasticTree>()) {
            t->setEnabled(on);
            if (tw::HingeJoint* h = t->hinge.get()) h->useMotor = on;
        }
        for (AGGlobalWind* w : engine.scene().findObjectsOfType<AGGlobalWind>())
            w->EnableGlobalWind = on;
    }
};

void BM_WeatherFrameDrawn(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    StormWorld w;
    constexpr int kTurns = 6, kFrames = 90, kSettle = 60;
    // A long warm-up: with none the first turn's frames come out a tenth slower.
    const bool ran = bench::drawnLevelLoop(state, w, 3, 180, [&](tw::Renderer& renderer) {
        double logic[2] = {0, 0}, draw[2] = {0, 0}, cpu[2] = {0, 0};
        int particles = 0;
        bench::inTurns(kTurns, [&](int on) {
            w.weather(on != 0);
            // The rain refills (or drains) and the trees settle before the timing.
            bench::drawnFrames(w, renderer, kSettle);
            const double cpu0 = bench::processCpuMs();
            for (int i = 0; i < kFrames; ++i) {
                const auto t0 = Clock::now();
                w.engine.frame(kFrame);
                const auto t1 = Clock::now();
                renderer.drawFrame();
                logic[on] += std::chrono::duration<double, std::milli>(t1 - t0).count();
                draw[on] += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
            }
            cpu[on] += bench::processCpuMs() - cpu0;
            if (on) particles = renderer.counts().particles;
        });
        const double frames = kTurns * kFrames;
        const double ms[2] = {logic[0] + draw[0], logic[1] + draw[1]};
        bench::reportTurns(state, "weather", "still", ms, cpu, frames);
        state.counters["weather_logic_ms"] = logic[1] / frames;
        state.counters["still_logic_ms"] = logic[0] / frames;
        state.counters["weather_draw_ms"] = draw[1] / frames;
        state.counters["still_draw_ms"] = draw[0] / frames;
        state.counters["rain_particles"] = particles;
    });
    if (ran) w.weather(true);
}
BENCHMARK(BM_WeatherFrameDrawn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
