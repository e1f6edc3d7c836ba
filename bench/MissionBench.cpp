// What a mission frame costs: the first mud level as it ships (through SceneManager), with the
// truck chosen in the garage driven back and forth across the mud pool at 60 frames a second.
// Headless, a frame is split into logic (the engine's frame without the physics world's steps),
// physics (the world's fixed steps) and, inside logic, the components' fixed-step hooks (the
// trucks' wheels and drive). Drawn into a 1280x720 offscreen buffer it is split into logic,
// physics, UI and rendering (the GPU's work waited for, as in RenderBench).
//
// The headline figure is sim_s_per_wall_s: simulated seconds per wall-clock second, headless, on
// one thread (Bullet steps single-threaded). MissionVsMenu compares a headless mission frame with
// a headless menu frame in one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "bench/LevelBench.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Renderer.h"
#include "platform/vehicle/TruckDrive.h"
#include "state/Keys.h"

namespace {

using bench::Clock;
using bench::kFrame;
constexpr int kMenuLevel = 0, kMudLevel = 1;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Times the physics world's fixed steps from outside it: `before` is registered just ahead of the
// world and `after` just behind it, so the stretch between their physicsStep() calls is the
// world's own step. `after` is also the last subsystem of the input stage, so from its input() to
// the end of the last step is the whole fixed-step stage (components' hooks included).
struct StepClock {
    struct Before : tw::Subsystem {
        StepClock* clock = nullptr;
        void physicsStep(float) override { clock->stepStart = Clock::now(); }
    };
    struct After : tw::Subsystem {
        StepClock* clock = nullptr;
        void input() override { clock->stageStart = clock->stageEnd = Clock::now(); }
        void physicsStep(float) override {
            clock->stageEnd = Clock::now();
            clock->worldMs += std::chrono::duration<double, std::milli>(clock->stageEnd - clock->stepStart).count();
            ++clock->steps;
        }
    };
    Before before;
    After after;
    Clock::time_point stepStart, stageStart, stageEnd;
    double worldMs = 0; // the world's steps, summed since the owner last cleared it
    long steps = 0;

    StepClock() { before.clock = after.clock = this; }
    // The fixed-step stage of the frame just run, milliseconds.
    double stageMs() const { return std::chrono::duration<double, std::milli>(stageEnd - stageStart).count(); }
};

// The clock a mission world's physics steps are timed by, made before the world registers it.
struct Timed {
    StepClock clock;
};

// The game's headless subsystems (bench::LevelWorld) with the step clock round the physics world,
// the level opened with `truck` as the garage's current truck, a second to let it settle and, on
// the mud level, a second of driving. `failure` says why, when the level could not be set up (the
// world is still whole, so it is taken down as usual).
struct MissionWorld : Timed, bench::LevelWorld {
    tw::SceneObject* truck = nullptr;
    tw::RigidBody* body = nullptr;
    tw::TruckDrive* drive = nullptr;
    tw::Vec3 ends[2];
    int heading = 0; // which end the truck is driving to

    MissionWorld(int level, int truckIndex) : bench::LevelWorld(&clock.before, &clock.after) {
        store.setInt(Keys::CurrentVehicle, truckIndex);
        if (!open(level, 60)) return;
        if (level != kMudLevel) return;
        truck = engine.scene().findWithTag("Vehicle");
        tw::SceneObject* pool = engine.scene().findByPath("MudPool");
        if (truck) {
            body = truck->getComponent<tw::RigidBody>();
            drive = truck->getComponent<tw::TruckDrive>();
        }
        if (!pool || !body || !drive) {
            failure = "the level has no mud pool, or no truck with a body and a drive";
            truck = nullptr;
            return;
        }
        // Far enough either side of the pool that the truck has straightened out again after
        // turning round before it reaches the mud.
        const tw::Vec3 p = pool->transform.position();
        ends[0] = {p.x, p.y, p.z + 45};
        ends[1] = {p.x, p.y, p.z - 45};
        // Under way before the timing starts.
        for (int i = 0; i < 60; ++i) {
            steer();
            engine.frame(kFrame);
        }
    }

    // The keys a player holds to shuttle along the line through the pool: steering for a point
    // on the line a little ahead (so the truck settles onto the line rather than weaving about
    // it), turning for the other end once past an end, at a cruising speed that drops while
    // turning hard so the truck stays on its wheels.
    void steer() {
        if (!truck) return;
        const tw::Transform& t = truck->transform;
        const tw::Vec3 at = t.position();
        if (heading == 0 ? at.z > ends[0].z : at.z < ends[1].z) heading = 1 - heading;
        const float ahead = heading == 0 ? 12.0f : -12.0f;
        const tw::Vec3 to = tw::Vec3{ends[heading].x, at.y, at.z + ahead} - at;
        const tw::Vec3 fwd = t.forward();
        const float angle = std::atan2(fwd.z * to.x - fwd.x * to.z, fwd.x * to.x + fwd.z * to.z);
        const float speed = body ? body->velocity().length() : 0;
        const float cruise = std::fabs(angle) > 0.6f ? 6.0f : 12.0f;
        tw::Input::setAxis("Vertical", speed < cruise ? 1.0f : 0.0f);
        tw::Input::setAxis("Horizontal", std::clamp(angle * 2.0f, -1.0f, 1.0f));
    }

