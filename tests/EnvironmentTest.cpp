// The level's surroundings: the settings components' shader globals (names, values, toggles, the
// wind's direction), the rain that follows the truck two seconds into the level, the swaying
// tree's motor, particles started in a box and drawn as streaks, and the texture globals.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mission/AGGlobalSettings.h"
#include "mission/AGGlobalSnow.h"
#include "mission/AGGlobalSnowGrass.h"
#include "mission/AGGlobalSnowHeight.h"
#include "mission/AGGlobalSnowProps.h"
#include "mission/AGGlobalSnowTree.h"
#include "mission/AGGlobalWind.h"
#include "mission/ElasticTree.h"
#include "mission/RainFallow.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/FoliageUniforms.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/scene/SceneBuilder.h"
#include "tests/TestWorld.h"

namespace {

using tw::ShaderGlobals;
using tw::Vec3;

class EnvironmentTest : public testing::Test {
protected:
    TestWorld world;
    void SetUp() override { ShaderGlobals::clear(); }
    void TearDown() override {
        ShaderGlobals::clear();
        tw::Time::setScale(1);
    }
};

// Each settings component, built from scene data with values unlike its defaults, writes every
// name of its row with the value of its field, hides its marker mesh, and writes an empty texture
// when it has none.
TEST_F(EnvironmentTest, EachSettingsComponentWritesItsNamesFromItsFields) {
    struct Case {
        const char* type;
        const char* fields; // JSON
        std::map<std::string, float> floats;
        bool texture, wind;
    };
    const std::vector<Case> cases = {
        {"AGGlobalSettings",
         R"("AOIntensity": 0.3, "TranslucencyIntensity": 0.4, "TranslucencyDistance": 55, "TintNoiseTile": 6,
            "TintNoiseContrast": 0.2, "TintNoiseTexture": "textures/rock.png")",
         {{"AG_TreesAO", 0.3f},
          {"AG_TranslucencyIntensity", 0.4f},
          {"AG_TranslucencyDistance", 55},
          {"AG_TintToggle", 1},
          {"AG_TintNoiseTile", 6},
          {"AG_TintNoiseContrast", 0.2f}},
         true,
         false},
        {"AGGlobalSnow",
         R"("WindGrassAmplitude": 0.7, "WindGrassSpeed": 2, "WindGrassScale": 0.3, "WindGrassStiffness": 0.9,
            "TintNoiseTile": 5, "TintNoiseContrast": 0.6, "SnowPropsIntensity": 0.8, "SnowPropsOffset": 1.5,
            "SnowPropsContrast": 2, "SnowMinimumHeight": 12, "SnowFadeHeight": 4)",
         {{"AGW_WindToggle", 1},
          {"AGW_WindGrassAmplitude", 0.7f},
          {"AGW_WindGrassSpeed", 2},
          {"AGW_WindGrassScale", 0.3f},
          {"AGW_WindGrassStiffness", 0.9f},
          {"AG_TintToggle", 1},
          {"AG_TintNoiseTile", 5},
          {"AG_TintNoiseContrast", 0.6f},
          {"AGP_SnowIntensity", 0.8f},
          {"AGP_SnowOffset", 1.5f},
          {"AGP_SnowContrast", 2},
          {"AGH_SnowMinimumHeight", 12},
          {"AGH_SnowFadeHeight", 4}},
         true,
         true},
        {"AGGlobalSnowGrass",
         R"("SnowGrassIntensity": 0.2, "SnowGrassOffset": 0.7, "SnowGrassContrast": 3)",
         {{"AGG_SnowIntensity", 0.2f}, {"AGG_SnowOffset", 0.7f}, {"AGG_SnowContrast", 3}},
         false,
         false},
        {"AGGlobalSnowHeight",
         R"("SnowMinimumHeight": 7.5, "SnowFadeHeight": 2.5)",
         {{"AGH_SnowMinimumHeight", 7.5f}, {"AGH_SnowFadeHeight", 2.5f}},
         false,
         false},
        {"AGGlobalSnowProps",
         R"("SnowPropsIntensity": 0.6, "SnowPropsOffset": 0.4, "SnowPropsContrast": 5)",
         {{"AGP_SnowIntensity", 0.6f}, {"AGP_SnowOffset", 0.4f}, {"AGP_SnowContrast", 5}},
         false,
         false},
        {"AGGlobalSnowTree",
         R"("SnowTreeIntensity": 0.9, "SnowTreeOffset": 1.2, "SnowTreeContrast": 1.7, "SnowTreeArrowDirection": 3)",
         {{"AGT_SnowIntensity", 0.9f}, {"AGT_SnowOffset", 1.2f}, {"AGT_SnowContrast", 1.7f}, {"AGT_SnowArrow", 3}},
         false,
         false},
        // The trees' values go to the shorter names, their stiffness to the longer one.
        {"AGGlobalWind",
         R"("WindTreeAmplitude": 0.25, "WindTreeSpeed": 3, "WindTreeScale": 0.1, "WindTreeStiffness": 0.8,
            "WindGrassAmplitude": 0.15, "WindGrassSpeed": 6, "WindGrassScale": 0.35, "WindGrassStiffness": 0.45)",
         {{"AGW_WindToggle", 1},
          {"AGW_WindAmplitude", 0.25f},
          {"AGW_WindSpeed", 3},
          {"AGW_WindScale", 0.1f},
          {"AGW_WindTreeStiffness", 0.8f},
          {"AGW_WindGrassAmplitude", 0.15f},
          {"AGW_WindGrassSpeed", 6},
          {"AGW_WindGrassScale", 0.35f},
          {"AGW_WindGrassStiffness", 0.45f}},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ShaderGlobals::clear();
        TestWorld w;
        std::vector<std::string> errors;
        std::string json = std::string(R"({"objects": [{"name": "Set", "rotation": [0, 90, 0], "components": [
            {"type": "MeshRenderer", "mesh": "box"}, {"type": ")") +
                           c.type + "\", " + c.fields + "}]}]}";
        auto scene = tw::SceneBuilder::buildScene(tw::Json::parse(json), "env.json", "env", 1, errors);
        ASSERT_TRUE(errors.empty()) << errors.front();
        w.engine.replaceScene(std::move(scene));
        w.frames(1);
        for (const auto& [name, value] : c.floats) {
            EXPECT_TRUE(ShaderGlobals::has(name)) << name;
            EXPECT_FLOAT_EQ(ShaderGlobals::getFloat(name, -999), value) << name;
        }
        // AGGlobalSettings names a picture, AGGlobalSnow none: an empty texture.
        if (c.texture) {
            EXPECT_EQ(ShaderGlobals::getTexture("AG_TintNoiseTexture", "?"),
                      c.type == std::string("AGGlobalSettings") ? "textures/rock.png" : "");
        }
        if (c.wind) {
            // The object's forward: turned 90 degrees to the right it points along +x.
            Vec3 d = ShaderGlobals::getVector("AGW_WindDirection");
            EXPECT_NEAR(d.x, 1, 1e-4f);
            EXPECT_NEAR(d.y, 0, 1e-4f);
            EXPECT_NEAR(d.z, 0, 1e-4f);
        }
        auto* marker = w.scene().findByPath("Set")->getComponent<tw::MeshRenderer>();
        EXPECT_FALSE(marker->enabled()) << "the marker is drawn in play";
    }
}

