// Marks on the ground: sections joined into quads, the ring buffer's overwritten marks breaking
// off, the wheel's slip threshold and intensity, wheels marking at once, rolling prints on the
// ground kinds a level lists, and a scene without a marks owner.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/Skidmarks.h"
#include "race/WheelSkidmarks.h"
#include "tests/TestWorld.h"

using tw::Vec3;

namespace {

bool near(Vec3 a, Vec3 b, float tolerance = 1e-4f) { return (a - b).length() <= tolerance; }

class SkidmarksTest : public ::testing::Test {
protected:
    TestWorld world;
    tw::SceneObject* holder = nullptr;
    Skidmarks* marks = nullptr;

    // A marks owner with a buffer of `slots` sections, at `at`; `mesh` names a library mesh
    // given to its renderer.
    void make(int slots = 1024, Vec3 at = {}, const char* mesh = nullptr) {
        world.scene().holdActivation();
        holder = world.make("Skidmarks");
        holder->transform.setPosition(at);
        auto* r = holder->addComponent<tw::MeshRenderer>();
        if (mesh) r->mesh = tw::MeshLibrary::instance().find(mesh);
        marks = holder->addComponent<Skidmarks>();
        marks->maxMarks = slots;
        world.scene().releaseActivation();
        world.scene().awaken(*holder);
    }
    // A wheel's marker that reports to `marks`, fed contacts by hand.
    WheelSkidmarks* wheel(const std::string& name) {
        auto* w = world.make(name)->addComponent<WheelSkidmarks>();
        w->skidmarks = marks;
        return w;
    }
    static tw::WheelHit hit(Vec3 point, float slip) {
        tw::WheelHit h;
        h.point = point;
        h.normal = Vec3::up();
        h.sidewaysSlip = slip;
        return h;
    }
    // One continuous mark of `count` sections one metre apart along x.
    void straightMark(int count) {
        int last = -1;
        for (int i = 0; i < count; ++i)
            last = marks->AddSkidMark({float(i), 0, 0}, Vec3::up(), 0.5f, last);
    }
    const Skidmarks::markSection& section(int n) const {
        return marks->skidmarks[static_cast<size_t>(n % static_cast<int>(marks->skidmarks.size()))];
    }
    // Where the mesh kept up section by section differs from the one built from the whole buffer
    // at once (every slot in order whose section is joined to one still in the buffer, a quad
    // from that one to it), or "" when it does not.
    std::string differenceFromWholeBuild() const {
        const int ring = static_cast<int>(marks->skidmarks.size());
        std::vector<tw::MeshVertex> v;
        for (int i = 0; i < std::min(marks->numMarks, ring); ++i) {
            const Skidmarks::markSection& curr = marks->skidmarks[size_t(i)];
            if (curr.lastIndex == -1 || curr.lastIndex <= marks->numMarks - ring) continue;
            const Skidmarks::markSection& last = section(curr.lastIndex);
            v.push_back({last.posl, last.normal, {0, 0, 0, last.intensity}, {0, 0}});
            v.push_back({last.posr, last.normal, {0, 0, 0, last.intensity}, {1, 0}});
            v.push_back({curr.posl, curr.normal, {0, 0, 0, curr.intensity}, {0, 1}});
            v.push_back({curr.posr, curr.normal, {0, 0, 0, curr.intensity}, {1, 1}});
        }
        const tw::Mesh& m = *marks->mesh();
        if (m.vertices().size() != v.size()) return "vertex count " + std::to_string(m.vertices().size());
        if (marks->quadCount * 4 != int(v.size())) return "quad count " + std::to_string(marks->quadCount);
        if (m.indices().size() != v.size() / 4 * 6) return "index count " + std::to_string(m.indices().size());
        const Vec3 lo = m.boundsMin(), hi = m.boundsMax();
        for (size_t k = 0; k < v.size(); ++k) {
            const tw::MeshVertex& a = m.vertices()[k];
            const tw::MeshVertex& b = v[k];
            if (!(a.position == b.position) || !(a.normal == b.normal) || a.color.a != b.color.a || a.uv.x != b.uv.x ||
                a.uv.y != b.uv.y)
                return "vertex " + std::to_string(k);
            const Vec3 p = a.position;
            if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z)
                return "vertex " + std::to_string(k) + " outside the bounds";
        }
        for (size_t q = 0; q < v.size() / 4; ++q) {
            const uint32_t b = uint32_t(q * 4), expected[6] = {b, b + 2, b + 1, b + 2, b + 3, b + 1};
            for (int e = 0; e < 6; ++e)
                if (m.indices()[q * 6 + e] != expected[e]) return "index " + std::to_string(q * 6 + e);
        }
        return "";
    }
};