    // What the frame just run did, to show the physics had real work: wheels on the ground and
    // time in the mud pool (its drag is on the truck only while the truck is inside).
    void sample() {
        if (!drive) return;
        for (const tw::TruckWheel& w : drive->wheels)
            if (w.collider && w.collider->isGrounded()) ++groundedWheels;
        if (body && body->drag > 0) ++mudFrames;
        speed += body ? body->velocity().length() : 0;
    }
    double groundedWheels = 0, mudFrames = 0, speed = 0;
};

// The split of a run of frames, per frame.
struct Split {
    double frameMs = 0, worldMs = 0, hooksMs = 0, uiMs = 0, renderMs = 0;
    long steps = 0;

    void report(benchmark::State& state, const MissionWorld& w) const {
        const double n = static_cast<double>(state.iterations());
        if (n <= 0) return;
        state.counters["logic_ms"] = (frameMs - worldMs) / n;
        state.counters["physics_ms"] = worldMs / n;
        state.counters["step_hooks_ms"] = hooksMs / n;
        state.counters["steps_per_frame"] = static_cast<double>(steps) / n;
        if (uiMs > 0 || renderMs > 0) {
            state.counters["ui_ms"] = uiMs / n;
            state.counters["render_ms"] = renderMs / n;
        }
        const double wallMs = frameMs + uiMs + renderMs;
        if (wallMs > 0) state.counters["sim_s_per_wall_s"] = n * kFrame * 1000.0 / wallMs;
        state.counters["wheels_grounded"] = w.groundedWheels / n;
        state.counters["in_mud"] = w.mudFrames / n;
        state.counters["speed_m_s"] = w.speed / n;
    }
};

// One frame of the mission, driven, with its share of the split added.
void driveFrame(MissionWorld& w, Split& split) {
    w.steer();
    w.clock.worldMs = 0;
    w.clock.steps = 0;
    const auto t0 = Clock::now();
    w.engine.frame(kFrame);
    split.frameMs += msSince(t0);
    split.worldMs += w.clock.worldMs;
    split.hooksMs += w.clock.steps > 0 ? w.clock.stageMs() - w.clock.worldMs : 0;
    split.steps += w.clock.steps;
    w.sample();
}

// Arg: the garage's truck (0 the pickup, 2 the heaviest).
void BM_MissionFrameHeadless(benchmark::State& state) {
    MissionWorld w(kMudLevel, static_cast<int>(state.range(0)));
    if (!w.failure.empty()) {
        state.SkipWithError(w.failure.c_str());
        return;
    }
    Split split;
    for (auto _ : state)
        driveFrame(w, split);
    split.report(state, w);
    // The same per second of this thread's CPU time: on a busy machine the wall figure also
    // counts the time the thread waited for a core.
    state.counters["sim_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MissionFrameHeadless)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Args: quality level, truck.
void BM_MissionFrameDrawn(benchmark::State& state) {
    if (!bench::offscreenOrSkip(state)) return;
    MissionWorld w(kMudLevel, static_cast<int>(state.range(1)));
    if (!w.failure.empty()) {
        state.SkipWithError(w.failure.c_str());
        return;
    }
    const bench::QualityLevel quality(static_cast<int>(state.range(0)));
    {
        tw::Renderer renderer(1280, 720, &w.ui);
        renderer.syncTimings = true;
        renderer.drawFrame(); // uploads and font atlases outside the timing
        Split split;
        for (auto _ : state) {
            driveFrame(w, split);
            renderer.drawFrame();
            split.uiMs += renderer.timings().uiBuild + renderer.timings().uiDraw;
            split.renderMs += renderer.timings().scene;
        }
        split.report(state, w);
        state.counters["meshes"] = renderer.counts().meshes;
    }
}
BENCHMARK(BM_MissionFrameDrawn)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({3, 2})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

// A headless mission frame against a headless menu frame, measured one after the other in the
// same run, each after five warm-up seconds: mission_vs_menu is how many menu frames one mission
// frame costs.
void BM_MissionVsMenuHeadless(benchmark::State& state) {
    constexpr int kWarmUp = 300, kFrames = 3000;
    for (auto _ : state) {
        double menuMs = 0;
        {
            MissionWorld menu(kMenuLevel, 0);
            if (!menu.failure.empty()) {
                state.SkipWithError(menu.failure.c_str());
                break;
            }
            for (int i = 0; i < kWarmUp; ++i)
                menu.engine.frame(kFrame);
            const auto t0 = Clock::now();
            for (int i = 0; i < kFrames; ++i)
                menu.engine.frame(kFrame);
            menuMs = msSince(t0);
        }
        MissionWorld mission(kMudLevel, 0);
        if (!mission.failure.empty()) {
            state.SkipWithError(mission.failure.c_str());
            break;
        }
        Split split;
        for (int i = 0; i < kWarmUp; ++i)
            driveFrame(mission, split);
        split = Split{};
        for (int i = 0; i < kFrames; ++i)
            driveFrame(mission, split);
        state.SetIterationTime(split.frameMs / 1000.0);
        state.counters["menu_us"] = menuMs * 1000.0 / kFrames;
        state.counters["mission_us"] = split.frameMs * 1000.0 / kFrames;
        state.counters["mission_vs_menu"] = menuMs > 0 ? split.frameMs / menuMs : 0;
    }
}
BENCHMARK(BM_MissionVsMenuHeadless)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