// The switches and the wind's direction take effect from the next frame.
TEST_F(EnvironmentTest, TogglesAndTheWindDirectionFollowTheFieldsFromTheNextFrame) {
    auto* o = world.make("Weather");
    auto* snow = o->addComponent<AGGlobalSnow>();
    auto* settings = world.make("Look")->addComponent<AGGlobalSettings>();
    auto* wind = world.make("Wind")->addComponent<AGGlobalWind>();
    world.frames(1);
    EXPECT_EQ(ShaderGlobals::getFloat("AG_TintToggle"), 1);
    EXPECT_EQ(ShaderGlobals::getFloat("AGW_WindToggle"), 1);
    snow->EnableTintColor = settings->EnableTintColor = false;
    snow->EnableGlobalWind = wind->EnableGlobalWind = false;
    world.frames(1);
    EXPECT_EQ(ShaderGlobals::getFloat("AG_TintToggle", -1), 0);
    EXPECT_EQ(ShaderGlobals::getFloat("AGW_WindToggle", -1), 0);
    // Both write the direction (the last writer wins): the wind's object turned, the other gone.
    snow->object().destroy();
    world.frames(1);
    wind->object().transform.localRotation = tw::Quat::euler(-30, 0, 0); // tipped up
    world.frames(1);
    Vec3 d = ShaderGlobals::getVector("AGW_WindDirection");
    EXPECT_NEAR(d.y, std::sin(30 * tw::kDegToRad), 1e-4f);
    EXPECT_NEAR(d.z, std::cos(30 * tw::kDegToRad), 1e-4f);
}

