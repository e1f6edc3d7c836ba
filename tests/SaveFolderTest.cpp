// The tarnwick binary on save folders a phone can really have: a nearly full disk, a read-only
// folder, something other than a file where the store belongs; and the prefs tool's listing of
// keys and values that hold tabs and line breaks.
//
// The small disk and the read-only folder are made in a mount namespace of the test's own
// (`unshare -rm`), so nothing is mounted outside it and no root is needed where user namespaces
// are allowed; where they are not, those tests are skipped.

#include <gtest/gtest.h>

#include "MissionPlayer.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

using mission_play::readText;

// The balance the menu shows in a run's scene dump, or why it cannot be read.
std::string balanceShown(const fs::path& dump) {
    mission_play::SceneDump seen;
    std::string why;
    if (!seen.load(dump, why)) return why;
    const nlohmann::json* text = seen.field("Canvas/Balance/Amount", "Text", "text");
    return text && text->is_string() ? text->get<std::string>() : "no balance shown in " + dump.string();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

class SaveFolder : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarnwick-save-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a shell command line, with "$B" the binary and the test's folder as working directory.
    // A run that would hang is ended after a minute (status 124), so a hang fails the test.
    Result run(const std::string& line) {
        const fs::path out = dir / "out.txt", err = dir / "err.txt";
        const std::string cmd = "cd '" + dir.string() + "' && B='" + TARNWICK_BINARY + "' timeout 60 sh -c '" + line +
                                "' >" + out.string() + " 2>" + err.string() + " </dev/null";
        const int raw = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readText(out);
        r.err = readText(err);
        return r;
    }

    // Runs `mounts`, then `script` (sh), as root of a mount namespace of its own. False, with the
    // reason in `why`, when the namespace or its mounts cannot be had here; what the script itself
    // does is for the test to check.
    bool runInOwnMounts(const std::string& mounts, const std::string& script, std::string& why) {
        std::ofstream(dir / "inside.sh") << "(" << mounts << ") || exit 99\ntouch mounted\n" << script;
        const std::string cmd = "cd '" + dir.string() + "' && B='" + TARNWICK_BINARY +
                                "' timeout 300 unshare -rm sh inside.sh >inside.out 2>inside.err";
        const int raw = std::system(cmd.c_str());
        if (fs::exists(dir / "mounted")) return true;
        why = "no mount namespace of our own (status " + std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1) +
              "): " + readText(dir / "inside.err");
        return false;
    }
};

// Twelve hundred colour picks in the garage, one a frame, then a few idle frames.
std::string colourScript() {
    std::string s = "[";
    for (int frame = 10; frame < 1210; ++frame)
        s += std::string(frame > 10 ? "," : "") + "{\"frame\": " + std::to_string(frame) +
             ", \"call\": \"@Menu:MainMenu.RandomColor\"}";
    return s + "]";
}

std::vector<std::string> colourLines(const std::string& listing) {
    std::vector<std::string> out;
    for (const std::string& line : lines(listing))
        if (line.find("Color") != std::string::npos) out.push_back(line);
    return out;
}

} // namespace

TEST_F(SaveFolder, EveryColourChangeLandsOnADiskOfOneMebibyte) {
    std::ofstream(dir / "colours.json") << colourScript();
    const std::string game = "\"$B\" --headless --frames 1220 --seed 1 --script colours.json --data-dir ";

    // The same run on a roomy disk says what the last colours are.
    Result roomy = run(game + "roomy");
    ASSERT_EQ(roomy.status, 0) << roomy.err;
    Result expected = run("\"$B\" prefs list --data-dir roomy");
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_EQ(colourLines(expected.out).size(), 2u) << expected.out;

    std::string why;
    const bool ran = runInOwnMounts("mkdir -p tiny && mount -t tmpfs -o size=1m none tiny",
                                    game + "tiny/save 2>game.err; echo $? >game.rc\n"
                                           "\"$B\" prefs list --data-dir tiny/save >list.txt\n",
                                    why);
    if (!ran) GTEST_SKIP() << why;
    EXPECT_EQ(readText(dir / "game.rc"), "0\n") << readText(dir / "game.err");
    EXPECT_EQ(readText(dir / "game.err"), "");
    EXPECT_EQ(colourLines(readText(dir / "list.txt")), colourLines(expected.out));
}

