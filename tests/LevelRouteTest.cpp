// The mission levels as they ship, mud and snow: each lays a numbered path from its start point
// into its parking zone, and the garage trucks can follow that path by driving, through the mud
// pools or snow drifts on the way, into the zone; parking there pays that level's prize and records
// the progress of the level's set.
//
// The driver is a simple autopilot with the player's keys: it steers for the next node of the path
// and eases off before bends, as a careful player would. It knows nothing of the level beyond the
// path and its winch anchors, so a level whose path runs into a wall, a slope too steep or mud too
// deep fails here. Held up with an anchor ahead, it winches as a player does: opens the winch,
// pushes the slider up, taps the anchor on the screen and holds PULL (with the gas) until the
// truck is near the anchor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "mission/AIPath.h"
#include "mission/Finish.h"
#include "mission/MudPhysics.h"
#include "mission/winch.h"
#include "mission/winchUI.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Widgets.h"
#include "tests/LevelScene.h"

namespace {

constexpr float kFrame = LevelScene::kFrame;
const char* const kTruckNames[] = {"Pickup", "Ranger", "Hauler"};

struct LevelCase {
    int buildIndex;
    const char* name;
    // The anchor on top of a bank across the road that only the winch gets the pickup up; null
    // for none.
    const char* ledge = nullptr;
};
const LevelCase kLevels[] = {
    {1, "mud1"},  {2, "mud2"},   {3, "mud3", "Anchors/Anchor2"},   {4, "mud4"},   {5, "mud5"},
    {9, "snow1"}, {10, "snow2"}, {11, "snow3", "Anchors/Anchor2"}, {12, "snow4"}, {13, "snow5"}};

float flatDistance(tw::Vec3 a, tw::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Whether a world point lies inside an object's box collider (in its own axes, any height).
bool insideBox(tw::SceneObject& o, tw::Vec3 world, float margin = 0) {
    auto* box = o.getComponent<tw::BoxCollider>();
    if (!box) return false;
    tw::Vec3 local = o.transform.inverseTransformPoint(world) - box->centre;
    return std::fabs(local.x) <= box->size.x / 2 + margin && std::fabs(local.z) <= box->size.z / 2 + margin;
}

// The level's path from its first node, following the links; stops at a node seen before.
std::vector<tw::SceneObject*> pathNodes(LevelScene& level) {
    std::vector<tw::SceneObject*> nodes;
    AIControl* control = level.world.scene().findObjectOfType<AIControl>();
    tw::SceneObject* node = control ? control->firstAINode.get() : nullptr;
    while (node && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
        nodes.push_back(node);
        AINode* n = node->getComponent<AINode>();
        node = n ? n->nextNode.get() : nullptr;
    }
    return nodes;
}

std::vector<tw::Vec3> positions(const std::vector<tw::SceneObject*>& nodes) {
    std::vector<tw::Vec3> points;
    for (tw::SceneObject* node : nodes)
        points.push_back(node->transform.position());
    return points;
}

// Whether the path, walked leg by leg in half-metre steps, passes through an object's box.
bool pathCrosses(const std::vector<tw::Vec3>& points, tw::SceneObject& o) {
    for (size_t i = 1; i < points.size(); ++i) {
        const tw::Vec3 a = points[i - 1], b = points[i];
        const int steps = std::max(1, static_cast<int>(flatDistance(a, b) / 0.5f));
        for (int k = 0; k <= steps; ++k)
            if (insideBox(o, a + (b - a) * (static_cast<float>(k) / static_cast<float>(steps)))) return true;
    }
    return false;
}

float pathLength(const std::vector<tw::Vec3>& points) {
    float length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += flatDistance(points[i - 1], points[i]);
    return length;
}

// Follows the path's nodes with the keys: steer for the next node, throttle up to a speed that
// drops before bends (and at nodes marked for braking), brake when well over it.
class Autopilot {
public:
    explicit Autopilot(LevelScene& level) : level(level) {
        const std::vector<tw::SceneObject*> nodes = pathNodes(level);
        points = positions(nodes);
        for (tw::SceneObject* node : nodes) {
            AINode* n = node->getComponent<AINode>();
            braking.push_back(n && n->nodeSetting.brakeing);
        }
    }

    bool empty() const { return points.empty(); }
    // How far a point is from the path: from the nearest of its legs, on the ground.
    float offPath(tw::Vec3 p) const {
        float nearest = points.empty() ? 0 : flatDistance(p, points[0]);
        for (size_t i = 1; i < points.size(); ++i) {
            const tw::Vec3 a = points[i - 1], b = points[i];
            const float dx = b.x - a.x, dz = b.z - a.z, length2 = dx * dx + dz * dz;
            const float t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / length2, 0.0f, 1.0f) : 0;
            nearest = std::min(nearest, std::hypot(p.x - (a.x + dx * t), p.z - (a.z + dz * t)));
        }
        return nearest;
    }
    size_t target() const { return next; }
    float length() const { return pathLength(points); }
    bool winches = true; // off: drives alone
    int winched = 0;     // times it hooked an anchor and pulled

    void step() {
        const tw::Vec3 p = level.truck().transform.position();
        if (winches && winch(p)) return;
        // A node is done when the truck is near it or past it along the leg to the one after.
        while (next + 1 < points.size()) {
            const tw::Vec3 a = points[next], b = points[next + 1];
            const float along = (p.x - a.x) * (b.x - a.x) + (p.z - a.z) * (b.z - a.z);
            if (flatDistance(p, a) > 6 && along < 0) break;
            ++next;
        }
        const tw::Vec3 goal = points[next];
        float cap = 11; // m/s on the straight
        if (next > 0 && next + 1 < points.size() && flatDistance(p, goal) < 30) {
            const float turn = bend(next);
            cap = std::min(cap, 11 - 7 * std::min(turn / 1.2f, 1.0f));
            if (braking[next]) cap = std::min(cap, 6.0f);
        }
        // Into the parking zone at a walking pace, as a player parks.
        if (next + 1 == points.size()) cap = std::min(cap, 2.5f + 0.3f * flatDistance(p, goal));
        const float angle = level.angleTo(goal);
        if (std::fabs(angle) > 0.5f) cap = std::min(cap, 5.0f);
        const float speed = level.drive().forwardSpeed();
        // In a pool of loose mud the wheels spin at full throttle and dig in: there it eases off
        // while a driven wheel spins past its grip and opens up again once they bite, as a player
        // watching the wheels does.
        const bool spinning = level.body().drag > 0 && level.wheelSpin() / std::max(std::fabs(speed), 1.0f) > 0.3f;
        eased = std::clamp(eased + (spinning ? -3.0f : 1.0f) * kFrame, 0.2f, 1.0f);
        float pedal = speed < cap ? eased : 0.0f;
        if (speed > cap + 1.5f) pedal = -0.5f;
        tw::Input::setAxis("Vertical", pedal);
        tw::Input::setAxis("Horizontal", std::clamp(angle * 2.5f, -1.0f, 1.0f));
    }

private:
    // Held up (under 0.7 m/s for two seconds) with an anchor 4 to 35 m ahead: backs off until the
    // truck stands level (reared up on a bank, the chase view looks at the bank from below it),
    // hooks the anchor, tapping the upper part of what stands there, and pulls with the gas until
    // within 12 m of it, or for 15 s at most. True while it works the pedals itself.
    bool winch(tw::Vec3 p) {
        ::winch* w = level.world.scene().findObjectOfType<::winch>();
        winchUI* controls = level.world.scene().findObjectOfType<winchUI>();
        if (!w || !controls) return false;
        if (tapped) tw::Input::beginFrame(); // the last tap's release is over
        tapped = false;
        if (pulling) {
            pulling += kFrame;
            tw::SceneObject* a = w->hooked();
            if (!a || flatDistance(p, a->transform.position()) < 12 || pulling > 15) {
                controls->rele();
                controls->CloseSlider();
                pulling = 0;
                slow = 0;
            }
            return false;
        }
        if (backing == 0) slow = level.drive().forwardSpeed() < 0.7f && next > 0 ? slow + kFrame : 0;
        if (slow < 2) return false;
        tw::SceneObject* best = nullptr;
        for (tw::SceneObject* a : level.world.scene().findAllWithTag("anchor")) {
            const tw::Vec3 to = a->transform.position() - p;
            const float ahead = to.x * level.truck().transform.forward().x + to.z * level.truck().transform.forward().z;
            const float d = flatDistance(a->transform.position(), p);
            if (ahead > 4 && d < 35 && (!best || d < flatDistance(best->transform.position(), p))) best = a;
        }
        if (!best) return false;
        if (level.truck().transform.up().y < 0.95f && backing < 4) {
            backing += kFrame;
            tw::Input::setAxis("Vertical", -1);
            tw::Input::setAxis("Horizontal", 0);
            return true;
        }
        backing = 0;
        tw::Camera* cam = tw::Camera::main();
        if (!best || !cam) return false;
        controls->OpenSlider();
        if (tw::Slider* slider = controls->slider.get()) slider->setValue(slider->maxValue());
        // The upper part of the anchor's box on the screen: over the bank in front, as a player sees it.
        auto* box = best->getComponent<tw::BoxCollider>();
        const tw::Vec3 aim =
            best->transform.transformPoint(box ? box->centre + tw::Vec3{0, box->size.y * 0.3f, 0} : tw::Vec3{});
        const tw::Vec3 local = cam->transform().rotation().inverse() * (aim - cam->transform().position());
        if (local.z <= 0.5f) return false;
        const float t = std::tan(cam->fieldOfView * tw::kDegToRad * 0.5f);
        const tw::Vec2 screen = tw::Input::screenSize();
        const tw::Vec2 at{(local.x / (local.z * t * screen.x / screen.y) + 1) * 0.5f * screen.x,
                          (local.y / (local.z * t) + 1) * 0.5f * screen.y};
        tw::Input::pointerDown(at);
        level.frames(1);
        tw::Input::beginFrame();
        tw::Input::pointerUp(at);
        tapped = true;
        if (w->hooked() != best) return false;
        controls->Pull();
        pulling = kFrame;
        ++winched;
        return false;
    }

    // The turn at node i, radians: between the leg that comes in and the one that goes out.
    float bend(size_t i) const {
        const tw::Vec3 in = points[i] - points[i - 1], out = points[i + 1] - points[i];
        const float cross = in.x * out.z - in.z * out.x, dot = in.x * out.x + in.z * out.z;
        return std::fabs(std::atan2(cross, dot));
    }

    LevelScene& level;
    std::vector<tw::Vec3> points;
    std::vector<bool> braking;
    size_t next = 0;
    float eased = 1;     // the most throttle it gives, backed off while the wheels spin
    float slow = 0;      // s held up
    float pulling = 0;   // s winching, 0 when not
    float backing = 0;   // s backing off to stand level before a tap, 0 when not
    bool tapped = false; // a tap's release is still to clear
};

// ---- The path of each level

// Every level bootstraps the three garage trucks in garage order and lays one path, numbered from
// 1 and linked both ways, from the start point to inside the parking zone, in legs a driver can
// steer from node to node; its mud pools and drifts lie on that path and hold the truck back (a
// pool of drag 0 does nothing), and no two of them overlap (leaving one clears the drag of the
// other).
TEST(LevelRouteTest, EveryLevelLaysALinkedPathFromTheStartIntoItsParkingZone) {
    for (const LevelCase& c : kLevels) {
        SCOPED_TRACE(c.name);
        LevelScene level(c.buildIndex, 0);
        level.frames(1);
        AIControl* control = level.world.scene().findObjectOfType<AIControl>();
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(control->CarsPrefabs.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(control->CarsPrefabs[i].name, std::string("trucks/") + kTruckNames[i]);
        EXPECT_EQ(level.truck().name, "Pickup");
        EXPECT_NE(level.world.scene().findObjectOfType<Finish>(), nullptr);

        const std::vector<tw::SceneObject*> nodes = pathNodes(level);
        ASSERT_GE(nodes.size(), 3u);
        tw::SceneObject& path = level.at("Path");
        ASSERT_NE(path.getComponent<AIPath>(), nullptr);
        EXPECT_EQ(nodes.size(), path.children().size()) << "nodes of the path left out of the chain";
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->name, std::to_string(i + 1));
            EXPECT_EQ(nodes[i]->parent(), &path);
            AINode* node = nodes[i]->getComponent<AINode>();
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->previousNode.get(), i > 0 ? nodes[i - 1] : nullptr) << "node " << i + 1;
            if (i > 0) {
                const float leg = flatDistance(nodes[i - 1]->transform.position(), nodes[i]->transform.position());
                EXPECT_GT(leg, 2.0f) << "node " << i + 1;
                EXPECT_LT(leg, 30.0f) << "node " << i + 1;
            }
        }
        EXPECT_LT(flatDistance(nodes.front()->transform.position(), level.at("StartPoint").transform.position()), 3.0f);
        EXPECT_TRUE(insideBox(level.at("ParkingZone"), nodes.back()->transform.position()));

