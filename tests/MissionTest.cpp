// The mission rules: the payout and progress of the HUD, pause and the clock, the parking zone and
// mud pools driven by real trigger crossings, the truck put at the start point, path numbering.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "mission/AIPath.h"
#include "mission/CanvasControl.h"
#include "mission/Finish.h"
#include "mission/MudPhysics.h"
#include "platform/core/Assets.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Material.h"
#include "state/Keys.h"
#include "tests/TestWorld.h"

namespace fs = std::filesystem;
using tw::SceneObject;
using tw::Vec3;

namespace {

// A level scene of a given build index with a HUD wired to a few panels and labels.
struct Level {
    // Declared first, so it is built before the pointers below are filled and outlives every use
    // of them. They are plain pointers into its scene and own nothing.
    TestWorld world;
    CanvasControl* hud = nullptr;
    SceneObject *control = nullptr, *stop = nullptr, *finish = nullptr, *park = nullptr;
    tw::Text *reward = nullptr, *bonus = nullptr, *total = nullptr;

    // The build index stands for the level's number: the tests expect it to set the reward (6000
    // times the index) and to pick the progress key that is raised.
    explicit Level(int buildIndex) {
        world.engine.replaceScene(std::make_unique<tw::Scene>("level", buildIndex));
        SceneObject* canvas = world.make("Canvas");
        control = world.make("Controls", canvas);
        stop = world.make("Pause", canvas);
        finish = world.make("Finish", canvas);
        park = world.make("Park", canvas);
        // Only the driving controls start shown. A panel found active later was therefore switched
        // on by the code under test, not left on by this setup.
        stop->setActive(false);
        finish->setActive(false);
        park->setActive(false);
        reward = world.make("Reward", finish)->addComponent<tw::Text>();
        bonus = world.make("Bonus", finish)->addComponent<tw::Text>();
        total = world.make("Total", finish)->addComponent<tw::Text>();
        // The HUD gets its panels and labels before any frame has run. Each test steps a frame
        // before using it, so its start step finds everything wired.
        hud = canvas->addComponent<CanvasControl>();
        hud->ControlPanel = control;
        hud->StopPanel = stop;
        hud->FinishPanel = finish;
        hud->ParkButton = park;
        hud->MissionPara = reward;
        hud->TimePrice = bonus;
        hud->ToplamDolar = total;
    }
};

// Each case stores a balance and both progress keys, finishes the level and reads the results back
// from the store. The bonus is random, so it is worked out from what was paid and then compared
// with the labels.
TEST(CanvasControl, ParkingPaysThePrizeAndRaisesTheRightProgressKey) {
    struct Case {
        int buildIndex;
        int32_t storedFirst, storedSnow;
        int32_t expectFirst, expectSnow;
    } cases[] = {
        {1, 0, 0, 1, 0}, // the first mission opens the next entry
        {5, 7, 0, 7, 0}, // replaying an earlier level never lowers progress
        {5, 5, 0, 5, 0}, // replaying the furthest one rewrites the same value
        {6, 0, 0, 0, 6}, // build index 6 and up count in the snow key
        {9, 3, 0, 3, 9}, // the first snow level
        {10, 0, 12, 0, 12},
    };
    for (const auto& c : cases) {
        Level l(c.buildIndex);
        // A balance other than zero shows that the payout is added to the savings rather than
        // written over them. It is stored before the first frame, so it is there when the HUD
        // starts.
        l.world.store.setInt(Keys::GameScore, 1000);
        l.world.store.setInt(Keys::CurrentLevelUnlocked, c.storedFirst);
        l.world.store.setInt(Keys::CurrentLevelUnlocked2, c.storedSnow);
        l.world.frames(1);
        // Shown by hand, because the fixture hides it: the check that finishing hides the button
        // would otherwise pass without any work done.
        l.park->setActive(true);
        l.hud->FillFinishValues();

        // For build index 5 the reward is 30000, so a bonus of 950 would give paid = 30950 and a
        // stored balance of 31950.
        int32_t rewardValue = c.buildIndex * 6000;
        int32_t paid = l.world.store.getInt(Keys::GameScore) - 1000;
        int32_t bonusValue = paid - rewardValue;
        // The limits are the smallest and largest pairs of table values: 200 + 200 and 750 + 750.
        EXPECT_GE(bonusValue, 400) << c.buildIndex;
        EXPECT_LE(bonusValue, 1500) << c.buildIndex;
        EXPECT_EQ(l.reward->text, std::to_string(rewardValue));
        EXPECT_EQ(l.bonus->text, std::to_string(bonusValue));
        EXPECT_EQ(l.total->text, std::to_string(paid));
        EXPECT_EQ(l.hud->TotalDolar, 1000 + paid);
        EXPECT_EQ(l.world.store.getInt(Keys::CurrentLevelUnlocked), c.expectFirst) << c.buildIndex;
        EXPECT_EQ(l.world.store.getInt(Keys::CurrentLevelUnlocked2), c.expectSnow) << c.buildIndex;
        EXPECT_FALSE(l.park->activeSelf());
        EXPECT_FALSE(l.control->activeSelf());
        EXPECT_TRUE(l.finish->activeSelf());
    }
}

TEST(CanvasControl, TheBonusIsTwoDrawsFromTheTable) {
    std::set<int> seen;
    for (int seed = 0; seed < 300; ++seed) {
        // The seed is set before the level is built, so each round is repeatable from its first
        // draw, and a failure comes back on every run.
        tw::Random::seed(static_cast<uint64_t>(seed));
        Level l(2);
        l.world.frames(1);
        l.hud->FillFinishValues();
        seen.insert(std::stoi(l.bonus->text));
    }
    // Sums of two of 200, 250, 500, 600, 750 (the same one may come twice).
    const std::set<int> possible = {400, 450, 500, 700, 750, 800, 850, 950, 1000, 1100, 1200, 1250, 1350, 1500};
    // Five values give fifteen unordered pairs but only fourteen sums, since 1000 comes from both
    // 250 + 750 and 500 + 500.
    for (int b : seen)
        EXPECT_TRUE(possible.count(b)) << b;
    // The two ends can only come from drawing one value twice, so seeing both proves that the
    // second draw does not exclude the first.
    EXPECT_TRUE(seen.count(400));
    EXPECT_TRUE(seen.count(1500));
}

TEST(CanvasControl, TheFinishRequestPaysOnceOnTheNextFrame) {
    Level l(3);
    l.world.frames(1);
    // The flag is static, so a caller can ask for the finish without holding the HUD. The HUD
    // picks it up on its next frame and clears it, which is what keeps later frames from paying
    // again.
    CanvasControl::_isFinished = true;
    l.world.frames(1);
    int32_t afterOne = l.world.store.getInt(Keys::GameScore);
    // Level 3 pays 3 * 6000 = 18000 and the store starts without a score, so anything above that
    // is the bonus.
    EXPECT_GT(afterOne, 18000);
    EXPECT_FALSE(CanvasControl::_isFinished);
    l.world.frames(5);
    EXPECT_EQ(l.world.store.getInt(Keys::GameScore), afterOne);
}

// The pause shows its panel alone, the park button included; on resume the button is back
// exactly when the zone's last word was that the truck stands in it. Once finished, the zone
// never brings the button back.
TEST(CanvasControl, ThePauseAndTheFinishHideTheParkButton) {
    // What the zone reports while the game is paused: nothing, that the truck left, or that it
    // left and came in again.
    enum Word { None, Left, LeftAndBack };
    struct Case {
        bool inZoneBefore;
        Word duringPause;
        bool shownAfterResume;
    } cases[] = {
        {true, None, true},   {true, Left, false},        {true, LeftAndBack, true},
        {false, None, false}, {false, LeftAndBack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in zone " << c.inZoneBefore << " word " << int(c.duringPause));
        Level l(1);
        l.world.frames(2);
        // ParkEtsinMi is the zone's word that the truck stands in it, and ParkEtmeDursun its word
        // that the truck has left.
        if (c.inZoneBefore) l.hud->ParkEtsinMi();
        l.hud->StopButton();
        EXPECT_FALSE(l.park->activeSelf());
        EXPECT_FALSE(l.control->activeSelf());
        EXPECT_TRUE(l.stop->activeSelf());
        // LeftAndBack passes through both of these lines, in this order, so the last word is
        // "inside". With {true, Left} only the first runs and the button stays hidden after the
        // resume.
        if (c.duringPause != None) l.hud->ParkEtmeDursun();
        if (c.duringPause == LeftAndBack) l.hud->ParkEtsinMi();
        // A word given during the pause is only remembered. Showing the button at once would put
        // it over the pause panel.
        EXPECT_FALSE(l.park->activeSelf());
        l.hud->ResumeButton();
        EXPECT_EQ(l.park->activeSelf(), c.shownAfterResume);
        EXPECT_FALSE(l.stop->activeSelf());
    }

    Level l(1);
    l.world.frames(2);
    l.hud->ParkEtsinMi();
    l.hud->FillFinishValues();
    EXPECT_FALSE(l.park->activeSelf());
    l.hud->ParkEtmeDursun();
    l.hud->ParkEtsinMi(); // rolled out of the zone and back in
    EXPECT_FALSE(l.park->activeSelf());
    EXPECT_TRUE(l.finish->activeSelf());
}

TEST(CanvasControl, PauseStopsTheClockAndResumeRestartsIt) {
    Level l(1);
    CanvasControl::currentTime = 99; // left over from another level
    l.world.frames(60);
    // The first frame may add no time, which gives 59/60 of a second. The tolerance of 0.02 is a
    // little over one frame (0.0167), so a full 60/60 passes too.
    EXPECT_NEAR(CanvasControl::currentTime, 59.0f / 60, 0.02f); // reset at start, then counted
    l.hud->StopButton();
    EXPECT_EQ(tw::Time::scale(), 0);
    EXPECT_TRUE(l.stop->activeSelf());
    EXPECT_FALSE(l.control->activeSelf());
    float paused = CanvasControl::currentTime;
    l.world.frames(60);
    // The frames still run during the pause, but with a time scale of 0 they add nothing, so the
    // clock must match exactly up to float rounding.
    EXPECT_FLOAT_EQ(CanvasControl::currentTime, paused);
    l.hud->ResumeButton();
    EXPECT_EQ(tw::Time::scale(), 1);
    l.world.frames(60);
    EXPECT_NEAR(CanvasControl::currentTime, paused + 1, 0.02f);
}

// ---- Trigger zones, with real physics.

struct Zones : ::testing::Test {
    // The level comes before the physics world, which is built on its engine. Members are
    // destroyed in reverse order, so the physics goes first; swapping the two would break both
    // ends.
    Level level{1};
    tw::PhysicsWorld physics{level.world.engine};
    SceneObject* truck = nullptr;
    tw::RigidBody* body = nullptr;

    void SetUp() override {
        // There is no ground in this scene. Without gravity the truck keeps its height of 1 and
        // passes through the middle of the zones.
        physics.setGravity({0, 0, 0});
        truck = level.world.make("Truck");
        truck->tag = "Vehicle";
        truck->transform.setPosition({0, 1, -20});
        body = truck->addComponent<tw::RigidBody>();
        body->mass = 1500;
        truck->addComponent<tw::BoxCollider>()->size = {2, 1.5f, 4};
        // A second, smaller collider on a child with its own tag, well inside the hull. The zones
        // thus meet two colliders that belong to one truck.
        SceneObject* parkPart = level.world.make("ParkCollider", truck);
        parkPart->tag = "park";
        parkPart->addComponent<tw::BoxCollider>()->size = {1, 0.5f, 1};
    }
    // Makes a box centred at `at` that reports crossings without blocking the truck. The caller
    // adds the component that reacts to them.
    SceneObject* zone(const std::string& name, Vec3 at, Vec3 size) {
        SceneObject* z = level.world.make(name);
        z->transform.setPosition(at);
        auto* box = z->addComponent<tw::BoxCollider>();
        box->size = size;
        box->isTrigger = true;
        return z;
    }
    // Slides the truck forward at a steady speed for `seconds`.
    void drive(float speed, float seconds) {
        // The speed is set once, at the start. That is enough only where nothing slows the truck;
        // the mud test has to set it again on each step.
        body->setVelocity({0, 0, speed});
        // Fifty steps of 0.02 make one second, so drive(10, 2) runs 100 steps and moves the truck
        // 20 units.
        level.world.frames(static_cast<int>(seconds * 50), 0.02f);
    }
};

TEST_F(Zones, TheParkingZoneLightsGreenAndShowsParkWhileTheTruckIsInside) {
    tw::Material* lamp = tw::MaterialLibrary::instance().add("TestLamp", "unlit");
    zone("Parking", {0, 1, 0}, {6, 4, 8})->addComponent<Finish>()->ParkLight = lamp;
    // One step lets the zone start, which sets the lamp to white before the truck is anywhere
    // near.
    level.world.frames(1, 0.02f);
    EXPECT_EQ(lamp->getColor("_Color"), (tw::Color{1, 1, 1, 1}));

    // The zone reaches from z -4 to 4 and the truck 2 units either side of its centre, so at 0 it
    // is wholly inside, and at 20 its tail is at 18, well clear.
    drive(10, 2); // from z -20 to 0: inside
    EXPECT_EQ(lamp->getColor("_Color"), (tw::Color{0, 1, 0, 1}));
    EXPECT_TRUE(level.park->activeSelf());
    drive(10, 2); // on to z 20: out the far side
    EXPECT_EQ(lamp->getColor("_Color"), (tw::Color{1, 1, 1, 1}));
    EXPECT_FALSE(level.park->activeSelf());
    drive(-10, 2); // and back in
    EXPECT_TRUE(level.park->activeSelf());
}

TEST_F(Zones, MudDragsTheTruckWhileInsideAndLeavingClearsIt) {
    tw::Log::Capture log;
    // Pool A covers z -8 to -2 and pool B -3 to 3, so they overlap by one unit. The truck's nose
    // is 2 ahead of its centre: it enters A at z -10 and B at z -5.
    zone("PoolA", {0, 1, -5}, {6, 4, 6})->addComponent<MudPhysics>()->dragValue = 3;
    zone("PoolB", {0, 1, 0}, {6, 4, 6})->addComponent<MudPhysics>()->dragValue = 5;
    level.world.frames(1, 0.02f);
    body->setVelocity({0, 0, 10});
    // The step limit is needed because the mud slows the truck, which may never reach -7 by
    // coasting. Stopping by then keeps its nose out of B, whose drag of 5 would spoil the check
    // for 3.
    for (int i = 0; i < 60 && truck->transform.position().z < -7; ++i)
        level.world.frames(1, 0.02f);
    level.world.frames(10, 0.02f);
    EXPECT_FLOAT_EQ(body->drag, 3); // in the first pool
    EXPECT_TRUE(log.contains("MUDDDDDDD"));
    // Pushed on through the overlap: leaving A clears the drag although B still holds the truck.
    for (int i = 0; i < 200 && truck->transform.position().z < 0.8f; ++i) {
        // Set again before each step, as the drag would otherwise bring the truck to a halt before
        // its tail leaves A at z 0.
        body->setVelocity({0, 0, 10});
        level.world.frames(1, 0.02f);
    }
    // The loop ends at the first z of 0.8 or more and a step covers at most 0.2, so the nose stays
    // short of B's far edge at 3. The drag of 0 therefore cannot come from leaving B.
    EXPECT_LT(truck->transform.position().z + 2, 3.0f); // still inside B
    EXPECT_FLOAT_EQ(body->drag, 0);
}

// ---- The level bootstrap.

TEST(AIControl, PutsTheChosenTruckAtTheStartPoint) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's templates.
    fs::path dir = fs::temp_directory_path() / ("tarnwick-bootstrap-" + std::to_string(::getpid()));
    fs::create_directories(dir / "templates");
    std::ofstream(dir / "templates" / "A.json") << R"({"name": "TruckA", "tag": "Vehicle"})";
    std::ofstream(dir / "templates" / "B.json") << R"({"name": "TruckB", "tag": "Vehicle"})";
    // The asset root is shared by the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const std::string oldRoot = tw::Assets::root();
    tw::Assets::setRoot(dir.string());
    struct Case {
        bool store;
        int32_t vehicle;
        const char* spawned;
    } cases[] = {{false, 0, "TruckA"}, {true, 1, "TruckB"}, {true, 5, nullptr}};
    // With nothing saved the first truck is chosen, and a saved 1 picks the second. A saved 5 is
    // past the end of the two-entry list: no truck appears and something is logged.
    for (const auto& c : cases) {
        Level l(1);
        if (c.store) l.world.store.setInt(Keys::CurrentVehicle, c.vehicle);
        SceneObject* start = l.world.make("Start");
        start->transform.setPosition({3, 1, -7});
        start->transform.setRotation(tw::Quat::euler(0, 90, 0));
        auto* boot = l.world.make("Bootstrap")->addComponent<AIControl>();
        // The start point and the truck list must be set before the frame below, in which the
        // component starts and makes the truck.
        boot->startPoint = start;
        std::string why;
        boot->CarsPrefabs = {{"A", tw::Assets::templateData("A", why)}, {"B", tw::Assets::templateData("B", why)}};
        // Already set before any frame has run, so other objects can reach the bootstrap from
        // their own start steps.
        EXPECT_EQ(AIControl::manage.get(), boot);
        // The capture begins after the templates are loaded, so a line found in it comes from the
        // start step.
        tw::Log::Capture log;
        l.world.frames(1);
        SceneObject* truck = l.world.scene().findWithTag("Vehicle");
        if (!c.spawned) {
            EXPECT_EQ(truck, nullptr);
            EXPECT_FALSE(log.lines().empty());
            continue;
        }
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->name, c.spawned);
        EXPECT_NEAR(tw::distance(truck->transform.position(), {3, 1, -7}), 0, 1e-5f);
        EXPECT_LT(tw::angleBetween(truck->transform.rotation(), tw::Quat::euler(0, 90, 0)), 0.01f);
    }
    tw::Assets::setRoot(oldRoot);
    fs::remove_all(dir);
}

