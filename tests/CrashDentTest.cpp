// Crash dents on the real race car: the binary drives it off the grid of the second track and
// into the log pile beside the road, and the dump tells where its body moved; and the car drawn
// offscreen from the front, before and after a hard knock on its nose.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/PngFile.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/system/Quality.h"
#include "race/VehicleDamage.h"
#include "tests/LiveBinary.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"
#include "tests/TestWorld.h"

namespace {

using namespace mission_play;
using tw::Vec3;

class CrashDent : public BinaryTest {};

// The car driven at the log pile right of the road 48 m from the grid, from looks: the gas once
// the computer cars have left the grid (they would shove it past the pile), a look every tenth of
// a second, the right or left button held while the pile lies off the bonnet (straight for the
// last few metres) and the gas held under 30 km/h, so its nose goes into the pile. Every vertex
// that moved stood within the dent range of a dent's origin, the last dent is on the nose, and
// most of the body is as built.
TEST_F(CrashDent, ACarDrivenIntoALogPileIsDentedAtTheNoseAndNowhereElse) {
    constexpr Px kGas{1170, 130}, kLeft{100, 110}, kRight{270, 110};
    constexpr int64_t kGo = 450; // the computer cars are off the grid by then
    live_play::LiveBinary live(dir);
    std::string why;
    ASSERT_TRUE(live.start({"--frames", "1200", "--scene", "7"}, why)) << why;
    auto touch = [&](int64_t frame, const char* phase, int finger, Px at) {
        live.add({{"frame", frame}, {"touch", phase}, {"id", finger}, {"x", at.x}, {"y", at.y}});
    };
    bool gas = false;
    int steer = 0; // -1 left, 1 right
    SceneDump dump;
    std::string journal; // where the car was at each look, for a failure's message
    for (int64_t frame = kGo; frame < 1000; frame += 6) {
        ASSERT_TRUE(live.look(frame, dump, why, {"Cars/Player", "Props/LogPile1"})) << why;
        const std::vector<double> car = dump.position("Cars/Player"), pile = dump.position("Props/LogPile1");
        ASSERT_EQ(car.size(), 3u);
        ASSERT_EQ(pile.size(), 3u);
        const json* kmh = dump.field("Cars/Player", "VehicleControl", "speed");
        const double speed = kmh && kmh->is_number() ? kmh->get<double>() : 0;
        const double h = dump.heading("Cars/Player") * std::numbers::pi / 180;
        const double dx = pile[0] - car[0], dz = pile[2] - car[2];
        const double off = std::atan2(std::cos(h) * dx - std::sin(h) * dz, std::sin(h) * dx + std::cos(h) * dz);
        journal += "  frame " + std::to_string(frame) + ": " + std::to_string(std::hypot(dx, dz)) + " m off, " +
                   std::to_string(off * 180 / std::numbers::pi) + " deg, " + std::to_string(speed) + " km/h\n";
        const bool wantGas = speed < 30;
        if (wantGas != gas) touch(frame + 1, wantGas ? "down" : "up", 1, kGas);
        gas = wantGas;
        const int want = std::hypot(dx, dz) < 5 || std::fabs(off) < 0.05 ? 0 : off > 0 ? 1 : -1;
        if (want != steer) {
            if (steer != 0) touch(frame + 1, "up", 2, steer < 0 ? kLeft : kRight);
            if (want != 0) touch(frame + 1, "down", 2, want < 0 ? kLeft : kRight);
            steer = want;
        }
    }
    ASSERT_TRUE(live.look(1000, dump, why, {"Cars/Player", "Props/LogPile1"})) << why;
    live.finish(true);
    const json* dents = dump.field("Cars/Player", "VehicleDamage", "dents");
    const json* range = dump.field("Cars/Player", "VehicleDamage", "demolutionRange");
    ASSERT_TRUE(dents && range) << "the player's car has no VehicleDamage in the dump";
    const json& contacts = (*dents)["contacts"];
    ASSERT_FALSE(contacts.empty());
    const json& last = contacts.back();
    EXPECT_GT(last[2].get<double>(), 1.6) << "the last dent is on the nose: " << last.dump();
    EXPECT_GE(last[3].get<double>(), 0.15) << "and a hard one: " << last.dump();
    std::vector<double> car = dump.position("Cars/Player"), pile = dump.position("Props/LogPile1");
    ASSERT_EQ(car.size(), 3u);
    ASSERT_EQ(pile.size(), 3u);
    EXPECT_LT(std::hypot(car[0] - pile[0], car[2] - pile[2]), 6) << "at the log pile\n" << journal;
    EXPECT_LE((*dents)["farthestMoved"].get<double>(), range->get<double>() + 1e-3)
        << "a vertex moved that no dent reached";
    bool body = false;
    for (const json& m : (*dents)["meshes"]) {
        SCOPED_TRACE(m.dump());
        if (m["mesh"] != "models/comet.glb#Body") continue;
        body = true;
        EXPECT_GT(m["moved"].get<int>(), 20);
        EXPECT_LT(m["moved"].get<int>(), m["vertices"].get<int>() / 2);
        EXPECT_GT(m["largestMove"].get<double>(), 0.05);
        EXPECT_GT(m["movedFrom"][1][2].get<double>(), 1.8) << "the nose is among what moved";
    }
    EXPECT_TRUE(body) << "the body was not dented";
}

// The pickup on the fourth snow level, gas held from the start, the wheel turned a little right
// for the first half second, so it drives straight at the log pile 36 m on and strikes it head on
// at some 40 km/h (about a third of full strength). One dent, on the front; the body moved within
// the dent range of it and nowhere else, nothing behind the front of the bonnet.
TEST_F(CrashDent, ATruckDrivenIntoALogPileIsDentedAtTheFrontAndNowhereElse) {
    Script s;
    s.touch(30, "down", 1, hud::kGas);
    s.touch(60, "down", 2, hud::onWheel(0));
    s.touch(61, "move", 2, hud::onWheel(40));
    s.touch(86, "move", 2, hud::onWheel(0));
    s.touch(87, "up", 2, hud::onWheel(0));
    SceneDump dump;
    std::string why;
    ASSERT_TRUE(bin.play(s, 600, dump, why, "--scene 12")) << why;
    const json* dents = dump.field("Pickup", "VehicleDamage", "dents");
    const json* range = dump.field("Pickup", "VehicleDamage", "demolutionRange");
    ASSERT_TRUE(dents && range) << "the pickup has no VehicleDamage in the dump";
    const json& contacts = (*dents)["contacts"];
    ASSERT_FALSE(contacts.empty()) << "no dent";
    const json& first = contacts.front();
    EXPECT_GT(first[2].get<double>(), 1.6) << "the dent is on the front: " << first.dump();
    EXPECT_LT(std::fabs(first[0].get<double>()), 0.6) << "head on: " << first.dump();
    EXPECT_GE(first[3].get<double>(), 0.25) << "and a hard one: " << first.dump();
    std::vector<double> truck = dump.position("Pickup"), pile = dump.position("Landmarks/LogPile");
    ASSERT_EQ(truck.size(), 3u);
    ASSERT_EQ(pile.size(), 3u);
    EXPECT_LT(std::hypot(truck[0] - pile[0], truck[2] - pile[2]), 6) << "at the log pile";
    EXPECT_LE((*dents)["farthestMoved"].get<double>(), range->get<double>() + 1e-3)
        << "a vertex moved that no dent reached";
    bool body = false;
    for (const json& m : (*dents)["meshes"]) {
        SCOPED_TRACE(m.dump());
        if (m["mesh"] != "models/pickup.glb#Body") continue;
        body = true;
        EXPECT_GT(m["moved"].get<int>(), 20);
        EXPECT_LT(m["moved"].get<int>(), m["vertices"].get<int>() / 4);
        EXPECT_GT(m["largestMove"].get<double>(), 0.05);
        EXPECT_GT(m["movedFrom"][1][2].get<double>(), 2.0) << "the front is among what moved";
        EXPECT_GT(m["movedFrom"][0][2].get<double>(), 1.0) << "and nothing behind the front of the bonnet";
    }
    EXPECT_TRUE(body) << "the body was not dented";
}

// The source tree's assets and materials while it lives.
struct SourceAssets {
    std::string previous = tw::Assets::root();
    SourceAssets() {
        tw::Assets::setRoot(sourceAssets());
        std::string error;
        tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error);
    }
    ~SourceAssets() { tw::Assets::setRoot(previous); }
    SourceAssets(const SourceAssets&) = delete;
    SourceAssets& operator=(const SourceAssets&) = delete;
};

