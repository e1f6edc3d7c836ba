// Scene objects and components driven through whole frames: the order of the hooks and of the
// frame's stages, fixed steps, objects made and destroyed mid-frame, references to destroyed
// objects, activation through the hierarchy, finds, re-parenting, and the idle frame's cost.
//
// Sections: recording components; lifecycle and frame order; fixed steps; guard; destruction;
// activation; engine lists; finds; re-parenting; allocation of an idle frame.

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "tests/TestWorld.h"

// ---- Allocation counting for the idle-frame test. Every allocation of the test program passes
// through here; it is only counted while `countAllocations` is set.
namespace {
// Drives a small world through whole frames and compares what happened with a journal of text
// lines that the recording components and the subsystem below write from their hooks. The fixture
// points the global `journal` at its own vector for the length of a test, and taking the lines
// empties that vector, so an expectation covers what was noted since the last take. What hooks
// cannot show is read from references, finds and the engine's list counts. The global allocation
// operators are replaced for the whole program, but their counter is switched on only around the
// idle frames of the last test.
std::atomic<bool> countAllocations{false};
std::atomic<long> allocationCount{0};

void* allocate(std::size_t n) {
    // Relaxed order is enough: the atomics only keep counts from different threads from being
    // lost, and no other data is published through them.
    if (countAllocations.load(std::memory_order_relaxed)) allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing operator new would report as out of memory, so
    // a request for zero bytes asks for one.
    return std::malloc(n ? n : 1);
}
// Out of line, so that an optimiser that sees both ends does not take free() after operator new
// for a mismatch: here they are the pair.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
} // namespace

// The throwing forms may not return null, so a failed malloc becomes bad_alloc. The nothrow forms
// below hand the null on to their caller.
void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// The delete forms are replaced together with the new forms because the memory comes from malloc
// and has to go back through free. The sized ones ignore the size, which free does not need.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using tw::Component;
using tw::Ref;
using tw::SceneObject;
using tw::Vec3;

// ---- Recording components.

std::vector<std::string>* journal = nullptr;
// Lines are dropped while no journal is set, as after TearDown and in the idle-frame test. The
// caller still builds its string first, so a hook that notes something may allocate even then.
void note(const std::string& line) {
    if (journal) journal->push_back(line);
}

// Every hook, each noted as "<label>.<hook>".
class Recorder : public Component {
public:
    explicit Recorder(std::string label) : label(std::move(label)) {}
    std::string label;
    // Called from onFrame after the frame line is noted, so whatever the action causes at once
    // appears in the journal behind "<label>.frame". Tests use it to destroy, create or store
    // something in the middle of a frame.
    std::function<void()> duringFrame;

    void onCreate() override { note(label + ".create"); }
    void onEnable() override { note(label + ".enable"); }
    void onDisable() override { note(label + ".disable"); }
    void onStart() override { note(label + ".start"); }
    void onFrame() override {
        note(label + ".frame");
        if (duringFrame) duringFrame();
    }
    void onAfterFrame() override { note(label + ".after"); }
    void onPhysicsStep() override { note(label + ".physics"); }
    void onDestroy() override { note(label + ".destroy"); }

    // Passes through two resume points of one frame when it is started before that frame: the
    // first note lands between the onFrame and onAfterFrame hooks, the second after rendering.
    tw::Routine script() {
        co_await tw::nextFrame();
        note(label + ".routine");
        co_await tw::endOfFrame();
        note(label + ".endOfFrame");
    }
};

// Only the one-off hooks: such a component must cost nothing per frame.
class Quiet : public Component {
public:
    explicit Quiet(std::string label) : label(std::move(label)) {}
    std::string label;
    void onCreate() override { note(label + ".create"); }
    void onEnable() override { note(label + ".enable"); }
    void onDisable() override { note(label + ".disable"); }
    void onStart() override { note(label + ".start"); }
    void onDestroy() override { note(label + ".destroy"); }
};

class FrameOnly : public Component {
public:
    int frames = 0;
    void onFrame() override { ++frames; }
};

class AfterOnly : public Component {
public:
    void onAfterFrame() override {}
};

class StepCounter : public Component {
public:
    int steps = 0;
    void onPhysicsStep() override { ++steps; }
};

// A derived type inherits its base's registration for the hooks the base overrides.
class DerivedFromFrameOnly : public FrameOnly {};