TEST(AIPath, NumbersItsNodesAndLinksThemOnTheNextRedraw) {
    TestWorld world;
    SceneObject* path = world.make("Path");
    auto* p = path->addComponent<AIPath>();
    SceneObject* a = world.make("7", path);
    SceneObject* b = world.make("x", path);
    SceneObject* c = world.make("2", path);
    a->getComponent<AINode>();
    p->OnDrawGizmos();
    // The numbers follow the order of the children, not their old names: "7", "x" and "2" become
    // 1, 2 and 3.
    EXPECT_EQ(a->name, "1");
    EXPECT_EQ(b->name, "2");
    EXPECT_EQ(c->name, "3");
    // Names are in place after the first redraw, but the links between neighbours are only relied
    // on after this second one.
    p->OnDrawGizmos();
    for (SceneObject* o : {a, b, c})
        ASSERT_NE(o->getComponent<AINode>(), nullptr);
    EXPECT_EQ(a->getComponent<AINode>()->nextNode.get(), b);
    EXPECT_EQ(b->getComponent<AINode>()->nextNode.get(), c);
    EXPECT_EQ(b->getComponent<AINode>()->previousNode.get(), a);
    EXPECT_EQ(c->getComponent<AINode>()->previousNode.get(), b);
    EXPECT_EQ(a->getComponent<AINode>()->GizmosColor, (tw::Color{1, 0.5f, 0, 1}));
    c->getComponent<AINode>()->nodeSetting.brakeing = true;
    // The node's own redraw returns the colour it chose: orange as a rule, as for the first node
    // above, and red once braking is set on it.
    EXPECT_EQ(c->getComponent<AINode>()->OnDrawGizmos(), (tw::Color{1, 0, 0, 1}));
}

} // namespace

