// The tarnwick binary as a player, a level designer or a script uses it: headless runs, the prefs
// and check-scenes tools, scripts, and clear failures for bad input.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/Calendar.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one finished process. A status of -1 means no normal exit was seen. A crash inside
// the shell may instead arrive as 128 plus the signal number, so neither form can pass for the 0,
// 1 or 2 the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads the whole file in one go. A file that cannot be opened gives an empty string, the same as
// an empty file, so a caller that cares must also check the exit status or look for expected text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own folder, in which prefs, scripts, dumps and captured output live. Every
// call of run() starts a new process, so what one run hands to the next goes through files here,
// mainly the prefs under data().
class CommandLine : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // The process id keeps test binaries running side by side apart, and the test's name keeps
        // the tests of one process apart.
        dir = fs::temp_directory_path() / ("tarnwick-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by a killed run could bear the same name.
        // Its old prefs would spoil the tests that count on a fresh install.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT too, since that only leaves the test's body.
    void TearDown() override { fs::remove_all(dir); }

    // Only names the folder and does not create it, so the first run of a test meets a data folder
    // that does not exist yet. Passing the same path to later runs is what carries prefs from one
    // process to another.
    std::string data() const { return (dir / "data").string(); }

    // Runs the binary (or a link to it) with `args` (already shell-quoted where needed).
    Result run(const std::string& args, const std::string& env = "", const std::string& binary = TARNWICK_BINARY) {
        // Both files are reused and emptied by the shell at each run, which is why their text is
        // copied into the Result before returning.
        fs::path out = dir / "out.txt", err = dir / "err.txt";
        // `env` stands before the binary, so it can hold variable assignments or a whole `env -u
        // NAME` command. Input comes from /dev/null so that a read from the terminal ends at once
        // instead of waiting for a person.
        std::string cmd = env + " " + binary + " " + args + " >" + out.string() + " 2>" + err.string() + " </dev/null";
        // Blocks until the process ends; there is no time limit here, so a run must end by its
        // frame count, its script or an error.
        int raw = std::system(cmd.c_str());
        Result r;
        // std::system returns a packed wait status, not the exit code: an exit with 2 would read
        // as 512 on Linux without the macro.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }

    // Replaces any earlier file of the same name in the test's folder and returns its full path,
    // ready for a command line.
    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a process is started on it.
        std::ofstream(p) << text;
        return p;
    }
};

TEST_F(CommandLine, FreshInstallSeedsExactlyTheFirstRunKeysAndASecondRunChangesNothing) {
    // The daily reward dates its first check today; the run may begin on one day and end on the next.
    const std::string dayBefore = tw::Calendar::format(tw::Calendar::today());
    Result first = run("--headless --frames 5 --data-dir " + data());
    const std::string dayAfter = tw::Calendar::format(tw::Calendar::today());
    ASSERT_EQ(first.status, 0) << first.err;
    Result list = run("prefs list --data-dir " + data());
    ASSERT_EQ(list.status, 0) << list.err;
    // The complete listing, tab-separated and sorted by key. It is compared as a whole, so a key
    // added to or dropped from the first run fails the test just as a changed value does.
    auto expected = [](const std::string& day) {
        return "BoughtVehicle0\tint\t1\n"
               "ControlMode\tstring\tStr\n"
               "CurrentLevelNumber\tint\t0\n"
               "CurrentVehicle\tint\t0\n"
               "DailyRewardPending\tint\t1\n"
               "GameScore\tint\t0\n"
               "PlayGameCount\tint\t1\n"
               "PlayeOldDate\tstring\t" +
               day +
               "\n"
               "QualitySettings\tint\t1\n"
               "Sensitivity\tfloat\t1\n";
    };
    // Only the date can differ between the two texts. If midnight passed during the run, either
    // day is a right answer.
    EXPECT_TRUE(list.out == expected(dayBefore) || list.out == expected(dayAfter)) << list.out;
    ASSERT_EQ(run("--headless --frames 5 --data-dir " + data()).status, 0);
    // A second run on a later day moves the daily streak on, as it should; on the same day it
    // changes nothing at all.
    if (tw::Calendar::format(tw::Calendar::today()) == dayBefore) {
        // PlayGameCount is part of this text, so a second start on the same day must leave it at 1
        // too.
        EXPECT_EQ(run("prefs list --data-dir " + data()).out, list.out);
    }
}

