// The truck camera rigs, TruckCam and QVX_Camera2: the chase, hood and top placements, the orbit
// angles, mode changes and their reset, the lens, the rendering switch, the automatic advance,
// the spawn events, and a rig with no truck or a truck that goes away.
//
// Scenes are built in code: a truck (an object with a rigid body, standing or with a set velocity
// and no physics world, so it stays where it is put), and a rig object with a pivot and a camera
// below it, either on its own or as a child of the truck.

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "camera/QVX_Camera2.h"
#include "camera/TruckCam.h"
#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "tests/TestWorld.h"

using tw::Quat;
using tw::SceneObject;
using tw::Vec3;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// What the two rigs do differently, as the tests expect it.
template <class Rig> struct RigTraits;
template <> struct RigTraits<TruckCam> {
    static constexpr float distance = 12, height = 6;
    static constexpr float degreesPerPixel = 1.0f / 7.0f;
    static constexpr bool lensFollowsTarget = false;
};
template <> struct RigTraits<QVX_Camera2> {
    static constexpr float distance = 6, height = 2;
    static constexpr float degreesPerPixel = 2;
    static constexpr bool lensFollowsTarget = true;
};

// Difference of two angles in degrees, modulo whole turns.
float angleGap(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A truck and a rig looking after it.
template <class Rig> struct RigScene {
    TestWorld world;
    SceneObject* truck = nullptr;
    tw::RigidBody* body = nullptr;
    SceneObject* rigObject = nullptr;
    SceneObject* pivot = nullptr;
    SceneObject* cameraObject = nullptr;
    tw::Camera* camera = nullptr;
    Rig* rig = nullptr;

    explicit RigScene(bool rigOnTruck = false, Vec3 truckPosition = {}, float truckHeading = 0, bool withTruck = true) {
        if (withTruck) {
            truck = world.make("Truck");
            truck->tag = "Vehicle";
            truck->transform.localPosition = truckPosition;
            truck->transform.localRotation = Quat::euler(0, truckHeading, 0);
            body = truck->addComponent<tw::RigidBody>();
        }
        rigObject = world.make("Rig", rigOnTruck ? truck : nullptr);
        pivot = world.make("Pivot", rigObject);
        cameraObject = world.make("Camera", pivot);
        camera = cameraObject->addComponent<tw::Camera>();
        rig = rigObject->addComponent<Rig>();
        rig->pivot = pivot;
        if (truck) rig->playerCar = truck;
    }

    void frames(int n) { world.frames(n, kDt); }
    void drive(Vec3 velocity) { body->setVelocity(velocity); }
};

template <class Rig> class TruckCamRigs : public ::testing::Test {};
using BothRigs = ::testing::Types<TruckCam, QVX_Camera2>;
TYPED_TEST_SUITE(TruckCamRigs, BothRigs);

// ---- Creation

TYPED_TEST(TruckCamRigs, FindsItsCameraBelowAndHangsADirectionMarkerTenMetresInFront) {
    RigScene<TypeParam> s;
    EXPECT_EQ(s.rig->thisCam.get(), s.camera);
    SceneObject* marker = s.cameraObject->findChild("Camera Direction");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->transform.localPosition, Vec3(0, 0, 10));
    EXPECT_EQ(marker->transform.localRotation, Quat::identity());
}

// ---- The chase view

// The settled chase pose, worked out by hand: behind along the truck's backward axis and above,
// aimed at the point 0.25 m ahead of the truck's origin, shifted along the aimed up axis, and then
// pitched 7 degrees further down.
TYPED_TEST(TruckCamRigs, SettledChaseSitsBehindAndAboveAimsAheadThenShiftsAndPitches) {
    using T = RigTraits<TypeParam>;
    struct Case {
        bool rigOnTruck;
        Vec3 truckPos;
        float heading;
    };
    for (const Case& c : {Case{false, {0, 0, 0}, 0}, Case{false, {10, 2, -5}, 30}, Case{true, {-4, 1, 8}, -120}}) {
        SCOPED_TRACE(testing::Message() << "rigOnTruck " << c.rigOnTruck << " heading " << c.heading);
        RigScene<TypeParam> s(c.rigOnTruck, c.truckPos, c.heading);
        s.frames(120);

        const float h = c.heading * tw::kDegToRad;
        const Vec3 back{-std::sin(h), 0, -std::cos(h)};
        // The aim point is 0.25 m ahead, so the horizontal run is the distance plus 0.25.
        const float aimPitch = std::atan2(T::height, T::distance + 0.25f);
        const Vec3 aimedUp{std::sin(aimPitch) * std::sin(h), std::cos(aimPitch), std::sin(aimPitch) * std::cos(h)};
        const Vec3 expected = c.truckPos + back * T::distance + Vec3(0, T::height, 0) + aimedUp * 0.5f;
        expectNear(s.rigObject->transform.position(), expected);

        Vec3 e = s.rigObject->transform.eulerAngles();
        EXPECT_LT(angleGap(e.x, aimPitch * tw::kRadToDeg + 7), 0.01f);
        EXPECT_LT(angleGap(e.y, c.heading), 0.01f);
        EXPECT_LT(angleGap(e.z, 0), 0.01f);
        // Nothing knocked the pivot, and the camera rides on it untouched.
        EXPECT_EQ(s.pivot->transform.localPosition, Vec3());
        EXPECT_EQ(s.cameraObject->transform.localPosition, Vec3());
    }
}