TEST_F(SaveFolder, AReadOnlyFolderShowsTheSaveAndIsLeftAsItWas) {
    ASSERT_EQ(run("\"$B\" --headless --frames 3 --data-dir save").status, 0);
    ASSERT_EQ(run("\"$B\" prefs set GameScore int 25000 --data-dir save").status, 0);
    ASSERT_EQ(run("\"$B\" prefs set BoughtVehicle1 int 1 --data-dir save").status, 0);
    auto snapshot = [this] {
        std::string s;
        for (const auto& entry : fs::directory_iterator(dir / "save"))
            s += entry.path().filename().string() + "\n" + readText(entry.path()) + "\n";
        return s;
    };
    const std::string before = snapshot();
    const auto modified = fs::last_write_time(dir / "save" / "prefs.db");

    std::string why;
    const bool ran = runInOwnMounts("mount --bind save save && mount -o remount,bind,ro save",
                                    "\"$B\" --headless --frames 30 --data-dir save --dump-scene dump.json 2>game.err\n"
                                    "echo $? >game.rc\n"
                                    "\"$B\" prefs list --data-dir save >list.txt 2>list.err; echo $? >list.rc\n"
                                    "\"$B\" prefs set GameScore int 1 --data-dir save 2>set.err; echo $? >set.rc\n",
                                    why);
    if (!ran) GTEST_SKIP() << why;

    // The balance on the menu is the saved one.
    EXPECT_EQ(balanceShown(dir / "dump.json"), "25000");
    EXPECT_EQ(readText(dir / "game.rc"), "0\n");
    // Said once, naming the store.
    const std::vector<std::string> said = lines(readText(dir / "game.err"));
    ASSERT_EQ(said.size(), 1u) << readText(dir / "game.err");
    EXPECT_NE(said[0].find("save/prefs.db cannot be written"), std::string::npos) << said[0];

    EXPECT_EQ(readText(dir / "list.rc"), "0\n") << readText(dir / "list.err");
    EXPECT_NE(readText(dir / "list.txt").find("GameScore\tint\t25000\n"), std::string::npos);
    EXPECT_NE(readText(dir / "list.txt").find("BoughtVehicle1\tint\t1\n"), std::string::npos);
    EXPECT_EQ(readText(dir / "set.rc"), "1\n");
    EXPECT_EQ(lines(readText(dir / "set.err")).size(), 1u) << readText(dir / "set.err");

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(fs::last_write_time(dir / "save" / "prefs.db"), modified);
}

TEST_F(SaveFolder, AFullDiskStillShowsTheSave) {
    ASSERT_EQ(run("\"$B\" --headless --frames 3 --data-dir save").status, 0);
    ASSERT_EQ(run("\"$B\" prefs set GameScore int 4242 --data-dir save").status, 0);

    std::string why;
    const bool ran =
        runInOwnMounts("mkdir -p disk && mount -t tmpfs -o size=1m none disk",
                       "cp -r save disk/ && head -c 2m /dev/zero >disk/fill 2>/dev/null\n"
                       "\"$B\" --headless --frames 30 --data-dir disk/save --dump-scene dump.json 2>game.err\n"
                       "\"$B\" prefs get GameScore --data-dir disk/save >get.txt 2>get.err; echo $? >get.rc\n",
                       why);
    if (!ran) GTEST_SKIP() << why;
    EXPECT_EQ(balanceShown(dir / "dump.json"), "4242");
    const std::vector<std::string> said = lines(readText(dir / "game.err"));
    ASSERT_EQ(said.size(), 1u) << readText(dir / "game.err");
    EXPECT_NE(said[0].find("disk/save/prefs.db cannot be written"), std::string::npos) << said[0];
    EXPECT_EQ(readText(dir / "get.rc"), "0\n") << readText(dir / "get.err");
    EXPECT_EQ(readText(dir / "get.txt"), "4242\n");
}

TEST_F(SaveFolder, SomethingOtherThanAFileAsTheStoreIsRefusedInOneLine) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& store);
    };
    const Case cases[] = {
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    const char* commands[] = {"prefs list", "prefs get GameScore", "--headless --frames 3"};
    for (const Case& c : cases) {
        const fs::path store = dir / c.what / "prefs.db";
        fs::create_directories(store.parent_path());
        c.make(store);
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(c.what) + ": " + command);
            Result r = run("\"$B\" " + std::string(command) + " --data-dir \"" + c.what + "\"");
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.status, 124) << "it hung";
            EXPECT_EQ(r.out, "");
            const std::vector<std::string> said = lines(r.err);
            ASSERT_EQ(said.size(), 1u) << r.err;
            EXPECT_NE(said[0].find(std::string(c.what) + "/prefs.db is "), std::string::npos) << said[0];
        }
    }
}

TEST_F(SaveFolder, ListingQuotesKeysAndValuesThatWouldBreakItsLines) {
    const char* writes[] = {
        "set \"$(printf \"a\\tb\")\" string \"$(printf \"x\\ny\")\"",
        "set \"\\\"q\" int 1",
        "set \"back\\\\slash\" string \"c:\\\\dir\"",
        "set plain string \"\\\"quoted\\\"\"",
        "set \"$(printf \"bell\\a\")\" string \"$(printf \"cr\\r\")\"",
    };
    for (const char* w : writes) {
        Result r = run(std::string("\"$B\" prefs ") + w + " --data-dir data");
        ASSERT_EQ(r.status, 0) << w << ": " << r.err;
    }
    Result list = run("\"$B\" prefs list --data-dir data");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "\"\\\"q\"\tint\t1\n"
                        "\"a\\tb\"\tstring\t\"x\\ny\"\n"
                        "back\\slash\tstring\tc:\\dir\n"
                        "\"bell\\x07\"\tstring\t\"cr\\r\"\n"
                        "plain\tstring\t\"\\\"quoted\\\"\"\n");
    // get prints the one value as it is.
    EXPECT_EQ(run("\"$B\" prefs get \"$(printf \"a\\tb\")\" --data-dir data").out, "x\ny\n");
}