TEST_F(SkidmarksTest, ThreeSlippingStepsMakeThreeChainedSectionsAndTwoQuadsTheFirstOfNoLength) {
    make();
    WheelSkidmarks* w = wheel("Wheel");
    const Vec3 at[3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    for (Vec3 p : at) {
        tw::WheelHit h = hit(p, 0.5f);
        w->markFrom(&h);
    }
    ASSERT_EQ(marks->numMarks, 3);
    EXPECT_EQ(section(0).lastIndex, -1);
    EXPECT_EQ(section(1).lastIndex, 0);
    EXPECT_EQ(section(2).lastIndex, 1);
    const float lift = marks->groundOffset, half = marks->markWidth * 0.5f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(section(i).pos, at[i] + Vec3{0, lift, 0}));
        EXPECT_FLOAT_EQ(section(i).intensity, 0.25f);
    }
    // Across the track (the cross of the step forward and the normal points along -x), and the
    // first section's edges at the second's centre.
    EXPECT_TRUE(near(section(0).posl, section(1).posl));
    EXPECT_TRUE(near(section(0).posr, section(1).posr));
    EXPECT_TRUE(near(section(1).posl, section(1).pos - Vec3{half, 0, 0}));
    EXPECT_TRUE(near(section(2).posr, section(2).pos + Vec3{half, 0, 0}));
    EXPECT_FLOAT_EQ(section(2).tangent.w, 1);

    world.frames(1);
    const tw::Mesh& m = *marks->mesh();
    EXPECT_EQ(marks->quadCount, 2);
    ASSERT_EQ(m.vertices().size(), 8u);
    ASSERT_EQ(m.indices().size(), 12u);
    EXPECT_TRUE(near(m.vertices()[0].position, m.vertices()[2].position)); // a-b has no length
    EXPECT_TRUE(near(m.vertices()[6].position, section(2).posl));
    EXPECT_FLOAT_EQ(m.vertices()[3].color.a, 0.25f);
    EXPECT_FLOAT_EQ(m.vertices()[3].color.r, 0);
    const std::vector<uint32_t> first{0, 2, 1, 2, 3, 1};
    EXPECT_EQ(std::vector<uint32_t>(m.indices().begin(), m.indices().begin() + 6), first);
}

// Quads are drawn only where the predecessor's sequence number is above numMarks - maxMarks (so a
// full buffer leaves out its oldest quad, the mark's first, which has no length).
TEST_F(SkidmarksTest, RingBufferDrawsOnlyQuadsWhosePredecessorIsLeft) {
    struct Case {
        int slots, sections, quads;
    } cases[] = {{4, 3, 2}, {4, 6, 2}, {1024, 1024, 1022}, {1024, 1025, 1022}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sections) + " sections in " + std::to_string(c.slots));
        make(c.slots);
        straightMark(c.sections);
        world.frames(1);
        EXPECT_EQ(marks->quadCount, c.quads);
        const auto& v = marks->mesh()->vertices();
        ASSERT_EQ(v.size(), static_cast<size_t>(c.quads) * 4);
        // Every quad joins one section to the next one along the mark (one metre on), but the
        // mark's first, while it is still drawn.
        const bool firstDrawn = c.sections <= c.slots - 1;
        for (size_t k = 0; k + 3 < v.size(); k += 4)
            EXPECT_NEAR(v[k + 2].position.x - v[k].position.x, k == 0 && firstDrawn ? 0 : 1, 1e-4) << k;
        if (c.slots == 4 && c.sections == 6) {
            EXPECT_NEAR(v[0].position.x, 3, 1e-4); // slot 0 holds section 4, joined to 3
            EXPECT_NEAR(v[4].position.x, 4, 1e-4); // slot 1 holds section 5, joined to 4
        }
        holder->destroy();
        world.frames(1);
    }
}

TEST_F(SkidmarksTest, IntensityIsClampedAndANegativeOneAddsNothing) {
    struct Case {
        float given;
        int expectedIndex;
        float stored;
    } cases[] = {{0.15f, 0, 0.15f}, {2.0f, 1, 1.0f}, {-0.01f, -1, 0}, {std::nanf(""), -1, 0}, {0, 2, 0}};
    make();
    world.frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const int before = marks->numMarks;
        EXPECT_EQ(marks->AddSkidMark({}, Vec3::up(), c.given, -1), c.expectedIndex);
        EXPECT_EQ(marks->numMarks, before + (c.expectedIndex >= 0 ? 1 : 0));
        EXPECT_EQ(marks->updated, c.expectedIndex >= 0);
        if (c.expectedIndex >= 0) {
            EXPECT_FLOAT_EQ(section(c.expectedIndex).intensity, c.stored);
        }
        marks->updated = false;
    }
}

