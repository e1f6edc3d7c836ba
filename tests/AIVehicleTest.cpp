// Lap timing and the computer driver (AIVehicle) on chains of path nodes: the steering blend, the
// braking node, laps and best laps (only the player's car ends the race or lights the HUD's signs,
// every car times its laps), the resets of a car driven backwards or lost, and the player's place.
// Cars are moved by hand from node to node: what is tested is the bookkeeping, not the driving.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "race/AIVehicle.h"
#include "race/GameUI.h"
#include "race/VehicleControl.h"
#include "tests/TestWorld.h"

using tw::Vec3;

namespace {

constexpr float kFrame = 0.02f;

struct Track {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    GameUI* hud = nullptr;
    AIControl* level = nullptr;
    std::vector<tw::SceneObject*> nodes;

    Track() {
        tw::Time::setFixedStep(kFrame);
        hud = world.make("HUD")->addComponent<GameUI>();
        level = world.make("Level")->addComponent<AIControl>();
        // The grid is not a node: a lap is still counted once.
        level->startPoint = world.make("Grid");
    }

    // A chain of nodes at `points`, each facing the next, closed into a loop when asked; the
    // first is the lap node.
    void chain(const std::vector<Vec3>& points, bool loop, std::vector<bool> braking = {}) {
        tw::SceneObject* path = world.make("Path");
        for (size_t i = 0; i < points.size(); ++i) {
            tw::SceneObject* n = world.make(std::to_string(i + 1), path);
            n->transform.setPosition(points[i]);
            n->addComponent<AINode>()->nodeSetting.brakeing = i < braking.size() && braking[i];
            nodes.push_back(n);
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            AINode* a = nodes[i]->getComponent<AINode>();
            const bool last = i + 1 == nodes.size();
            if (!last || loop) a->nextNode = nodes[last ? 0 : i + 1];
            if (i > 0 || loop) a->previousNode = nodes[i == 0 ? nodes.size() - 1 : i - 1];
            a->OnDrawGizmos(); // faces the next node, as the editor leaves it
        }
        if (loop)
            nodes.back()->transform.lookAt(nodes.front()->transform.position());
        else if (nodes.size() > 1)
            nodes.back()->transform.setRotation(nodes[nodes.size() - 2]->transform.rotation());
        level->firstAINode = nodes.front();
    }

    // A car: a body without gravity (so it stays where it is put), its lap timing, and a car
    // model when it is to be the player's or a computer car.
    AIVehicle* car(const std::string& name, Vec3 at, bool withModel, VehicleControl::VehicleMode mode, bool player) {
        tw::SceneObject* o = world.make(name);
        o->transform.setPosition(at);
        if (!withModel) o->addComponent<tw::RigidBody>()->useGravity = false;
        if (withModel) {
            auto* vc = o->addComponent<VehicleControl>();
            vc->vehicleMode = mode;
            if (player) AIControl::CurrentVehicle = vc;
        }
        return o->addComponent<AIVehicle>();
    }