// What the renderer makes of a material's kind: only the three kinds named, anything else plain.
TEST(FoliageUniformsTest, AMaterialsKindIsOneOfTheThreeOrPlain) {
    EXPECT_EQ(tw::FoliageUniforms::kindOf(nullptr), tw::FoliageUniforms::Plain);
    for (auto [value, kind] : {std::pair{0.0f, tw::FoliageUniforms::Plain},
                               {1.0f, tw::FoliageUniforms::Tree},
                               {2.0f, tw::FoliageUniforms::Grass},
                               {3.0f, tw::FoliageUniforms::Prop},
                               {4.0f, tw::FoliageUniforms::Plain},
                               {-1.0f, tw::FoliageUniforms::Plain},
                               {NAN, tw::FoliageUniforms::Plain}}) {
        tw::Material m("FoliageKind", "lit");
        m.setFloat("_Foliage", value);
        EXPECT_EQ(tw::FoliageUniforms::kindOf(&m), kind) << value;
    }
}

TEST(ShaderGlobalsTest, TexturesReadBackByNameAndAsEmptyWhenCleared) {
    ShaderGlobals::clear();
    ShaderGlobals::setTexture("AG_TintNoiseTexture", "textures/rock.png");
    EXPECT_EQ(ShaderGlobals::getTexture("AG_TintNoiseTexture"), "textures/rock.png");
    std::string into = "old";
    ShaderGlobals::textureInto("AG_TintNoiseTexture", into);
    EXPECT_EQ(into, "textures/rock.png");
    ShaderGlobals::setTexture("AG_TintNoiseTexture", "");
    EXPECT_TRUE(ShaderGlobals::has("AG_TintNoiseTexture"));
    EXPECT_EQ(ShaderGlobals::getTexture("AG_TintNoiseTexture", "fallback"), "");
    // Another kind under the name reads as the fallback.
    ShaderGlobals::setFloat("AG_TintNoiseTexture", 1);
    EXPECT_EQ(ShaderGlobals::getTexture("AG_TintNoiseTexture", "fallback"), "fallback");
    ShaderGlobals::clear();
}

// ---- The rain that follows the truck.

// A rain effect over the start and the component that moves it, in `w`.
struct RainScene {
    TestWorld& w;
    tw::SceneObject* effect = nullptr;
    RainFallow* rain = nullptr;
    RainScene(TestWorld& world, bool withEffect = true) : w(world) {
        effect = w.make("Rain");
        effect->transform.localPosition = {3, 12, -4};
        effect->transform.localRotation = tw::Quat::euler(90, 0, 0);
        rain = w.make("Weather")->addComponent<RainFallow>();
        if (withEffect) rain->Effect = effect;
    }
    tw::SceneObject* truck(Vec3 at) {
        tw::SceneObject* t = w.make("Truck");
        t->tag = "Vehicle";
        t->transform.localPosition = at;
        t->transform.localRotation = tw::Quat::euler(0, 40, 0);
        return t;
    }
    void seconds(float s) { w.frames(static_cast<int>(std::lround(s * 60))); }
};

// The effect moves under the truck 2.0 s into the level (found at 1.5 s, moved at 2.0 s), keeping
// where it is in the world; then it goes where the truck goes.
TEST_F(EnvironmentTest, RainMovesUnderTheTruckTwoSecondsInAndThenFollowsIt) {
    RainScene r(world);
    tw::SceneObject* effect = r.effect;
    tw::SceneObject* t = r.truck({3, 2, -4});
    r.seconds(1.95f);
    EXPECT_EQ(effect->parent(), nullptr);
    r.seconds(0.1f);
    ASSERT_EQ(effect->parent(), t);
    EXPECT_EQ(r.rain->followed(), t);
    Vec3 p = effect->transform.position();
    EXPECT_NEAR(p.x, 3, 1e-3f);
    EXPECT_NEAR(p.y, 12, 1e-3f);
    EXPECT_NEAR(p.z, -4, 1e-3f);
    EXPECT_NEAR(dot(effect->transform.forward(), Vec3{0, -1, 0}), 1, 1e-4f) << "the rain no longer falls down";
    t->transform.localPosition = {50, 2, 80};
    EXPECT_NEAR(effect->transform.position().x, 50, 1e-3f);
    EXPECT_NEAR(effect->transform.position().z, 80, 1e-3f);
}

// The cases where the effect stays where it is.
TEST_F(EnvironmentTest, RainStaysWhereItIsWithoutATruckInTimeOrWithoutAnEffect) {
    struct Case {
        const char* what;
        float truckAt; // seconds into the level; < 0: none
        bool withEffect;
        bool paused;
    };
    for (Case c : {Case{"no truck", -1, true, false}, Case{"a truck made after the look", 1.7f, true, false},
                   Case{"no effect", 0, false, false}, Case{"the level paused", 0, true, true}}) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        RainScene r(w, c.withEffect);
        if (c.truckAt == 0) r.truck({0, 2, 0});
        if (c.paused) tw::Time::setScale(0);
        if (c.truckAt > 0) {
            r.seconds(c.truckAt);
            r.truck({0, 2, 0});
        }
        r.seconds(3);
        EXPECT_EQ(r.effect->parent(), nullptr);
        EXPECT_NEAR(r.effect->transform.position().y, 12, 1e-4f);
        tw::Time::setScale(1);
    }
}