// The stages of the frame that belong to subsystems, plus what the store holds at each.
class StageRecorder : public tw::Subsystem {
public:
    explicit StageRecorder(tw::PreferenceStore& store) : store(store) {}
    tw::PreferenceStore& store;
    void input() override { note("sys.input"); }
    // std::to_string writes a float with six decimals, so a step of 0.02 is noted as "0.020000",
    // the text the stage-order test expects.
    void physicsStep(float step) override { note("sys.physics " + std::to_string(step)); }
    void render() override { note(std::string("sys.render pending=") + (store.hasPendingChanges() ? "yes" : "no")); }
    void deferred() override {
        note(std::string("sys.deferred pending=") + (store.hasPendingChanges() ? "yes" : "no"));
    }
};

class Thrower : public Component {
public:
    int calls = 0;
    void onFrame() override {
        // Counted before the throw, so `calls` tells how often the hook was entered although no
        // call returns normally.
        ++calls;
        throw std::runtime_error("wheel fell off");
    }
};

class SceneObjectTest : public testing::Test {
protected:
    void SetUp() override { journal = &lines; }
    void TearDown() override { journal = nullptr; }

    // Everything noted since the last take.
    std::vector<std::string> takeAll() {
        std::vector<std::string> out;
        // Swapping empties the vector but leaves the object where it is, so `journal` stays valid
        // and later hooks go on writing to it.
        out.swap(lines);
        return out;
    }
    // The same without fixed steps, which 60 Hz frames run on some frames and not others.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Only lines that end in ".physics" are dropped, which is how Recorder writes them. A
        // StageRecorder line has the step's length after the word and would stay.
        for (auto& l : takeAll())
            if (!l.ends_with(".physics")) out.push_back(l);
        return out;
    }

    std::vector<std::string> lines;
    TestWorld world;
};

using Lines = std::vector<std::string>;

// ---- Lifecycle and frame order.

TEST_F(SceneObjectTest, HooksRunCreateEnableAtOnceThenStartBeforeTheFirstFrame) {
    SceneObject* o = world.make("Truck");
    o->addComponent<Recorder>("R");
    EXPECT_EQ(takeAll(), (Lines{"R.create", "R.enable"}));

    world.frames(1, 0.02f);
    // No fixed step before onStart: the step of the first frame passes it by.
    EXPECT_EQ(takeAll(), (Lines{"R.start", "R.frame", "R.after"}));
    // A frame of 0.02 s holds exactly one fixed step, so the unfiltered takeAll() gives the same
    // lines on each run of this frame.
    world.frames(1, 0.02f);
    EXPECT_EQ(takeAll(), (Lines{"R.physics", "R.frame", "R.after"}));
}

TEST_F(SceneObjectTest, OneFrameRunsItsStagesInOrder) {
    StageRecorder stages(world.store);
    world.engine.addSubsystem(&stages);
    SceneObject* o = world.make("Truck");
    auto* r = o->addComponent<Recorder>("R");
    SceneObject* doomed = world.make("Doomed");
    doomed->addComponent<Quiet>("D");
    // This frame gets create, enable and start out of the way, so that the journal of the next one
    // holds only what a running frame does.
    world.frames(1, 0.02f);
    takeAll();

    r->startRoutine(r->script());
    r->invoke([] { note("invoke"); }, 0);
    // Both actions happen inside R.frame, but their effects come later: the hooks of the doomed
    // object run after the end-of-frame routines, and the stored value stays pending through
    // rendering.
    r->duringFrame = [&] {
        doomed->destroy();
        world.store.setInt("Laps", 3);
    };
    world.frames(1, 0.02f);
    // The engine was given a pointer to a local object and outlives it, so the subsystem has to be
    // taken out before the test returns.
    world.engine.removeSubsystem(&stages);

    // "pending=yes" at render and "pending=no" at deferred place the writing of the preferences
    // between those two stages, after the frame's visible work is done.
    EXPECT_EQ(takeAll(),
              (Lines{"sys.input", "R.physics", "sys.physics 0.020000", "R.frame", "R.routine", "invoke", "R.after",
                     "sys.render pending=yes", "R.endOfFrame", "D.disable", "D.destroy", "sys.deferred pending=no"}));
    EXPECT_EQ(world.store.getInt("Laps"), 3);
}