TEST_F(CommandLine, PrefsToolGetsSetsAndErases) {
    ASSERT_EQ(run("prefs set GameScore int 25000 --data-dir " + data()).status, 0);
    ASSERT_EQ(run("prefs set Sensitivity float 0.35 --data-dir " + data()).status, 0);
    ASSERT_EQ(run("prefs set ControlMode string Buttons --data-dir " + data()).status, 0);

    Result get = run("prefs get Sensitivity --data-dir " + data());
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "0.35\n"); // the shortest text that reads back as the same float
    Result missing = run("prefs get NoSuchKey --data-dir " + data());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");

    // GameScore was set first but is listed second: the order is that of the keys, not of the
    // writes.
    EXPECT_EQ(run("prefs list --data-dir " + data()).out,
              "ControlMode\tstring\tButtons\nGameScore\tint\t25000\nSensitivity\tfloat\t0.35\n");
    ASSERT_EQ(run("prefs erase GameScore --data-dir " + data()).status, 0);
    EXPECT_EQ(run("prefs get GameScore --data-dir " + data()).status, 1);
    // Without a key, erase empties the whole store.
    ASSERT_EQ(run("prefs erase --data-dir " + data()).status, 0);
    EXPECT_EQ(run("prefs list --data-dir " + data()).out, "");
}

TEST_F(CommandLine, BadOptionsAndValuesFailWithOneClearLine) {
    // `mentions` is a piece of the error text, enough to show that the run failed for this reason
    // and not for another.
    struct Case {
        std::string args, mentions;
    } cases[] = {
        {"--frames 5", "--frames is for --headless"},
        {"--headless", "--headless needs --frames"},
        {"--headless --frames -3", "--frames"},
        {"--headless --frames 5 --dt zero", "--dt"},
        {"--headless --frames 5 --seed x", "--seed"},
        {"--headless --frames 5 --monkey -1", "--monkey needs a seed"},
        {"--monkey 3", "--monkey is for --headless"},
        {"prefs list --monkey 3", "takes no game options"},
        {"--bogus", "unknown option --bogus"},
        {"fly", "unknown command \"fly\""},
        {"prefs set GameScore int 12.5", "not a 32-bit int"},
        {"prefs set GameScore float nan", "not a float"},
        {"prefs set GameScore bytes 1", "int, float or string"},
        {"prefs get", "wrong words"},
        {"--headless --frames 3 --scene 99", "no scene with build index 99"},
        {"--headless --frames 3 --setting nosuch.thing=1", "unknown setting \"nosuch.thing\""},
        {"--headless --frames 3 --setting nothing", "--setting needs KEY=VALUE"},
        {"prefs list --setting a=b", "takes no game options"},
        {"prefs list --frame-stats f.txt", "takes no game options"},
        {"--headless --frames 3 --frame-stats /nonexistent/dir/f.txt", "--frame-stats /nonexistent/dir/f.txt"},
    };
    for (auto& c : cases) {
        Result r = run(c.args + " --data-dir " + data());
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << " said: " << r.err;
        // Exactly one line end means one message: a usage text or a follow-on error after the
        // first would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << " said: " << r.err;
    }
}

