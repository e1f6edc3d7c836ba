// What the marks on the ground cost.
//
// SkidmarksBench/Rebuild: a car sliding on all four wheels over a full buffer of 1,024 sections,
// one physics step a frame: four sections added, then the frame's build of the mesh (1,019
// quads). Each step is paired with a plain copy of the mesh's vertex and index bytes into new
// arrays, and the medians of the pairs' ratios are given:
//   step_over_copy   a step (four sections and the build): the build copies only the quads that
//                    changed, so it is a small part of the copy;
//   whole_over_copy  the steps whose changes lie at both ends of the ring (two in 256), which
//                    copy every quad from ready bytes: the goal is at most 3x. Their quads were
//                    last read a round of the ring before, while the copy reads the mesh just
//                    written, so whole_over_cold_copy pairs them with a copy of bytes as long
//                    untouched (a copy of the full mesh made at the start, read only then);
//   set_us           the same bytes handed to Mesh::set, which checks every index and measures
//                    the bounds (what a mesh rebuilt from scratch pays).
//
// SkidmarksBench/IdleFrame: an engine frame of a small scene with the full buffer and no section
// added, against the same frame of the same scene without the marks object: the goal is that no
// difference shows (a ratio of 1 within the noise). Also the after-frame step alone, in ns.
//
// SkidmarksBench/DriveUpload: a truck's four wheels printing snow every 0.5 m at 36 km/h for a
// minute (2,048 slots, as the mission levels have), drawn offscreen at 60 frames a second: the
// bytes the renderer sends to the GPU a second for the marks, against sending the whole mesh
// after every change.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Components.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "race/Skidmarks.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Marks {
    tw::PreferenceStore store;
    tw::Engine engine;
    Skidmarks* marks = nullptr;
    int last[4] = {-1, -1, -1, -1};
    int step = 0;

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
            for (int i = 0; i < 1024 / 4 + 8; ++i)
                slide();
        }
        for (int i = 0; i < 3; ++i)
            engine.frame(1.0f / 60);
    }
    // One physics step of four wheels a metre and a half apart, sliding along z, 0.1 m a step.
    void slide() {
        for (int w = 0; w < 4; ++w)
            last[w] = marks->AddSkidMark({1.5f * float(w), 0, 0.1f * float(step)}, tw::Vec3::up(),
                                         0.3f + 0.001f * float(step % 100), last[w]);
        ++step;
    }
};

void rebuild(benchmark::State& state) {
    Marks m(true);
    if (!m.marks || m.marks->quadCount < 1000) {
        state.SkipWithError("the marks did not fill");
        return;
    }
    std::vector<double> stepOverCopy, wholeOverCopy, wholeOverColdCopy, steps, wholes, copies, adds;
    const std::vector<tw::MeshVertex> coldVertices(m.marks->mesh()->vertices());
    const std::vector<uint32_t> coldIndices(m.marks->mesh()->indices());
    double fastestSet = 1e9;
    for (auto _ : state) {
        auto t = Clock::now();
        m.slide();
        const double add = secondsSince(t);
        m.marks->onAfterFrame();
        const double ours = secondsSince(t);
        const tw::Mesh& mesh = *m.marks->mesh();
        const bool whole =
            mesh.lastWritten().firstVertex == 0 && mesh.lastWritten().endVertex == mesh.vertices().size();
        // The same bytes copied into new arrays, and then handed to a mesh.
        t = Clock::now();
        std::vector<tw::MeshVertex> vertices(mesh.vertices());
        std::vector<uint32_t> indices(mesh.indices());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        const double copy = secondsSince(t);
        tw::Mesh scratch;
        t = Clock::now();
        scratch.set(std::move(vertices), std::move(indices));
        fastestSet = std::min(fastestSet, secondsSince(t));
        benchmark::DoNotOptimize(scratch.revision());
        stepOverCopy.push_back(ours / copy);
        steps.push_back(ours);
        copies.push_back(copy);
        adds.push_back(add / 4);
        if (whole) {
            t = Clock::now();
            std::vector<tw::MeshVertex> coldCopy(coldVertices);
            std::vector<uint32_t> coldIndexCopy(coldIndices);
            benchmark::DoNotOptimize(coldCopy.data());
            benchmark::DoNotOptimize(coldIndexCopy.data());
            wholeOverColdCopy.push_back(ours / secondsSince(t));
            wholeOverCopy.push_back(ours / copy);
            wholes.push_back(ours);
        }
    }
    state.counters["step_over_copy"] = median(stepOverCopy);
    state.counters["whole_over_copy"] = median(wholeOverCopy);
    state.counters["whole_over_cold_copy"] = median(wholeOverColdCopy);
    state.counters["step_us"] = median(steps) * 1e6;
    state.counters["whole_us"] = median(wholes) * 1e6;
    state.counters["copy_us"] = median(copies) * 1e6;
    state.counters["add_ns"] = median(adds) * 1e9;
    state.counters["set_us"] = fastestSet * 1e6;
    state.counters["whole_steps"] = double(wholes.size());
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
    state.counters["with_over_without"] = median(pairs);
    state.counters["frame_with_us"] = fastestWith * 1e6;
    state.counters["frame_without_us"] = fastestWithout * 1e6;
    state.counters["after_frame_ns"] = fastestStep * 1e9;
}