        const std::vector<MudPhysics*> pools = level.world.scene().findObjectsOfType<MudPhysics>();
        EXPECT_FALSE(pools.empty());
        for (size_t i = 0; i < pools.size(); ++i) {
            tw::SceneObject& a = pools[i]->object();
            EXPECT_GT(pools[i]->dragValue, 0) << a.name;
            EXPECT_TRUE(pathCrosses(positions(nodes), a)) << a.name << " lies off the path";
            auto* boxA = a.getComponent<tw::BoxCollider>();
            ASSERT_NE(boxA, nullptr) << a.name << " has no trigger box";
            EXPECT_TRUE(boxA->isTrigger) << a.name;
            for (size_t j = i + 1; j < pools.size(); ++j) {
                // Boxes whose centres lie further apart than their half-diagonals together cannot touch.
                tw::SceneObject& b = pools[j]->object();
                auto* boxB = b.getComponent<tw::BoxCollider>();
                if (!boxB) continue; // reported in its own turn
                const float reach =
                    (std::hypot(boxA->size.x, boxA->size.z) + std::hypot(boxB->size.x, boxB->size.z)) / 2;
                EXPECT_GT(flatDistance(a.transform.position(), b.transform.position()), reach)
                    << a.name << " and " << b.name << " may overlap";
            }
        }
        // Snow levels are snow under the wheels wherever nothing else is painted.
        if (c.buildIndex >= 9) {
            EXPECT_EQ(level.terrain().baseSurface, tw::SurfaceKind::Snow);
            EXPECT_EQ(level.terrain().surfaceKindAt(level.at("StartPoint").transform.position()),
                      tw::SurfaceKind::Snow);
        }
    }
}