TEST_F(SkidmarksTest, SlipAtTheThresholdEndsTheMarkAndSetsTheIntensityAbove) {
    make();
    WheelSkidmarks* w = wheel("Wheel");
    struct Step {
        float slip;
        int lastSkidmark; // after the step
        float intensity;  // of the section added, when one is
    } steps[] = {{0.3f, 0, 0.15f}, {-0.3f, 1, 0.15f}, {0.2f, -1, 0},
                 {4.0f, 2, 1.0f},  {0.1f, -1, 0},     {0.25f, 3, 0.125f}};
    float z = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slip);
        const int before = marks->numMarks;
        tw::WheelHit h = hit({0, 0, z += 0.5f}, s.slip);
        w->markFrom(&h);
        EXPECT_EQ(w->lastSkidmark, s.lastSkidmark);
        if (s.lastSkidmark >= 0) {
            EXPECT_FLOAT_EQ(section(s.lastSkidmark).intensity, s.intensity);
        } else {
            EXPECT_EQ(marks->numMarks, before);
        }
    }
    // Each mark after a gap starts afresh.
    EXPECT_EQ(section(2).lastIndex, -1);
    EXPECT_EQ(section(3).lastIndex, -1);
    // In the air the mark ends too.
    tw::WheelHit h = hit({0, 0, 9}, 1);
    w->markFrom(&h);
    w->markFrom(nullptr);
    EXPECT_EQ(w->lastSkidmark, -1);
}

TEST_F(SkidmarksTest, TwoWheelsInterleaveEachChainedByItsOwnSections) {
    make();
    WheelSkidmarks* left = wheel("Left");
    WheelSkidmarks* right = wheel("Right");
    for (int i = 0; i < 3; ++i) {
        tw::WheelHit a = hit({-1, 0, float(i)}, 1), b = hit({1, 0, float(i)}, 1);
        left->markFrom(&a);
        right->markFrom(&b);
    }
    const int expected[6] = {-1, -1, 0, 1, 2, 3};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(section(n).lastIndex, expected[n]) << n;
    world.frames(1);
    EXPECT_EQ(marks->quadCount, 4);
    for (const tw::MeshVertex& v : marks->mesh()->vertices())
        EXPECT_NEAR(std::fabs(v.position.x), 1, 0.2f);
}

// A section whose predecessor was overwritten (a wheel that last marked long ago) or never was
// starts a mark of its own: it neither joins nor reshapes whatever took that slot.
TEST_F(SkidmarksTest, AMissingPredecessorStartsANewMarkAndLeavesItsSlotAlone) {
    make(4);
    ASSERT_EQ(marks->AddSkidMark({0, 0, 0}, Vec3::up(), 0.5f, -1), 0);  // a wheel's mark, then silence
    straightMark(3);                                                    // 1..3, another wheel's
    ASSERT_EQ(marks->AddSkidMark({50, 0, 0}, Vec3::up(), 0.5f, -1), 4); // a fresh mark in slot 0
    const Skidmarks::markSection kept = section(4);
    EXPECT_EQ(marks->AddSkidMark({0, 0, 1}, Vec3::up(), 0.5f, 0), 5); // joins section 0: gone
    EXPECT_EQ(section(5).lastIndex, -1);
    EXPECT_TRUE(near(section(4).posl, kept.posl));
    EXPECT_TRUE(near(section(4).posr, kept.posr));
    // Never added: far ahead, the very section being added, below -1.
    for (int ahead : {99, 0, -5}) {
        const int bad = ahead == 0 ? marks->numMarks : ahead;
        const int n = marks->AddSkidMark({0, 0, 2}, Vec3::up(), 0.5f, bad);
        EXPECT_EQ(section(n).lastIndex, -1) << bad;
    }
}

