// Resumable routines and delayed invocations: what each wait counts, where in the frame it
// resumes, the pause (time scale 0), and routines ending with the component that owns them.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "tests/TestWorld.h"

namespace {

using tw::Component;
using tw::Routine;
using tw::SceneObject;
using tw::Time;

// Points at the fixture's lines only between SetUp and TearDown. Outside that span it is null and
// note drops its line, so components still going away with the world after TearDown cannot write
// to a finished test's journal.
std::vector<std::string>* journal = nullptr;
void note(const std::string& line) {
    if (journal) journal->push_back(line);
}

// Counts its own destruction, so a test can tell that a routine's frame (and its locals) went.
struct Sentinel {
    int* destroyed;
    explicit Sentinel(int* counter) : destroyed(counter) {}
    ~Sentinel() { ++*destroyed; }
};

class Runner : public Component {
public:
    std::function<void()> duringFrame;
    int tally = 0; // touched by the guard below when a routine's frame goes
    // 0 stands for not resumed yet: the tests compare with it, and the loop in the waits test
    // stops on it. A test that reuses the runner must set it back itself.
    uint64_t resumedInFrame = 0;

    void onFrame() override {
        note("frame");
        if (duringFrame) duringFrame();
    }
    void onAfterFrame() override { note("after"); }

    // The label is taken by value because the coroutine frame keeps its own copy. A reference to
    // the caller's temporary string would dangle by the time the routine resumes.
    Routine waitThenNote(float seconds, std::string label) {
        note(label + ".begin");
        co_await tw::waitSeconds(seconds);
        resumedInFrame = Time::frameCount();
        note(label + ".end");
    }
    Routine nextThenEnd() {
        co_await tw::nextFrame();
        note("next");
        co_await tw::endOfFrame();
        note("endOfFrame");
    }
    Routine endOfThisFrame() {
        co_await tw::endOfFrame();
        note("endOfFrame");
    }
    // By value for the same reason as the label above: the predicate has to outlive the call that
    // made the routine, and is then moved into the wait.
    Routine untilThenNote(std::function<bool()> pred) {
        co_await tw::until(std::move(pred));
        resumedInFrame = Time::frameCount();
        note("until");
    }
    Routine holdSentinel(int* destroyed) {
        // The loop below has no exit, so this local can go only when the frame itself is destroyed
        // from outside. A count of 1 therefore proves that the frame went.
        Sentinel s(destroyed);
        for (;;) {
            co_await tw::nextFrame();
            note("tick");
        }
    }
    // Its local touches the owner as the frame goes: the frame must go while the owner is still
    // there.
    Routine touchOwnerOnExit() {
        struct Touch {
            Runner* owner;
            ~Touch() { ++owner->tally; }
        } touch{this};
        // Long enough that the routine is still waiting when its scene is replaced, so the guard
        // runs because the frame is destroyed and not because the body ended.
        co_await tw::waitSeconds(100);
    }
    Routine throwAfterAFrame() {
        co_await tw::nextFrame();
        throw std::runtime_error("winch cable snapped");
    }
    Routine fanOut(int count) {
        co_await tw::nextFrame();
        // Each child runs to its own first wait inside startRoutine, so all the child.begin lines
        // come before "fanned", while this routine is itself being resumed.
        for (int i = 0; i < count; ++i)
            startRoutine(waitThenNote(0, "child"));
        note("fanned");
    }
};

class RoutineTest : public testing::Test {
protected:
    void SetUp() override {
        journal = &lines;
        runner = world.make("Menu")->addComponent<Runner>();
        // Without this frame, the runner's first frame would fall inside the test and mix with
        // what it counts. The lines that the frame noted are cleared next.
        world.frames(1); // started
        lines.clear();
    }
    void TearDown() override {
        journal = nullptr;
        // The time scale is global state, so a test that paused or slowed time would otherwise
        // hand that on to the next one.
        Time::setScale(1);
    }
    // Empties the journal as it reads it, so a second call in a test sees only what was noted
    // since the first.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }

