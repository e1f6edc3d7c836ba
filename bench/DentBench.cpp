// What a crash dent costs.
//
// DentBench/Ratio: one dent (VehicleDamage::OnMeshForce at full force on the nose) of a body of
// 20,200 vertices against one plain pass over the same vertices (each position read, moved by a
// constant and written back), in pairs. The body is a smooth closed shell the size of a car (4 m
// long), its vertices shared between faces as a model file's are, so the dent's normals are made
// again round what moved. Each dent starts from the undented body (restored outside the timing);
// the car's copy of the shared mesh and the faces-round-each-vertex table are made by a dent
// before the pairs, as a car's first knock makes them once. Reported: the median of the pairs'
// dent / plain, each side's fastest, and the vertices one dent moves. The goal: 1.5 or less.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/Components.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/VehicleDamage.h"

namespace {

constexpr int kRings = 100, kSides = 200; // 101 rings of 200: 20,200 vertices
constexpr int kPairs = 300;

// A closed shell: an ellipsoid of half sizes 0.9, 0.7 and 2.0 m, rings round z (the nose at
// +z), each ring's vertices shared by the faces either side.
std::shared_ptr<tw::Mesh> body() {
    std::vector<tw::MeshVertex> vs;
    std::vector<uint32_t> is;
    for (int r = 0; r <= kRings; ++r) {
        float v = tw::kPi * float(r) / kRings;
        for (int s = 0; s < kSides; ++s) {
            float u = 2 * tw::kPi * float(s) / kSides;
            tw::Vec3 unit{std::sin(v) * std::cos(u), std::sin(v) * std::sin(u), std::cos(v)};
            tw::MeshVertex m;
            m.position = {0.9f * unit.x, 0.7f * unit.y, 2.0f * unit.z};
            m.normal = unit;
            vs.push_back(m);
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSides; ++s) {
            uint32_t a = uint32_t(r * kSides + s), b = uint32_t(r * kSides + (s + 1) % kSides);
            uint32_t c = b + kSides, d = a + kSides;
            is.insert(is.end(), {a, b, c, a, c, d});
        }
    auto mesh = std::make_shared<tw::Mesh>("bench-body");
    mesh->set(std::move(vs), std::move(is));
    return mesh;
}

[[gnu::noinline]] void plainPass(std::vector<tw::MeshVertex>& vs, tw::Vec3 by) {
    for (tw::MeshVertex& v : vs)
        v.position += by;
    benchmark::DoNotOptimize(vs.data());
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void ratio(benchmark::State& state) {
    app::registerAllComponents();
    tw::PreferenceStore store;
    tw::Engine engine;
    engine.setPrefs(&store);
    tw::SceneObject* car = engine.scene().createObject("Car");
    auto* r = engine.scene().createObject("Body", car)->addComponent<tw::MeshRenderer>();
    const std::shared_ptr<tw::Mesh> shared = body();
    r->mesh = shared;
    auto* damage = car->addComponent<VehicleDamage>();
    damage->demolutionRange = 0.6f;
    damage->maxMoveDelta = 0.45f;
    damage->impactDirManipulator = 0.7f;
    damage->onCreate();
    const tw::Vec3 nose{0.2f, 0.1f, 2.0f};
    damage->OnMeshForce(nose, 1); // the copy and the faces table, once
    tw::Mesh& own = *r->mesh;
    auto restore = [&] {
        own.editVertices([&](tw::VertexEdit& e) {
            std::copy(shared->vertices().begin(), shared->vertices().end(), e.vertices().begin());
        });
    };
    size_t moved = 0;
    for (size_t k = 0; k < own.vertices().size(); ++k)
        if (own.vertices()[k].position != shared->vertices()[k].position) ++moved;
    std::vector<tw::MeshVertex> plain = shared->vertices();
    std::vector<double> pairs;
    double dentBest = 1e9, plainBest = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            restore();
            auto t0 = std::chrono::steady_clock::now();
            damage->OnMeshForce(nose, 1);
            double d = since(t0);
            auto t1 = std::chrono::steady_clock::now();
            plainPass(plain, {0, 0, i % 2 ? 1e-3f : -1e-3f});
            double p = since(t1);
            dentBest = std::min(dentBest, d);
            plainBest = std::min(plainBest, p);
            pairs.push_back(p > 0 ? d / p : 0);
        }
    }
    std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(pairs.size() / 2), pairs.end());
    state.counters["dent_over_plain"] = pairs.empty() ? 0 : pairs[pairs.size() / 2];
    state.counters["dent_us"] = dentBest * 1e6;
    state.counters["plain_us"] = plainBest * 1e6;
    state.counters["vertices"] = double(own.vertices().size());
    state.counters["moved"] = double(moved);
}

} // namespace

BENCHMARK(ratio)->Name("DentBench/Ratio")->Unit(benchmark::kMillisecond)->Iterations(1);
