// The menu as a player sees it: the real binary draws a frame offscreen after a script of taps,
// and each picture is checked where it matters (text there, padlocks shown, colours right).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/PngFile.h"
#include "tests/Picture.h"

namespace fs = std::filesystem;

namespace {

bool white(Rgb p) { return p.r > 225 && p.g > 225 && p.b > 225; }
bool yellowish(Rgb p) { return p.r > 200 && p.g > 150 && p.b < 140; }
bool green(Rgb p) { return p.g > 130 && p.g > p.r + 40 && p.g > p.b + 40; }

class MenuScreenshot : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarnwick-shots-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int run(const std::string& args) {
        std::string cmd = std::string(TARNWICK_BINARY) + " " + args + " --data-dir " + (dir / "data").string() +
                          " >" + (dir / "out.txt").string() + " 2>&1 </dev/null";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    void pref(const std::string& key, const std::string& type, const std::string& value) {
        ASSERT_EQ(run("prefs set " + key + " " + type + " " + value), 0);
    }
    // Plays `script` (JSON steps) and takes frame `at`.
    Picture shoot(const std::string& script, int at) {
        fs::path s = dir / "script.json", png = dir / "shot.png";
        std::ofstream(s) << script;
        int status = run("--headless --frames " + std::to_string(at) + " --script " + s.string() + " --screenshot " +
                         png.string() + " --at " + std::to_string(at));
        Picture p;
        if (status != 0) {
            std::ifstream log(dir / "out.txt");
            std::string text((std::istreambuf_iterator<char>(log)), {});
            ADD_FAILURE() << "the run failed: " << text;
            return p;
        }
        EXPECT_TRUE(tw::readPng(png.string(), p.width, p.height, p.rgba));
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 720);
        return p;
    }
};

TEST_F(MenuScreenshot, TitleShowsTheNameButtonsAndBalance) {
    pref("GameScore", "int", "12345");
    Picture p = shoot("[]", 300);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(420, 120, 440, 80, white), 1500);         // the name in big letters
    EXPECT_TRUE(green(p.mean(500, 350, 60, 20)));                 // the play button
    EXPECT_GT(p.count(1000, 25, 240, 40, green), 100);            // the balance, in green digits
    EXPECT_EQ(p.count(0, 0, 1280, 720, [](Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; }) < 1280 * 720 / 4, true);
}

TEST_F(MenuScreenshot, GarageShowsBoughtForAnOwnedTruckAndCostAndBuyForAnother) {
    Picture owned = shoot(R"([{"frame": 250, "click": "@Canvas/Title/GarageButton"}])", 300);
    ASSERT_EQ(owned.width, 1280);
    EXPECT_GT(owned.count(500, 50, 280, 60, white), 300);       // the truck's name
    EXPECT_GT(owned.count(540, 120, 200, 40, yellowish), 150);   // "BOUGHT"
    EXPECT_GT(owned.count(300, 250, 680, 200, [](Rgb c) { return c.r > 120 && c.g < 60 && c.b < 60; }), 2000);
    EXPECT_FALSE(green(owned.mean(600, 640, 80, 20)));           // no buy button

    Picture other = shoot(R"([{"frame": 250, "click": "@Canvas/Title/GarageButton"},
                              {"frame": 255, "click": "@Canvas/Garage/NextButton"}])",
                          300);
    ASSERT_EQ(other.width, 1280);
    EXPECT_GT(other.count(480, 120, 320, 40, yellowish), 200);   // "COST: 25000" is wider
    EXPECT_TRUE(green(other.mean(580, 630, 120, 20)));            // the buy button
}