TEST_F(SceneObjectTest, AnObjectMadeDuringAFrameIsCreatedAtOnceAndRunsFromTheNextPass) {
    auto* spawner = world.make("Spawner")->addComponent<Recorder>("S");
    world.frames(1);
    take();

    spawner->duringFrame = [&] {
        spawner->duringFrame = nullptr;
        world.make("Spawned")->addComponent<Recorder>("N");
    };
    world.frames(1);
    // N is enabled halfway through the frame yet gets no onAfterFrame in it: a component that has
    // not had onStart is passed over by the per-frame hooks.
    EXPECT_EQ(take(), (Lines{"S.frame", "N.create", "N.enable", "S.after"}));
    world.frames(1);
    // N.start comes before S.frame although S is older, so waiting starts are run as a group ahead
    // of the first onFrame.
    EXPECT_EQ(take(), (Lines{"N.start", "S.frame", "N.frame", "S.after", "N.after"}));
}

TEST_F(SceneObjectTest, AComponentAddedToAnInactiveObjectWaitsForItsActivation) {
    SceneObject* parent = world.make("Garage");
    parent->setActive(false);
    SceneObject* child = world.make("Door", parent);
    child->addComponent<Recorder>("R");
    world.frames(2);
    // The child's own switch is on, but an inactive parent is enough to hold back even onCreate.
    // Both one-off hooks then run inside the parent's setActive(true).
    EXPECT_TRUE(take().empty());

    parent->setActive(true);
    EXPECT_EQ(take(), (Lines{"R.create", "R.enable"}));
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"R.start", "R.frame", "R.after"}));
}

// ---- Fixed steps.

// Each case needs a fresh accumulator, so a fresh world: no fixture here (one engine at a time).
TEST(FixedSteps, FollowScaledTimeAndAreCappedPerFrame) {
    struct Case {
        float scale, dt;
        int frames, steps;
    };
    // The step is 0.02 s of scaled time. One second of 60 Hz frames gives 1 / 0.02 = 50 steps, a
    // single 0.1 s frame gives 5, and ten 0.02 s frames at half scale add up to 0.1 s, so again 5.
    // In the last row each of the three frames has to reach the cap.
    const Case cases[] = {
        {1, 0.02f, 10, 10},
        {1, 1.0f / 60, 60, 50}, // one second of 60 Hz frames
        {1, 0.1f, 1, 5},
        {0.5f, 0.02f, 10, 5},
        {0, 0.02f, 30, 0}, // paused: no steps at all
        {1, 1.0f, 1, tw::Engine::kMaxStepsPerFrame},
        {1, 5.0f, 3, 3 * tw::Engine::kMaxStepsPerFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " dt " + std::to_string(c.dt));
        TestWorld w;
        auto* counter = w.make("Body")->addComponent<StepCounter>();
        w.frames(1, 0); // starts it; no time passes
        tw::Time::setScale(c.scale);
        int most = 0;
        for (int f = 0; f < c.frames; ++f) {
            int before = counter->steps;
            w.frames(1, c.dt);
            // The largest number of steps in one frame is kept apart from the total, since a
            // correct total could hide one frame that went over the cap.
            most = std::max(most, counter->steps - before);
        }
        EXPECT_EQ(counter->steps, c.steps);
        EXPECT_LE(most, tw::Engine::kMaxStepsPerFrame);
    }
    // The scale is set through a static call and not through a world, so it is put back for the
    // tests that run after this one.
    tw::Time::setScale(1);
}