double difference(const Picture& a, const Picture& b, int x, int y, int w, int h) {
    double sum = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            Rgb p = a.at(i, j), q = b.at(i, j);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * w * h);
}

// The player's car from the front and a little to its left, lit by a sun over the camera's
// shoulder, drawn at 640 x 360; then a knock at full strength on its left front corner. The
// dent shows where it was struck (the panels there move and the light on them changes), and stays
// there: the other side of the nose, the windscreen and the roof are as they were. The pictures stay in the test's
// folder for a look, in the test run's temporary folder.
TEST(CrashDentPicture, AHardKnockOnTheNoseShowsWhereItStruckAndNowhereElse) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    SourceAssets assets;
    TestWorld world;
    int savedQuality = tw::Quality::level();
    tw::Quality::setLevel(4);
    tw::ShaderGlobals::clear();
    auto renderer = std::make_unique<tw::Renderer>(640, 360, nullptr);
    ASSERT_TRUE(renderer->ok()) << renderer->error();
    std::string why;
    tw::TemplateRef ref{"cars/Comet", tw::Assets::templateData("cars/Comet", why)};
    ASSERT_TRUE(ref) << why;
    tw::SceneObject* car = tw::SceneBuilder::instantiate(ref, {0, 0.6f, 0}, {});
    ASSERT_TRUE(car);
    auto* damage = car->getComponent<VehicleDamage>();
    ASSERT_TRUE(damage);
    auto* camObject = world.make("Camera");
    camObject->transform.localPosition = {-1.6f, 1.4f, 5.2f};
    camObject->transform.localRotation = tw::Quat::lookRotation(Vec3{0, 0.45f, 1.4f} - Vec3{-1.6f, 1.4f, 5.2f});
    auto* cam = camObject->addComponent<tw::Camera>();
    cam->fieldOfView = 40;
    cam->background = {0.55f, 0.7f, 0.9f, 1};
    auto* sun = world.make("Sun");
    sun->transform.localRotation = tw::Quat::euler(35, 160, 0); // from behind the camera, high
    sun->addComponent<tw::Light>();
    auto draw = [&] {
        world.frames(1);
        renderer->drawFrame();
        Picture p;
        EXPECT_TRUE(renderer->readPixels(p.rgba, p.width, p.height));
        return p;
    };
    world.frames(30); // the wheels settle where the car model puts them
    Picture before = draw();
    EXPECT_LT(difference(before, draw(), 0, 0, 640, 360), 0.01) << "a still car draws the same";
    // Full strength on the left front corner, level with the lamps (the car's left is -x).
    damage->OnMeshForce(car->transform.transformPoint({-0.55f, 0.0f, 2.0f}), 1);
    Picture after = draw();
    ASSERT_EQ(after.width, 640);
    std::string folder = ::testing::TempDir();
    tw::writePng(folder + "/crash-dent-before.png", before.width, before.height, before.rgba, error);
    tw::writePng(folder + "/crash-dent-after.png", after.width, after.height, after.rgba, error);
    // Where the corner is in the picture, and the other lamp and the roof, found by projecting
    // the car's own points.
    const tw::Mat4 viewProjection = cam->projection(640.0f / 360.0f) * cam->view();
    auto box = [&](Vec3 local, int half) {
        Vec3 ndc = viewProjection.transformPoint(car->transform.transformPoint(local));
        int x = int((ndc.x * 0.5f + 0.5f) * 640), y = int((0.5f - ndc.y * 0.5f) * 360); // from the top
        return std::array<int, 4>{std::clamp(x - half, 0, 639 - 2 * half), std::clamp(y - half, 0, 359 - 2 * half),
                                  2 * half, 2 * half};
    };
    auto struck = box({-0.55f, 0.0f, 2.0f}, 30), otherSide = box({0.55f, 0.0f, 2.0f}, 14),
         windscreen = box({0, 0.45f, 0.5f}, 14), roof = box({0, 0.62f, -0.3f}, 14);
    EXPECT_GT(difference(before, after, struck[0], struck[1], struck[2], struck[3]), 6)
        << "the dent shows where the car was struck";
    EXPECT_LT(difference(before, after, otherSide[0], otherSide[1], otherSide[2], otherSide[3]), 1)
        << "the other side of the nose is as it was";
    EXPECT_LT(difference(before, after, windscreen[0], windscreen[1], windscreen[2], windscreen[3]), 1)
        << "the windscreen is as it was";
    EXPECT_LT(difference(before, after, roof[0], roof[1], roof[2], roof[3]), 1) << "the roof is as it was";
    renderer.reset();
    tw::Quality::setLevel(savedQuality);
    tw::ShaderGlobals::clear();
}

} // namespace