// The chase takes the truck's whole rotation: on a climb it drops behind along the slope.
TYPED_TEST(TruckCamRigs, ChaseFollowsTheTrucksPitchAndRollToo) {
    using T = RigTraits<TypeParam>;
    RigScene<TypeParam> s(false, {0, 10, 0});
    s.truck->transform.localRotation = Quat::euler(-20, 0, 15); // nose up, rolled
    s.rig->TPSOffsetY = 0;
    s.frames(60);
    const float up = 20 * tw::kDegToRad;
    expectNear(s.rigObject->transform.position(),
               Vec3(0, 10 + T::height - std::sin(up) * T::distance, -std::cos(up) * T::distance));
}

TYPED_TEST(TruckCamRigs, ChaseHeightDropsToThreeQuartersAtHundredKilometresAnHour) {
    using T = RigTraits<TypeParam>;
    struct Case {
        float kmh;
        float heightFactor;
    };
    for (const Case& c : {Case{0, 1}, Case{50, 0.875f}, Case{100, 0.75f}, Case{250, 0.75f}}) {
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h");
        RigScene<TypeParam> s(false, {0, 3, 0});
        s.rig->TPSOffsetY = 0; // no shift, so the rig's height is the chase height alone
        // The whole speed counts, not only its forward part.
        s.drive(Vec3(0.6f, 0, 0.8f) * (c.kmh / 3.6f));
        s.frames(60);
        EXPECT_NEAR(s.rigObject->transform.position().y, 3 + T::height * c.heightFactor, 1e-3f);
    }
}

// The downward pitch added after aiming shrinks with the forward speed signal, to three quarters
// at 100; reversing keeps it whole.
TYPED_TEST(TruckCamRigs, PitchAfterAimingEasesOffWithForwardSpeed) {
    using T = RigTraits<TypeParam>;
    struct Case {
        float forwardSpeed;
        float pitchFactor;
    };
    for (const Case& c : {Case{0, 1}, Case{50, 0.875f}, Case{100, 0.75f}, Case{180, 0.75f}, Case{-50, 1}}) {
        SCOPED_TRACE(testing::Message() << c.forwardSpeed << " m/s");
        RigScene<TypeParam> s;
        s.drive({0, 0, c.forwardSpeed});
        s.frames(600);
        // The chase height drops with speed too, which changes the aim.
        const float height = T::height * tw::lerp(1.0f, 0.75f, std::fabs(c.forwardSpeed) * 3.6f / 100);
        const float aimPitch = std::atan2(height, T::distance + 0.25f) * tw::kRadToDeg;
        EXPECT_LT(angleGap(s.rigObject->transform.eulerAngles().x, aimPitch + 7 * c.pitchFactor), 0.01f);
    }
}

TYPED_TEST(TruckCamRigs, AsksForAFieldOfViewBySpeedSignal) {
    struct Case {
        float forwardSpeed;
        float fov;
    };
    for (const Case& c : {Case{0, 50}, Case{75, 60}, Case{-75, 60}, Case{150, 70}, Case{400, 70}}) {
        SCOPED_TRACE(testing::Message() << c.forwardSpeed << " m/s");
        RigScene<TypeParam> s;
        s.drive({0, 0, c.forwardSpeed});
        s.frames(600); // the speed signal eases in; ten seconds is settled
        EXPECT_NEAR(s.rig->targetFieldOfView, c.fov, 1e-3f);
    }
}