TEST_F(MenuScreenshot, GarageShowsEachTruckByItsOwnShapeOnThePlatformInTheShed) {
    auto red = [](Rgb c) { return c.r > 150 && c.g < 80 && c.b < 80; };
    auto blue = [](Rgb c) { return c.b > 120 && c.b > c.r + 60 && c.b > c.g + 30; };
    auto yellow = [](Rgb c) { return c.r > 190 && c.g > 130 && c.b < 90; };
    auto dark = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 70; };
    auto pale = [](Rgb c) {
        return c.r > 140 && c.g > 140 && c.b > 130 && std::abs(c.r - c.b) < 35 && std::abs(c.r - c.g) < 20;
    };
    struct Truck {
        const char* name;
        int nextClicks;
        std::function<bool(Rgb)> paint;
        int paintPixels;
        bool rack, box;
    };
    // The pickup red with neither rack nor box, the ranger blue under its roof rack, the hauler a
    // yellow cab before a pale box body.
    const Truck trucks[] = {{"Pickup", 0, red, 10000, false, false},
                            {"Ranger", 1, blue, 10000, true, false},
                            {"Hauler", 2, yellow, 4000, false, true}};
    for (const Truck& t : trucks) {
        SCOPED_TRACE(t.name);
        std::string script = R"([{"frame": 250, "click": "@Canvas/Title/GarageButton"})";
        for (int i = 0; i < t.nextClicks; ++i)
            script += R"(, {"frame": )" + std::to_string(255 + 5 * i) + R"(, "click": "@Canvas/Garage/NextButton"})";
        Picture p = shoot(script + "]", 300);
        ASSERT_EQ(p.width, 1280);
        EXPECT_GT(p.count(420, 180, 480, 270, t.paint), t.paintPixels);
        const int rack = p.count(480, 242, 230, 8, dark), box = p.count(420, 190, 220, 150, pale);
        EXPECT_EQ(rack > 600, t.rack) << rack;
        EXPECT_EQ(box > 15000, t.box) << box;
        // The steel deck under it, the corrugated wall behind, the dark roof above.
        Rgb deck = p.mean(480, 470, 320, 40), wall = p.mean(950, 180, 250, 80), roof = p.mean(150, 0, 300, 40);
        EXPECT_GT(std::min({deck.r, deck.g, deck.b}), 140);
        EXPECT_GT(wall.b, wall.r + 15);
        EXPECT_LT(std::max({roof.r, roof.g, roof.b}), 80);
    }
}

TEST_F(MenuScreenshot, LevelListShowsLockedSelectedAndStarredEntries) {
    pref("CurrentLevelUnlocked", "int", "3");
    pref("BestTime1", "float", "61.25");
    pref("LevelStar1", "int", "3");
    Picture p = shoot(R"([{"frame": 250, "click": "@Canvas/Title/PlayButton"},
                          {"frame": 255, "click": "@Canvas/ModeSelect/NormalButton"},
                          {"frame": 260, "click": "@Canvas/LevelList/Level2"}])",
                      300);
    ASSERT_EQ(p.width, 1280);
    // Mud 1: three white stars and its best time.
    EXPECT_GT(p.count(190, 280, 120, 30, white), 300);
    EXPECT_GT(p.count(170, 248, 160, 20, yellowish), 60);
    // Mud 2 is selected: drawn lighter than the open, unselected Mud 3.
    Rgb selected = p.mean(420, 300, 20, 20), open = p.mean(680, 300, 20, 20);
    EXPECT_GT(selected.r, open.r + 40);
    // Mud 5 is locked: a white padlock on a reddish entry.
    EXPECT_GT(p.count(225, 420, 50, 60, white), 600);
    Rgb locked = p.mean(150, 500, 30, 20);
    EXPECT_GT(locked.r, locked.g + 20);
}

TEST_F(MenuScreenshot, SettingsShowTheTogglesAndTheQualityMark) {
    Picture p = shoot(R"([{"frame": 250, "click": "@Canvas/Title/SettingsButton"}])", 300);
    ASSERT_EQ(p.width, 1280);
    EXPECT_TRUE(green(p.mean(430, 130, 20, 20)));   // sound on
    EXPECT_TRUE(green(p.mean(830, 130, 20, 20)));   // steering wheel chosen
    EXPECT_FALSE(green(p.mean(830, 190, 20, 20)));  // buttons not
    EXPECT_GT(p.count(320, 516, 130, 8, green), 500); // the Low mark under its button
    EXPECT_GT(p.count(480, 40, 320, 50, white), 300); // the caption
}

TEST_F(MenuScreenshot, LoadingPanelShowsItsBarFilling) {
    Picture p = shoot(R"([{"frame": 250, "click": "@Canvas/Title/PlayButton"},
                          {"frame": 255, "click": "@Canvas/ModeSelect/NormalButton"},
                          {"frame": 260, "click": "@Canvas/LevelList/StartButton"}])",
                      600);
    ASSERT_EQ(p.width, 1280);
    EXPECT_GT(p.count(540, 295, 200, 50, white), 300); // "LOADING"
    EXPECT_TRUE(yellowish(p.mean(245, 390, 20, 20)));   // the bar has started
    Rgb track = p.mean(1000, 390, 20, 20);
    EXPECT_FALSE(yellowish(track)); // and has a way to go
}

} // namespace