TEST_F(CommandLine, WindowedWithoutADisplaySaysSo) {
    // Both display variables are removed for this run alone, so the test gives the same result on
    // a desktop as on a machine without a screen.
    Result r = run("--data-dir " + data(), "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

TEST_F(CommandLine, CheckScenesPassesOnTheBuildList) {
    Result r = run("check-scenes");
    EXPECT_EQ(r.status, 0) << r.err;
    // The number is the length of the shipped build list and has to follow when a scene is added
    // or removed.
    EXPECT_NE(r.out.find("14 scenes"), std::string::npos) << r.out;
}

TEST_F(CommandLine, CheckScenesNamesFilePlaceAndReason) {
    // Three files with three kinds of fault: a reference to no object, a field the component does
    // not have, and text that is not JSON. They go into one run, so a fault in one must not keep
    // the next from being reported.
    fs::path dangling = write("dangling.json", R"({"objects": [
        {"name": "Menu", "components": [{"type": "Button", "onClick": [
            {"target": "@Nowhere", "call": "ActiveSwitch.Hide"}]}]}]})");
    fs::path unknownField = write("field.json", R"({"objects": [
        {"name": "Bar", "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}]})");
    fs::path malformed = write("broken.json", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}");
    Result r = run("check-scenes " + dangling.string() + " " + unknownField.string() + " " + malformed.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dangling.string() + ": $.objects[0].components[0].onClick[0].target: dangling reference: "
                                             "no object at @Nowhere"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(unknownField.string() + ": $.objects[0].components[0].colour: unknown field"),
              std::string::npos)
        << r.err;
    // The doubled comma stands on the file's second line. Malformed text is placed by line and
    // column, while the faults in well-formed files above are placed by their path from the root.
    EXPECT_NE(r.err.find(malformed.string() + ":2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("malformed JSON"), std::string::npos) << r.err;
}

// Scenes and scripts the game cannot carry: each is refused with one line naming the file, the
// place and the reason, and a non-zero exit, never a crash, a hang or a silent level.
TEST_F(CommandLine, FilesTheGameCannotCarryAreRefusedWithOneLine) {
    // 20000 nested objects, far past the reader's limit of 256 levels. The root object and its
    // list are two levels and each repeat adds two, so 127 repeats reach 256. They end at column
    // 13 + 127 * 27 = 3442, and the brace at 3443 is one level too many.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += R"({"name": "A", "children": [)";
    deep += R"({"name": "A"})";
    for (int i = 0; i < 20000; ++i)
        deep += "]}";
    // Nested just past the limit on objects but within the one on JSON: 64 wraps make 65 objects
    // in a line, about 131 JSON levels. `children` grows alongside to spell the path of the
    // innermost object, the one refused.
    std::string tall = R"({"name": "A"})", children;
    for (int i = 0; i < 64; ++i) {
        tall = R"({"name": "A", "children": [)" + tall + "]}";
        children += ".children[0]";
    }
    std::string pipe = (dir / "pipe.json").string();
    // Opening a pipe that nobody writes to blocks for good, so the refusal has to come from
    // looking at the kind of file before opening it for reading.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string file, said; // the line begins with the file's name and this
    } scenes[] = {
        {write("number.json", R"({"objects": [{"name": "A", "position": [0, 1e400, 0]}]})").string(),
         ":1:44: number 1e400 is beyond the range of a number"},
        {write("deep.json", R"({"objects": [)" + deep + "]}").string(), ":1:3443: nested deeper than 256 levels"},
        {write("tall.json", R"({"objects": [)" + tall + "]}").string(),
         ": $.objects[0]" + children + ": objects nest deeper than 64 levels"},
        {pipe, ": is a pipe, not a regular file"},
        {write("ground.json", R"({"objects": [{"name": "G", "components": [
            {"type": "Terrain", "resolution": 2147483647}]}]})")
             .string(),
         ": $.objects[0].components[0].resolution: expected 2 to 513, not 2147483647"},
        {write("picture.json", R"({"objects": [{"name": "G", "components": [
            {"type": "Terrain", "heightMap": "terrain/none.pgm"}]}]})")
             .string(),
         ": Terrain on G: height map "},
    };
    std::string files;
    for (auto& c : scenes)
        files += " " + c.file;
    // All six files go into one run, and the errors are expected in the order of the arguments,
    // which lets the loop below pair lines with cases.
    Result checked = run("check-scenes" + files);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "6 scenes, 0 templates checked: 6 errors\n");
    std::istringstream lines(checked.err);
    for (auto& c : scenes) {
        std::string line;
        std::getline(lines, line);
        // Compares only the start of the line, because some cases leave the rest open, such as the
        // reason a height map could not be read.
        EXPECT_EQ(line.substr(0, c.file.size() + c.said.size()), c.file + c.said);
    }
    // Nothing may follow the sixth line, so each file has cost exactly one.
    EXPECT_FALSE(lines.peek() != EOF) << checked.err;

    // The script text before these brackets is 62 characters long with two levels open. 254
    // brackets fill the 256 levels at column 316, and the next one, at 317, is refused.
    std::string args(100000, '[');
    // This array writes number.json again, over the scene of the same name, so it must stay below
    // the check-scenes run. /dev/zero never ends, and a reader waiting for the end of the file
    // would never return.
    Case scripts[] = {
        {"/dev/zero", ": is a device, not a regular file"},
        {pipe, ": is a pipe, not a regular file"},
        {write("number.json", R"([{"frame": 1, "axis": "Vertical", "value": -1e400}])").string(),
         ":1:44: number -1e400 is beyond the range of a number"},
        {write("args.json", R"([{"frame": 1, "call": "@Canvas:MainMenu.CurrentPanel", "arg": )" + args +
                                std::string(100000, ']') + "}]")
             .string(),
         ":1:317: nested deeper than 256 levels"},
    };
    for (auto& c : scripts) {
        SCOPED_TRACE(c.file);
        Result r = run("--headless --frames 3 --script " + c.file + " --data-dir " + data());
        // An unusable script gives 2, where a failed scene check or a step that fails during the
        // run gives 1.
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the text.
        EXPECT_EQ(r.err.rfind("tarnwick: " + c.file + c.said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The game itself, started at a scene it cannot read: one line and a non-zero exit. The binary
// finds its assets beside itself, so a link to it is set up beside a folder of our own.
TEST_F(CommandLine, StartingAtASceneThatIsRefusedSaysWhyAndExits) {
    // Placed in the build folder and not the temporary one because a hard link cannot cross file
    // systems.
    fs::path home =
        fs::path(TARNWICK_BINARY).parent_path() / ("scene-fixture-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home / "assets/scenes");
    // TearDown removes only `dir`, so this folder needs its own guard, which also works if a copy
    // below throws. The error_code form keeps the destructor itself from throwing.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{home};
    std::error_code ec;
    // Some file systems refuse hard links; the error is caught in `ec` and a full copy takes the
    // link's place.
    fs::create_hard_link(TARNWICK_BINARY, home / "tarnwick", ec);
    if (ec) fs::copy_file(TARNWICK_BINARY, home / "tarnwick");
    fs::copy_file(fs::path(TARNWICK_BINARY).parent_path() / "assets/materials.json", home / "assets/materials.json");
    // The position in this list is the build index: 0 is the readable scene, 1 the refused one.
    std::ofstream(home / "assets/build.json") << R"(["scenes/start.json", "scenes/bad.json"])";
    std::ofstream(home / "assets/scenes/start.json") << R"({"objects": [{"name": "Start"}]})";
    std::ofstream(home / "assets/scenes/bad.json") << R"({"objects": [{"name": "A", "scale": [1, 1e400, 1]}]})";
    std::string binary = (home / "tarnwick").string();

    // Shows that the made-up folder is a working install, so the failure below is the scene's own.
    // It also shows that a bad scene further down the list does not stop a start at a good one.
    Result good = run("--headless --frames 2 --scene 0 --data-dir " + data(), "", binary);
    EXPECT_EQ(good.status, 0) << good.err;
    Result bad = run("--headless --frames 2 --scene 1 --data-dir " + data(), "", binary);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tarnwick: " + (home / "assets/scenes/bad.json").string() +
                           ":1:41: number 1e400 is beyond the range of a number\n");
}

TEST_F(CommandLine, FrameStatsGiveEachFrameItsStagesAndLength) {
    fs::path stats = dir / "stats.txt";
    Result r = run("--headless --frames 5 --frame-stats " + stats.string() + " --data-dir " + data());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(readFile(stats));
    std::string head, line;
    std::getline(lines, head);
    EXPECT_EQ(head, "frame input steps update routines after render scene ui-build ui-draw end commit deferred wait "
                    "length cpu");
    int frames = 0;
    while (std::getline(lines, line)) {
        ++frames;
        std::istringstream fields(line);
        int frame = 0;
        // The fifteen columns after the frame number: input is 0, render 5, its three parts 6 to
        // 8, wait 12, length 13 and cpu 14.
        double ms[15], sum = 0;
        fields >> frame;
        for (double& v : ms)
            fields >> v;
        // Fails when a line has fewer than sixteen fields or one that is not a number.
        ASSERT_TRUE(fields) << line;
        EXPECT_EQ(frame, frames) << line;
        for (double v : ms)
            EXPECT_GE(v, 0) << line;
        // A headless frame's length is the sum of its stages (the three within render aside).
        for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 11})
            sum += ms[i];
        EXPECT_NEAR(ms[13], sum, 0.02) << line;
    }
    EXPECT_EQ(frames, 5);
}

TEST_F(CommandLine, ScriptDrivesTheMenuThroughItsButtons) {
    // Garage, next truck, buy it with just enough cash: the balance keeps 1 and the truck is owned.
    ASSERT_EQ(run("prefs set GameScore int 25000 --data-dir " + data()).status, 0);
    fs::path script = write("buy.json", R"([
        {"frame": 2, "click": "@Canvas/Title/GarageButton"},
        {"frame": 3, "click": "@Canvas/Garage/NextButton"},
        {"frame": 5, "click": "@Canvas/Garage/Buy/BuyButton"}
    ])");
    fs::path dump = dir / "dump.json";
    // The clicks name objects by path, so this test does not depend on where the buttons stand on
    // the screen.
    Result r = run("--headless --frames 8 --script " + script.string() + " --dump-scene " + dump.string() +
                   " --data-dir " + data());
    ASSERT_EQ(r.status, 0) << r.err;
    // The truck costs 24999. The balance is read back by a new process, which proves that the
    // purchase was saved and not only shown.
    EXPECT_EQ(run("prefs get GameScore --data-dir " + data()).out, "1\n");
    EXPECT_EQ(run("prefs get BoughtVehicle1 --data-dir " + data()).out, "1\n");
    EXPECT_EQ(run("prefs get CurrentVehicle --data-dir " + data()).out, "1\n");
    std::string d = readFile(dump);
    EXPECT_NE(d.find("\"buildIndex\": 0"), std::string::npos);
    EXPECT_NE(d.find("\"path\": \"Canvas/Garage/VehiclePrice\""), std::string::npos);
    EXPECT_NE(d.find("\"text\": \"BOUGHT\""), std::string::npos);
}