// Sideways speed in the truck's own axes rolls the view against it; the roll computed can reach
// twice the maximum, the roll applied never passes it.
TYPED_TEST(TruckCamRigs, SidewaysSpeedRollsTheViewUpToTheTiltLimit) {
    struct Case {
        float heading;
        Vec3 velocity;
        float multiplier;
        float roll;
    };
    const Case cases[] = {
        {0, {50, 0, 0}, 2, 15},      {0, {-50, 0, 0}, 2, -15}, {0, {100, 0, 0}, 2, 15},
        {0, {25, 0, 0}, 2, 15},      {0, {10, 0, 0}, 2, 6},    {0, {0.5f, 0, 0}, 2, 0.15f},
        {0, {50, 0, 0}, 0.5f, 7.5f}, {90, {0, 0, -50}, 2, 15}, // truck facing +x: its right is world -z
        {0, {0, 0, 30}, 2, 0},                                 // straight ahead: no roll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "velocity " << c.velocity.x << "," << c.velocity.z << " heading "
                                        << c.heading << " multiplier " << c.multiplier);
        RigScene<TypeParam> s(false, {}, c.heading);
        s.rig->TPSTiltMultiplier = c.multiplier;
        s.drive(c.velocity);
        s.frames(30);
        EXPECT_LT(angleGap(s.rigObject->transform.eulerAngles().z, c.roll), 0.01f);
    }
}

TYPED_TEST(TruckCamRigs, ChaseHeadingSnapsInTheFirstSecondAndIsDampedAfter) {
    RigScene<TypeParam> s;
    s.frames(30); // half a second in
    s.truck->transform.localRotation = Quat::euler(0, 90, 0);
    s.frames(1);
    EXPECT_LT(angleGap(s.rigObject->transform.eulerAngles().y, 90), 0.01f);

    s.frames(60); // past the first second
    s.truck->transform.localRotation = Quat::euler(0, 0, 0);
    s.frames(1);
    // One frame of damping at 5 per second turns it by about 8% of the way.
    float heading = s.rigObject->transform.eulerAngles().y;
    EXPECT_GT(angleGap(heading, 0), 60.0f);
    EXPECT_LT(angleGap(heading, 90), 30.0f);
    s.frames(180);
    EXPECT_LT(angleGap(s.rigObject->transform.eulerAngles().y, 0), 0.05f);
}

TYPED_TEST(TruckCamRigs, OrbitHeadingSwingsTheChaseAroundTheTruck) {
    using T = RigTraits<TypeParam>;
    RigScene<TypeParam> s;
    s.frames(1);
    s.rig->orbitX = 90; // positive heading turns forward to the right, so the rig goes left
    s.frames(120);
    Vec3 p = s.rigObject->transform.position();
    EXPECT_NEAR(p.x, -T::distance, 0.5f);
    EXPECT_NEAR(p.z, 0, 0.05f);
    // Still aimed at the point 0.25 m ahead of the truck, so a little short of a right angle.
    const float heading = std::atan2(T::distance, 0.25f) * tw::kRadToDeg;
    EXPECT_LT(angleGap(s.rigObject->transform.eulerAngles().y, heading), 0.05f);

    // With the orbit turned off the rotation stays where it was left.
    s.rig->useOrbitInTPSCameraMode = false;
    s.rig->orbitX = 0;
    s.frames(60);
    EXPECT_NEAR(s.rigObject->transform.position().x, -T::distance, 0.5f);
}

// ---- The orbit angles

