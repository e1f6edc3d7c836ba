// The mud pools of the mission levels as they ship, driven by each truck of the garage: the truck
// is set down on the road a little before a pool, facing it, and driven straight through with the
// keys, at full throttle or in another style. In the pool the tyres sink in and the truck slows
// hard; at full throttle in the worst pool of the last mud level the pickup's wheels spin, dig in
// and hold it there, while the heavier trucks get through, and so does the pickup driven well.
// Set TARNWICK_MUD_FIGURES=1 to print the speed through every pool of every mud level by truck (or
// set it to a level's name, as "mud5", for that level only).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mission/MudPhysics.h"
#include "mission/MudSpray.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/ParticleSystem.h"
#include "tests/LevelScene.h"

namespace {

constexpr float kFrame = LevelScene::kFrame;
const char* const kTrucks[] = {"Pickup", "Ranger", "Hauler"};

struct PoolRun {
    float entryKmh = 0; // as the body entered the pool
    float slowestKmh = 1e9f;
    float exitKmh = 0;    // as it left (0 when it did not)
    float seconds = 0;    // inside the pool
    bool through = false; // left it at the far end
    float sunkMost = 0;   // m, the deepest any wheel went in
    float spinMost = 0;   // m/s, the most a driven wheel's surface ran ahead of the ground
};

// The pools of a level, nearest the start first.
std::vector<tw::SceneObject*> poolsOf(LevelScene& level) {
    std::vector<tw::SceneObject*> pools;
    for (MudPhysics* m : level.world.scene().findObjectsOfType<MudPhysics>())
        pools.push_back(&m->object());
    std::sort(pools.begin(), pools.end(), [](tw::SceneObject* a, tw::SceneObject* b) { return a->name < b->name; });
    return pools;
}

// How the pool is driven: a steady throttle, or (easesOff) as a player watching the wheels does,
// from full throttle backing off while a driven wheel spins and opening up again once it bites;
// one that rocks backs up gently for a moment whenever it stalls, and goes at it again.
struct Style {
    const char* name;
    float throttle;
    bool easesOff = false;
    bool rocks = false;
};

// Sets the truck down `runUp` metres before the pool on its axis, facing across it, and drives it
// through with the keys (steering for a point past its far end) for at most `limit` seconds: full
// throttle up to the pool, in the given style in it.
PoolRun drivePool(LevelScene& level, tw::SceneObject& pool, Style style, float runUp = 25, float limit = 30) {
    const tw::Vec3 centre = pool.transform.position();
    const tw::Quat heading = pool.transform.rotation();
    const tw::Vec3 fwd = pool.transform.forward();
    auto* box = pool.getComponent<tw::BoxCollider>();
    const float half = box ? box->size.z * 0.5f : 4, halfWidth = box ? box->size.x * 0.5f : 4;
    tw::Vec3 start = centre - fwd * (half + runUp);
    start.y = level.terrain().heightAt(start) + 1.3f;
    tw::SceneObject& truck = level.truck();
    tw::Input::setAxis("Vertical", 0);
    tw::Input::setAxis("Horizontal", 0);
    truck.transform.setPositionAndRotation(start, heading);
    level.body().setVelocity({});
    level.body().setAngularVelocity({});
    level.seconds(1.5f);
    const tw::Vec3 beyond = centre + fwd * (half + 15);

    PoolRun run;
    bool inside = false;
    float eased = 1;
    float stalled = 0, backing = 0; // s
    for (float t = 0; t < limit; t += kFrame) {
        if (style.easesOff) {
            // A wheel spins as the tyre feels it: against the ground's speed, and never less than
            // a metre a second of that, as the tyre's slip is reckoned.
            const float slip = level.wheelSpin() / std::max(std::fabs(level.drive().forwardSpeed()), 1.0f);
            eased = std::clamp(eased + (slip > 0.3f ? -3.0f : 1.0f) * kFrame, 0.2f, 1.0f);
        }
        // A steady throttle is held from the run-up on; the others take the run-up flat out.
        float pedal = style.easesOff ? (inside ? eased : 1.0f) : style.throttle;
        if (style.rocks && inside) {
            stalled = level.drive().forwardSpeed() < 0.05f && backing <= 0 ? stalled + kFrame : 0;
            if (stalled > 1.0f) backing = 1.5f;
            if (backing > 0) {
                backing -= kFrame;
                pedal = -0.4f;
            }
        }
        tw::Input::setAxis("Vertical", pedal);
        tw::Input::setAxis("Horizontal", std::clamp(level.angleTo(beyond) * 2.0f, -1.0f, 1.0f));
        level.frames(1);
        const tw::Vec3 local = pool.transform.inverseTransformPoint(truck.transform.position());
        const bool in = std::fabs(local.z) < half && std::fabs(local.x) < halfWidth + 1;
        const float kmh = level.drive().speedKmh();
        if (in) {
            if (!inside) run.entryKmh = kmh;
            run.slowestKmh = std::min(run.slowestKmh, kmh);
            run.seconds += kFrame;
            for (const tw::TruckWheel& w : level.drive().wheels)
                if (const tw::WheelHit* hit = w.collider ? w.collider->groundHit() : nullptr)
                    run.sunkMost = std::max(run.sunkMost, hit->sink);
            run.spinMost = std::max(run.spinMost, level.wheelSpin());
        } else if (inside && local.z >= half) {
            run.exitKmh = kmh;
            run.through = true;
            break;
        }
        inside = in;
    }
    tw::Input::setAxis("Vertical", 0);
    tw::Input::setAxis("Horizontal", 0);
    return run;
}

bool printFigures() { return std::getenv("TARNWICK_MUD_FIGURES") != nullptr; }
// TARNWICK_MUD_FIGURES may name one level ("mud5") to measure only that one.
bool measures(const std::string& level) {
    const char* only = std::getenv("TARNWICK_MUD_FIGURES");
    return only && (std::string(only) == "1" || level == only);
}

void print(const char* level, const tw::SceneObject& pool, int truck, Style style, const PoolRun& r) {
    if (!printFigures()) return;
    std::printf("| %s | %s | %s | %s | %.1f | %.1f | %s | %.1f s | %.2f m | %.1f m/s |\n", level, pool.name.c_str(),
                kTrucks[truck], style.name, r.entryKmh, r.slowestKmh,
                r.through ? std::to_string(r.exitKmh).substr(0, 4).c_str() : "stuck", r.seconds, r.sunkMost,
                r.spinMost);
}

constexpr int kLastMudLevel = 5;
const Style kFull{"full", 1.0f};

// The pool of the last mud level that holds the light truck: rolled into at full throttle after a
// short run-up, the pickup's wheels spin, dig in and hold it there for a minute; the heavier
// trucks, driven the same way, get through.
TEST(MudPoolTest, TheLastLevelsWorstPoolHoldsThePickupThatSpinsButNotTheHeavierTrucks) {
    for (int truck = 0; truck < 3; ++truck) {
        SCOPED_TRACE(kTrucks[truck]);
        LevelScene level(kLastMudLevel, truck);
        level.seconds(1);
        tw::SceneObject& pool = level.at("MudPool2");
        PoolRun r = drivePool(level, pool, kFull, 25, 60);
        print("mud5", pool, truck, kFull, r);
        EXPECT_EQ(r.through, truck != 0) << "slowest " << r.slowestKmh << " km/h, " << r.seconds << " s inside";
        // Each sinks in and slows hard from its run-up.
        EXPECT_GT(r.sunkMost, 0.08f);
        EXPECT_LT(r.slowestKmh, r.entryKmh * 0.5f);
        if (truck == 0) {
            EXPECT_GT(r.spinMost, 3.0f) << "held, its wheels should spin";
            EXPECT_GT(r.sunkMost, 0.12f) << "spinning, its wheels should dig in";
            // The spinning wheels throw mud of the pool's colour, from near the wheels.
            MudSpray* spray = level.truck().getComponent<MudSpray>();
            ASSERT_NE(spray, nullptr);
            const tw::Color mud = level.terrain().mud.colour;
            size_t thrown = 0;
            for (const tw::Ref<tw::ParticleSystem>& p : spray->sprays()) {
                if (!p) continue;
                thrown += p->particles().size();
                EXPECT_FLOAT_EQ(p->startColor.r, mud.r);
                EXPECT_FLOAT_EQ(p->startColor.g, mud.g);
                EXPECT_FLOAT_EQ(p->startColor.b, mud.b);
                for (const tw::ParticleSystem::Particle& q : p->particles())
                    EXPECT_LT(tw::distance(q.position, level.truck().transform.position()), 10.0f);
            }
            EXPECT_GT(thrown, 0u);
        }
    }
}

// The same pool and the pickup, driven well and badly: floored, its wheels spin, dig in and hold
// it for a minute; kept near the tyres' grip (a steady part throttle, or easing off while the
// wheels spin) it crawls through.
TEST(MudPoolTest, ThePickupGetsThroughTheWorstPoolOnlyWhenDrivenWell) {
    struct Case {
        Style style;
        bool through;
    };
    const Case cases[] = {{kFull, false}, {Style{"steady 80%", 0.8f}, true}, {Style{"eases off", 1.0f, true}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.name);
        LevelScene level(kLastMudLevel, 0);
        level.seconds(1);
        tw::SceneObject& pool = level.at("MudPool2");
        const PoolRun r = drivePool(level, pool, c.style, 25, 60);
        print("mud5", pool, 0, c.style, r);
        EXPECT_EQ(r.through, c.through) << "slowest " << r.slowestKmh << " km/h, " << r.seconds << " s inside";
        // Either way the pool stops it nearly dead, and it is in the pool for long.
        EXPECT_LT(r.slowestKmh, 3.0f);
        EXPECT_GT(r.seconds, 15.0f);
    }
}

// Every truck gets through every pool of the first mud levels with its foot down; the heavier ones
// keep more of their speed than the pickup in the same pool.
TEST(MudPoolTest, TheFirstLevelsPoolsSlowEveryTruckButNoneStopsIt) {
    for (int truck = 0; truck < 3; ++truck) {
        SCOPED_TRACE(kTrucks[truck]);
        LevelScene level(1, truck);
        level.seconds(1);
        std::vector<tw::SceneObject*> pools = poolsOf(level);
        ASSERT_FALSE(pools.empty());
        for (tw::SceneObject* pool : pools) {
            PoolRun r = drivePool(level, *pool, kFull);
            print("mud1", *pool, truck, kFull, r);
            EXPECT_TRUE(r.through) << pool->name << ": slowest " << r.slowestKmh << " km/h";
            EXPECT_LT(r.slowestKmh, r.entryKmh * 0.8f) << pool->name << " does not slow it";
        }
    }
}

// A snow level's drift takes the pickup's tyres in deeper than mud does, but a spinning tyre packs
// the snow rather than digging far into it; the pickup gets through at full throttle.
TEST(MudPoolTest, ASnowDriftSinksTheTyresDeepButTheyPackItRatherThanDig) {
    LevelScene level(9, 0);
    level.seconds(1);
    const tw::TerrainSurface& drift = level.terrain().mud;
    const tw::Terrain plain; // mud as it comes
    EXPECT_GT(drift.sinkDepth, plain.mud.sinkDepth);
    EXPECT_LT(drift.digDepth, plain.mud.digDepth);
    tw::SceneObject& pool = level.at("DeepSnow1");
    const PoolRun r = drivePool(level, pool, kFull);
    print("snow1", pool, 0, kFull, r);
    EXPECT_TRUE(r.through) << "slowest " << r.slowestKmh << " km/h";
    EXPECT_GT(r.sunkMost, drift.sinkDepth - 0.01f);
    EXPECT_LT(r.sunkMost, drift.sinkDepth + drift.digDepth + 0.01f);
}

// The whole table: every pool of every mud level, by truck and driving style (full throttle,
// steady part throttle, easing off while the wheels spin), each given a minute to get through.
// Only when asked for: it prints and checks nothing.
TEST(MudPoolTest, Figures) {
    if (!printFigures()) GTEST_SKIP() << "set TARNWICK_MUD_FIGURES=1 to measure every pool";
    std::printf("| level | pool | truck | style | entry km/h | slowest km/h | exit km/h | inside | sunk | spin |\n");
    for (int index = 1; index <= kLastMudLevel; ++index)
        for (int truck = 0; truck < 3; ++truck)
            for (Style style : {kFull, Style{"80%", 0.8f}, Style{"60%", 0.6f}, Style{"eases off", 1.0f, true},
                                Style{"rocks", 1.0f, true, true}}) {
                const std::string name = "mud" + std::to_string(index);
                if (!measures(name)) continue;
                LevelScene level(index, truck);
                level.seconds(1);
                for (tw::SceneObject* pool : poolsOf(level))
                    print(name.c_str(), *pool, truck, style, drivePool(level, *pool, style, 25, 60));
            }
}

} // namespace
