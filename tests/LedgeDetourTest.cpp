// The ledge across the road on the levels that need the winch, and the ground round it: a player
// who will not winch may leave the road before the ledge, drive out round the end of the boulder
// wall at its foot and come back onto the road above it across the meadow. That must not get the
// light truck up: driven round either end of the wall, 14 and 24 m out, for 80 s of trying, it is
// never on the road above. (The driver gets out round the wall's end at one distance at least, so
// the meadow is really tried.)

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/input/Input.h"
#include "tests/LevelScene.h"

namespace {

using tw::Vec3;

struct LedgeLevel {
    int buildIndex;
    const char* name;
    const char* top; // the anchor on the ledge's top
};
const LedgeLevel kLedges[] = {{11, "snow3", "Anchors/Anchor2"}, {3, "mud3", "Anchors/Anchor2"}};

float flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::vector<Vec3> pathPoints(LevelScene& level) {
    std::vector<Vec3> points;
    AIControl* control = level.world.scene().findObjectOfType<AIControl>();
    std::vector<tw::SceneObject*> seen;
    for (tw::SceneObject* node = control ? control->firstAINode.get() : nullptr;
         node && std::find(seen.begin(), seen.end(), node) == seen.end();) {
        seen.push_back(node);
        points.push_back(node->transform.position());
        AINode* n = node->getComponent<AINode>();
        node = n ? n->nextNode.get() : nullptr;
    }
    return points;
}

// Steers for each point in turn (the next once within 5 m of one) at a careful speed; the key
// axes a player holds.
class Driver {
public:
    Driver(LevelScene& level, std::vector<Vec3> points) : level(level), points(std::move(points)) {}
    bool done() const { return next >= points.size(); }
    size_t reached() const { return next; } // points passed so far
    void step() {
        const Vec3 p = level.truck().transform.position();
        while (next < points.size() && flat(p, points[next]) < 5)
            ++next;
        if (done()) {
            tw::Input::setAxis("Vertical", 0);
            return;
        }
        const float speed = level.drive().forwardSpeed();
        const float steer = std::clamp(level.angleTo(points[next]) * 2.5f, -1.0f, 1.0f);
        // Held against something for two seconds: back off for two, steering the other way.
        slow = std::fabs(speed) < 0.5f && backing <= 0 ? slow + LevelScene::kFrame : 0;
        if (slow > 2) backing = 2, slow = 0;
        if (backing > 0) {
            backing -= LevelScene::kFrame;
            tw::Input::setAxis("Vertical", -1);
            tw::Input::setAxis("Horizontal", -steer);
            return;
        }
        tw::Input::setAxis("Vertical", speed < 6 ? 1.0f : speed > 8 ? -0.5f : 0.0f);
        tw::Input::setAxis("Horizontal", steer);
    }

private:
    LevelScene& level;
    std::vector<Vec3> points;
    size_t next = 0;
    float slow = 0, backing = 0; // s held up; s still to back off
};

TEST(LedgeDetour, RoundEitherEndOfTheWallAndAcrossTheMeadowThePickupNeverGetsOnTop) {
    for (const LedgeLevel& c : kLedges)
        for (int side : {1, -1}) {
            bool gotRound = false; // at one distance out at least, so the meadow was tried
            for (float out : {14.0f, 24.0f}) {
                SCOPED_TRACE(std::string(c.name) + (side > 0 ? " right" : " left") + " end, " +
                             std::to_string(static_cast<int>(out)) + " m out");
                LevelScene level(c.buildIndex, 0);
                level.seconds(1);
                const std::vector<Vec3> road = pathPoints(level);
                ASSERT_GE(road.size(), 3u);
                const Vec3 top = level.at(c.top).transform.position();

                // The wall's foot on the road (the rock nearest the path, brought onto its leg),
                // the road's direction there, and the wall's far end on this side.
                std::vector<Vec3> rocks;
                for (const auto& r : level.at("Ledges").children())
                    rocks.push_back(r->transform.position());
                ASSERT_FALSE(rocks.empty());
                size_t leg = 0;
                float best = 1e9f;
                Vec3 foot = rocks[0];
                for (const Vec3& r : rocks)
                    for (size_t i = 0; i + 1 < road.size(); ++i)
                        if (float d = flat(r, road[i]) + flat(r, road[i + 1]) - flat(road[i], road[i + 1]); d < best)
                            best = d, leg = i, foot = r;
                Vec3 along = road[leg + 1] - road[leg];
                along.y = 0;
                along = along / along.length();
                foot = road[leg] + along * tw::dot(foot - road[leg], along);
                const Vec3 outward = Vec3{along.z, 0, -along.x} * static_cast<float>(side);
                Vec3 end = foot;
                for (const Vec3& r : rocks)
                    if (tw::dot(r - foot, outward) > tw::dot(end - foot, outward)) end = r;

                // Up the road to 25 m short of the wall, out round its end and on past it, then
                // back to the road beyond the top anchor.
                std::vector<Vec3> route, upper;
                for (const Vec3& n : road)
                    if (tw::dot(n - foot, along) < -25) route.push_back(n);
                const size_t roundTheEnd = route.size();
                route.push_back(end + outward * out - along * 6);
                route.push_back(end + outward * out + along * 14);
                for (const Vec3& n : road)
                    if (tw::dot(n - top, along) > 0 && upper.size() < 2) upper.push_back(n);
                ASSERT_FALSE(upper.empty());
                route.insert(route.end(), upper.begin(), upper.end());

                Driver driver(level, route);
                bool onTop = false;
                for (float t = 0; t < 80 && !driver.done() && !onTop; t += LevelScene::kFrame) {
                    driver.step();
                    level.frames(1);
                    const Vec3 p = level.truck().transform.position();
                    for (const Vec3& n : upper)
                        onTop = onTop || (flat(p, n) < 5 && p.y > n.y - 0.3f);
                }
                tw::Input::setAxis("Vertical", 0);
                tw::Input::setAxis("Horizontal", 0);
                const Vec3 p = level.truck().transform.position();
                EXPECT_FALSE(onTop) << "on the road above the ledge at " << p.x << ", " << p.y << ", " << p.z;
                gotRound = gotRound || driver.reached() > roundTheEnd;
            }
            EXPECT_TRUE(gotRound) << c.name << ": the driver never got out round the wall's end";
        }
}

} // namespace