TYPED_TEST(TruckCamRigs, OrbitPitchIsClampedAndOrbitHeadingWrapsOneTurnAFrame) {
    struct Case {
        float x, y;
        float x1, y1; // after one orbit step
        float x2;     // after two
    };
    const Case cases[] = {
        {400, 0, 40, 0, 40},      {-725, 0, -365, 0, -5}, {721, 0, 361, 0, 1}, {360, 0, 360, 0, 360},
        {-360, 0, -360, 0, -360}, {0, 100, 0, 80, 0},     {0, -30, 0, -20, 0}, {0, 45, 0, 45, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orbit " << c.x << ", " << c.y);
        RigScene<TypeParam> s;
        s.frames(1); // the target is taken, and its reset sets the angles to 0
        s.rig->orbitX = c.x;
        s.rig->orbitY = c.y;
        s.frames(1);
        EXPECT_FLOAT_EQ(s.rig->orbitX, c.x1);
        EXPECT_FLOAT_EQ(s.rig->orbitY, c.y1);
        s.frames(1);
        EXPECT_FLOAT_EQ(s.rig->orbitX, c.x2);
    }
}

TYPED_TEST(TruckCamRigs, OrbitPitchLimitsTheWrongWayRoundGiveTheLowerOne) {
    RigScene<TypeParam> s;
    s.frames(1);
    s.rig->minOrbitY = 10;
    s.rig->maxOrbitY = -10;
    s.rig->orbitY = 0;
    s.frames(1);
    EXPECT_FLOAT_EQ(s.rig->orbitY, 10);
}

// The orbit goes home by itself only when asked to, 2 s after the angles last changed, and only
// at a speed signal of 200 or more.
TYPED_TEST(TruckCamRigs, OrbitResetComesTwoSecondsAfterTheLastChangeAtHighSpeed) {
    struct Case {
        bool orbitReset;
        float speed;
        bool goesHome;
    };
    for (const Case& c : {Case{true, 300, true}, Case{true, 150, false}, Case{false, 300, false}}) {
        SCOPED_TRACE(testing::Message() << "orbitReset " << c.orbitReset << " speed " << c.speed);
        RigScene<TypeParam> s;
        s.rig->orbitReset = c.orbitReset;
        s.drive({0, 0, c.speed});
        s.frames(60); // the speed signal is up
        s.rig->orbitX = 30;
        s.rig->orbitY = 10;
        s.frames(90);
        EXPECT_FLOAT_EQ(s.rig->orbitX, 30);
        s.frames(60);
        EXPECT_FLOAT_EQ(s.rig->orbitX, c.goesHome ? 0 : 30);
        EXPECT_FLOAT_EQ(s.rig->orbitY, c.goesHome ? 0 : 10);
    }
}

TYPED_TEST(TruckCamRigs, DragsTurnTheOrbitAngles) {
    using T = RigTraits<TypeParam>;
    RigScene<TypeParam> s;
    s.frames(1);
    tw::DragEvent e;
    e.delta = {35, 0};
    s.rig->OnDrag(e);
    EXPECT_FLOAT_EQ(s.rig->orbitX, 35 * T::degreesPerPixel);
    EXPECT_FLOAT_EQ(s.rig->orbitY, 0);
    e.delta = {0, 7};
    s.rig->OnDrag(e); // an upward drag lowers the orbit pitch
    EXPECT_FLOAT_EQ(s.rig->orbitY, -7 * T::degreesPerPixel);

    s.rig->orbitX = s.rig->orbitY = 0;
    s.rig->OnDrag(1, 0);
    EXPECT_FLOAT_EQ(s.rig->orbitX, 50);
    s.rig->OnDrag(0, 0.1f);
    EXPECT_FLOAT_EQ(s.rig->orbitY, -5);
}

// ---- Hood and top views, and switching between modes

TYPED_TEST(TruckCamRigs, HoodViewTurnsWithTheTruckButNeverMovesTheRig) {
    RigScene<TypeParam> s(false, {5, 0, 5});
    s.frames(10);
    Vec3 left = s.rigObject->transform.position();
    s.rig->ChangeCamera(TypeParam::CameraMode::FPS);
    for (float heading : {90.0f, 200.0f, -45.0f}) {
        s.truck->transform.localRotation = Quat::euler(0, heading, 0);
        s.truck->transform.localPosition += Vec3(3, 0, 1);
        s.frames(30);
        EXPECT_EQ(s.rigObject->transform.position(), left);
        expectNear(s.rigObject->transform.forward(), s.truck->transform.forward(), 1e-4f);
    }
}

TYPED_TEST(TruckCamRigs, HoodViewRidesOnTheTruckWhenItIsTheRigsParent) {
    RigScene<TypeParam> s(true, {5, 0, 5});
    s.rig->cameraMode = TypeParam::CameraMode::FPS;
    s.rig->lastCameraMode = TypeParam::CameraMode::FPS;
    s.rigObject->transform.localPosition = {0, 1.5f, 1};
    s.frames(5);
    s.truck->transform.localPosition = {20, 0, 5};
    s.truck->transform.localRotation = Quat::euler(0, 90, 0);
    s.frames(30);
    expectNear(s.rigObject->transform.position(), {21, 1.5f, 5}, 1e-4f);
    expectNear(s.rigObject->transform.forward(), {1, 0, 0}, 1e-4f);
}

TYPED_TEST(TruckCamRigs, TopViewLeadsTheTruckAndZoomsOutWithSpeed) {
    struct Case {
        float speed;
        float lead;
        float size;
    };
    for (const Case& c : {Case{0, 0, 10}, Case{50, 5, 15}, Case{-50, 5, 15}, Case{300, 10, 20}}) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s");
        const Vec3 truckPos{5, 1, 7};
        RigScene<TypeParam> s(false, truckPos, 30);
        s.rig->useOrthoForTopCamera = true;
        s.drive({0, 0, c.speed});
        s.frames(600);
        s.rig->ChangeCamera(TypeParam::CameraMode::TOP);

        // The switching frame is placed by the top view and then reset: drawn in perspective,
        // with the pivot back at the rig.
        s.frames(1);
        EXPECT_FALSE(s.camera->orthographic);
        EXPECT_EQ(s.pivot->transform.localPosition, Vec3());

        s.frames(1);
        EXPECT_TRUE(s.camera->orthographic);
        EXPECT_NEAR(s.camera->orthographicSize, c.size, 1e-3f);
        EXPECT_NEAR(s.rig->targetFieldOfView, c.size, 1e-3f);
        const Vec3 rigPos = truckPos + s.truck->transform.forward() * c.lead;
        expectNear(s.rigObject->transform.position(), rigPos);
        const Quat look = Quat::euler(45, 45, 0);
        EXPECT_NEAR(std::fabs(tw::dot(s.rigObject->transform.rotation(), look)), 1, 1e-5f);
        EXPECT_EQ(s.pivot->transform.localPosition, Vec3(0, 0, -100));
        expectNear(s.cameraObject->transform.position(), rigPos + look * Vec3(0, 0, -100));
    }
}

