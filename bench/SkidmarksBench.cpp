// What the marks on the ground cost.
//
// SkidmarksBench/Rebuild: the marks' mesh rebuilt from a full buffer of 1,024 sections (four
// wheels' marks interleaved, as a car sliding on all four leaves them) against a plain copy of
// the same vertex and index bytes into new arrays (the goal is at most 3x), and against that copy
// handed to a mesh (Mesh::set, which checks every index and finds the bounds: what any rebuilt
// mesh pays). Four hundred episodes in pairs; the medians of the pairs' ratios and each side's
// fastest.
//
// SkidmarksBench/IdleFrame: an engine frame of a small scene with the full buffer and no section
// added, against the same frame of the same scene without the marks object: the goal is that no
// difference shows (a ratio of 1 within the noise). Also the after-frame step alone, in ns.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/Components.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/Skidmarks.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Marks {
    tw::PreferenceStore store;
    tw::Engine engine;
    Skidmarks* marks = nullptr;

    explicit Marks(bool withMarks) {
        app::registerAllComponents();
        engine.setPrefs(&store);
        // A few dozen objects, as a small level's props.
        for (int i = 0; i < 60; ++i)
            engine.scene().createObject("Prop")->addComponent<tw::MeshRenderer>();
        if (withMarks) {
            tw::SceneObject* o = engine.scene().createObject("Skidmarks");
            o->addComponent<tw::MeshRenderer>();
            marks = o->addComponent<Skidmarks>();
            // Four wheels a metre and a half apart, sliding along z, 0.1 m a step.
            int last[4] = {-1, -1, -1, -1};
            for (int step = 0; step < 1024 / 4 + 8; ++step)
                for (int w = 0; w < 4; ++w)
                    last[w] = marks->AddSkidMark({1.5f * float(w), 0, 0.1f * float(step)}, tw::Vec3::up(),
                                                 0.3f + 0.001f * float(step % 100), last[w]);
        }
        for (int i = 0; i < 3; ++i)
            engine.frame(1.0f / 60);
    }
};

void rebuild(benchmark::State& state) {
    Marks m(true);
    if (!m.marks || m.marks->quadCount < 1000) {
        state.SkipWithError("the marks did not fill");
        return;
    }
    std::vector<double> overCopy, overHanded;
    double fastestOurs = 1e9, fastestCopy = 1e9, fastestSet = 1e9;
    for (auto _ : state) {
        auto t = Clock::now();
        m.marks->updated = true;
        m.marks->onAfterFrame();
        const double ours = secondsSince(t);
        // The same bytes copied into new arrays, and then handed to a mesh as the rebuild does
        // (the mesh checks the indices and finds the bounds).
        const tw::Mesh& mesh = *m.marks->mesh();
        t = Clock::now();
        std::vector<tw::MeshVertex> vertices(mesh.vertices());
        std::vector<uint32_t> indices(mesh.indices());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        const double copy = secondsSince(t);
        tw::Mesh scratch;
        t = Clock::now();
        scratch.set(std::move(vertices), std::move(indices));
        const double set = secondsSince(t);
        benchmark::DoNotOptimize(scratch.revision());
        overCopy.push_back(ours / copy);
        overHanded.push_back(ours / (copy + set));
        fastestOurs = std::min(fastestOurs, ours);
        fastestCopy = std::min(fastestCopy, copy);
        fastestSet = std::min(fastestSet, set);
    }
    std::sort(overCopy.begin(), overCopy.end());
    std::sort(overHanded.begin(), overHanded.end());
    state.counters["rebuild_over_copy"] = overCopy.empty() ? 0 : overCopy[overCopy.size() / 2];
    state.counters["rebuild_over_copy_set"] = overHanded.empty() ? 0 : overHanded[overHanded.size() / 2];
    state.counters["rebuild_us"] = fastestOurs * 1e6;
    state.counters["copy_us"] = fastestCopy * 1e6;
    state.counters["set_us"] = fastestSet * 1e6;
    state.counters["quads"] = m.marks->quadCount;
}

void idleFrame(benchmark::State& state) {
    Marks with(true), without(false);
    std::vector<double> pairs;
    double fastestWith = 1e9, fastestWithout = 1e9, fastestStep = 1e9;
    const uint64_t revision = with.marks->mesh()->revision();
    for (auto _ : state) {
        auto t = Clock::now();
        with.engine.frame(1.0f / 60);
        const double a = secondsSince(t);
        t = Clock::now();
        without.engine.frame(1.0f / 60);
        const double b = secondsSince(t);
        t = Clock::now();
        with.marks->onAfterFrame();
        fastestStep = std::min(fastestStep, secondsSince(t));
        pairs.push_back(a / b);
        fastestWith = std::min(fastestWith, a);
        fastestWithout = std::min(fastestWithout, b);
    }
    if (with.marks->mesh()->revision() != revision) state.SkipWithError("an idle frame rebuilt the marks");
    std::sort(pairs.begin(), pairs.end());
    state.counters["with_over_without"] = pairs.empty() ? 0 : pairs[pairs.size() / 2];
    state.counters["frame_with_us"] = fastestWith * 1e6;
    state.counters["frame_without_us"] = fastestWithout * 1e6;
    state.counters["after_frame_ns"] = fastestStep * 1e9;
}

} // namespace

BENCHMARK(rebuild)->Name("SkidmarksBench/Rebuild")->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(idleFrame)->Name("SkidmarksBench/IdleFrame")->Unit(benchmark::kMicrosecond)->Iterations(400);