TEST_F(SceneObjectTest, AFrameCountsForAtMostAThirdOfASecond) {
    tw::Time::setScale(2);
    world.frames(1, 5.0f);
    // The cap applies to real time before scaling. With a scale of 2, the 5 s frame counts as
    // kMaximumDelta unscaled and twice that scaled, so delta() itself may exceed the cap.
    EXPECT_FLOAT_EQ(tw::Time::unscaledDelta(), tw::Time::kMaximumDelta);
    EXPECT_FLOAT_EQ(tw::Time::delta(), 2 * tw::Time::kMaximumDelta);
    world.frames(1, -1.0f);
    EXPECT_EQ(tw::Time::delta(), 0.0f);
    double before = tw::Time::sinceStart();
    // A NaN delta has to become zero before it reaches the clock: once added to sinceStart(), it
    // would turn every later sum into NaN as well.
    world.frames(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(tw::Time::delta(), 0.0f);
    EXPECT_EQ(tw::Time::sinceStart(), before);
    tw::Time::setScale(1);
}

// ---- Guard.

TEST_F(SceneObjectTest, AnExceptionFromOnFrameIsLoggedWithThePathAndTheFrameGoesOn) {
    tw::Log::Capture log;
    SceneObject* rig = world.make("Rig");
    auto* thrower = world.make("Arm", rig)->addComponent<Thrower>();
    // Made after the thrower, so its hooks show that the components behind the failing one still
    // get their turn in the same frame.
    world.make("After")->addComponent<Recorder>("R");
    world.frames(1);
    world.frames(1);

    // Two calls in two frames: a component that throws stays in the frame list and is called
    // again. Each throw leaves one log line, which the size check below counts.
    EXPECT_EQ(thrower->calls, 2);
    Lines got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "R.frame"), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), "R.after"), 2);
    ASSERT_EQ(log.lines().size(), 2u);
    const std::string& line = log.lines()[0];
    EXPECT_NE(line.find("onFrame"), std::string::npos) << line;
    EXPECT_NE(line.find("Rig/Arm"), std::string::npos) << line;
    EXPECT_NE(line.find("wheel fell off"), std::string::npos) << line;
}

class Follower : public Component {
public:
    Ref<SceneObject> target;
    float seen = 0;
    void onFrame() override { seen = target->transform.position().x; } // no check: the guard's job
};

TEST_F(SceneObjectTest, GoingThroughAMissingReferenceThrowsAndTheGuardLogsIt) {
    // A reference that was never assigned throws just like one whose target is gone, through both
    // -> and *.
    Ref<SceneObject> never;
    EXPECT_THROW((void)never->name, tw::MissingReference);
    EXPECT_THROW((void)*never, tw::MissingReference);

    SceneObject* truck = world.make("Truck");
    truck->transform.localPosition = {4, 0, 0};
    auto* f = world.make("Cam")->addComponent<Follower>();
    f->target = truck;
    world.frames(1);
    EXPECT_EQ(f->seen, 4);

    tw::Log::Capture log;
    // Destroyed between frames, so the reference is already missing when Cam's onFrame runs. The
    // object's memory only goes at the end of that frame, and the reference does not wait for it.
    truck->destroy();
    world.frames(1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("onFrame"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(" on Cam "), std::string::npos) << log.lines()[0];
}

// ---- Destruction.

TEST_F(SceneObjectTest, DestroyMakesReferencesMissingAtOnceAndHooksAndMemoryGoAfterTheFrame) {
    SceneObject* truck = world.make("Truck");
    SceneObject* wheel = world.make("Wheel", truck);
    auto* r = wheel->addComponent<Recorder>("W");
    Ref<SceneObject> truckRef = truck, wheelRef = wheel;
    Ref<Recorder> recorderRef = r;
    world.frames(1);
    take();

    truck->destroy();
    // Destroying the root takes the whole subtree with it, so the references to the child and to
    // the child's component go missing in the same call.
    EXPECT_FALSE(truckRef);
    EXPECT_FALSE(wheelRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_EQ(recorderRef.get(), nullptr);
    // get() is null for a destroyed target as well as for an empty reference; isAssigned() tells
    // the two apart.
    EXPECT_TRUE(recorderRef.isAssigned());
    EXPECT_EQ(world.scene().findByPath("Truck"), nullptr);
    EXPECT_EQ(truck->getComponentInChildren<Recorder>(true), nullptr);
    EXPECT_TRUE(take().empty());                 // nothing yet
    ASSERT_EQ(world.scene().roots().size(), 1u); // memory still there this frame

    world.frames(1);
    EXPECT_EQ(take(), (Lines{"W.disable", "W.destroy"}));
    EXPECT_TRUE(world.scene().roots().empty());
    EXPECT_EQ(world.engine.listedCount(0), 0u);
}

TEST_F(SceneObjectTest, AnObjectDestroyedEarlierInTheFrameMissesTheRestOfIt) {
    auto* killer = world.make("A")->addComponent<Recorder>("A");
    SceneObject* victim = world.make("B");
    victim->addComponent<Recorder>("B");
    world.frames(1);
    take();

    // B was made after A, so its onFrame would have come later in this same frame. Neither that
    // hook nor onAfterFrame runs any more, only the two that end its life.
    killer->duringFrame = [&] { victim->destroy(); };
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"A.frame", "A.after", "B.disable", "B.destroy"}));
}