TYPED_TEST(TruckCamRigs, TopViewInPerspectiveUnlessAskedForOrthographic) {
    RigScene<TypeParam> s;
    s.rig->cameraMode = TypeParam::CameraMode::TOP;
    s.frames(5);
    EXPECT_FALSE(s.camera->orthographic);
    EXPECT_EQ(s.pivot->transform.localPosition, Vec3(0, 0, -100));
}

TYPED_TEST(TruckCamRigs, ModeChangeResetsTheCameraPivotOrbitAndProjection) {
    using Mode = typename TypeParam::CameraMode;
    RigScene<TypeParam> s;
    s.rig->useOrthoForTopCamera = true;
    s.rig->cameraMode = Mode::TOP;
    s.frames(3);
    ASSERT_TRUE(s.camera->orthographic);
    s.rig->orbitX = 30;
    s.rig->orbitY = 20;
    s.cameraObject->transform.localPosition = {1, 2, 3};
    s.cameraObject->transform.localRotation = Quat::euler(10, 20, 30);

    s.rig->ChangeCamera(Mode::FPS);
    s.frames(1);
    EXPECT_EQ(s.rig->lastCameraMode, Mode::FPS);
    EXPECT_EQ(s.rig->orbitX, 0);
    EXPECT_EQ(s.rig->orbitY, 0);
    EXPECT_EQ(s.cameraObject->transform.localPosition, Vec3());
    EXPECT_EQ(s.cameraObject->transform.localRotation, Quat::identity());
    EXPECT_EQ(s.pivot->transform.localPosition, Vec3());
    EXPECT_FALSE(s.camera->orthographic);
    EXPECT_EQ(s.rig->cameraSwitchCount, 0); // the mode and the counter are apart

    // Without a change, no reset: the camera keeps what it was given.
    s.cameraObject->transform.localPosition = {1, 2, 3};
    s.frames(2);
    EXPECT_EQ(s.cameraObject->transform.localPosition, Vec3(1, 2, 3));
}

TYPED_TEST(TruckCamRigs, ModesWithoutPlacementKeepTheRigsPose) {
    using Mode = typename TypeParam::CameraMode;
    for (Mode m : {Mode::WHEEL, Mode::FIXED, Mode::CINEMATIC, static_cast<Mode>(42)}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(m));
        RigScene<TypeParam> s;
        s.frames(5);
        Vec3 p = s.rigObject->transform.position();
        Quat r = s.rigObject->transform.rotation();
        s.rig->ChangeCamera(m);
        s.truck->transform.localPosition = {30, 0, 30};
        s.truck->transform.localRotation = Quat::euler(0, 70, 0);
        s.frames(20);
        EXPECT_EQ(s.rigObject->transform.position(), p);
        EXPECT_EQ(s.rigObject->transform.rotation(), r);
        EXPECT_EQ(s.rig->lastCameraMode, m);
    }
}

// The start rotation sets the orbit once, when the target is taken; every later reset brings the
// orbit home.
TYPED_TEST(TruckCamRigs, StartRotationAppliesOnlyOnTheFirstReset) {
    RigScene<TypeParam> s;
    s.rig->TPSStartRotation = {10, 30, 0};
    s.frames(1);
    EXPECT_FLOAT_EQ(s.rig->orbitX, 30);
    EXPECT_FLOAT_EQ(s.rig->orbitY, 10);
    EXPECT_EQ(s.rig->TPSStartRotation, Vec3());
    s.frames(5);
    EXPECT_FLOAT_EQ(s.rig->orbitX, 30);

    s.rig->ChangeCamera(TypeParam::CameraMode::FPS);
    s.frames(1);
    EXPECT_EQ(s.rig->orbitX, 0);
    EXPECT_EQ(s.rig->orbitY, 0);
}

TYPED_TEST(TruckCamRigs, SetTargetTakesPlayerCarWhateverItIsGiven) {
    RigScene<TypeParam> s(false, {0, 0, 40});
    SceneObject* other = s.world.make("Other");
    other->addComponent<tw::RigidBody>();
    s.rig->TPSStartRotation = {0, 50, 0};
    s.rig->SetTarget(other); // acquires at once: the reset uses the start rotation up
    EXPECT_FLOAT_EQ(s.rig->orbitX, 50);
    s.rig->SetTarget(nullptr);
    EXPECT_FLOAT_EQ(s.rig->orbitX, 0);
    s.frames(10);
    EXPECT_GT(s.rigObject->transform.position().z, 20); // behind the truck at z 40, not the other
}