    std::vector<std::string> lines;
    TestWorld world;
    Runner* runner = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(RoutineTest, ARoutineRunsAtOnceUpToItsFirstWait) {
    runner->startRoutine(runner->waitThenNote(1, "fade"));
    EXPECT_EQ(take(), (Lines{"fade.begin"}));
    EXPECT_EQ(world.engine.routineCount(), 1u);
}

TEST_F(RoutineTest, WaitsAndInvocationsEndAfterTheirScaledSeconds) {
    struct Case {
        float seconds, dt, scale;
        // Seconds divided by dt times scale, and at least 1. For example, 1 s at dt 0.25 and scale
        // 0.5 gains 0.125 s a frame and takes 8 frames.
        int frames; // frames until it resumes
    };
    const Case cases[] = {
        {1, 0.25f, 1, 4},    {1, 0.1f, 1, 10}, {0.5f, 1.0f / 60, 1, 30},
        {2, 0.02f, 1, 100}, // 0.02 is a little under 0.02 as a float; a hundred of them still make 2 s
        {1, 0.25f, 0.5f, 8}, {0, 0.25f, 1, 1}, // no wait at all still waits for the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wait " + std::to_string(c.seconds) + " dt " + std::to_string(c.dt) + " scale " +
                     std::to_string(c.scale));
        Time::setScale(c.scale);
        // The frame count runs on from case to case, so each case measures from its own start.
        uint64_t start = Time::frameCount();
        runner->resumedInFrame = 0;
        uint64_t invokedInFrame = 0;
        runner->startRoutine(runner->waitThenNote(c.seconds, "w"));
        runner->invoke([&] { invokedInFrame = Time::frameCount(); }, c.seconds);
        // Bounded two frames past the expected one, so a routine that never resumes fails the
        // checks below instead of looping forever.
        for (int i = 0; i < c.frames + 2 && runner->resumedInFrame == 0; ++i)
            world.frames(1, c.dt);
        // One frame more, so that an invocation running a frame later than the routine still
        // records its number, and the mismatch shows.
        world.frames(1, c.dt);
        EXPECT_EQ(runner->resumedInFrame, start + static_cast<uint64_t>(c.frames));
        EXPECT_EQ(invokedInFrame, start + static_cast<uint64_t>(c.frames));
    }
}

TEST_F(RoutineTest, TimeScaleZeroFreezesWaitsAndInvocations) {
    int invoked = 0;
    runner->startRoutine(runner->waitThenNote(1, "w"));
    runner->invoke([&] { ++invoked; }, 1);
    // Half of the one second passes here. The 200 paused frames add nothing, the next frame brings
    // 0.75 s, which is too little, and the one after it brings the full second.
    world.frames(2, 0.25f);
    Time::setScale(0);
    world.frames(200, 0.25f);
    EXPECT_EQ(runner->resumedInFrame, 0u);
    EXPECT_EQ(invoked, 0);
    Time::setScale(1);
    world.frames(1, 0.25f);
    EXPECT_EQ(runner->resumedInFrame, 0u);
    world.frames(1, 0.25f);
    EXPECT_EQ(runner->resumedInFrame, Time::frameCount());
    EXPECT_EQ(invoked, 1);
}

TEST_F(RoutineTest, EachWaitResumesAtItsStageOfTheFrame) {
    // Everything is started from inside onFrame, so each wait still has the later stages of the
    // same frame ahead of it.
    runner->duringFrame = [&] {
        runner->duringFrame = nullptr;
        runner->startRoutine(runner->nextThenEnd());
        runner->startRoutine(runner->endOfThisFrame());
        runner->invoke([] { note("invoke"); }, 0);
    };
    world.frames(1);
    // An invocation without delay, made in onFrame, still runs in this frame, between onFrame and
    // onAfterFrame. The end-of-frame wait comes after both, and nextThenEnd stays silent until the
    // next frame.
    EXPECT_EQ(take(), (Lines{"frame", "invoke", "after", "endOfFrame"}));
    world.frames(1);
    // Having resumed in the routine stage, nextThenEnd then waits for the end of the frame and
    // gets it in this same frame, not one later.
    EXPECT_EQ(take(), (Lines{"frame", "next", "after", "endOfFrame"}));
    EXPECT_EQ(world.engine.routineCount(), 0u);
}

TEST_F(RoutineTest, UntilChecksOncePerFrameAndResumesTheFrameItHolds) {
    int checks = 0;
    bool open = false;
    runner->startRoutine(runner->untilThenNote([&] {
        ++checks;
        return open;
    }));
    world.frames(3);
    // Three frames give three checks, so starting the routine does not test the predicate itself.
    EXPECT_EQ(checks, 3);
    open = true;
    world.frames(1);
    EXPECT_EQ(runner->resumedInFrame, Time::frameCount());
    world.frames(2);
    // The fourth check found it true and ended the wait. The two further frames add none.
    EXPECT_EQ(checks, 4);
}

TEST_F(RoutineTest, ARoutineEndsWithItsOwner) {
    runner->setEnabled(false); // only the owners below may speak
    struct Case {
        const char* what;
        bool wholeObject;
    };
    for (const Case c : {Case{"object destroyed", true}, Case{"component destroyed", false}}) {
        SCOPED_TRACE(c.what);
        auto* owner = world.make("Owner")->addComponent<Runner>();
        int destroyed = 0, invoked = 0;
        owner->startRoutine(owner->holdSentinel(&destroyed));
        owner->invoke([&] { ++invoked; }, 0.5f);
        world.frames(2);
        // Throws away the ticks and frame lines of the living owner, so that whatever appears
        // later was noted after its end.
        take();

        if (c.wholeObject)
            owner->object().destroy();
        else
            owner->destroy();
        // destroy is called between frames. The frame after it is all the routine gets before its
        // locals must be gone.
        world.frames(1);
        EXPECT_EQ(destroyed, 1); // the frame went, with its locals
        world.frames(60);
        EXPECT_TRUE(take().empty()) << "no more ticks, frames or invocations";
        EXPECT_EQ(invoked, 0);
    }
    EXPECT_EQ(world.engine.routineCount(), 0u);
}

TEST_F(RoutineTest, RoutinesOfAReplacedSceneGoBeforeTheirOwners) {
    // The frame's local writes to its owner as it goes; ASan tells if the owner went first.
    runner->startRoutine(runner->touchOwnerOnExit());
    int invokedAfterwards = 0;
    runner->invoke([&] { ++invokedAfterwards; }, 0.5f);
    // No frame runs between this and the next check, so the routines must go within the call. The
    // runner belonged to the old scene, so nothing below touches it.
    world.engine.replaceScene(std::make_unique<tw::Scene>("next", 1));
    EXPECT_EQ(world.engine.routineCount(), 0u);
    world.frames(60);
    EXPECT_EQ(invokedAfterwards, 0);
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineAndIsLoggedWithTheOwnersPath) {
    tw::Log::Capture log;
    SceneObject* rig = world.make("Rig");
    auto* owner = world.make("Winch", rig)->addComponent<Runner>();
    owner->startRoutine(owner->throwAfterAFrame());
    // A second routine on the same owner shows that the exception ends only the routine that threw
    // it: this one must still reach its end.
    owner->startRoutine(owner->waitThenNote(0, "other"));
    world.frames(3);
    EXPECT_EQ(world.engine.routineCount(), 0u);
    Lines got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "other.end"), got.end());
    // One line for one exception: it is neither logged again in the later frames nor joined by a
    // message from the other routine.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string& line = log.lines()[0];
    EXPECT_NE(line.find("Rig/Winch"), std::string::npos) << line;
    EXPECT_NE(line.find("winch cable snapped"), std::string::npos) << line;
}

TEST_F(RoutineTest, RoutinesAndInvocationsStartedWhileResumingWaitTheirTurn) {
    runner->startRoutine(runner->fanOut(100));
    int chained = 0;
    // Made during the routine stage, the inner invocation waits a frame although its delay is 0.
    // One made earlier, in onFrame, still runs in the same frame.
    runner->invoke(
        [&] {
            ++chained;
            runner->invoke([&] { ++chained; }, 0);
        },
        0);
    world.frames(1);
    EXPECT_EQ(chained, 1); // the invocation it made waits for the next frame's routine stage
    Lines got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "fanned"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "child.begin"), 100);
    // The children wait 0 seconds and were started in this frame's routine stage, so none may end
    // before the next frame.
    EXPECT_EQ(std::count(got.begin(), got.end(), "child.end"), 0);
    world.frames(1);
    EXPECT_EQ(chained, 2);
    got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "child.end"), 100);
    EXPECT_EQ(world.engine.routineCount(), 0u);
}

} // namespace
