// What one frame of the loop costs: empty, with many components that override no per-frame hook
// (they should add nothing: they are not on the engine's lists), and with components that do
// override onFrame (reported per component).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/prefs/PreferenceStore.h"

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