// ---- Counter, rendering switch and the lens

TYPED_TEST(TruckCamRigs, ChangeCameraCountsOneToFiveThenZeroAndLeavesTheMode) {
    RigScene<TypeParam> s;
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
        s.rig->ChangeCamera();
        seen.push_back(s.rig->cameraSwitchCount);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(s.rig->cameraMode, TypeParam::CameraMode::TPS);
}

TYPED_TEST(TruckCamRigs, AutoChangeAdvancesTheCounterEveryTenSecondsWhileTheTruckIsThere) {
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(testing::Message() << "useAutoChangeCamera " << automatic);
        RigScene<TypeParam> s;
        s.rig->useAutoChangeCamera = automatic;
        std::vector<int> changes;
        int last = 0;
        // Quarter-second frames, so the times add up exactly: 41 frames to pass 10 s.
        for (int frame = 1; frame <= 41 * 7; ++frame) {
            s.world.frames(1, 0.25f);
            if (s.rig->cameraSwitchCount != last) {
                last = s.rig->cameraSwitchCount;
                changes.push_back(last);
                EXPECT_EQ(frame % 41, 0) << "changed at frame " << frame;
            }
        }
        if (automatic)
            EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
        else
            EXPECT_TRUE(changes.empty());
        EXPECT_EQ(s.rig->cameraMode, TypeParam::CameraMode::TPS);
    }
}

TYPED_TEST(TruckCamRigs, ToggleCameraSwitchesTheCameraObjectOnTheNextFrame) {
    RigScene<TypeParam> s;
    s.frames(5);
    s.rig->ToggleCamera(false);
    EXPECT_TRUE(s.cameraObject->activeSelf());
    s.frames(1);
    EXPECT_FALSE(s.cameraObject->activeSelf());

    // The lens is left alone while off, but the rig still follows the truck.
    s.camera->fieldOfView = 33;
    s.truck->transform.localPosition = {0, 0, 50};
    s.frames(10);
    EXPECT_EQ(s.camera->fieldOfView, 33);
    EXPECT_GT(s.rigObject->transform.position().z, 30);

    s.rig->ToggleCamera(true);
    s.frames(1);
    EXPECT_TRUE(s.cameraObject->activeSelf());
    EXPECT_NE(s.camera->fieldOfView, 33);
}

TYPED_TEST(TruckCamRigs, LensIsFixedOrFollowsWhatTheModeAsksFor) {
    using T = RigTraits<TypeParam>;
    using Mode = typename TypeParam::CameraMode;
    struct Case {
        Mode mode;
        float speed;
        float asked; // chase: field of view by speed; top: orthographic size
    };
    for (const Case& c : {Case{Mode::TPS, 0, 50}, Case{Mode::TPS, 300, 70}, Case{Mode::TOP, 50, 15}}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " speed " << c.speed);
        RigScene<TypeParam> s;
        s.rig->cameraMode = c.mode;
        s.drive({0, 0, c.speed});
        s.frames(900);
        EXPECT_NEAR(s.rig->targetFieldOfView, c.asked, 1e-3f);
        EXPECT_NEAR(s.camera->fieldOfView, T::lensFollowsTarget ? c.asked : 45, 1e-2f);
    }
}

TEST(QVX_Camera2Lens, EasesTowardTheAskedFieldOfViewAtFivePerSecond) {
    RigScene<QVX_Camera2> s;
    s.frames(1);
    float before = s.camera->fieldOfView;
    s.rig->targetFieldOfView = 90;
    s.rig->TPSMinimumFOV = s.rig->TPSMaximumFOV = 90;
    s.frames(1);
    EXPECT_NEAR(s.camera->fieldOfView, before + (90 - before) * kDt * 5, 1e-4f);
}

// ---- The focus routines