TEST_F(CommandLine, ScriptStepThatNamesNothingFailsTheRun) {
    fs::path script = write("bad.json", R"([
        {"frame": 1, "click": "@Canvas/Title/GarageButton"},
        {"frame": 2, "click": "@Canvas/NoSuchButton"}
    ])");
    Result r = run("--headless --frames 4 --script " + script.string() + " --data-dir " + data());
    EXPECT_EQ(r.status, 1);
    // Steps are counted from 0, so step 1 is the second. The file is well formed and the missing
    // button is only found when its frame comes, hence the exit status of 1.
    EXPECT_NE(r.err.find(script.string() + ": step 1: no object at @Canvas/NoSuchButton"), std::string::npos) << r.err;

    // One step with both a click and a key, each valid alone.
    fs::path shape = write("shape.json", R"([{"frame": 1, "click": "@A", "key": "Q", "down": true}])");
    Result s = run("--headless --frames 2 --script " + shape.string() + " --data-dir " + data());
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find("step 0: needs exactly one action"), std::string::npos) << s.err;
}

TEST_F(CommandLine, BadTouchStepsFailBeforeTheRunNamingTheStep) {
    // The cases go from single bad fields to steps that are well formed but out of order.
    // 3000000000 does not fit a signed 32-bit id, and 1e300 is a readable double yet far too large
    // for a float.
    struct Case {
        std::string steps, mentions;
    } cases[] = {
        {R"({"frame": 1, "touch": "press", "id": 1, "x": 5, "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "x": 5, "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 0, "x": 5, "y": 5})", "step 0: touch needs"}, // 0 is the pointer
        {R"({"frame": 1, "touch": "down", "id": -2, "x": 5, "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 1.5, "x": 5, "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 3000000000, "x": 5, "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 1, "x": "left", "y": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 1, "x": 5})", "step 0: touch needs"},
        {R"({"frame": 1, "touch": "down", "id": 1, "x": 5, "y": 1e300})", "step 0: touch needs"},
        {R"({"frame": 1, "pointer": "down", "id": 1, "x": 5, "y": 5})", "step 0: \"id\" is for touch steps"},
        {R"({"frame": 1, "touch": "move", "id": 1, "x": 5, "y": 5})", "step 0: touch 1 moves before it went down"},
        {R"({"frame": 1, "touch": "down", "id": 1, "x": 5, "y": 5},
            {"frame": 2, "touch": "up", "id": 2, "x": 5, "y": 5})",
         "step 1: touch 2 lifts before it went down"},
        {R"({"frame": 1, "touch": "down", "id": 2, "x": 5, "y": 5},
            {"frame": 1, "touch": "down", "id": 1, "x": 9, "y": 9},
            {"frame": 2, "touch": "down", "id": 2, "x": 5, "y": 5})",
         "step 2: touch 2 goes down again before it lifted"},
        {R"({"frame": 1, "touch": "down", "id": 1, "x": 5, "y": 5, "key": "Q", "down": true})",
         "step 0: needs exactly one action"},
    };
    for (auto& c : cases) {
        fs::path script = write("touch.json", "[" + c.steps + "]");
        Result r = run("--headless --frames 3 --script " + script.string() + " --data-dir " + data());
        // The status for an unusable script, given although each faulty step has a frame the run
        // would have reached.
        EXPECT_EQ(r.status, 2) << c.steps;
        EXPECT_NE(r.err.find(script.string() + ": " + c.mentions), std::string::npos) << c.steps << " said: " << r.err;
    }
    // Fingers that go down, lift and go down again, beside the pointer, are a good script.
    fs::path good = write("good.json", R"([
        {"frame": 1, "pointer": "down", "x": 5, "y": 5},
        {"frame": 1, "touch": "down", "id": 1, "x": 5, "y": 5},
        {"frame": 2, "touch": "move", "id": 1, "x": 7, "y": 5},
        {"frame": 2, "touch": "up", "id": 1, "x": 7, "y": 5},
        {"frame": 3, "touch": "down", "id": 1, "x": 5, "y": 5},
        {"frame": 3, "pointer": "up", "x": 5, "y": 5}
    ])");
    // The finger's id is free again once it has lifted, and the pointer may stay down throughout
    // without counting as a touch.
    Result ok = run("--headless --frames 3 --script " + good.string() + " --data-dir " + data());
    EXPECT_EQ(ok.status, 0) << ok.err;
}

} // namespace

