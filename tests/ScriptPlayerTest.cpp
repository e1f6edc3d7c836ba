// Loading scripts: a step that names a key or an axis no one reads, a pointer far off any screen,
// or an argument nested past reason is refused at load, naming the step and the reason. Live
// scripts on standard input: a run that looks as it goes plays the same frames as a file of the
// same steps, and a bad line ends the run naming its step.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScriptPlayer.h"
#include "tests/LiveBinary.h"

namespace fs = std::filesystem;

namespace {

class ScriptLoad : public ::testing::Test {
protected:
    fs::path file =
        fs::temp_directory_path() / ("tarnwick-script-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    void TearDown() override { fs::remove(file); }

    // Loads `text` as a script; the error, or "" when it loaded.
    std::string load(const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        app::ScriptPlayer player;
        std::string error;
        return player.load(file.string(), error) ? "" : error;
    }
};

TEST_F(ScriptLoad, KeysAxesAndPointerOutsideWhatTheInputLayerKnowsAreRefused) {
    struct Case {
        std::string step, mentions;
    } cases[] = {
        {R"({"frame": 1, "key": "q", "down": true})", "step 0: no key is named \"q\""},
        {R"({"frame": 1, "key": "Spacebar", "down": true})", "step 0: no key is named \"Spacebar\""},
        {R"({"frame": 1, "key": "", "down": true})", "step 0: no key is named \"\""},
        {R"({"frame": 1, "key": "\u0001", "down": true})", "step 0: no key is named"},
        {R"({"frame": 1, "axis": "Throttle", "value": 1})", "step 0: no axis is named \"Throttle\""},
        {R"({"frame": 1, "axis": "vertical", "value": 1})", "step 0: no axis is named \"vertical\""},
        {R"({"frame": 1, "axis": "Vertical", "value": 1e300})", "step 0: axis needs"},
        {R"({"frame": 1, "pointer": "down", "x": 1e300, "y": 5})", "step 0: pointer needs"},
        {R"({"frame": 1, "pointer": "move", "x": 5, "y": -2e6})", "step 0: pointer needs"},
    };
    for (const Case& c : cases) {
        std::string error = load("[" + c.step + "]");
        EXPECT_NE(error.find(file.string() + ": " + c.mentions), std::string::npos) << c.step << " said: " << error;
    }
}

TEST_F(ScriptLoad, TheNamesTheInputLayerGivesLoad) {
    EXPECT_EQ(load(R"([
        {"frame": 1, "key": "Q", "down": true},
        {"frame": 1, "key": "Space", "down": true},
        {"frame": 1, "key": "Left", "down": true},
        {"frame": 1, "key": "F11", "down": true},
        {"frame": 1, "key": "Escape", "down": false},
        {"frame": 1, "key": "1", "down": false},
        {"frame": 2, "axis": "Horizontal", "value": -1},
        {"frame": 2, "axis": "Vertical", "value": 2},
        {"frame": 2, "axis": "Jump", "value": 1},
        {"frame": 3, "pointer": "down", "x": -1e6, "y": 1e6}
    ])"),
              "");
}

TEST_F(ScriptLoad, ArgumentsNestedPastSixtyFourLevelsAreRefused) {
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    };
    const std::string call = R"({"frame": 1, "call": "@Menu:MainMenu.CurrentPanel", "arg": )";
    EXPECT_EQ(load("[" + call + nested(64) + "}]"), "");
    EXPECT_NE(load("[" + call + nested(65) + "}]").find("step 0: \"arg\" nests deeper than 64 levels"),
              std::string::npos);
    // A field the step's action does not read is held to the same bound.
    EXPECT_NE(
        load(R"([{"frame": 1, "click": "@A", "down": )" + nested(200) + "}]").find("step 0: \"down\" nests deeper"),
        std::string::npos);
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A look as the test reads it: the file's text, whole.
struct Text {
    std::string text;
    bool load(const fs::path& file, std::string& why) {
        text = readText(file);
        if (text.empty()) why = file.string() + " is empty";
        return !text.empty();
    }
};

class LiveScript : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("tarnwick-live-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Result {
        int status = -1;
        std::string out, err;
    };
    // The binary headless with `args`, standard input read from `input`.
    Result run(const std::string& args, const fs::path& input) {
        const fs::path out = dir / "out.txt", err = dir / "err.txt";
        const std::string cmd = std::string(TARNWICK_BINARY) + " --headless " + args + " --data-dir " +
                                (dir / "data").string() + " <" + input.string() + " >" + out.string() + " 2>" +
                                err.string();
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
    }
};