// Each routine counts its time down a frame at a time and ends: about 3 s, 5 s for the one given
// three transforms. The one started when the truck is acquired changes nothing of the view.
TYPED_TEST(TruckCamRigs, FocusRoutinesEndAfterTheirTimeAndLeaveTheViewAsItWas) {
    RigScene<TypeParam> plain;
    plain.rig->TPSAutoFocus = false;
    RigScene<TypeParam> focused;
    plain.frames(1);
    focused.frames(1);
    EXPECT_EQ(plain.world.engine.routineCount(), 0u);
    EXPECT_EQ(focused.world.engine.routineCount(), 1u);
    plain.drive({2, 0, 8});
    focused.drive({2, 0, 8});
    for (int frame = 2; frame <= 200; ++frame) {
        plain.frames(1);
        focused.frames(1);
        ASSERT_EQ(focused.rigObject->transform.position(), plain.rigObject->transform.position());
        ASSERT_EQ(focused.rigObject->transform.rotation(), plain.rigObject->transform.rotation());
        if (frame == 175 || frame == 190) { // 2.9 s and 3.2 s into the level
            EXPECT_EQ(focused.world.engine.routineCount(), frame == 175 ? 1u : 0u);
        }
    }

    tw::Transform& t = plain.truck->transform;
    struct Case {
        int transforms;
        float lives;
    } cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transforms);
        RigScene<TypeParam> s;
        s.rig->TPSAutoFocus = false;
        tw::Routine r = c.transforms == 0   ? s.rig->AutoFocus()
                        : c.transforms == 1 ? s.rig->AutoFocus(&t)
                        : c.transforms == 2 ? s.rig->AutoFocus(&t, &t)
                                            : s.rig->AutoFocus(&t, &t, &t);
        s.rig->startRoutine(std::move(r));
        s.frames(static_cast<int>(c.lives * 60) - 6);
        EXPECT_EQ(s.world.engine.routineCount(), 1u);
        s.frames(12);
        EXPECT_EQ(s.world.engine.routineCount(), 0u);
    }
}

// ---- No truck, a truck that goes, and one without a body

TYPED_TEST(TruckCamRigs, WithoutATruckTheCameraNeverMovesAndTheLensIsNeverWritten) {
    RigScene<TypeParam> s(false, {}, 0, false);
    s.rigObject->transform.localPosition = {1, 2, 3};
    s.cameraObject->transform.localPosition = {0.5f, 0, 0};
    s.camera->fieldOfView = 33;
    s.camera->orthographic = true;
    s.frames(120);
    EXPECT_EQ(s.rigObject->transform.position(), Vec3(1, 2, 3));
    EXPECT_EQ(s.cameraObject->transform.localPosition, Vec3(0.5f, 0, 0));
    EXPECT_EQ(s.camera->fieldOfView, 33);
    EXPECT_TRUE(s.camera->orthographic);
}

TYPED_TEST(TruckCamRigs, ADestroyedOrInactiveTruckStopsThePlacementQuietly) {
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "inactive");
        RigScene<TypeParam> s;
        s.frames(10);
        Vec3 p = s.rigObject->transform.position();
        if (destroy)
            s.truck->destroy();
        else {
            s.truck->transform.localPosition = {0, 0, 50};
            s.truck->setActive(false);
        }
        s.frames(30);
        EXPECT_EQ(s.rigObject->transform.position(), p);
    }
}

TYPED_TEST(TruckCamRigs, ATruckWithoutABodyIsRetriedEveryFrameAndNotFollowed) {
    RigScene<TypeParam> s;
    s.body->destroy();
    s.frames(1);
    s.rigObject->transform.localPosition = {7, 7, 7};
    s.rig->orbitX = 40;
    s.frames(3);
    EXPECT_EQ(s.rigObject->transform.position(), Vec3(7, 7, 7));
    EXPECT_EQ(s.rig->orbitX, 0); // reset again by the retry

    // A body added later is picked up by the next retry.
    s.truck->template addComponent<tw::RigidBody>();
    s.frames(2);
    EXPECT_NE(s.rigObject->transform.position(), Vec3(7, 7, 7));
}

TYPED_TEST(TruckCamRigs, RemoveTargetLeavesTheRigWhereItIsAsARootAndStopsFollowing) {
    RigScene<TypeParam> s(true, {3, 0, 3}, 45);
    s.frames(10);
    Vec3 p = s.rigObject->transform.position();
    Quat r = s.rigObject->transform.rotation();
    s.rig->RemoveTarget();
    EXPECT_EQ(s.rigObject->parent(), nullptr);
    EXPECT_FALSE(s.rig->playerCar);
    expectNear(s.rigObject->transform.position(), p, 1e-4f);
    EXPECT_NEAR(std::fabs(tw::dot(s.rigObject->transform.rotation(), r)), 1, 1e-5f);

    s.truck->transform.localPosition = {40, 0, 40};
    s.frames(20);
    expectNear(s.rigObject->transform.position(), p, 1e-4f);
}

// ---- Spawn events

template <class Rig> struct SpawnRecorder {
    std::vector<SceneObject*> seen;
    typename decltype(Rig::OnZMDCameraSpawned)::Token token;
    SpawnRecorder() {
        token = Rig::OnZMDCameraSpawned.subscribe([this](SceneObject* o) { seen.push_back(o); });
    }
    ~SpawnRecorder() { Rig::OnZMDCameraSpawned.unsubscribe(token); }
};