TEST_F(SceneObjectTest, DestroyingOneComponentKeepsItsObject) {
    SceneObject* o = world.make("Truck");
    auto* a = o->addComponent<Recorder>("A");
    o->addComponent<Quiet>("Q");
    world.frames(1);
    take();

    a->destroy();
    EXPECT_EQ(o->getComponent<Recorder>(), nullptr);
    EXPECT_NE(o->getComponent<Quiet>(), nullptr);
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"A.disable", "A.destroy"}));
    // The component that remains is a Quiet, which is in no per-frame list, so the list count
    // drops to zero while the object keeps one component.
    EXPECT_EQ(o->components().size(), 1u);
    EXPECT_EQ(world.engine.listedCount(0), 0u);
}

TEST_F(SceneObjectTest, AnObjectThatWasNeverActiveIsDestroyedWithoutHooks) {
    SceneObject* o = world.make("Hidden");
    o->setActive(false);
    o->addComponent<Recorder>("H");
    o->destroy();
    world.frames(1);
    // onDestroy is the counterpart of onCreate: a component whose object was never active had no
    // onCreate, so it goes without onDisable and onDestroy.
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneObjectTest, HooksRunDuringTheSweepMayDestroyAndMakeMore) {
    SceneObject* a = world.make("A");
    SceneObject* b = world.make("B");
    b->addComponent<Quiet>("B");
    struct Chain : Component {
        SceneObject* next = nullptr;
        void onDestroy() override {
            note("A.destroy");
            // `next` is a plain pointer, so B must still exist when A is swept. destroy() only
            // marks it here, and its hooks run later in the same sweep.
            next->destroy();
            object().scene().createObject("Phoenix")->addComponent<Quiet>("P");
        }
    };
    a->addComponent<Chain>()->next = b;
    world.frames(1);
    take();

    a->destroy();
    world.frames(1);
    // The new object's create and enable run inside A.destroy, ahead of B's hooks. One frame is
    // enough for both A and B to go, and the object made during the sweep survives it.
    EXPECT_EQ(take(), (Lines{"A.destroy", "P.create", "P.enable", "B.disable", "B.destroy"}));
    ASSERT_EQ(world.scene().roots().size(), 1u);
    EXPECT_EQ(world.scene().roots()[0]->name, "Phoenix");
}

// ---- Activation.

TEST_F(SceneObjectTest, DeactivatingAParentDisablesChildrenAndReactivatingEnablesThemAgain) {
    SceneObject* parent = world.make("Panel");
    SceneObject* child = world.make("Button", parent);
    child->addComponent<Recorder>("C");
    world.frames(1);
    take();

    parent->setActive(false);
    EXPECT_EQ(take(), (Lines{"C.disable"}));
    // activeSelf() is the object's own switch and activeInHierarchy() also needs its ancestors to
    // be on. Keeping the two apart lets the parent's return bring the child back without the child
    // being touched.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    world.frames(2);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(world.engine.listedCount(0), 0u);

    parent->setActive(true);
    EXPECT_EQ(take(), (Lines{"C.enable"}));
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"C.frame", "C.after"})); // no second create or start
}

TEST_F(SceneObjectTest, AChildSwitchedOffItselfStaysOffWhenItsParentComesBack) {
    SceneObject* parent = world.make("Panel");
    SceneObject* child = world.make("Button", parent);
    child->addComponent<Recorder>("C");
    child->setActive(false);
    parent->setActive(false);
    take();

    parent->setActive(true);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(child->activeInHierarchy());
    child->setActive(true);
    // Only onEnable is expected, because the child was created when its component was added to a
    // then active object.
    EXPECT_EQ(take(), (Lines{"C.enable"}));
}

// Switches its own object off again as soon as it is enabled (a panel that closes itself).
class Shy : public Component {
public:
    void onEnable() override {
        note("Shy.enable");
        object().setActive(false);
    }
    void onDisable() override { note("Shy.disable"); }
};

TEST_F(SceneObjectTest, AnObjectSwitchedOffByItsOwnOnEnableLeavesItsChildrenAsleep) {
    SceneObject* panel = world.make("Panel");
    // Switched off before anything is added, so that Shy's onEnable waits until the child is in
    // place. Otherwise the panel would have closed itself before there was a child to test.
    panel->setActive(false);
    panel->addComponent<Shy>();
    SceneObject* child = world.make("Button", panel);
    child->addComponent<Recorder>("C");

    panel->setActive(true);
    // The panel is switched off while its own activation is still under way. No line of C may
    // appear, so the activation has to look at the panel's state again before going on to the
    // children.
    EXPECT_EQ(take(), (Lines{"Shy.enable", "Shy.disable"}));
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    world.frames(1);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(world.engine.listedCount(0), 0u);
}