#include "mission/TruckControls.h"

namespace {

TEST(TruckControls, TheSteeringSettingPicksTheOnScreenSet) {
    struct Case {
        const char* mode;
        tw::MobileInput::SteeringKind kind;
        bool wheelShown, buttonsShown;
        const char* active;
    } cases[] = {
        {"Str", tw::MobileInput::SteeringKind::Wheel, true, false, "Wheel"},
        {"", tw::MobileInput::SteeringKind::Wheel, true, false, "Wheel"},
        {"Joystick", tw::MobileInput::SteeringKind::Wheel, true, false, "Wheel"},
        {"Buttons", tw::MobileInput::SteeringKind::Buttons, false, true, "Buttons"},
        // Tilt hides the wheel and leaves the buttons as the level had them (hidden here).
        {"Accel", tw::MobileInput::SteeringKind::Tilt, false, false, "Buttons"},
    };
    // The wheel starts shown and the buttons hidden, so the "Buttons" case has to change both. An
    // empty or unknown mode falls back to the wheel.
    for (const auto& c : cases) {
        TestWorld world;
        world.store.setString(Keys::ControlMode, c.mode);
        SceneObject* wheel = world.make("Wheel");
        SceneObject* buttons = world.make("Buttons");
        buttons->setActive(false);
        auto* controls = world.make("Truck")->addComponent<TruckControls>();
        controls->steercont = wheel;
        controls->buttoncont = buttons;
        world.frames(1);
        EXPECT_EQ(controls->steeringKind, c.kind) << c.mode;
        EXPECT_EQ(wheel->activeSelf(), c.wheelShown) << c.mode;
        EXPECT_EQ(buttons->activeSelf(), c.buttonsShown) << c.mode;
        ASSERT_TRUE(controls->activecontrol) << c.mode;
        // For tilt this names the button set even though that set stays hidden, so activecontrol
        // does not tell whether anything is on the screen.
        EXPECT_EQ(controls->activecontrol->name, c.active) << c.mode;
    }
}

} // namespace

