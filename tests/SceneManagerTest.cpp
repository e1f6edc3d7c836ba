// The build list and scene switches: a load takes effect after the frame that asked for it; an
// asynchronous load waits at 0.9 until activation is allowed; bad indices and bad files fail
// without touching the running scene.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Assets.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneManager.h"
#include "tests/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using tw::Json;

// Null outside a running test body, so note() drops lines from lifecycle calls made while the
// fixture is being built or torn down.
std::vector<std::string>* journal = nullptr;
void note(const std::string& line) {
    if (journal) journal->push_back(line);
}

// Writes its lifecycle calls into the journal as "label.event", so a test can compare the exact
// order of a scene switch. The two function members let a test run code inside a frame's
// callbacks; an empty one is skipped.
class Marker : public tw::Component {
public:
    std::string label;
    std::function<void()> duringFrame, afterFrame;
    void onCreate() override { note(label + ".create"); }
    void onStart() override { note(label + ".start"); }
    void onFrame() override {
        if (duringFrame) duringFrame();
    }
    void onAfterFrame() override {
        if (afterFrame) afterFrame();
    }
    void onDestroy() override { note(label + ".destroy"); }
    static void describe(tw::Describe<Marker>& d) { d.field("label", &Marker::label); }
};

// The label serves as both object name and Marker label: sceneWith("Menu") gives one object "Menu"
// whose Marker notes "Menu.create", "Menu.start" and "Menu.destroy".
Json sceneWith(const std::string& label) {
    Json marker = {{"type", "SmMarker"}, {"label", label}};
    Json object = {{"name", label}, {"components", Json::array({marker})}};
    return {{"objects", Json::array({object})}};
}