TEST_F(SkidmarksTest, MovesToTheOriginAndRebuildsOnlyInAFrameThatAddedASection) {
    make(1024, {5, 1, -2}, "box");
    const uint64_t boxRevision = tw::MeshLibrary::instance().find("box")->revision();
    world.frames(1);
    EXPECT_TRUE(near(holder->transform.position(), {}));
    // The renderer draws the marks' own mesh, never the library's box.
    EXPECT_EQ(holder->getComponent<tw::MeshRenderer>()->mesh, marks->mesh());
    const uint64_t start = marks->mesh()->revision();
    world.frames(3);
    EXPECT_EQ(marks->mesh()->revision(), start);
    straightMark(5);
    world.frames(1);
    EXPECT_EQ(marks->mesh()->revision(), start + 1);
    EXPECT_EQ(marks->quadCount, 4);
    world.frames(2);
    EXPECT_EQ(marks->mesh()->revision(), start + 1);
    EXPECT_EQ(tw::MeshLibrary::instance().find("box")->revision(), boxRevision);
}

TEST_F(SkidmarksTest, EveryWheelOfTheSceneGetsOneMarkerAndNoMessageIsWritten) {
    tw::PhysicsWorld physics{world.engine};
    make();
    tw::SceneObject* car = world.make("Car");
    std::vector<tw::SceneObject*> wheels;
    for (int i = 0; i < 3; ++i) {
        wheels.push_back(world.make("Wheel" + std::to_string(i), car));
        wheels.back()->addComponent<tw::WheelCollider>();
    }
    wheels[2]->addComponent<WheelSkidmarks>(); // one placed by scene data already
    tw::Log::Capture log;
    world.frames(4);
    for (tw::SceneObject* w : wheels) {
        ASSERT_EQ(w->getComponents<WheelSkidmarks>().size(), 1u) << w->name;
        WheelSkidmarks* m = w->getComponent<WheelSkidmarks>();
        EXPECT_EQ(m->skidmarks.get(), marks);
        EXPECT_EQ(m->skidCaller.get(), car);
        EXPECT_EQ(m->wheel_col.get(), w->getComponent<tw::WheelCollider>());
    }
    EXPECT_FALSE(log.contains("No skidmarks object found. Skidmarks will not be drawn"));
}

TEST_F(SkidmarksTest, WithoutAMarksOwnerEachWheelSaysSoOnceAndMarksNothing) {
    tw::PhysicsWorld physics{world.engine};
    tw::Log::Capture log;
    for (int i = 0; i < 2; ++i) {
        tw::SceneObject* w = world.make("Wheel" + std::to_string(i));
        w->addComponent<tw::WheelCollider>();
        w->addComponent<WheelSkidmarks>();
    }
    world.frames(10);
    int said = 0;
    for (const std::string& line : log.lines())
        said += line == "No skidmarks object found. Skidmarks will not be drawn";
    EXPECT_EQ(said, 2);
    tw::WheelHit h = hit({}, 3);
    for (WheelSkidmarks* w : world.scene().findObjectsOfType<WheelSkidmarks>()) {
        w->markFrom(&h);
        EXPECT_EQ(w->lastSkidmark, -1);
    }
}

