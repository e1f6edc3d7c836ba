// What a crash dent costs.
//
// DentBench/Ratio: one dent (VehicleDamage::OnMeshForce at full force on the nose) of a body of
// about 20,000 vertices against one plain pass over the same vertices (each position read, moved
// by a constant and written back), in pairs. The body is a closed shell the size of a car, its
// vertices evenly spread and shared between faces as a model file's are, so the dent moves some
// 500 of them and their normals are made again. Each dent starts from the undented body
// (restored outside the timing, by an edit that marks the vertices it puts back); the car's copy
// of the shared mesh, the faces-round-each-vertex table and the normals' kept sums are made by a
// dent before the pairs, as a car's first knock makes them once. Reported: the median of the
// pairs' dent / plain, each side's fastest, and the vertices one dent moves. The goal: 1.5 or less.
//
// DentBench/RaceFrame/B: what a dented car costs to draw. The first race track loaded as the game
// loads it, drawn into a 1280x720 offscreen buffer at the highest quality, the player's car
// dented once at full force at its front (its own copies of the meshes, their long edges split:
// several times the vertices). Blocks of frames are drawn in turn with the car's meshes as built
// (A) and, for B = 1, its dented copies (B = 0: A again, the noise floor), A and B swapping which
// goes first each turn; each block's CPU time (every thread, so the software rasteriser's workers
// count) and wall time around the drawing alone. Reported: the medians' B / A, and the vertices
// of the car's meshes before and after.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Components.h"
#include "app/Game.h"
#include "bench/LevelBench.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Quality.h"
#include "platform/ui/UiRenderer.h"
#include "race/VehicleDamage.h"