TYPED_TEST(TruckCamRigs, EveryEnablingRaisesItsOwnClassesSpawnEvent) {
    SpawnRecorder<TruckCam> truckCams;
    SpawnRecorder<QVX_Camera2> secondRigs;
    RigScene<TypeParam> s;
    auto& mine = std::is_same_v<TypeParam, TruckCam> ? truckCams.seen : secondRigs.seen;
    auto& theirs = std::is_same_v<TypeParam, TruckCam> ? secondRigs.seen : truckCams.seen;
    EXPECT_EQ(mine, (std::vector<SceneObject*>{s.rigObject}));
    EXPECT_TRUE(theirs.empty());

    s.rig->setEnabled(false);
    s.rig->setEnabled(true);
    EXPECT_EQ(mine.size(), 2u);
    s.rigObject->setActive(false);
    s.rigObject->setActive(true);
    EXPECT_EQ(mine.size(), 3u);
    EXPECT_TRUE(theirs.empty());
}

TEST(TruckCamSpawnEvent, UnsubscribingStopsAHandlerEvenDuringARaise) {
    int first = 0, second = 0;
    TruckCam::OnZMDCameraSpawned.subscribe(nullptr); // an empty handler is ignored
    SubscriberList<TruckCam, SceneObject*>::Token secondToken = 0;
    auto firstToken = TruckCam::OnZMDCameraSpawned.subscribe([&](SceneObject*) {
        ++first;
        // Takes the other one off: this raise still reaches it, the next does not.
        TruckCam::OnZMDCameraSpawned.unsubscribe(secondToken);
    });
    secondToken = TruckCam::OnZMDCameraSpawned.subscribe([&](SceneObject*) { ++second; });
    {
        RigScene<TruckCam> s;
        s.rig->setEnabled(false);
        s.rig->setEnabled(true);
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    TruckCam::OnZMDCameraSpawned.unsubscribe(firstToken);
    TruckCam::OnZMDCameraSpawned.unsubscribe(firstToken); // twice is harmless
    EXPECT_FALSE(TruckCam::OnZMDCameraSpawned.hasSubscribers());
    { RigScene<TruckCam> s; }
    EXPECT_EQ(first, 2);
}

// ---- Scene data

TEST(TruckCamSceneData, ChangeCameraBindsWithoutArgumentOrWithAMode) {
    TestWorld world;
    SceneObject* o = world.make("Rig");
    TruckCam* rig = o->addComponent<TruckCam>();
    const tw::ComponentType* type = tw::ComponentRegistry::instance().find("TruckCam");
    ASSERT_NE(type, nullptr);
    tw::ReadContext ctx("test", world.scene());

    auto advance = type->bind(*rig, "ChangeCamera", tw::Json(), ctx, "$");
    ASSERT_TRUE(advance);
    advance();
    EXPECT_EQ(rig->cameraSwitchCount, 1);
    EXPECT_EQ(rig->cameraMode, TruckCam::CameraMode::TPS);

    auto toTop = type->bind(*rig, "ChangeCamera", tw::Json(5), ctx, "$");
    ASSERT_TRUE(toTop);
    toTop();
    EXPECT_EQ(rig->cameraMode, TruckCam::CameraMode::TOP);
    EXPECT_EQ(rig->cameraSwitchCount, 1);
    EXPECT_TRUE(ctx.ok());

    EXPECT_FALSE(type->bind(*rig, "ChangeCamera", tw::Json("TOP"), ctx, "$"));
    EXPECT_FALSE(ctx.ok());
}

// The chase distance and height are stored with the scene only for the second rig.
TEST(TruckCamSceneData, OnlyTheSecondRigStoresItsChaseDistanceAndHeight) {
    TestWorld world;
    auto& registry = tw::ComponentRegistry::instance();
    const tw::Json fields = {{"TPSDistance", 8}, {"TPSHeight", 3}, {"TPSPitchAngle", 9}};

    QVX_Camera2* second = world.make("Second")->addComponent<QVX_Camera2>();
    tw::ReadContext ok("second", world.scene());
    registry.find("QVX_Camera2")->readFields(*second, fields, ok, "$");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(second->TPSDistance, 8);
    EXPECT_EQ(second->TPSHeight, 3);
    EXPECT_EQ(second->TPSPitchAngle, 9);

    TruckCam* first = world.make("First")->addComponent<TruckCam>();
    tw::ReadContext bad("first", world.scene());
    registry.find("TruckCam")->readFields(*first, fields, bad, "$");
    EXPECT_EQ(bad.errors().size(), 2u);
    EXPECT_EQ(first->TPSPitchAngle, 9);
}

} // namespace
