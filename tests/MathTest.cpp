// The rotation conventions everything else leans on (which way a positive angle turns, the order
// of euler angles), the blends, look rotations, matrices, transforms, and the random source.

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "tests/TestWorld.h"

namespace {

using tw::Mat4;
using tw::Quat;
using tw::Vec3;

// Compares by straight-line distance, not component by component, so the tolerance bounds the
// total error. A NaN in either vector makes the comparison false and the check fails.
testing::AssertionResult near(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
    if (tw::distance(got, want) <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// The tolerance is in degrees. Comparing by angle and not by components lets q and -q, which turn
// a vector the same way, be treated as one rotation.
testing::AssertionResult sameRotation(Quat a, Quat b, float degrees = 0.01f) {
    float angle = tw::angleBetween(a, b);
    if (angle <= degrees) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

float quatLength(Quat q) { return std::sqrt(tw::dot(q, q)); }

// ---- Euler angles.

TEST(EulerTest, PositiveAnglesTurnTheWayTheGameExpects) {
    struct Case {
        const char* what;
        Vec3 angles, from, to;
    };
    // Each row rotates "from" by the euler angles and expects "to". In the order rows a wrong
    // order gives another answer: with {90, 90, 0}, up pitches to (0, 0, 1) and then turns to (1,
    // 0, 0), while turning first would leave up alone and end at (0, 0, 1).
    const Case cases[] = {
        {"pitch +x tips forward down", {90, 0, 0}, Vec3::forward(), {0, -1, 0}},
        {"pitch +x tips up forward", {90, 0, 0}, Vec3::up(), {0, 0, 1}},
        {"turn +y swings forward right", {0, 90, 0}, Vec3::forward(), {1, 0, 0}},
        {"turn +y swings right back", {0, 90, 0}, Vec3::right(), {0, 0, -1}},
        {"roll +z lifts right up", {0, 0, 90}, Vec3::right(), {0, 1, 0}},
        {"roll +z leaves forward", {0, 0, 90}, Vec3::forward(), {0, 0, 1}},
        {"small pitch", {30, 0, 0}, Vec3::forward(), {0, -0.5f, std::sqrt(3.0f) / 2}},
        // Roll first, then pitch, then turn: right rolls up, the pitch tips it to forward, the
        // turn swings it right.
        {"order: roll, pitch, turn", {90, 90, 90}, Vec3::right(), {1, 0, 0}},
        {"order: pitch then turn", {90, 90, 0}, Vec3::up(), {1, 0, 0}},
        {"order: roll then turn", {0, 90, 90}, Vec3::up(), {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(near(Quat::euler(c.angles) * c.from, c.to));
    }
}

// In a quaternion product the rightmost factor acts on the vector first, so roll is written last
// and turn first.
TEST(EulerTest, EulerIsTurnTimesPitchTimesRoll) {
    for (Vec3 e : {Vec3{30, 40, 50}, Vec3{-80, 170, 5}, Vec3{89, -45, 300}}) {
        Quat composed = Quat::angleAxis(e.y, Vec3::up()) * Quat::angleAxis(e.x, Vec3::right()) *
                        Quat::angleAxis(e.z, Vec3::forward());
        EXPECT_TRUE(sameRotation(Quat::euler(e), composed));
        Vec3 v{0.3f, -0.5f, 0.8f};
        // The expected vector is built by three separate rotations of v, with no
        // quaternion-by-quaternion product, so it also checks that a product acts like its factors
        // applied in turn.
        Vec3 stepwise = Quat::angleAxis(e.y, Vec3::up()) *
                        (Quat::angleAxis(e.x, Vec3::right()) * (Quat::angleAxis(e.z, Vec3::forward()) * v));
        EXPECT_TRUE(near(Quat::euler(e) * v, stepwise));
    }
}

TEST(EulerTest, EulerAnglesComeBackInRangeAndMakeTheSameRotation) {
    // The list mixes negative angles, angles beyond a full turn and pitches of 90, -90 and 270. At
    // those pitches turn and roll share an axis, so many angle triples describe one rotation.
    const Vec3 cases[] = {
        {0, 0, 0},     {10, 20, 30}, {-10, -20, -30}, {45, 400, -720}, {89.5f, 10, 20}, {90, 30, 0},       {90, 30, 40},
        {-90, 30, 40}, {270, 0, 15}, {180, 0, 0},     {0, 180, 0},     {0, 0, 180},     {359.9f, 0.1f, 0},
    };
    for (Vec3 in : cases) {
        SCOPED_TRACE(std::to_string(in.x) + " " + std::to_string(in.y) + " " + std::to_string(in.z));
        Quat q = Quat::euler(in);
        Vec3 out = q.eulerAngles();
        // The range is half open: 0 is allowed and 360 is not, so a tiny negative angle must not
        // round up to 360 when it is wrapped.
        for (float a : {out.x, out.y, out.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        // Compares rotations, not angles, because the angles that come back may differ from those
        // put in, as with 400 or at the poles.
        EXPECT_TRUE(sameRotation(Quat::euler(out), q, 0.05f));
    }
    // Away from the poles the angles themselves come back.
    EXPECT_TRUE(near(Quat::euler(10, 20, 30).eulerAngles(), {10, 20, 30}, 1e-3f));
    // A pitch of -10 comes back as 350, since results lie between 0 and 360.
    EXPECT_TRUE(near(Quat::euler(-10, 0, 0).eulerAngles(), {350, 0, 0}, 1e-3f));
    Quat q = Quat::euler(10, 20, 30);
    EXPECT_TRUE(near(Quat{-q.x, -q.y, -q.z, -q.w}.eulerAngles(), {10, 20, 30}, 1e-3f)); // -q is q
}

// ---- Blends.

TEST(BlendTest, QblendIsAClampedComponentWiseLerpNormalised) {
    // These two have a positive dot product, about 0.70, so the plain lerp below already goes the
    // short way and needs no sign change to serve as the expected value.
    Quat a = Quat::euler(0, 10, 0), b = Quat::euler(20, 100, 0);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(t);
        Quat raw{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        Quat got = tw::qblend(a, b, t);
        EXPECT_NEAR(quatLength(got), 1, 1e-5f);
        EXPECT_TRUE(sameRotation(got, raw.normalized(), 1e-3f));
    }
    // A t outside 0 to 1 lands on the nearer end: -3 gives a and 7 gives b.
    EXPECT_TRUE(sameRotation(tw::qblend(a, b, -3), a, 1e-3f));
    EXPECT_TRUE(sameRotation(tw::qblend(a, b, 7), b, 1e-3f));

    // b and -b are one rotation; the blend takes the short way either way.
    Quat negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(sameRotation(tw::qblend(a, negB, 0.5f), tw::qblend(a, b, 0.5f), 1e-3f));
    // The inputs are about 92 degrees apart, so a short-way midpoint lies about 46 degrees from a.
    // The long way would put it about 134 degrees away and fail.
    EXPECT_LT(tw::angleBetween(tw::qblend(a, negB, 0.5f), a), tw::angleBetween(a, b));
}

// The angle covered must be proportional to t: a quarter of 120 degrees is 30. A normalised lerp
// would reach only about 27.8 there, well outside the tolerance, so it cannot stand in for slerp.
TEST(BlendTest, SlerpTurnsAtAnEvenRate) {
    Quat a = Quat::identity(), b = Quat::euler(0, 120, 0);
    for (float t : {0.25f, 0.5f, 0.75f})
        EXPECT_NEAR(tw::angleBetween(a, tw::slerp(a, b, t)), 120 * t, 0.05f);
    EXPECT_TRUE(sameRotation(tw::slerp(a, b, 2), b));
    // The usual slerp formula divides by the sine of the angle between the inputs, which is close
    // to zero here. The tolerance is smaller than the 0.005 degree half step, so returning either
    // end unchanged would fail.
    EXPECT_TRUE(sameRotation(tw::slerp(a, Quat::euler(0, 0.01f, 0), 0.5f), Quat::euler(0, 0.005f, 0), 1e-3f));
}

TEST(BlendTest, ScalarLerpClampsAndTheUnclampedOneDoesNot) {
    EXPECT_EQ(tw::lerp(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_EQ(tw::lerp(2.0f, 4.0f, 3.0f), 4.0f);
    EXPECT_EQ(tw::lerp(2.0f, 4.0f, -1.0f), 2.0f);
    // Carries on past the end: 2 + (4 - 2) * 2 = 6.
    EXPECT_EQ(tw::lerpUnclamped(2.0f, 4.0f, 2.0f), 6.0f);
    EXPECT_TRUE(near(tw::lerp(Vec3{0, 0, 0}, Vec3{2, 4, 6}, 5), {2, 4, 6}));
}

// ---- Look and from-to rotations.

TEST(LookTest, LookRotationFacesTheDirectionWithUpAsCloseAsItCan) {
    // None of these is vertical, because straight up or down leaves no single upright pose; the
    // next test covers that.
    const Vec3 directions[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0.2f, -0.9f, 0.1f}};
    for (Vec3 d : directions) {
        SCOPED_TRACE(std::to_string(d.x) + " " + std::to_string(d.y) + " " + std::to_string(d.z));
        // Scaled by 5 to show that the direction need not be unit length.
        Quat q = Quat::lookRotation(d * 5);
        EXPECT_NEAR(quatLength(q), 1, 1e-5f);
        EXPECT_TRUE(near(q * Vec3::forward(), d.normalized()));
        Vec3 up = q * Vec3::up(), right = q * Vec3::right();
        // Facing the direction does not fix the roll. Up must be perpendicular to the view and
        // point above the horizon, and right must be level.
        EXPECT_NEAR(tw::dot(up, d.normalized()), 0, 1e-4f);
        EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR(right.y, 0, 1e-4f); // no roll
    }
    EXPECT_TRUE(sameRotation(Quat::lookRotation({0, 0, 1}), Quat::identity()));
    EXPECT_TRUE(sameRotation(Quat::lookRotation({1, 0, 0}), Quat::euler(0, 90, 0)));
    // A zero vector has no direction, so the result is the identity and not NaN.
    EXPECT_TRUE(sameRotation(Quat::lookRotation({0, 0, 0}), Quat::identity()));
    // The wanted up is already perpendicular to the view direction, so it can be met exactly.
    EXPECT_TRUE(near(Quat::lookRotation({0, 0, 1}, {1, 0, 0}) * Vec3::up(), {1, 0, 0}));
}

TEST(LookTest, LookingStraightUpOrDownMatchesLookingNearlySo) {
    // A camera tilting through the vertical must not flip over.
    for (float y : {1.0f, -1.0f}) {
        SCOPED_TRACE(y);
        Quat straight = Quat::lookRotation({0, y, 0});
        // Leaning 0.001 towards +z is only about 0.06 degrees off vertical. The vertical case must
        // therefore pick the roll that matches this lean, or the angle between the two would be
        // large.
        Quat nearly = Quat::lookRotation(Vec3{0, y, 0.001f});
        EXPECT_TRUE(near(straight * Vec3::forward(), {0, y, 0}));
        EXPECT_LT(tw::angleBetween(straight, nearly), 1.0f);
    }
}

TEST(LookTest, FromToRotationTakesOneDirectionToTheOther) {
    // Covers equal and opposite directions, where the cross product is zero and gives no axis to
    // turn about, and inputs that are not unit length.
    const std::pair<Vec3, Vec3> cases[] = {
        {{0, 0, 1}, {1, 0, 0}},  {{0, 1, 0}, {0, 1, 0}},     {{1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 2}, {0, 0, -3}}, {{1, 2, 3}, {-3, 1, 0.5f}},
    };
    for (auto [from, to] : cases) {
        Quat q = Quat::fromToRotation(from, to);
        EXPECT_NEAR(quatLength(q), 1, 1e-5f);
        // A rotation keeps length, so both sides are normalised before comparing.
        EXPECT_TRUE(near(q * from.normalized(), to.normalized()));
    }
    EXPECT_TRUE(sameRotation(Quat::fromToRotation({0, 0, 0}, {1, 0, 0}), Quat::identity()));
}

// ---- Matrices.

TEST(MatrixTest, InverseUndoesAnyPose) {
    // The scale is uneven, so undoing it takes more than transposing the rotation part.
    Mat4 m = Mat4::trs({3, -2, 7}, Quat::euler(20, 130, -40), {2, 0.5f, 3});
    Mat4 product = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.at(r, c), r == c ? 1 : 0, 1e-5f) << r << "," << c;
    Vec3 p{1, 2, 3};
    EXPECT_TRUE(near(m.inverse().transformPoint(m.transformPoint(p)), p));
    // A singular matrix gives back the identity rather than infinities.
    Mat4 flat = Mat4::scaling({1, 0, 1});
    // The flat matrix holds 0 in this cell, so a 1 shows that the identity came back.
    EXPECT_EQ(flat.inverse().at(1, 1), 1);
}

TEST(MatrixTest, ProjectionsMapTheClipPlanesToTheCubeFaces) {
    // View space looks along +z, and depth runs from -1 at the near plane to 1 at the far plane
    // once the point is divided by w.
    Mat4 p = Mat4::perspective(60, 16.0f / 9, 0.3f, 1000);
    EXPECT_NEAR(p.transformPoint({0, 0, 0.3f}).z, -1, 1e-4f);
    EXPECT_NEAR(p.transformPoint({0, 0, 1000}).z, 1, 1e-3f);
    // Half the visible height at depth 10: half of the 60 degree vertical angle gives tan(30) *
    // 10, about 5.77, which must land on the top edge.
    float top = std::tan(30 * tw::kDegToRad) * 10;
    EXPECT_NEAR(p.transformPoint({0, top, 10}).y, 1, 1e-4f);
    // A half height of 5 and an aspect of 2 give a half width of 10, hence the corners used below.
    Mat4 o = Mat4::orthographic(5, 2, 1, 101);
    EXPECT_TRUE(near(o.transformPoint({10, 5, 1}), {1, 1, -1}));
    EXPECT_TRUE(near(o.transformPoint({-10, -5, 101}), {-1, -1, 1}));
}

TEST(MatrixTest, ElementsOutsideTheMatrixAreRefused) {
    Mat4 m;
    // Reads through a const reference, so the bounds check is tested on const access as well as on
    // the mutable access below.
    const Mat4& c = m;
    EXPECT_THROW(m.at(4, 0), std::out_of_range);
    EXPECT_THROW(c.at(0, -1), std::out_of_range);
    EXPECT_EQ(c.at(3, 3), 1);
}

// ---- Transforms.

class TransformTest : public testing::Test {
protected:
    // The framework builds a new fixture for each test, so objects made in one test are not seen
    // by another.
    TestWorld world;
};

TEST_F(TransformTest, RotateAroundMovesAndTurnsTheObject) {
    tw::Transform& t = world.make("Door")->transform;
    t.localPosition = {1, 0, 0};
    t.rotateAround({0, 0, 0}, Vec3::up(), 90);
    // Both the position and the facing turn: +x swings to -z, and forward swings to +x.
    EXPECT_TRUE(near(t.position(), {0, 0, -1}));
    EXPECT_TRUE(near(t.forward(), {1, 0, 0}));

    t.setPosition({5, 1, 5});
    t.setRotation(Quat::identity());
    t.rotateAround({5, 0, 5}, Vec3::right(), 90); // about a point below it: tips over towards +z
    // The offset from the pivot is (0, 1, 0); pitching it by 90 gives (0, 0, 1), which added to
    // (5, 0, 5) makes (5, 0, 6).
    EXPECT_TRUE(near(t.position(), {5, 0, 6}));
    EXPECT_TRUE(near(t.up(), {0, 0, 1}));

    t.rotateAround({0, 0, 0}, Vec3::zero(), 45); // no axis: nothing happens
    EXPECT_TRUE(near(t.position(), {5, 0, 6}));
}

TEST_F(TransformTest, DirectionsIgnoreScaleAndPointsDoNot) {
    tw::SceneObject* parent = world.make("Truck");
    parent->transform.localPosition = {10, 0, 0};
    parent->transform.localRotation = Quat::euler(0, 90, 0);
    parent->transform.localScale = {2, 3, 4};
    tw::SceneObject* child = world.make("Wheel", parent);
    child->transform.localPosition = {0, 1, 1};
    child->transform.localScale = {5, 5, 5};

    EXPECT_TRUE(near(parent->transform.transformDirection({0, 0, 1}), {1, 0, 0}));
    EXPECT_TRUE(near(child->transform.transformDirection({0, 0, 1}), {1, 0, 0})); // not 20 m long
    EXPECT_TRUE(near(parent->transform.inverseTransformDirection({1, 0, 0}), {0, 0, 1}));
    // Scale comes first, then rotation, then translation: (0, 0, 1) grows to (0, 0, 4), turns to
    // (4, 0, 0) and moves to (14, 0, 0).
    EXPECT_TRUE(near(parent->transform.transformPoint({0, 0, 1}), {14, 0, 0}));
    // The parent's scale stretches the child's offset to (0, 3, 4), which turns to (4, 3, 0) and
    // is added to (10, 0, 0). The child's own scale does not move it.
    EXPECT_TRUE(near(child->transform.position(), {14, 3, 0}));
    Vec3 world{7, -2, 3};
    EXPECT_TRUE(near(child->transform.transformPoint(child->transform.inverseTransformPoint(world)), world));
    EXPECT_TRUE(near(child->transform.lossyScale(), {10, 15, 20}));

    child->transform.setPosition({0, 0, 0});
    EXPECT_TRUE(near(child->transform.position(), {0, 0, 0}));
    child->transform.setRotation(Quat::euler(0, 45, 0));
    EXPECT_TRUE(sameRotation(child->transform.rotation(), Quat::euler(0, 45, 0)));
    // setRotation takes a world rotation and stores it relative to the parent: the parent's 90
    // plus -45 makes the 45 asked for.
    EXPECT_TRUE(sameRotation(child->transform.localRotation, Quat::euler(0, -45, 0)));
}

TEST_F(TransformTest, RotateTurnsAboutOwnOrWorldAxesAndLookAtFacesTheTarget) {
    tw::Transform& t = world.make("Cam")->transform;
    t.localRotation = Quat::euler(0, 90, 0); // facing +x
    t.rotate({30, 0, 0});                    // pitch about its own right (-z in the world)
    EXPECT_TRUE(near(t.forward(), {std::sqrt(3.0f) / 2, -0.5f, 0}));
    // Starts again from the same pose so the second turn does not build on the first.
    t.localRotation = Quat::euler(0, 90, 0);
    t.rotate({0, 0, 90}, true); // roll about the world's forward: its forward (+x) goes up
    // The world flag matters here: a roll about the object's own forward axis would have left
    // forward at (1, 0, 0).
    EXPECT_TRUE(near(t.forward(), {0, 1, 0}));

    t.localPosition = {1, 1, 1};
    t.lookAt({1, 1, 11});
    EXPECT_TRUE(near(t.forward(), {0, 0, 1}));
    t.lookAt({1, 1, 1}); // onto itself: stays as it was
    EXPECT_TRUE(near(t.forward(), {0, 0, 1}));
}

// ---- Random.

TEST(RandomTest, RangesStayInsideAndASeedRepeats) {
    tw::Random::seed(7);
    std::vector<float> first;
    for (int i = 0; i < 1000; ++i) {
        float v = tw::Random::range(2, 3);
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 3);
        first.push_back(v);
        // The upper bound is exclusive for integers, so 3 never comes up, while the float range
        // above may return its upper end.
        int n = tw::Random::rangeInt(-2, 3);
        EXPECT_GE(n, -2);
        EXPECT_LE(n, 2);
    }
    tw::Random::seed(7);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(tw::Random::range(2, 3), first[static_cast<size_t>(i)]);
        // The result is ignored, but the call must stay: the first loop drew an integer after each
        // float, and skipping it would shift the sequence.
        tw::Random::rangeInt(-2, 3);
    }
    struct Case {
        int lo, hiExclusive, only;
    };
    // Each range leaves one possible answer. Empty and reversed ranges give the low bound, and the
    // rows at the int limits check that the bounds arithmetic does not overflow.
    const Case empty[] = {
        {5, 5, 5}, {5, 6, 5}, {5, 1, 5}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN + 1, INT_MIN},
    };
    for (const Case& c : empty)
        EXPECT_EQ(tw::Random::rangeInt(c.lo, c.hiExclusive), c.only);
    // The width of this range, 2^32 - 1, does not fit in an int, so it has to be worked out in a
    // wider or unsigned type.
    int wide = tw::Random::rangeInt(INT_MIN, INT_MAX);
    EXPECT_LT(wide, INT_MAX);
    EXPECT_EQ(tw::Random::range(4, 4), 4);
    // A reversed float range gives its first argument, as the integer version does.
    EXPECT_EQ(tw::Random::range(4, 1), 4);
}

} // namespace