class SceneManagerTest : public testing::Test {
protected:
    // The old asset root is saved in the initializer list because the body replaces it, and the
    // destructor needs it to restore the shared setting for later tests.
    SceneManagerTest() : previousRoot(tw::Assets::root()) {
        // The process id keeps test processes running side by side out of each other's folders;
        // the remove_all clears whatever an earlier process with the same id left behind.
        dir = fs::temp_directory_path() / ("tarnwick-scenes-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        tw::Assets::setRoot(dir.string());
        tw::ComponentRegistry::instance().add<Marker>("SmMarker");
        write("scenes/menu.json", sceneWith("Menu").dump());
        write("scenes/level.json", sceneWith("Level").dump());
        write("scenes/broken.json", "{\"objects\": [");
        // Well-formed JSON with an unregistered component type, so it fails later than
        // broken.json, which already stops the parser.
        write("scenes/unknown.json", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
        write("build.json",
              R"(["scenes/menu.json", "scenes/level.json", "scenes/broken.json", "scenes/unknown.json"])");
        std::string error;
        EXPECT_TRUE(manager.loadBuildList(tw::Assets::path("build.json"), error)) << error;
    }
    ~SceneManagerTest() override {
        // Members are destroyed after this body, so the journal must be cut off first: Markers
        // that die with the world then note nothing, and no pointer to this test's lines survives
        // it.
        journal = nullptr;
        tw::Assets::setRoot(previousRoot);
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        fs::remove_all(dir, ec);
    }
    void SetUp() override { journal = &lines; }

    void write(const std::string& relative, const std::string& text) {
        fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the caller goes on to load it.
        std::ofstream(p) << text;
    }
    // Empties the journal as it returns it, so each call yields only the events since the previous
    // one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    tw::SceneObject* root() { return world.scene().roots().empty() ? nullptr : world.scene().roots()[0].get(); }
    // Runs frames until the worker has parsed the file (it never takes long; the bound only
    // keeps a broken worker from hanging the run).
    void framesUntilReady(const tw::SceneLoad& load) {
        for (int i = 0; i < 2000 && load.progress() < 0.9f && !load.failed(); ++i) {
            world.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Loads build index `index` in the background until the worker is done with it and two frames
    // more, with build index 0 open: the load fails, keeps that scene and logs one line, the line
    // handed back with the load (null, with a failure, when no load was started).
    std::shared_ptr<tw::SceneLoad> failedLoad(int index, std::string& line) {
        // Capturing starts before the load is requested, so a line logged straight away is counted
        // too.
        tw::Log::Capture log;
        auto load = manager.loadSceneAsync(index);
        if (!load) {
            ADD_FAILURE() << "no load was started";
            return load;
        }
        framesUntilReady(*load);
        // The wait above can also end at 0.9 with the load not yet failed, as parsing may succeed
        // where building the scene does not. The extra frames let that failure appear, and would
        // expose a log line repeated every frame.
        world.frames(2);
        EXPECT_TRUE(load->failed());
        EXPECT_EQ(manager.activeBuildIndex(), 0);
        EXPECT_EQ(log.lines().size(), 1u);
        line = log.lines().empty() ? std::string() : log.lines()[0];
        return load;
    }

    std::string previousRoot;
    fs::path dir;
    std::vector<std::string> lines;
    TestWorld world;
    // Must stay below world: members are built in declaration order and this one takes
    // world.engine. It is also destroyed before the world.
    tw::SceneManager manager{world.engine};
};

using Lines = std::vector<std::string>;

TEST_F(SceneManagerTest, TheBuildListNamesTheScenesByIndex) {
    EXPECT_EQ(manager.sceneCount(), 4);
    EXPECT_EQ(manager.scenes()[1], "scenes/level.json");
    EXPECT_EQ(manager.sceneFile(1), tw::Assets::path("scenes/level.json"));
    // With four scenes the valid indices are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(manager.sceneFile(4), "");
    EXPECT_EQ(manager.sceneFile(-1), "");

    struct Case {
        const char* text;
        const char* error; // after "<file>: "
    };
    const Case cases[] = {
        {"[]", "$: expected a non-empty array of scene files"},
        {"{}", "$: expected a non-empty array of scene files"},
        {R"(["a.json", 3])", "$[1]: expected a scene file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write("bad.json", c.text);
        std::string error;
        EXPECT_FALSE(manager.loadBuildList(tw::Assets::path("bad.json"), error));
        EXPECT_EQ(error, tw::Assets::path("bad.json") + ": " + c.error);
        EXPECT_EQ(manager.sceneCount(), 4); // the old list stays
    }
}

TEST_F(SceneManagerTest, OpenNowBuildsTheSceneAtOnce) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    // The scene file holds no scene name; "menu" comes from the file name, while "Menu" is the
    // object inside.
    EXPECT_EQ(world.scene().name(), "menu");
    // No frame has run yet, so there is a create but no start.
    EXPECT_EQ(take(), (Lines{"Menu.create"}));

    EXPECT_FALSE(manager.openNow(2, error));
    EXPECT_NE(error.find("broken.json:1:"), std::string::npos) << error;
    EXPECT_FALSE(manager.openNow(3, error));
    EXPECT_NE(error.find("unknown.json: $.objects[0].components[0].type: unknown component type Nope"),
              std::string::npos)
        << error;
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    // An empty journal shows that neither failed open destroyed the Menu object.
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneManagerTest, LoadSceneTakesEffectAfterTheFrame) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    world.frames(1);
    take();

    auto* menu = root()->getComponent<Marker>();
    // Starts at -1, which is no valid index, so the check for 0 below also proves that the
    // after-frame callback ran.
    int sceneSeenAfterTheCall = -1;
    menu->duringFrame = [&] {
        menu->duringFrame = nullptr;
        EXPECT_TRUE(manager.loadScene(1));
    };
    menu->afterFrame = [&] { sceneSeenAfterTheCall = manager.activeBuildIndex(); };
    world.frames(1);
    EXPECT_EQ(sceneSeenAfterTheCall, 0);
    EXPECT_EQ(manager.activeBuildIndex(), 1);
    // The old scene is torn down before the new one is created, both within the frame call that
    // requested the load. Level's start waits for the next frame.
    EXPECT_EQ(take(), (Lines{"Menu.destroy", "Level.create"}));
    world.frames(1);
    EXPECT_EQ(take(), (Lines{"Level.start"}));
}

TEST_F(SceneManagerTest, AnAsyncLoadWaitsAtNineTenthsUntilActivationIsAllowed) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    world.frames(1);
    take();

    std::shared_ptr<tw::SceneLoad> load = manager.loadSceneAsync(1);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->buildIndex(), 1);
    load->allowSceneActivation = false;
    float last = 0;
    for (int i = 0; i < 2000 && load->progress() < 0.9f; ++i) {
        world.frames(1);
        // Progress may stand still between frames but must never go backwards.
        EXPECT_GE(load->progress(), last);
        last = load->progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FLOAT_EQ(load->progress(), 0.9f);
    // Thirty more frames show that the load really is held: progress stays at 0.9 and Menu is not
    // destroyed.
    world.frames(30);
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    EXPECT_TRUE(take().empty());

    load->allowSceneActivation = true;
    world.frames(1);
    EXPECT_TRUE(load->isDone());
    EXPECT_FALSE(load->failed());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(manager.activeBuildIndex(), 1);
    EXPECT_EQ(take(), (Lines{"Menu.destroy", "Level.create"}));
}

TEST_F(SceneManagerTest, AnAsyncLoadOfABadFileFailsAndKeepsTheScene) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    for (int index : {2, 3}) {
        SCOPED_TRACE(index);
        std::string line;
        auto load = failedLoad(index, line);
        ASSERT_NE(load, nullptr);
        // isDone stays false for a failed load, so code that waits on it alone would never finish;
        // it has to look at failed() as well.
        EXPECT_FALSE(load->isDone());
        EXPECT_NE(line.find(index == 2 ? "broken.json:1:" : "unknown.json: $.objects[0].components[0].type"),
                  std::string::npos)
            << line;
    }
}

// The worker shares the file reader: what it refuses fails the load with one line, on whichever
// thread it is read, and never takes the game down or stalls it.
TEST_F(SceneManagerTest, AFileTheReaderRefusesFailsTheLoadWithOneLine) {
    write("scenes/number.json", R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})");
    // The outer object is level 1 and each bracket adds one, so the 256th bracket is level 257.
    // The text before the brackets is 12 characters long, which puts that bracket at column 12 +
    // 256 = 268.
    write("scenes/deep.json", "{\"objects\": " + std::string(300, '[') + std::string(300, ']') + "}");
    // Nothing ever writes to this pipe, and a plain blocking open for reading would wait for a
    // writer. The load must therefore refuse it by its file type.
    ASSERT_EQ(::mkfifo((dir / "scenes/pipe.json").c_str(), 0600), 0);
    manager.setBuildList({"scenes/menu.json", "scenes/number.json", "scenes/deep.json", "scenes/pipe.json", "scenes"});
    // Lined up with the build list by index; entry 0 is the valid menu scene, so the loop starts
    // at 1.
    const char* said[] = {"", "number.json:1:41: number 1e400 is beyond the range of a number",
                          "deep.json:1:268: nested deeper than 256 levels", "pipe.json: is a pipe, not a regular file",
                          "scenes: is a folder, not a regular file"};
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    for (int index = 1; index < 5; ++index) {
        SCOPED_TRACE(index);
        std::string line;
        ASSERT_NE(failedLoad(index, line), nullptr);
        EXPECT_NE(line.find(said[index]), std::string::npos) << line;
        // The same file read directly through openNow must give the same message as the background
        // load.
        EXPECT_FALSE(manager.openNow(index, error));
        EXPECT_NE(error.find(said[index]), std::string::npos) << error;
        ASSERT_EQ(manager.check(index).size(), 1u);
    }
}