TEST_F(SceneObjectTest, DisablingAComponentStopsItsFramesUntilEnabledAgain) {
    auto* r = world.make("Truck")->addComponent<Recorder>("R");
    world.frames(1);
    take();

    r->setEnabled(false);
    EXPECT_EQ(take(), (Lines{"R.disable"}));
    EXPECT_FALSE(r->isActiveAndEnabled());
    EXPECT_EQ(world.engine.listedCount(0), 0u);
    world.frames(1);
    EXPECT_TRUE(take().empty());
    r->setEnabled(true);
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"R.enable", "R.frame", "R.after"}));
}

TEST_F(SceneObjectTest, AComponentDisabledBeforeItsFirstFrameStartsWhenFinallyEnabled) {
    auto* r = world.make("Truck")->addComponent<Recorder>("R");
    r->setEnabled(false);
    world.frames(2);
    take();
    r->setEnabled(true);
    r->setEnabled(false);
    r->setEnabled(true);
    world.frames(1);
    // The start stays owed through any number of switches. The three calls give enable, disable
    // and enable at once, and then a single start at the next frame.
    EXPECT_EQ(take(), (Lines{"R.enable", "R.disable", "R.enable", "R.start", "R.frame", "R.after"}));
}

// ---- Engine lists.

TEST_F(SceneObjectTest, OnlyComponentsThatOverrideAPerFrameHookAreListed) {
    EXPECT_EQ(tw::hooksOf<Quiet>(), tw::HookNone);
    EXPECT_EQ(tw::hooksOf<FrameOnly>(), tw::HookFrame);
    EXPECT_EQ(tw::hooksOf<DerivedFromFrameOnly>(), tw::HookFrame);
    EXPECT_EQ(tw::hooksOf<Recorder>(), tw::HookFrame | tw::HookAfterFrame | tw::HookPhysicsStep);

    SceneObject* o = world.make("Many");
    for (int i = 0; i < 50; ++i)
        o->addComponent<Quiet>("Q");
    o->addComponent<FrameOnly>();
    o->addComponent<DerivedFromFrameOnly>();
    o->addComponent<AfterOnly>();
    o->addComponent<StepCounter>();
    // List 0 holds onFrame, list 1 onAfterFrame and list 2 onPhysicsStep. The two in list 0 are
    // FrameOnly and the type derived from it; the fifty Quiet components add nothing.
    EXPECT_EQ(world.engine.listedCount(0), 2u);
    EXPECT_EQ(world.engine.listedCount(1), 1u);
    EXPECT_EQ(world.engine.listedCount(2), 1u);
    EXPECT_EQ(world.engine.listedCount(7), 0u); // no such list
    world.frames(3);
    // Being listed is not enough: the count of 3 shows that the inherited onFrame is really called
    // on the derived type.
    EXPECT_EQ(o->getComponent<DerivedFromFrameOnly>()->frames, 3);
}

// ---- Finds.