// ---- The swaying tree.

class ElasticTreeTest : public EnvironmentTest {
protected:
    tw::PhysicsWorld physics{world.engine};
    tw::HingeJoint* hinge = nullptr;
    ElasticTree* tree = nullptr;
    void plant(float force, bool freeSpin, float period) {
        tw::SceneObject* o = world.make("Tree");
        auto* body = o->addComponent<tw::RigidBody>();
        body->mass = 300;
        o->addComponent<tw::BoxCollider>()->size = {0.5f, 4, 0.5f};
        hinge = o->addComponent<tw::HingeJoint>();
        hinge->axis = {1, 0, 0};
        hinge->useMotor = true;
        hinge->motor = {0, force, freeSpin};
        hinge->useLimits = true;
        hinge->limits = {-3, 3};
        tree = o->addComponent<ElasticTree>();
        tree->hinge = hinge;
        tree->velocity = 5;
        tree->swayPeriod = period;
    }
};

// Every frame the motor's target is -velocity, with the force and free spin the hinge had at
// start (a later change to the hinge's force is written over), and the angle is copied.
TEST_F(ElasticTreeTest, TheMotorDrivesAtMinusTheVelocityWithTheForceItStartedWith) {
    plant(2500, true, 0);
    world.frames(1);
    hinge->motor.force = 1;
    world.frames(60);
    EXPECT_EQ(hinge->motor.targetVelocity, -5);
    EXPECT_EQ(hinge->motor.force, 2500);
    EXPECT_TRUE(hinge->motor.freeSpin);
    EXPECT_NEAR(tree->angle, hinge->angle(), 1e-4f);
    EXPECT_NEAR(tree->angle, -3, 0.6f) << "the tree did not lean to its limit";
}

// With a sway period the drive turns round every half period: the tree leans to one limit, then
// to the other.
TEST_F(ElasticTreeTest, WithAPeriodItLeansOneWayThenTheOther) {
    plant(2500, false, 3);
    std::vector<float> angles;
    for (int i = 0; i < 8; ++i) {
        world.frames(45); // 0.75 s: a quarter period
        angles.push_back(tree->angle);
    }
    float lo = angles[0], hi = angles[0];
    for (float a : angles)
        lo = std::min(lo, a), hi = std::max(hi, a);
    EXPECT_LT(lo, -2) << "never leaned one way";
    EXPECT_GT(hi, 2) << "never leaned the other";
}

TEST_F(ElasticTreeTest, WithoutAHingeNothingHappens) {
    auto* lone = world.make("Lone")->addComponent<ElasticTree>();
    lone->velocity = 5;
    world.frames(5);
    EXPECT_EQ(lone->angle, 0);
}

// ---- Rain's particles: started anywhere in a box round the emitter, in its axes.

TEST(ParticleBoxTest, ParticlesStartInTheBoxTurnedWithTheEmitter) {
    TestWorld world;
    tw::SceneObject* o = world.make("Rain");
    o->transform.localPosition = {10, 20, 30};
    o->transform.localRotation = tw::Quat::euler(90, 0, 0); // forward down: local y along world z
    auto* ps = o->addComponent<tw::ParticleSystem>();
    ps->emitting = false;
    ps->maxParticles = 500;
    ps->box = {4, 2, 0.5f};
    ps->spread = 0;
    ps->emit(500);
    ASSERT_FALSE(ps->particles().empty());
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto& p : ps->particles()) {
        lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z)};
        hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z)};
        EXPECT_LT(p.velocity.y, 0) << "not falling";
    }
    // x within 4 of 10, world z within 2 of 30 (the box's y), world y within 0.5 of 20 (its z),
    // filled nearly to the walls.
    struct Axis {
        float lo, hi, centre, half;
    };
    for (Axis a : {Axis{lo.x, hi.x, 10, 4}, Axis{lo.z, hi.z, 30, 2}, Axis{lo.y, hi.y, 20, 0.5f}}) {
        EXPECT_GE(a.lo, a.centre - a.half - 1e-3f);
        EXPECT_LE(a.hi, a.centre + a.half + 1e-3f);
        EXPECT_LT(a.lo, a.centre - a.half * 0.9f);
        EXPECT_GT(a.hi, a.centre + a.half * 0.9f);
    }
}

} // namespace