// The first track with the gas held and the wheel turned a while, looked at three times as it
// goes: each look is the scene a file run of the same steps writes at that frame, to the byte, and
// the last is what --dump-scene writes when the run ends there.
TEST_F(LiveScript, ALiveRunLooksAtTheSameScenesAsAFileRunOfItsSteps) {
    const int64_t looks[] = {320, 361, 420};
    live_play::LiveBinary live(dir);
    std::string why;
    ASSERT_TRUE(live.start({"--frames", "420", "--scene", "6"}, why)) << why;
    live.add({{"frame", 300}, {"touch", "down"}, {"id", 1}, {"x", 1170}, {"y", 130}});
    live.add({{"frame", 330}, {"touch", "down"}, {"id", 2}, {"x", 270}, {"y", 110}});
    live.add({{"frame", 390}, {"touch", "up"}, {"id", 2}, {"x", 270}, {"y", 110}});
    std::vector<std::string> seen;
    for (int64_t f : looks) {
        Text t;
        ASSERT_TRUE(live.look(f, t, why)) << why;
        seen.push_back(t.text);
    }
    ASSERT_EQ(live.finish(), 0) << live.errors();
    ASSERT_EQ(live.looksTaken(), 3);
    EXPECT_NE(seen[0], seen[1]) << "the car did not move between looks";

    // The same steps as a file, each look to a file of its own.
    nlohmann::json steps = nlohmann::json::array();
    int k = 0;
    for (nlohmann::json s : live.sent()) {
        if (s.contains("look")) s["look"] = (dir / ("file-look" + std::to_string(k++) + ".json")).string();
        steps.push_back(s);
    }
    const fs::path script = dir / "script.json", dump = dir / "dump.json";
    std::ofstream(script) << steps.dump(1);
    Result r =
        run("--frames 420 --scene 6 --script " + script.string() + " --dump-scene " + dump.string(), "/dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "looked 320\nlooked 361\nlooked 420\n");
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(readText(dir / ("file-look" + std::to_string(i) + ".json")) == seen[i]) << "look " << i;
    EXPECT_TRUE(readText(dump) == seen.back());
}

// A line that is not a step ends the run before the frame it would act in, with one line naming
// its number and the reason, as a bad file does; a step that names nothing fails the run as it acts.
TEST_F(LiveScript, ABadLineEndsTheRunNamingItsStep) {
    const std::string look = (dir / "look.json").string();
    struct Case {
        std::string lines;
        int status;
        std::string said;
    } cases[] = {
        {R"({"frame": 1,)", 2, "stdin: step 0:1:13: malformed JSON"},
        {R"({"frame": 4, "axis": "Vertical", "value": 1})"
         "\n"
         R"({"frame": 3, "axis": "Vertical", "value": 0})",
         2, "stdin: step 1: frame 3 comes before the step above it"},
        {R"({"frame": 5, "look": ")" + look +
             "\"}\n"
             R"({"frame": 5, "axis": "Vertical", "value": 1})",
         2, "stdin: step 1: frame 5 is not after the look at frame 5"},
        {R"({"frame": 2, "look": ""})", 2, "stdin: step 0: look needs the file"},
        {R"({"frame": 2, "click": "@Canvas", "objects": ["Canvas"]})", 2, "stdin: step 0: \"objects\" is for a look"},
        {R"({"frame": 11, "axis": "Vertical", "value": 1})", 2,
         "stdin: step 0: acts at frame 11 but the run has only 10 frames"},
        {R"({"frame": 3, "axis": "Vertical", "value": 1})"
         "\n\n"
         R"({"frame": 4, "click": "@Nothing"})",
         1, "stdin: step 1: no object at @Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const fs::path input = dir / "input.txt";
        std::ofstream(input) << c.lines << "\n";
        Result r = run("--frames 10 --script -", input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind("tarnwick: " + c.said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A file is held to the same order: nothing after a look may act at its frame.
    const fs::path file = dir / "order.json";
    std::ofstream(file) << R"([{"frame": 5, "look": ")" + look + R"("}, {"frame": 5, "key": "Q", "down": true}])";
    app::ScriptPlayer player;
    std::string error;
    EXPECT_FALSE(player.load(file.string(), error));
    EXPECT_NE(error.find("step 1: frame 5 is not after the look at frame 5"), std::string::npos) << error;
}

// The input ending plays the run on to its frames: a look on the way (the title's play button
// tapped before it, so the mode panel shows), nothing after it, and the run goes on to its end.
TEST_F(LiveScript, TheEndOfTheInputPlaysOnToTheLastFrame) {
    const fs::path input = dir / "input.txt", look = dir / "look.json", dump = dir / "dump.json";
    const fs::path some = dir / "some.json";
    std::ofstream(input) << R"({"frame": 2, "click": "@Canvas/Title/PlayButton"})"
                            "\n"
                         << R"({"frame": 3, "look": ")" + some.string() +
                                R"(", "objects": ["Canvas/ModeSelect/NormalButton", "Canvas/Title", "Nothing"]})"
                                "\n"
                         << R"({"frame": 4, "look": ")" + look.string() + "\"}"; // no line break at the end
    Result r = run("--frames 30 --script - --dump-scene " + dump.string(), input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "looked 3\nlooked 4\n");
    // A look at some objects: those that exist, in the scene's order, nothing under or beside them.
    const nlohmann::json part = nlohmann::json::parse(readText(some), nullptr, false);
    ASSERT_TRUE(part.is_object() && part.contains("objects")) << readText(some);
    EXPECT_FALSE(part.contains("materials"));
    std::vector<std::string> paths;
    for (const nlohmann::json& o : part["objects"])
        paths.push_back(o.value("path", ""));
    EXPECT_EQ(paths, (std::vector<std::string>{"Canvas/Title", "Canvas/ModeSelect/NormalButton"}));
    const nlohmann::json seen = nlohmann::json::parse(readText(look), nullptr, false);
    ASSERT_TRUE(seen.is_object() && seen.contains("objects"));
    bool shown = false;
    for (const nlohmann::json& o : seen["objects"])
        if (o.value("path", "") == "Canvas/ModeSelect") shown = o.value("activeInHierarchy", false);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(fs::exists(dump));
}

} // namespace
