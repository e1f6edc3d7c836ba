// Every mission level keeps the truck on its ground: driven flat out at the nearest edge of the
// level's square it is stopped there (by the banks and the walls in them, not by the last guard),
// and a truck that still gets below the ground is put back on the road, at rest, at the path node
// nearest to where it fell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "mission/FallReset.h"
#include "tests/LevelScene.h"

namespace {

struct LevelCase {
    int buildIndex;
    const char* name;
};
const LevelCase kLevels[] = {{1, "mud1"},  {2, "mud2"},   {3, "mud3"},   {4, "mud4"},   {5, "mud5"},
                             {9, "snow1"}, {10, "snow2"}, {11, "snow3"}, {12, "snow4"}, {13, "snow5"}};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class LevelBoundary : public ::testing::TestWithParam<LevelCase> {};

float flat(tw::Vec3 a, tw::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_P(LevelBoundary, ATruckDrivenAtTheEdgeStaysInAndOneBelowTheGroundIsPutBackOnTheRoad) {
    LevelScene level(GetParam().buildIndex, 0);
    level.seconds(0.5f);
    FallReset* guard = level.world.scene().findObjectOfType<FallReset>();
    ASSERT_NE(guard, nullptr);
    tw::Terrain& ground = level.terrain();
    const tw::Vec3 o = ground.object().transform.position();
    const tw::Vec2 size = ground.size;

    // Towards the edge nearest to the start, from 30 m inside it.
    const tw::Vec3 start = level.truck().transform.position();
    const float gaps[4] = {start.x - o.x, o.x + size.x - start.x, start.z - o.z, o.z + size.y - start.z};
    const int side = static_cast<int>(std::min_element(gaps, gaps + 4) - gaps);
    const tw::Vec3 out = side == 0   ? tw::Vec3{-1, 0, 0}
                         : side == 1 ? tw::Vec3{1, 0, 0}
                         : side == 2 ? tw::Vec3{0, 0, -1}
                                     : tw::Vec3{0, 0, 1};
    tw::Vec3 from = start + out * (gaps[side] - 30);
    from.y = ground.heightAt(from) + 1.5f;
    level.truck().transform.setPositionAndRotation(from, tw::Quat::lookRotation(out));
    level.body().setVelocity({});
    level.body().setAngularVelocity({});
    tw::Input::setAxis("Vertical", 1);
    float closest = 1e9f;
    for (int f = 0; f < 60 * 15; ++f) {
        level.frames(1);
        const tw::Vec3 p = level.truck().transform.position();
        closest = std::min({closest, p.x - o.x, o.x + size.x - p.x, p.z - o.z, o.z + size.y - p.z});
        ASSERT_GT(p.y, ground.heightAt(p) - 1) << "under the ground at frame " << f;
    }
    tw::Input::setAxis("Vertical", 0);
    EXPECT_GT(closest, 0.0f) << "left the ground's square";
    EXPECT_EQ(guard->resets(), 0) << "the banks did not hold it; the last guard did";

    // Below the ground: back on the road at the nearest node, over the ground and at rest.
    tw::Vec3 under = level.at("Path/2").transform.position() + tw::Vec3{3, 0, 1};
    under.y = ground.heightAt(under) - 8;
    level.truck().transform.setPosition(under);
    level.frames(2);
    EXPECT_EQ(guard->resets(), 1);
    const tw::Vec3 p = level.truck().transform.position();
    EXPECT_LT(flat(p, level.at("Path/2").transform.position()), 1.0f);
    EXPECT_GT(p.y, ground.heightAt(p));
    EXPECT_LT(level.body().velocity().length(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelBoundary, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

} // namespace
