// The daily reward in the real binary, played by a script from the menu with the probe and the
// world clock served by the test on loopback: the first day pays once across two runs, and the
// panel is drawn as a player sees it.

#include <gtest/gtest.h>

#include "platform/render/PngFile.h"
#include "tests/LoopbackServer.h"
#include "tests/MissionPlayer.h"
#include "tests/Picture.h"

using namespace mission_play;

namespace {

class DailyRun : public BinaryTest {
protected:
    testnet::LoopbackServer server;
    void SetUp() override {
        BinaryTest::SetUp();
        server.on("/probe", {204, ""});
        server.on("/api/json/est/now",
                  {200, R"({"$id":"1","currentDateTime":"2031-07-04T09:30-04:00","dayOfTheWeek":"Friday"})",
                   "application/json"});
        server.start();
    }
    // The services' addresses, and replies waited for so the run sees them at a fixed frame.
    std::string settings() const {
        return "--setting daily.probe_url=" + server.url("/probe") +
               " --setting daily.clock_url=" + server.url("/api/json/est/now") +
               " --setting web.wait_for_replies=1 --log " + (dir / "game.log").string();
    }
    // The title, then DAILY, then the first day twice and the panel closed; 300 frames in all.
    static Script collect() {
        Script s;
        s.click(250, "Canvas/Title/DailyButton");
        s.click(260, "Canvas/DailyPanel/Day1");
        s.click(270, "Canvas/DailyPanel/Day1");
        s.click(280, "Canvas/DailyPanel/CloseButton");
        return s;
    }
};

bool greenish(Rgb c) { return c.g > 100 && c.g > c.r + 40 && c.g > c.b + 40; }
bool white(Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }

} // namespace

TEST_F(DailyRun, ThePanelPaysTheFirstDayOnceAndTheWorldClockIsAsked) {
    SceneDump dump;
    std::string why;
    ASSERT_TRUE(bin.play(collect(), 300, dump, why, settings())) << why;
    EXPECT_EQ(bin.pref("GameScore"), "500");
    EXPECT_EQ(bin.pref("PlayGameCount"), "1");
    EXPECT_EQ(bin.pref("DailyRewardPending"), "0");
    const std::string log = readText(dir / "game.log");
    EXPECT_NE(log.find("Success Internet"), std::string::npos) << log;
    EXPECT_NE(log.find("2031-07-04"), std::string::npos) << log;
    const std::vector<testnet::Seen> asked = server.seen();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].path, "/probe");
    EXPECT_EQ(asked[1].path, "/api/json/est/now");

    // The same day again: the panel offers nothing and nothing more is paid.
    ASSERT_TRUE(bin.play(collect(), 300, dump, why, settings())) << why;
    EXPECT_EQ(bin.pref("GameScore"), "500");
}

TEST_F(DailyRun, ThePanelShowsTheDaysWithTheFirstOnOffer) {
    Script s;
    s.click(250, "Canvas/Title/DailyButton");
    const fs::path png = dir / "daily.png";
    SceneDump dump;
    std::string why;
    ASSERT_TRUE(bin.play(s, 300, dump, why, settings() + " --screenshot " + png.string() + " --at 300")) << why;
    Picture p;
    ASSERT_TRUE(tw::readPng(png.string(), p.width, p.height, p.rgba));
    ASSERT_EQ(p.width, 1280);
    // Canvas centre (640, 360); days 200x170 in two rows of four, 230 apart, rows at +90 and -110.
    auto day = [&](int i) { return p.mean(640 - 345 + 230 * (i % 4) - 80, 360 - 90 + 200 * (i / 4) - 30, 160, 20); };
    EXPECT_TRUE(greenish(day(0)));
    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The days not on offer are drawn dimmed, well below the first.
        EXPECT_LT(day(i).g + 40, day(0).g);
    }
    EXPECT_GT(p.count(440, 45, 400, 60, white), 800); // "DAILY REWARD"
    EXPECT_GT(p.count(195, 290, 200, 40, [](Rgb c) { return c.r > 200 && c.g > 180 && c.b < 140; }), 100); // "500"
    // The panel covers the title: its play button is not seen through it.
    EXPECT_FALSE(greenish(p.mean(500, 350, 60, 20)) && p.mean(500, 350, 60, 20).g > 120);
}

TEST_F(DailyRun, ARunWithoutAWindowLogsTheLinksItIsAskedToOpenAndStartsNothing) {
    // An opener that would leave a file behind if it were ever started.
    const fs::path opener = dir / "opener", opened = dir / "opened";
    std::ofstream(opener) << "#!/bin/sh\ntouch " << opened.string() << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    Script s;
    s.click(250, "Canvas/Title/RateButton");
    s.click(255, "Canvas/Title/ShareButton");
    SceneDump dump;
    std::string why;
    ASSERT_TRUE(bin.play(s, 270, dump, why, settings() + " --setting system.opener=" + opener.string())) << why;
    const std::string log = readText(dir / "game.log");
    EXPECT_NE(log.find("Not opened in a run without a window: https://play.google.com/"), std::string::npos) << log;
    EXPECT_NE(log.find("Shared text kept"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(opened));
}