// A wheel rolling straight (no slip) through a mud patch of a level's ground: a print only where
// the level lists the ground, a section every spacing, on the surface above the sunk tyre.
TEST_F(SkidmarksTest, RollingWheelsPrintOnlyTheGroundKindsListed) {
    world.scene().holdActivation();
    tw::SceneObject* ground = world.make("Terrain");
    auto* terrain = ground->addComponent<tw::Terrain>();
    terrain->resolution = 9;
    terrain->size = {20, 20};
    terrain->areas.push_back({tw::SurfaceKind::Mud, {10, 10}, {10, 10}, 4});
    world.scene().releaseActivation();
    world.scene().awaken(*ground);

    struct Case {
        const char* what;
        std::vector<Skidmarks::GroundMark> prints;
        int least, most;
        float intensity;
    } cases[] = {
        {"tyre marks only", {}, 0, 0, 0},
        {"ruts in mud", {{tw::SurfaceKind::Mud, 0.85f}}, 15, 18, 0.85f},
        {"snow listed, none here", {{tw::SurfaceKind::Snow, 0.5f}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        marks->groundMarks = c.prints;
        WheelSkidmarks* w = wheel("Wheel");
        for (int i = 0; i <= 200; ++i) {
            tw::WheelHit h = hit({i * 0.1f, 0, 10}, 0.05f);
            h.object = ground;
            h.sink = 0.1f;
            w->markFrom(&h);
        }
        EXPECT_GE(marks->numMarks, c.least);
        EXPECT_LE(marks->numMarks, c.most);
        for (int n = 0; n < marks->numMarks; ++n) {
            EXPECT_LE(std::fabs(section(n).pos.x - 10), 4.05f) << n;
            EXPECT_NEAR(section(n).pos.y, 0.1f + marks->groundOffset, 1e-5) << n;
            EXPECT_EQ(section(n).lastIndex, n - 1) << n;
            EXPECT_FLOAT_EQ(section(n).intensity, c.intensity);
            if (n > 0) {
                EXPECT_GE(section(n).pos.x - section(n - 1).pos.x, marks->groundMarkSpacing - 1e-4f);
            }
        }
        EXPECT_EQ(w->lastSkidmark, -1); // out of the mud, the rut ends
        holder->destroy();
        w->object().destroy();
        world.frames(1);
    }
}

// The mesh is kept up a few quads at a time; after every frame it must be what a build from the
// whole buffer gives: wheels marking at once, marks that stop and start, frames of several steps
// and of none, small rings wrapped many times, and a second section joined to a mark's first one
// (which moves that first section's edges under a quad already made).
TEST_F(SkidmarksTest, TheMeshKeptUpSectionBySectionIsTheOneBuiltFromTheWholeBuffer) {
    struct Case {
        const char* what;
        int slots, wheels, frames;
        unsigned liftOneIn;   // a wheel lifts (its mark ends) one step in this many; 0 never
        unsigned rejoinOneIn; // a section joins its mark's first one instead, one step in this many
    } cases[] = {
        {"four wheels sliding", 16, 4, 120, 0, 0},
        {"marks that stop and start", 24, 3, 150, 4, 0},
        {"sections joined to a first one twice", 12, 2, 90, 6, 3},
        {"one wheel in a ring of two", 2, 1, 20, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.slots);
        uint32_t seed = 12345; // a fixed sequence: the same steps every run
        auto next = [&seed](unsigned n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 16) % n;
        };
        std::vector<int> last(size_t(c.wheels), -1), first(size_t(c.wheels), -1);
        std::vector<Vec3> at(size_t(c.wheels));
        for (int w = 0; w < c.wheels; ++w)
            at[size_t(w)] = {1.5f * float(w), 0, 0};
        for (int frame = 0; frame < c.frames; ++frame) {
            const unsigned steps = next(3); // 0, 1 or 2 physics steps this frame
            for (unsigned step = 0; step < steps; ++step)
                for (size_t w = 0; w < last.size(); ++w) {
                    at[w] += Vec3{0.05f * (float(next(5)) - 2), 0, 0.3f};
                    if (c.liftOneIn && next(c.liftOneIn) == 0) {
                        last[w] = -1;
                        continue;
                    }
                    const float intensity = 0.2f + 0.1f * float(next(8));
                    const bool rejoin = c.rejoinOneIn && first[w] != -1 && next(c.rejoinOneIn) == 0;
                    const int n = marks->AddSkidMark(at[w], Vec3::up(), intensity, rejoin ? first[w] : last[w]);
                    if (last[w] == -1) first[w] = n;
                    last[w] = n;
                }
            world.frames(1);
            ASSERT_EQ(differenceFromWholeBuild(), "") << "frame " << frame;
        }
        EXPECT_GT(marks->numMarks, 3 * c.slots);
        holder->destroy();
        world.frames(1);
    }
}

// A section costs the mesh a few quads' bytes, which is all the renderer sends: four wheels
// sliding along, one step a frame, write at most a dozen quads a frame, and the whole mesh only in
// the frames whose changes lie at both ends of the ring (two a round of it).
TEST_F(SkidmarksTest, ASectionRewritesOnlyTheQuadsNearIt) {
    make(64);
    int last[4] = {-1, -1, -1, -1};
    int whole = 0;
    const int frames = 200;
    for (int frame = 0; frame < frames; ++frame) {
        for (int w = 0; w < 4; ++w)
            last[w] = marks->AddSkidMark({1.5f * float(w), 0, 0.2f * float(frame)}, Vec3::up(), 0.5f, last[w]);
        world.frames(1);
        const tw::Mesh::Written& written = marks->mesh()->lastWritten();
        ASSERT_EQ(written.revision, marks->mesh()->revision()) << frame;
        const size_t quads = (written.endVertex - written.firstVertex) / 4;
        if (frame < 16) continue; // filling the ring, every frame's quads are new ones
        if (quads == size_t(marks->quadCount))
            ++whole;
        else
            EXPECT_LE(quads, 12u) << frame;
    }
    EXPECT_LE(whole, 2 * (frames * 4 / 64 + 1));
}

} // namespace