// ---- Driving each level

struct DriveCase {
    const LevelCase* level;
    int truck;
};
std::ostream& operator<<(std::ostream& out, const DriveCase& c) {
    return out << c.level->name << " with the " << kTruckNames[c.truck];
}

// Every level with the pickup, the truck every player has; every truck on the hardest level of
// each set, whose mud, climbs and narrow approach ask the most of the heavy and the light alike.
// (All three on every level drive too, but take the sanitizer build twice as long.)
std::vector<DriveCase> driveCases() {
    std::vector<DriveCase> cases;
    for (const LevelCase& level : kLevels) {
        cases.push_back({&level, 0});
        if (level.buildIndex == 5 || level.buildIndex == 13)
            for (int truck = 1; truck < 3; ++truck)
                cases.push_back({&level, truck});
    }
    return cases;
}

class LevelRouteDrive : public ::testing::TestWithParam<DriveCase> {};

// The truck follows the path into the parking zone within a time that grows with the path (an
// average of 2.5 m/s, climbs included, a start and a quarter minute for each pool), staying on its wheels and on the
// ground, held back by mud on the way and let go again after; then the park button pays this
// level's prize and records the level in its set's progress key, leaving the other set's alone.
TEST_P(LevelRouteDrive, TheTruckFollowsThePathIntoTheParkingZoneAndParkingPaysForTheLevel) {
    const DriveCase c = GetParam();
    LevelScene level(c.level->buildIndex, c.truck);
    level.world.store.setInt(Keys::GameScore, 1000);
    level.seconds(1);
    Autopilot pilot(level);
    ASSERT_FALSE(pilot.empty());
    // Each pool may take a crawl at walking pace on top (the pickup eased through the deepest).
    const float limit = 20 + pilot.length() / 2.5f +
                        15 * static_cast<float>(level.world.scene().findObjectsOfType<MudPhysics>().size());
    tw::SceneObject& park = level.at("HUD/ParkButton");

    bool heldByMud = false;
    float lowestUp = 1, widest = 0;
    float seconds = 0;
    for (; seconds < limit && !park.activeSelf(); seconds += kFrame) {
        pilot.step();
        level.frames(1);
        const tw::Vec3 p = level.truck().transform.position();
        ASSERT_GT(p.y, level.terrain().heightAt(p) - 0.5f) << "fell through the terrain at " << seconds << " s";
        heldByMud |= level.body().drag > 0;
        widest = std::max(widest, pilot.offPath(p));
        // Up a ledge the truck stands steeply on its tail: there the roll counts, not the pitch.
        lowestUp = std::min(lowestUp, c.level->ledge ? 1 - std::fabs(level.truck().transform.right().y)
                                                     : level.truck().transform.up().y);
    }
    const tw::Vec3 p = level.truck().transform.position();
    ASSERT_TRUE(park.activeSelf()) << "after " << seconds << " s of " << limit << " the truck is at " << p.x << ", "
                                   << p.y << ", " << p.z << " making for node " << pilot.target() + 1 << " at "
                                   << level.drive().speedKmh() << " km/h, having winched " << pilot.winched << " times";
    EXPECT_GT(lowestUp, 0.8f) << "nearly rolled over on the way";
    if (c.level->ledge && c.truck == 0) {
        EXPECT_GT(pilot.winched, 0) << "drove up the ledge without the winch";
    }
    // Up a ledge the winch draws the truck towards the tree beside the road: a metre more.
    EXPECT_LT(widest, c.level->ledge ? 5.0f : 4.0f) << "left the road that the path follows";
    EXPECT_TRUE(heldByMud) << "the path never crossed a pool";
    EXPECT_EQ(level.body().drag, 0.0f) << "the mud's drag outlived the pool";

    tw::Input::setAxis("Vertical", 0);
    tw::Input::setAxis("Horizontal", 0);
    ASSERT_TRUE(tw::EventSystem::instance().tap(park)) << "the park button did not take the tap";
    level.frames(1);
    EXPECT_TRUE(level.at("HUD/FinishPanel").activeInHierarchy());
    const int32_t paid = level.world.store.getInt(Keys::GameScore) - 1000;
    EXPECT_GE(paid, c.level->buildIndex * 6000 + 400);
    EXPECT_LE(paid, c.level->buildIndex * 6000 + 1500);
    const bool firstSet = c.level->buildIndex <= 5;
    EXPECT_EQ(level.world.store.getInt(firstSet ? Keys::CurrentLevelUnlocked : Keys::CurrentLevelUnlocked2),
              c.level->buildIndex);
    EXPECT_EQ(level.world.store.getInt(firstSet ? Keys::CurrentLevelUnlocked2 : Keys::CurrentLevelUnlocked), 0);
}