TEST_F(SceneObjectTest, FindsSeeActiveObjectsInTreeOrderAndPathsSeeInactiveOnes) {
    SceneObject* level = world.make("Level");
    SceneObject* a = world.make("AnchorA", level);
    SceneObject* hidden = world.make("Hidden", level);
    SceneObject* b = world.make("AnchorB", hidden);
    SceneObject* c = world.make("AnchorC", level);
    SceneObject* gone = world.make("Gone", level);
    for (SceneObject* o : {a, b, c, gone})
        o->tag = "anchor";
    hidden->setActive(false);
    gone->destroy();
    auto* fa = a->addComponent<FrameOnly>();
    b->addComponent<FrameOnly>();

    EXPECT_EQ(world.scene().findWithTag("anchor"), a);
    // All four objects carry the tag. AnchorB is left out because its parent is inactive, and Gone
    // because it is destroyed, although no frame has removed it yet.
    EXPECT_EQ(world.scene().findAllWithTag("anchor"), (std::vector<SceneObject*>{a, c}));
    EXPECT_EQ(world.scene().findWithTag("nothing"), nullptr);
    EXPECT_EQ(world.scene().findByPath("Level/Hidden/AnchorB"), b);
    EXPECT_EQ(world.scene().findByPath("Level/Gone"), nullptr);
    EXPECT_EQ(world.scene().findByPath("Level/Missing/AnchorB"), nullptr);
    EXPECT_EQ(world.scene().findByPath(""), nullptr);
    EXPECT_EQ(level->findChild("Hidden/AnchorB"), b);
    EXPECT_EQ(level->findChild(""), nullptr);
    // An empty segment matches no child, so a doubled slash makes the path fail and is not
    // skipped.
    EXPECT_EQ(level->findChild("Hidden//AnchorB"), nullptr);
    EXPECT_EQ(b->path(), "Level/Hidden/AnchorB");

    EXPECT_EQ(world.scene().findObjectOfType<FrameOnly>(), fa);
    EXPECT_EQ(world.scene().findObjectsOfType<FrameOnly>().size(), 1u);
    // Passing true lets the search see inactive objects, which adds the component on AnchorB to
    // the one on AnchorA.
    EXPECT_EQ(world.scene().findObjectsOfType<FrameOnly>(true).size(), 2u);
    EXPECT_EQ(level->getComponentInChildren<FrameOnly>(), fa);
    fa->destroy();
    EXPECT_EQ(level->getComponentInChildren<FrameOnly>(), nullptr);
    EXPECT_NE(level->getComponentInChildren<FrameOnly>(true), nullptr);
    // The search upwards begins at the object itself, and here it finds a component although the
    // object is inactive in the hierarchy.
    EXPECT_EQ(b->getComponentInParent<FrameOnly>(), b->getComponent<FrameOnly>());
}

TEST_F(SceneObjectTest, TwoRootsWithOneNameAreBothSearchedByPath) {
    SceneObject* first = world.make("Canvas");
    SceneObject* second = world.make("Canvas");
    world.make("Shop", first);
    SceneObject* buy = world.make("Buy", second);
    // The first Canvas has no Buy, so the search has to go on to the next root of that name and
    // not stop at the first match. When both would fit, the earlier root wins.
    EXPECT_EQ(world.scene().findByPath("Canvas/Buy"), buy);
    EXPECT_EQ(world.scene().findByPath("Canvas"), first);
}

// ---- Re-parenting.

TEST_F(SceneObjectTest, ReparentingKeepsTheWorldPoseOrTheLocalValues) {
    SceneObject* carrier = world.make("Carrier");
    carrier->transform.localPosition = {10, 0, 0};
    carrier->transform.localRotation = tw::Quat::euler(0, 90, 0);
    carrier->transform.localScale = {2, 2, 2};

    SceneObject* kept = world.make("Kept");
    kept->transform.localPosition = {1, 2, 3};
    kept->transform.localRotation = tw::Quat::euler(0, 30, 0);
    // The local values are worked out anew from the world pose. World (1, 2, 3) less the carrier's
    // (10, 0, 0) is (-9, 2, 3); turned back by 90 degrees and halved, it becomes local (-1.5, 1,
    // -4.5).
    kept->setParent(carrier, true);
    EXPECT_EQ(kept->parent(), carrier);
    Vec3 p = kept->transform.position();
    EXPECT_NEAR(p.x, 1, 1e-4f);
    EXPECT_NEAR(p.y, 2, 1e-4f);
    EXPECT_NEAR(p.z, 3, 1e-4f);
    EXPECT_LT(tw::angleBetween(kept->transform.rotation(), tw::Quat::euler(0, 30, 0)), 0.01f);
    EXPECT_NEAR(kept->transform.lossyScale().x, 1, 1e-5f);
    // The parent's scale of 2 has to be cancelled for the world scale to stay 1, so the local
    // scale becomes 1 / 2.
    EXPECT_NEAR(kept->transform.localScale.x, 0.5f, 1e-5f);

    SceneObject* local = world.make("Local");
    local->transform.localPosition = {0, 0, 1};
    local->setParent(carrier, false);
    EXPECT_EQ(local->transform.localPosition, Vec3(0, 0, 1));
    p = local->transform.position(); // scaled by 2, forward turned to +x, then moved
    // In numbers: (0, 0, 1) scaled is (0, 0, 2), turned it is (2, 0, 0), and with the carrier's
    // position added it is (12, 0, 0).
    EXPECT_NEAR(p.x, 12, 1e-4f);
    EXPECT_NEAR(p.z, 0, 1e-4f);

    local->setParent(nullptr, true);
    EXPECT_EQ(local->parent(), nullptr);
    EXPECT_NEAR(local->transform.localPosition.x, 12, 1e-4f);
    // An object that leaves its parent joins the end of the scene's root list, and its sibling
    // index is then counted among the roots.
    EXPECT_EQ(world.scene().roots().back().get(), local);
    EXPECT_EQ(local->siblingIndex(), static_cast<int>(world.scene().roots().size()) - 1);
}

