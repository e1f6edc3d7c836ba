// Loading scripts: a step that names a key or an axis no one reads, a pointer far off any screen,
// or an argument nested past reason is refused at load, naming the step and the reason.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/ScriptPlayer.h"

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

} // namespace
