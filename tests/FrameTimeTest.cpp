// Where a frame's time goes and how the windowed loop paces frames: the engine's per-stage
// times, and the pacer's deadlines played against tables of frame lengths on a clock of our own.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/FramePacer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "tests/TestWorld.h"

namespace {

using Clock = tw::FramePacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Holds the thread for a while in the hooks a test picks, so the stage it lands in can be told.
class Busy : public tw::Component {
public:
    bool inStep = false, inFrame = false, inAfter = false;
    static void hold() { std::this_thread::sleep_for(milliseconds(5)); }
    void onPhysicsStep() override {
        if (inStep) hold();
    }
    void onFrame() override {
        if (inFrame) hold();
    }
    void onAfterFrame() override {
        if (inAfter) hold();
    }
};

TEST(FrameTime, EachStageCountsTheTimeSpentInItsOwnHooks) {
    struct Case {
        const char* hook;
        bool step, frame, after;
        double tw::Engine::StageTimes::*stage;
    } cases[] = {
        {"onPhysicsStep", true, false, false, &tw::Engine::StageTimes::steps},
        {"onFrame", false, true, false, &tw::Engine::StageTimes::update},
        {"onAfterFrame", false, false, true, &tw::Engine::StageTimes::afterFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        TestWorld w;
        auto* busy = w.make("Busy")->addComponent<Busy>();
        w.frames(1, 0.02f); // started: its hooks run from this frame's update on
        busy->inStep = c.step, busy->inFrame = c.frame, busy->inAfter = c.after;
        w.frames(1, 0.02f); // exactly one fixed step
        const tw::Engine::StageTimes& t = w.engine.stageTimes();
        // Only lower bounds: a sleep lasts at least its length, however busy the machine is.
        EXPECT_GE(t.*c.stage, 5.0);
        EXPECT_GE(t.total(), t.*c.stage);
        EXPECT_GE(t.input, 0.0);
        EXPECT_GE(t.render, 0.0);
    }
}

// Plays `work` (one entry per frame, cycled) through a pacer whose waits end `overshoot` late, as
// a sleep on a busy system does, and answers each frame's length from start to start.
std::vector<double> play(const std::vector<double>& workMs, int frames, double overshootMs, double budgetMs) {
    auto ms = [](double v) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(v));
    };
    Clock::time_point t{};
    tw::FramePacer pacer(t);
    std::vector<double> lengths;
    for (int i = 0; i < frames; ++i) {
        Clock::time_point start = t;
        t += ms(workMs[static_cast<size_t>(i) % workMs.size()]);
        if (auto until = pacer.afterFrame(t, ms(budgetMs))) {
            EXPECT_GE(*until, t) << "frame " << i << ": a wait that ended before it began";
            t = *until + ms(overshootMs);
        }
        lengths.push_back(std::chrono::duration<double, std::milli>(t - start).count());
    }
    return lengths;
}

double mean(const std::vector<double>& v, size_t from = 0) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i)
        s += v[i];
    return s / static_cast<double>(v.size() - from);
}

TEST(FrameTime, ThePacerHoldsTheRateWhileFramesFitOnAverage) {
    const double budget = 1000.0 / 60;
    struct Case {
        const char* what;
        std::vector<double> work;
        double overshoot, meanLength;
    } cases[] = {
        {"light frames wait out the rest of each frame", {4, 10, 2}, 0, budget},
        // Waiting out each frame's own rest would make these 17.3 and 17.5 ms a frame.
        {"a long frame is made up by the next one's shorter wait", {14, 18}, 0, budget},
        {"waits that end late are made up too", {10}, 0.8, budget},
        {"frames that never fit are never made to wait", {20, 25}, 0, 22.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> lengths = play(c.work, 600, c.overshoot, budget);
        EXPECT_NEAR(mean(lengths, 2), c.meanLength, 0.02);
    }
}

TEST(FrameTime, AfterAStallThePacerStartsAgainInsteadOfRushingFrames) {
    const double budget = 1000.0 / 60;
    // A 250 ms load, then light frames: each of them is a whole frame long at once.
    std::vector<double> work(200, 5.0);
    work[10] = 250;
    std::vector<double> lengths = play(work, 200, 0, budget);
    EXPECT_NEAR(lengths[10], 250, 1e-6);
    for (size_t i = 11; i < lengths.size(); ++i)
        ASSERT_NEAR(lengths[i], budget, 1e-3) << "frame " << i;
    // As fast as the loop goes: never a wait.
    std::vector<double> unpaced = play({3, 7}, 50, 0, 0);
    for (size_t i = 0; i < unpaced.size(); ++i)
        EXPECT_DOUBLE_EQ(unpaced[i], i % 2 ? 7 : 3);
}

// A frame left to be shown late is shown by the next draw, before it draws, or by present(): never
// dropped, never shown twice.
TEST(FrameTime, AFrameLeftToBeShownLateIsShownOnceByTheNextDrawOrByPresent) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    // A window of its own on the offscreen driver, kept to the end of the process as the shared
    // context's is (Mesa frees part of its state only then).
    static tw::Window* window = [] {
        tw::WindowOptions o;
        o.hidden = true;
        o.resizable = false;
        o.width = 64, o.height = 64;
        std::string why;
        return tw::Window::open(o, why).release();
    }();
    ASSERT_TRUE(window) << "no window on the offscreen driver";
    window->makeCurrent();
    {
        TestWorld world;
        tw::Renderer renderer(*window, nullptr);
        ASSERT_TRUE(renderer.ok()) << renderer.error();
        auto shown = [&] { return window->swapCount(); };
        const unsigned long long before = shown();
        renderer.render();
        EXPECT_EQ(shown(), before + 1) << "on time: each frame shown as it is drawn";
        renderer.presentLate = true;
        renderer.render();
        EXPECT_EQ(shown(), before + 1);
        EXPECT_TRUE(renderer.presentPending());
        renderer.render(); // shows the one before, then leaves its own
        EXPECT_EQ(shown(), before + 2);
        renderer.present();
        renderer.present();
        EXPECT_EQ(shown(), before + 3);
        EXPECT_FALSE(renderer.presentPending());
        renderer.drawing = false; // a run that draws nothing shows nothing
        renderer.render();
        renderer.present();
        EXPECT_EQ(shown(), before + 3);
    }
    ASSERT_TRUE(tw::OffscreenContext::acquire(error)) << error;
}

} // namespace