#include "mission/DrivingControls.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"

namespace {

// The truck comes from a template and cannot name the HUD's controls: it takes the level's
// DrivingControls at start, drives from the level's pedals, and the camera button steps its
// cameras and shows the alternative panel by the new index.
TEST(TruckControls, ASpawnedTruckTakesTheLevelsControlsAndCameraButton) {
    Level level(1);
    TestWorld& world = level.world;
    world.store.setString(Keys::ControlMode, "Buttons");
    SceneObject* alt = world.make("Alt", level.control);
    level.hud->AltControlPanel = alt;
    auto* hub = world.make("Driving", level.control)->addComponent<DrivingControls>();
    SceneObject* wheelSet = world.make("WheelSet", level.control);
    SceneObject* buttonSet = world.make("ButtonSet", level.control);
    buttonSet->setActive(false);
    hub->steercont = wheelSet;
    hub->buttoncont = buttonSet;
    hub->steeringWheel = wheelSet->addComponent<tw::SteeringWheel>();
    hub->leftButton = world.make("Left", buttonSet)->addComponent<tw::HoldButton>();
    hub->rightButton = world.make("Right", buttonSet)->addComponent<tw::HoldButton>();
    hub->accelerator = world.make("Gas", level.control)->addComponent<tw::HoldButton>();
    // The hub starts a frame before the truck exists, the same order as in play, where the truck
    // is spawned into a level already set up.
    world.frames(1);

    SceneObject* truck = world.make("Truck");
    auto* controls = truck->addComponent<TruckControls>();
    auto* switcher = truck->addComponent<tw::CameraSwitcher>();
    for (const char* name : {"Chase", "Hood", "Top"})
        switcher->cameras.push_back(world.make(name, truck));
    // On its first frame the truck finds the hub, copies the control references from it and hands
    // its own camera switcher back.
    world.frames(1);

    EXPECT_EQ(controls->steercont.get(), wheelSet);
    EXPECT_EQ(controls->activecontrol.get(), buttonSet);
    EXPECT_TRUE(buttonSet->activeSelf());
    EXPECT_FALSE(wheelSet->activeSelf());
    EXPECT_EQ(hub->cameras.get(), switcher);

    hub->accelerator->press();
    hub->rightButton->press();
    // The pedal acts at once, but button steering eases in at 4 a second, so full lock takes 15
    // frames; 30 leave plenty of room.
    world.frames(30);
    EXPECT_EQ(controls->throttle(), 1.0f);
    EXPECT_GT(controls->steer(), 0.9f);

    // Chase -> hood hides the alternative panel; hood -> top shows it again.
    hub->NextCamera();
    // Called after NextCamera because it decides by the camera index: called first, it would still
    // see the old view.
    level.hud->CloseALtPanel();
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 1);
    EXPECT_FALSE(alt->activeSelf());
    EXPECT_TRUE(switcher->cameras[1]->activeSelf());
    hub->NextCamera();
    level.hud->CloseALtPanel();
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 2);
    EXPECT_TRUE(alt->activeSelf());

    // Without a truck the button does nothing.
    truck->destroy();
    // After this frame the destroyed truck's switcher is gone too, and the hub's reference to it
    // no longer leads anywhere.
    world.frames(1);
    hub->NextCamera();
    // The index belongs to the process and not to the switcher, so it can still be read after the
    // truck is gone and keeps its last value.
    EXPECT_EQ(tw::CameraSwitcher::activeIndex(), 2);
}

} // namespace