namespace {

TEST_F(CommandLine, StartingListEntryTwoEndsInBuildIndexThree) {
    fs::path script = write("start.json", R"([
        {"frame": 2, "click": "@Canvas/Title/PlayButton"},
        {"frame": 3, "click": "@Canvas/ModeSelect/NormalButton"},
        {"frame": 4, "click": "@Canvas/LevelList/Level3"},
        {"frame": 5, "click": "@Canvas/LevelList/StartButton"}
    ])");
    ASSERT_EQ(run("prefs set CurrentLevelUnlocked int 2 --data-dir " + data()).status, 0);
    fs::path dump = dir / "dump.json";
    // 1.5 s of fade and 4 s of loading panel at 60 frames a second, then the loading bar's climb
    // past the read scene (under 2 s; a headless run waits for the read, so the frame is fixed).
    Result r = run("--headless --frames 480 --script " + script.string() + " --dump-scene " + dump.string() +
                   " --data-dir " + data());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dump).find("\"buildIndex\": 3"), std::string::npos);
    // The pref keeps the list's own index, counted from 0, which is one less than the build index
    // of the scene it starts.
    EXPECT_EQ(run("prefs get CurrentLevelNumber --data-dir " + data()).out, "2\n");
}

TEST_F(CommandLine, APlayerBuysATruckWithThePointer) {
    // Screen pixels from the bottom-left of the 1280x720 screen: garage, next truck, buy.
    ASSERT_EQ(run("prefs set GameScore int 25002 --data-dir " + data()).status, 0);
    // Each press lasts two frames and hits whatever lies at that pixel, so moving a menu button
    // breaks this test but not the one that clicks by path.
    fs::path script = write("pointer.json", R"([
        {"frame": 300, "pointer": "down", "x": 640, "y": 240},
        {"frame": 302, "pointer": "up", "x": 640, "y": 240},
        {"frame": 310, "pointer": "down", "x": 1160, "y": 360},
        {"frame": 312, "pointer": "up", "x": 1160, "y": 360},
        {"frame": 320, "pointer": "down", "x": 640, "y": 60},
        {"frame": 322, "pointer": "up", "x": 640, "y": 60}
    ])");
    Result r = run("--headless --frames 330 --script " + script.string() + " --data-dir " + data());
    ASSERT_EQ(r.status, 0) << r.err;
    // 25002 less the price of 24999.
    EXPECT_EQ(run("prefs get GameScore --data-dir " + data()).out, "2\n");
    EXPECT_EQ(run("prefs get BoughtVehicle1 --data-dir " + data()).out, "1\n");
    EXPECT_EQ(run("prefs get CurrentVehicle --data-dir " + data()).out, "1\n");
}