namespace {

constexpr int kPairs = 300;
constexpr float kSpacing = 0.0392f; // metres between vertices: 20,000-odd over the whole shell

// A closed shell the size of a car, 4.2 m long, 1.8 m wide and 1.3 m high, the nose at +z: six
// panels, each a grid whose vertices its faces share (split at the panels' edges, as a model
// file's hard edges are).
std::shared_ptr<tw::Mesh> body() {
    std::vector<tw::MeshVertex> vs;
    std::vector<uint32_t> is;
    const tw::Vec3 half{0.9f, 0.65f, 2.1f};
    auto panel = [&](tw::Vec3 centre, tw::Vec3 u, tw::Vec3 v, float ul, float vl) {
        const int nu = std::max(1, int(std::lround(ul / kSpacing))), nv = std::max(1, int(std::lround(vl / kSpacing)));
        const uint32_t first = uint32_t(vs.size());
        tw::Vec3 normal = cross(u, v).normalized();
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                tw::MeshVertex m;
                m.position = centre + u * (ul * (float(i) / nu - 0.5f)) + v * (vl * (float(j) / nv - 0.5f));
                m.normal = normal;
                vs.push_back(m);
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                uint32_t a = first + uint32_t(j * (nu + 1) + i), b = a + 1, c = b + uint32_t(nu + 1),
                         d = a + uint32_t(nu + 1);
                is.insert(is.end(), {a, b, c, a, c, d});
            }
    };
    panel({0, 0, half.z}, {1, 0, 0}, {0, 1, 0}, 2 * half.x, 2 * half.y);   // nose
    panel({0, 0, -half.z}, {-1, 0, 0}, {0, 1, 0}, 2 * half.x, 2 * half.y); // tail
    panel({half.x, 0, 0}, {0, 0, -1}, {0, 1, 0}, 2 * half.z, 2 * half.y);  // sides
    panel({-half.x, 0, 0}, {0, 0, 1}, {0, 1, 0}, 2 * half.z, 2 * half.y);
    panel({0, half.y, 0}, {1, 0, 0}, {0, 0, -1}, 2 * half.x, 2 * half.z); // roof and floor
    panel({0, -half.y, 0}, {1, 0, 0}, {0, 0, 1}, 2 * half.x, 2 * half.z);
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
    damage->maxMoveDelta = 0.4f; // the race cars' tuning, the range as it comes (0.5 m)
    damage->impactDirManipulator = 0.7f;
    damage->onCreate();
    const tw::Vec3 nose{0.2f, 0.1f, 2.1f}; // on the nose panel, off its middle
    damage->OnMeshForce(nose, 1);          // the copy and the faces table, once
    tw::Mesh& own = *r->mesh;
    // Back to the body as built, as an edit that says which vertices it moved, so the normals'
    // kept sums stay in step (as they do on a car, whose mesh only dents change).
    auto restore = [&] {
        own.editVertices(
            [&](tw::VertexEdit& e) {
                std::span<tw::MeshVertex> vs = e.vertices();
                const std::vector<tw::MeshVertex>& was = shared->vertices();
                for (size_t k = 0; k < vs.size(); ++k)
                    if (vs[k].position != was[k].position) {
                        vs[k] = was[k];
                        e.moved(uint32_t(k));
                    }
            },
            tw::Normals::Smooth);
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

using bench::median;
using bench::processCpuMs;

void raceFrame(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    const bench::QualityLevel quality(tw::Quality::kHighest);
    {
        std::string error;
        app::registerAllComponents();
        tw::PreferenceStore store;
        tw::Engine engine;
        tw::UiRenderer ui;
        tw::PhysicsWorld physics{engine};
        tw::SceneManager scenes{engine};
        engine.setPrefs(&store);
        engine.addSubsystem(&ui);
        tw::Assets::setRoot(app::defaultAssetsDir());
        scenes.waitForLoads = true;
        constexpr int kRace1 = 6; // in the build list
        tw::SceneObject* player = nullptr;
        if (tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error) &&
            scenes.loadBuildList(tw::Assets::path("build.json"), error) && scenes.openNow(kRace1, error))
            player = engine.scene().findByPath("Cars/Player");
        VehicleDamage* damage = player ? player->getComponent<VehicleDamage>() : nullptr;
        tw::SceneObject* front = player ? player->findChild("FrontPoint") : nullptr;
        if (!damage || !front) {
            engine.removeSubsystem(&ui);
            state.SkipWithError(("race1's player car with its damage and front point: " + error).c_str());
            return;
        }
        // Past the start: the camera has come round and the cars have settled on the grid.
        for (int i = 0; i < 120; ++i)
            engine.frame(1.0f / 60);
        std::vector<tw::MeshRenderer*> renderers;
        std::vector<std::shared_ptr<tw::Mesh>> sides[2];
        for (const auto& r : damage->meshfilters)
            if (r && r->mesh) renderers.push_back(r.get()), sides[0].push_back(r->mesh);
        damage->OnMeshForce(front->transform.position(), 1);
        double before = 0, after = 0;
        for (size_t i = 0; i < renderers.size(); ++i) {
            sides[1].push_back(state.range(0) ? renderers[i]->mesh : sides[0][i]);
            before += double(sides[0][i]->vertices().size());
            after += double(renderers[i]->mesh->vertices().size());
        }
        tw::Renderer renderer(1280, 720, &ui);
        renderer.settings = tw::QualitySettings::current();
        renderer.syncTimings = true;
        constexpr int kBlock = 4;
        std::vector<double> cpu[2], wall[2];
        int turn = 0;
        for (auto _ : state) {
            for (int k = 0; k < 2; ++k) {
                const int side = (k + turn) % 2;
                for (size_t i = 0; i < renderers.size(); ++i)
                    renderers[i]->mesh = sides[side][i];
                // A frame to settle in (the shadow map drawn again for the changed casters).
                engine.frame(1.0f / 60);
                renderer.drawFrame();
                double spentCpu = 0, spentWall = 0;
                for (int f = 0; f < kBlock; ++f) {
                    engine.frame(1.0f / 60);
                    const double c0 = processCpuMs();
                    const auto w0 = std::chrono::steady_clock::now();
                    renderer.drawFrame();
                    spentWall += since(w0) * 1e3;
                    spentCpu += processCpuMs() - c0;
                }
                cpu[side].push_back(spentCpu / kBlock);
                wall[side].push_back(spentWall / kBlock);
            }
            ++turn;
        }
        const double a = median(cpu[0]), b = median(cpu[1]), aw = median(wall[0]), bw = median(wall[1]);
        state.counters["a_cpu_ms"] = a;
        state.counters["b_cpu_ms"] = b;
        state.counters["b_over_a_cpu"] = a > 0 ? b / a : 0;
        state.counters["b_over_a_wall"] = aw > 0 ? bw / aw : 0;
        state.counters["car_vertices_built"] = before;
        state.counters["car_vertices_dented"] = after;
        state.SetLabel(state.range(0) ? "B the player's car dented" : "B the same (noise floor)");
        for (size_t i = 0; i < renderers.size(); ++i)
            renderers[i]->mesh = sides[1][i];
        engine.removeSubsystem(&ui);
    }
}

} // namespace

BENCHMARK(ratio)->Name("DentBench/Ratio")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(raceFrame)->Name("DentBench/RaceFrame")->Arg(0)->Arg(1)->Iterations(24)->Unit(benchmark::kMillisecond);