TEST_F(SceneObjectTest, ReparentingRefusesLoopsAndFollowsTheNewParentsActivity) {
    SceneObject* a = world.make("A");
    SceneObject* b = world.make("B", a);
    SceneObject* c = world.make("C", b);
    // C is a descendant of A, so this would cut the whole chain off from the roots in a loop. This
    // request and the next, A under itself, are ignored and leave the tree as it was.
    a->setParent(c);
    a->setParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(c->path(), "A/B/C");

    c->addComponent<Recorder>("C");
    SceneObject* shelf = world.make("Shelf");
    shelf->setActive(false);
    take();
    // Only the parent changes here, yet the hooks run inside setParent, because the activity in
    // the hierarchy is worked out again under the new parent.
    c->setParent(shelf);
    EXPECT_EQ(take(), (Lines{"C.disable"}));
    EXPECT_EQ(b->children().size(), 0u);
    c->setParent(a);
    EXPECT_EQ(take(), (Lines{"C.enable"}));
    EXPECT_EQ(c->path(), "A/C");
}

TEST_F(SceneObjectTest, AnObjectPutUnderADyingParentGoesWithIt) {
    SceneObject* dying = world.make("Dying");
    SceneObject* mover = world.make("Mover");
    mover->addComponent<Quiet>("M");
    Ref<SceneObject> moverRef = mover;
    dying->destroy();
    // The dying object still exists until the frame ends and can take children. Whatever is put
    // under it, moved or newly made, counts as destroyed at once, so no live child is left when
    // its memory goes.
    mover->setParent(dying);
    SceneObject* late = world.make("Late", dying);
    EXPECT_FALSE(moverRef);
    EXPECT_FALSE(Ref<SceneObject>(late));
    world.frames(1);
    EXPECT_TRUE(world.scene().roots().empty());
}

// ---- Allocation of an idle frame.

class IdleRoutines : public Component {
public:
    // Stays false so that the until() condition is never met and the routine is still waiting, and
    // still has to be considered, while the frames are counted.
    bool never = false;
    tw::Routine longWait() { co_await tw::waitSeconds(1000); }
    tw::Routine waitForever() {
        co_await tw::until([this] { return never; });
    }
};

TEST_F(SceneObjectTest, AnIdleFrameAllocatesNothing) {
    SceneObject* root = world.make("Root");
    for (int i = 0; i < 200; ++i)
        world.make("Prop", root)->addComponent<Quiet>("Q");
    for (int i = 0; i < 20; ++i)
        world.make("Mover", root)->addComponent<FrameOnly>();
    world.make("Body", root)->addComponent<StepCounter>();
    world.make("Late", root)->addComponent<AfterOnly>();
    auto* r = world.make("Waiting", root)->addComponent<IdleRoutines>();
    r->startRoutine(r->longWait());
    r->startRoutine(r->waitForever());
    // The waits of 1000 s cannot end here: 123 frames of at most a third of a second each make
    // about 41 s.
    r->invoke([] {}, 1000);
    journal = nullptr; // the quiet ones would note their hooks
    // Uncounted frames first, so that the one-off work of starting components, such as onStart, is
    // over before counting begins.
    world.frames(3);

    allocationCount = 0;
    countAllocations = true;
    ::operator delete(::operator new(16)); // the counter itself works
    // Without this check, a count of zero below could also mean that the replaced operators were
    // not in use at all. A direct call of operator new is not removed by an optimiser the way a
    // new expression may be.
    EXPECT_EQ(allocationCount.load(), 1);
    allocationCount = 0;
    world.frames(120);
    // Switched off before the final check, so that nothing the test framework allocates is counted
    // against the frames.
    countAllocations = false;
    EXPECT_EQ(allocationCount.load(), 0);
}

} // namespace