TEST_F(CommandLine, AStartWithoutASoundCardSaysOnceThatTheGamePlaysSilent) {
    // A window on SDL's offscreen driver, and a sound library that finds no output: OpenAL Soft
    // held to its ALSA backend, and ALSA given a configuration without a single device. In the
    // menu, and in a level with its truck driving, its ambience and its clicks.
    fs::path alsa = write("asound.conf", "");
    // `start` ends in a space when it is not empty because it is joined directly to the next
    // option. Each script must finish by quitting the game: these runs have no frame count to end
    // them.
    struct Case {
        const char* name;
        const char* start;
        const char* script;
    };
    const Case cases[] = {
        {"menu", "", R"([{"frame": 30, "call": "@Menu:MainMenu.ClickExitButton"}])"},
        {"level", "--scene 9 ",
         R"([{"frame": 30, "axis": "Vertical", "value": 1}, {"frame": 90, "click": "@HUD/ControlPanel/PauseButton"},
             {"frame": 100, "call": "@HUD:CanvasControl.MainMenu"},
             {"frame": 160, "call": "@Menu:MainMenu.ClickExitButton"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path quit = write(std::string("quit-") + c.name + ".json", c.script);
        fs::path log = dir / (std::string("log-") + c.name + ".txt");
        Result r =
            run(std::string(c.start) + "--script " + quit.string() + " --log " + log.string() + " --data-dir " + data(),
                "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=" + alsa.string());
        ASSERT_EQ(r.status, 0) << r.err;
        // Every line about sound on the terminal, whoever wrote it.
        std::istringstream err(r.err);
        std::vector<std::string> aboutSound;
        for (std::string line; std::getline(err, line);) {
            // Lowered so that the words match however a library writes its own name. The cast to
            // unsigned char matters because tolower is undefined for negative values, which bytes
            // outside ASCII can be.
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            for (const char* word : {"audio", "sound", "alsa", "al lib", "alsoft", "openal", "pcm"})
                if (lower.find(word) != std::string::npos) {
                    aboutSound.push_back(line);
                    // The expected line holds both "audio" and "sound"; stopping at the first
                    // match keeps it from being counted twice.
                    break;
                }
        }
        // Comparing the whole list checks two things at once: the game says it exactly once, and
        // no library's own message reaches the terminal.
        EXPECT_EQ(aboutSound, std::vector<std::string>{"audio: no sound output could be opened; the game plays silent"})
            << r.err;
        // What the sound libraries said is kept in the debug log, beside that line.
        std::istringstream kept(readFile(log));
        int libraryLines = 0;
        for (std::string line; std::getline(kept, line);)
            if (line.rfind("audio: ", 0) == 0) ++libraryLines;
        EXPECT_GE(libraryLines, 1) << readFile(log);
    }
}

} // namespace