TEST_F(SceneManagerTest, AnUnknownIndexFailsCleanly) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    world.frames(1);
    take();
    tw::Log::Capture log;
    for (int index : {-1, 4, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(manager.loadScene(index));
        EXPECT_EQ(manager.loadSceneAsync(index), nullptr);
        EXPECT_FALSE(manager.openNow(index, error));
        EXPECT_EQ(error, "no scene with build index " + std::to_string(index) + " (the build list has 4)");
        // An unknown index counts as an error here; an empty result would read as a valid scene.
        EXPECT_EQ(manager.check(index).size(), 1u);
    }
    // Three indices with two lines each, matching loadScene and loadSceneAsync, which have no
    // error parameter. openNow and check hand their errors back to the caller.
    EXPECT_EQ(log.lines().size(), 6u);
    world.frames(2);
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneManagerTest, ALoadWhoseSceneLeftTheBuildListFails) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    auto load = manager.loadSceneAsync(1);
    ASSERT_NE(load, nullptr);
    // Holds the parsed scene at 0.9 so that the build list can change between reading and
    // activation.
    load->allowSceneActivation = false;
    framesUntilReady(*load);
    // Index 1 was valid when the load began, but the list now has one entry, so the load fails on
    // activation instead of opening a scene that is no longer listed.
    manager.setBuildList({"scenes/menu.json"});
    tw::Log::Capture log;
    load->allowSceneActivation = true;
    world.frames(1);
    EXPECT_TRUE(load->failed());
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SceneManagerTest, CheckReportsEveryErrorWithoutTouchingTheScene) {
    std::string error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    // Drops "Menu.create", so the empty journal at the end proves that check neither created
    // Level's Marker nor destroyed Menu's.
    take();
    EXPECT_TRUE(manager.check(1).empty());
    ASSERT_EQ(manager.check(3).size(), 1u);
    EXPECT_EQ(manager.check(2).size(), 1u);
    EXPECT_EQ(manager.activeBuildIndex(), 0);
    EXPECT_TRUE(take().empty());
}

} // namespace