void driveUpload(benchmark::State& state) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        tw::PreferenceStore store;
        tw::Engine engine;
        app::registerAllComponents();
        engine.setPrefs(&store);
        engine.scene().holdActivation(); // the buffer's size is set before it is made
        tw::SceneObject* o = engine.scene().createObject("SnowTracks");
        auto* r = o->addComponent<tw::MeshRenderer>();
        tw::Material* material = tw::MaterialLibrary::instance().add("BenchSnowTracks", "marks");
        material->setColor("_Color", {0.8f, 0.85f, 0.9f, 1});
        r->material = material;
        auto* marks = o->addComponent<Skidmarks>();
        marks->maxMarks = 2048;
        engine.scene().releaseActivation();
        engine.scene().awaken(*o);
        tw::SceneObject* cam = engine.scene().createObject("Camera");
        cam->addComponent<tw::Camera>();
        tw::Renderer renderer(160, 90, nullptr);
        engine.frame(1.0f / 60);
        renderer.drawFrame();

        // Wheels at the corners of a 1.7 m x 2.9 m truck on a wide curve, 10 m/s.
        const tw::Vec3 corners[4] = {{-0.85f, 0, 1.45f}, {0.85f, 0, 1.45f}, {-0.85f, 0, -1.45f}, {0.85f, 0, -1.45f}};
        int last[4] = {-1, -1, -1, -1};
        tw::Vec3 printed[4];
        const float speed = 10, radius = 120, dt = 1.0f / 60;
        const int frames = 60 * 60;
        int64_t sent = 0, wholeBytes = 0;
        int changed = 0;
        for (int frame = 0; frame < frames; ++frame) {
            const float angle = speed * dt * float(frame) / radius;
            const tw::Vec3 centre{radius * (1 - std::cos(angle)), 0, radius * std::sin(angle)};
            const tw::Quat heading = tw::Quat::angleAxis(angle * 180 / tw::kPi, tw::Vec3::up());
            for (int w = 0; w < 4; ++w) {
                const tw::Vec3 p = centre + heading * corners[w];
                if (last[w] != -1 && (p - printed[w]).length() < marks->groundMarkSpacing) continue;
                last[w] = marks->AddSkidMark(p, tw::Vec3::up(), 0.5f, last[w]);
                printed[w] = p;
            }
            cam->transform.setPosition(centre + heading * tw::Vec3{0, 8, -10});
            cam->transform.setRotation(tw::Quat::lookRotation(centre - cam->transform.position()));
            const uint64_t revision = marks->mesh()->revision();
            engine.frame(dt);
            renderer.drawFrame();
            sent += renderer.counts().uploadBytes;
            if (marks->mesh()->revision() != revision) {
                ++changed;
                wholeBytes += int64_t(marks->mesh()->vertices().size() * sizeof(tw::MeshVertex) +
                                      marks->mesh()->indices().size() * sizeof(uint32_t));
            }
        }
        const double seconds = frames * dt;
        state.counters["sent_kB_per_s"] = double(sent) / seconds / 1000;
        state.counters["whole_kB_per_s"] = double(wholeBytes) / seconds / 1000;
        state.counters["changes_per_s"] = changed / seconds;
        state.counters["mesh_kB"] = double(marks->mesh()->vertices().size() * sizeof(tw::MeshVertex) +
                                           marks->mesh()->indices().size() * sizeof(uint32_t)) /
                                    1000;
        state.counters["sections"] = marks->numMarks;
    }
}

} // namespace

BENCHMARK(rebuild)->Name("SkidmarksBench/Rebuild")->Unit(benchmark::kMicrosecond)->Iterations(25600);
BENCHMARK(idleFrame)->Name("SkidmarksBench/IdleFrame")->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(driveUpload)->Name("SkidmarksBench/DriveUpload")->Unit(benchmark::kMillisecond)->Iterations(1);