// Where a ledge crosses the road the pickup driven alone is held at its foot: a minute of driving
// along the path gets it no further than the ledge.
TEST(LevelRouteTest, WithoutTheWinchThePickupIsHeldAtTheLedge) {
    for (const LevelCase& c : kLevels) {
        if (!c.ledge) continue;
        SCOPED_TRACE(c.name);
        LevelScene level(c.buildIndex, 0);
        level.seconds(1);
        Autopilot pilot(level);
        pilot.winches = false;
        const tw::Vec3 top = level.at(c.ledge).transform.position();
        float nearest = 1e9f;
        for (float seconds = 0; seconds < 60; seconds += kFrame) {
            pilot.step();
            level.frames(1);
            nearest = std::min(nearest, flatDistance(level.truck().transform.position(), top));
        }
        tw::Input::setAxis("Vertical", 0);
        tw::Input::setAxis("Horizontal", 0);
        EXPECT_FALSE(level.at("HUD/ParkButton").activeSelf());
        // Never up on the top, where the anchor stands a few metres past the ledge's edge.
        EXPECT_GT(nearest, 9.0f) << "made for node " << pilot.target() + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRouteDrive, ::testing::ValuesIn(driveCases()),
                         [](const ::testing::TestParamInfo<DriveCase>& info) {
                             return std::string(info.param.level->name) + "_" + kTruckNames[info.param.truck];
                         });

} // namespace