    void frames(int n) { world.frames(n, kFrame); }
    // Puts the car's nose just past `node`, facing along it.
    static void pastNode(AIVehicle* ai, tw::SceneObject* node) {
        ai->object().transform.setPositionAndRotation(node->transform.position() + node->transform.forward() * 1.0f,
                                                      node->transform.rotation());
    }
};

// With steerSpeed 1 each update moves AISteer 7/27 of the way to the target (the node's angle,
// within 65 degrees, over 60); steerSpeed 3 goes all the way, 0 not at all.
TEST(ComputerDriver, SteeringBlend) {
    struct Case {
        float steerSpeed;
        Vec3 node; // in the car's axes
        float start, target, steer;
    };
    const Case cases[] = {
        {1, {10, 0, 0}, 0, 65, 65.0f / 60 * 7 / 27},
        {1, {0, 0, 10}, 0.5f, 0, 0.5f * 20 / 27},
        {3, {-10, 0, 10}, 0, -45, -45.0f / 60},
        {0, {10, 0, 0}, 0.3f, 65, 0.3f},
    };
    for (const Case& c : cases) {
        Track t;
        tw::SceneObject* node = t.world.make("Node");
        node->transform.setPosition(c.node);
        AIVehicle* ai = t.car("Car", {}, false, VehicleControl::VehicleMode::AICar, false);
        ai->steerSpeed = c.steerSpeed;
        ai->nextNode = node;
        ai->goNextNode = false;
        ai->AISteer = c.start;
        t.frames(1);
        EXPECT_NEAR(ai->targetAngle, c.target, 1e-3f) << "steerSpeed " << c.steerSpeed;
        EXPECT_NEAR(ai->AISteer, c.steer, 1e-5f) << "steerSpeed " << c.steerSpeed;
    }
}

// Above speed 80 with steering on, a braking node gives negative throttle of the steering's size;
// otherwise the computer keeps its steady 0.2. Only the player's car lights the brake warning.
TEST(ComputerDriver, BrakingNode) {
    struct Case {
        float speed;
        bool braking;
        float steer;
        bool player;
        float accel;
        bool warning;
    };
    const Case cases[] = {
        {80, true, 0.4f, true, -0.4f, true}, {80, true, -0.4f, false, -0.4f, false},
        {60, true, 0.4f, true, 0.2f, false}, {80, false, 0.4f, true, 0.2f, false},
        {80, true, 0.0f, true, 0.2f, false},
    };
    for (const Case& c : cases) {
        Track t;
        t.chain({{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, false, {c.braking, false, false});
        AIVehicle* ai = t.car("Car", {0, 0, -10}, true, VehicleControl::VehicleMode::AICar, c.player);
        ai->steerSpeed = 0; // keeps the steering as set
        ai->AISteer = c.steer;
        ai->vehicleControl = ai->object().getComponent<VehicleControl>();
        ai->vehicleControl->speed = c.speed;
        t.frames(1);
        EXPECT_EQ(ai->currentNode.get(), t.nodes[0]);
        EXPECT_FLOAT_EQ(ai->AIAccel, c.accel) << "speed " << c.speed << " steer " << c.steer;
        EXPECT_EQ(t.hud->carBrakeWarning, c.warning) << (c.player ? "player" : "computer");
    }
}

// At speed, with the next node well off to the side, the computer lifts off for the bend; slower,
// or with the node nearly ahead, it keeps its throttle.
TEST(ComputerDriver, LiftsOffForASharpBendAtSpeed) {
    struct Case {
        float speed;
        float sideways; // of the node after the first, metres across 15 ahead
        float accel;
    };
    for (const Case c : {Case{60, 14, 0}, Case{40, 14, 0.2f}, Case{60, 2, 0.2f}}) {
        Track t;
        t.chain({{0, 0, 0}, {c.sideways, 0, 15}, {c.sideways, 0, 30}}, false);
        AIVehicle* ai = t.car("Car", {0, 0, 1}, true, VehicleControl::VehicleMode::AICar, false);
        ai->steerSpeed = 0;
        ai->vehicleControl = ai->object().getComponent<VehicleControl>();
        ai->vehicleControl->speed = c.speed;
        t.frames(2); // the first sees the node, the second acts on it
        EXPECT_FLOAT_EQ(ai->AIAccel, c.accel) << "speed " << c.speed << ", node " << c.sideways << " m across";
    }
}

// Two laps round a square: the first sets the best time (and, for the player's car only, ends
// the race); a slower second one leaves the best and sets the last. A car standing past the lap
// node counts its lap once.
TEST(LapTiming, FirstLapFinishesOnlyForThePlayerAndASlowerSecondKeepsTheBest) {
    struct Case {
        bool player;
        VehicleControl::VehicleMode mode;
    };
    for (const Case c :
         {Case{true, VehicleControl::VehicleMode::Player}, Case{false, VehicleControl::VehicleMode::AICar},
          Case{true, VehicleControl::VehicleMode::AICar}}) {
        Track t;
        t.hud->gameStarted = true;
        t.chain({{0, 0, 0}, {0, 0, 20}, {20, 0, 20}, {20, 0, 0}}, true);
        AIVehicle* ai = t.car("Car", {}, true, c.mode, c.player);
        ai->nextNodeDistance = 5;
        Track::pastNode(ai, t.nodes[0]);
        // A computer car after the finish is the player's car driven by the computer: the HUD
        // hands the player's car over only when the race has ended; here it is racing.
        t.frames(10);
        auto lap = [&](int framesPerNode) {
            for (int k : {1, 2, 3, 0}) {
                Track::pastNode(ai, t.nodes[static_cast<size_t>(k)]);
                t.frames(framesPerNode);
            }
        };
        lap(10);
        EXPECT_EQ(ai->currentLap, 1);
        const float first = ai->playerBestTime;
        EXPECT_GT(first, 0);
        EXPECT_FLOAT_EQ(ai->playerLastTime, first);
        EXPECT_EQ(t.hud->gameFinished, c.player) << (c.player ? "the player's car" : "a computer car");
        t.frames(30); // standing past the lap node
        EXPECT_EQ(ai->currentLap, 1);
        t.hud->gameFinished = false; // keep the car racing (the HUD would hand it to the computer)
        lap(20);
        EXPECT_EQ(ai->currentLap, 2);
        EXPECT_FLOAT_EQ(ai->playerBestTime, first);
        EXPECT_GT(ai->playerLastTime, first);
        EXPECT_EQ(t.hud->gameFinished, false) << "only the first lap ends the race";
    }
}

// Driven backwards past five nodes in a row, or lost far from the node it heads for, the car is
// put back on the last node it passed the right way, a metre up, facing along it, asleep; four
// nodes backwards is not yet enough.
TEST(LapTiming, BackwardsAndLostCarsAreReset) {
    struct Case {
        const char* what;
        int backwards;
        bool lost;
        bool reset;
    };
    for (const Case c : {Case{"five nodes backwards", 5, false, true}, Case{"four nodes backwards", 4, false, false},
                         Case{"lost", 0, true, true}}) {
        Track t;
        std::vector<Vec3> line;
        for (int i = 0; i < 10; ++i)
            line.push_back({0, 0, 15.0f * static_cast<float>(i)});
        t.chain(line, false);
        tw::SceneObject* good = t.nodes[5];
        AIVehicle* ai = t.car("Car", {}, false, VehicleControl::VehicleMode::Player, false);
        ai->nextNode = good;
        Track::pastNode(ai, good);
        t.frames(2);
        ASSERT_EQ(ai->wrongNode.get(), good);
        auto* body = ai->object().getComponent<tw::RigidBody>();
        for (int k = 0; k < c.backwards; ++k) {
            // The nose just behind the node the car is at.
            tw::SceneObject* at = ai->currentNode.get();
            ASSERT_TRUE(at);
            ai->object().transform.setPosition(at->transform.position() - at->transform.forward() * 1.0f);
            t.frames(1);
        }
        if (c.lost) {
            ai->object().transform.setPosition(good->transform.position() + Vec3{40, 0, 0});
            t.frames(1);
        }
        const Vec3 p = ai->object().transform.position();
        const Vec3 expected = good->transform.position() + Vec3{0, 1, 0};
        if (c.reset) {
            EXPECT_NEAR((p - expected).length(), 0, 1e-3f) << c.what;
            EXPECT_NEAR(std::fabs(tw::dot(ai->object().transform.rotation(), good->transform.rotation())), 1, 1e-4f)
                << c.what;
            EXPECT_TRUE(body->isSleeping()) << c.what;
            EXPECT_EQ(ai->currentNode.get(), good) << c.what;
            EXPECT_EQ(ai->carPreviousNodes, 0) << c.what;
        } else {
            EXPECT_GT((p - expected).length(), 5) << c.what;
            EXPECT_EQ(ai->carPreviousNodes, c.backwards) << c.what;
        }
    }
}

// A computer car standing still for carRestTime seconds of a race (against a tree, wedged, on its
// roof) is put back on its last node; one that moves, or the player's, is left where it is.
TEST(LapTiming, AComputerCarStuckForItsRestTimeIsPutBack) {
    struct Case {
        const char* what;
        bool player;
        float speed;
        float seconds;
        bool reset;
    };
    for (const Case c : {Case{"stuck 4 s", false, 0, 4, false}, Case{"stuck 6 s", false, 0, 6, true},
                         Case{"moving", false, 10, 6, false}, Case{"the player's, stuck", true, 0, 6, false}}) {
        Track t;
        t.hud->gameStarted = true;
        t.chain({{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, false);
        AIVehicle* ai =
            t.car("Car", {3, 0, 4}, true,
                  c.player ? VehicleControl::VehicleMode::Player : VehicleControl::VehicleMode::AICar, c.player);
        VehicleControl* car = ai->object().getComponent<VehicleControl>();
        for (int i = 0; i < static_cast<int>(c.seconds / kFrame); ++i) {
            car->speed = c.speed;
            t.frames(1);
        }
        const bool reset = (ai->object().transform.position() - Vec3{0, 1, 0}).length() < 1e-3f;
        EXPECT_EQ(reset, c.reset) << c.what;
    }
}

// A computer car at the back of the grid, 20 m behind the lap node, is 35 m short of the node
// after it but near its own: it is not lost.
TEST(LapTiming, TheBackOfTheGridIsNotLost) {
    Track t;
    t.hud->gameStarted = true;
    t.chain({{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, false);
    AIVehicle* ai = t.car("Car", {0, 0, -20}, true, VehicleControl::VehicleMode::AICar, false);
    t.frames(2);
    EXPECT_EQ(ai->nextNode.get(), t.nodes[1]);
    EXPECT_NEAR(ai->object().transform.position().z, -20, 1e-3f);
}

// The wrong-way sign follows the player's car only.
TEST(LapTiming, OnlyThePlayersCarShowsTheWrongWay) {
    struct Case {
        bool player;
        float yaw;
        bool wrong;
    };
    for (const Case c : {Case{true, 180, true}, Case{true, 20, false}, Case{false, 180, false}}) {
        Track t;
        t.chain({{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, false);
        AIVehicle* ai = t.car("Car", {0, 0, 2}, true, VehicleControl::VehicleMode::Player, c.player);
        if (!c.player) t.car("Player", {5, 0, 2}, true, VehicleControl::VehicleMode::Player, true);
        ai->object().transform.setRotation(tw::Quat::euler({0, c.yaw, 0}));
        t.frames(1);
        EXPECT_EQ(t.hud->carWrongWay, c.wrong) << (c.player ? "player" : "computer") << " at " << c.yaw;
    }
}

// A computer car takes its next node within reach of it, or once past the line across the way
// in to it (it ran wide); in a hairpin, where the node already faces back the way the car came,
// it is not taken before the car gets there.
TEST(ComputerDriver, TakesANodeItRanWideOf) {
    struct Case {
        const char* what;
        std::vector<Vec3> nodes;
        Vec3 car;
        bool taken;
    };
    const Case cases[] = {
        {"within reach", {{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, {0, 0, 12}, true},
        {"eight metres wide, past it", {{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, {8, 0, 16}, true},
        {"eight metres wide, short of it", {{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, {8, 0, 13}, false},
        {"approaching a hairpin", {{0, 0, 0}, {0, 0, 15}, {6, 0, 5}}, {0, 0, 8}, false},
    };
    for (const Case& c : cases) {
        Track t;
        t.chain(c.nodes, false);
        AIVehicle* ai = t.car("Car", {0, 0, -2}, true, VehicleControl::VehicleMode::AICar, false);
        ai->steerSpeed = 0;
        t.frames(1); // at the first node, heading for the second
        ASSERT_EQ(ai->nextNode.get(), t.nodes[1]) << c.what;
        ai->object().transform.setPosition(c.car);
        t.frames(1);
        EXPECT_EQ(ai->currentNode.get() == t.nodes[1], c.taken) << c.what;
    }
}

// The player's place: ahead of every car with fewer laps or, on the same lap, fewer nodes.
TEST(LapTiming, PlayersPlaceAmongTheCars) {
    struct Case {
        int laps, nodes; // the player's
        int place;
    };
    for (const Case c : {Case{0, 1, 3}, Case{0, 4, 2}, Case{1, 0, 1}, Case{0, 9, 1}}) {
        Track t;
        t.chain({{0, 0, 0}, {0, 0, 15}, {0, 0, 30}}, false);
        AIVehicle* player = t.car("Player", {0, 0, 2}, true, VehicleControl::VehicleMode::Player, true);
        AIVehicle* a = t.car("A", {3, 0, 2}, true, VehicleControl::VehicleMode::AICar, false);
        AIVehicle* b = t.car("B", {6, 0, 2}, true, VehicleControl::VehicleMode::AICar, false);
        t.frames(1);
        player->currentLap = c.laps;
        player->nodesThisLap = c.nodes;
        a->currentLap = b->currentLap = 0;
        a->nodesThisLap = 3;
        b->nodesThisLap = 5;
        EXPECT_EQ(AIVehicle::playerPlace(), c.place) << c.laps << " laps, " << c.nodes << " nodes";
    }
}

} // namespace
