// The game's settings: declared keys only, the data folder's file under the command line, and a bad
// file told with its name and reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Settings.h"

namespace fs = std::filesystem;

namespace {

// Feeds the shared settings instance from a JSON file and from key=value text, then checks which
// value wins and what reason a refusal gives. The instance outlives each test, so values are reset
// both before and after, and the two keys are declared before anything is loaded. Loading goes
// through a temporary file that is removed at the end.
class SettingsTest : public ::testing::Test {
protected:
    tw::Settings& s = tw::Settings::instance();
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    fs::path file = fs::temp_directory_path() / ("tarnwick-settings-" + std::to_string(::getpid()) + ".json");

    void SetUp() override {
        s.declare("test.address", "http://127.0.0.1:1/", "where");
        s.declare("test.port", "1883", "port");
        s.resetValues();
    }
    void TearDown() override {
        s.resetValues();
        fs::remove(file);
    }
    bool load(const std::string& text, std::string& why) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before loadFile reads it.
        std::ofstream(file) << text;
        return s.loadFile(file.string(), why);
    }
};

TEST_F(SettingsTest, FileThenCommandLineOverTheDefaults) {
    std::string why;
    EXPECT_EQ(s.text("test.port"), "1883");
    EXPECT_EQ(s.number("test.port", 0), 1883);
    ASSERT_TRUE(load(R"({"test.port": 1884, "test.address": "http://127.0.0.1:8080/"})", why)) << why;
    EXPECT_EQ(s.number("test.port", 0), 1884);
    ASSERT_TRUE(s.setFromText("test.address=http://h/?a=b", why)) << why;
    EXPECT_EQ(s.text("test.address"), "http://h/?a=b"); // only the first '=' splits
    // Text that is no number is still accepted here; only reading it as a number falls back to the
    // caller's 7.
    ASSERT_TRUE(s.setFromText("test.port=many", why));
    EXPECT_EQ(s.number("test.port", 7), 7);
    EXPECT_TRUE(s.loadFile((file.string() + ".missing"), why)); // no file is no error
}

TEST_F(SettingsTest, BadFilesAndUnknownKeysAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {"{\"test.port\": ", "not a JSON object"},
        {R"({"test.prot": 1})", "unknown setting \"test.prot\""},
        {R"({"test.port": [1]})", "must be a string, a number or true/false"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(load(c.text, why)) << c.text;
        EXPECT_NE(why.find(file.string()), std::string::npos) << why;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(s.setFromText("=1", why));
    EXPECT_FALSE(s.set("nosuch", "1", why));
    // Reading an undeclared key gives empty text.
    EXPECT_EQ(s.text("nosuch"), "");
}

} // namespace
