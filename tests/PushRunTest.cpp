// Push notifications through the real game binary on the run's loopback services: the menu
// registers with the broker, its button asks our server for a delayed notification, the server
// publishes it after its delay and the menu's label shows its body. And the push panel as the
// player sees it: on the title screen, and with a notification's body.

#include <gtest/gtest.h>

#include <filesystem>

#include "PushServices.h"
#include "TestWorld.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/push/PushClient.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/PngFile.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/UiRenderer.h"
#include "services/NotificationController.h"
#include "tests/Picture.h"

namespace fs = std::filesystem;

namespace {

struct RunFolder {
    fs::path dir = fs::temp_directory_path() /
                   ("tarnwick-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                    std::to_string(::getpid()));
    RunFolder() {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    ~RunFolder() { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// The text of the first Text component on `path` in a scene dump, or "(none)".
std::string labelText(const nlohmann::json& dump, const std::string& path) {
    for (const nlohmann::json& o : dump["objects"])
        if (o.value("path", "") == path)
            for (const nlohmann::json& c : o["components"])
                if (c.value("type", "") == "Text" && c.contains("fields")) return c["fields"].value("text", "(none)");
    return "(none)";
}

const char* const kLabel = "Canvas/Title/Push/Label";

} // namespace

TEST(PushRunTest, TheMenusButtonBringsTheServersNotificationToTheLabel) {
    PushServices s;
    std::string why;
    ASSERT_TRUE(PushServices::find(s, why)) << why;
    RunFolder f;
    // The key goes in the settings file, never on a command line others can read.
    std::ofstream(f.path("data/settings.json")) << nlohmann::json{
        {"pushBrokerHost", s.brokerHost},
        {"pushBrokerPort", std::to_string(s.brokerPort)},
        {"webServer", s.server},
        {"gameKey", s.key()}}.dump();
    std::ofstream(f.path("script.json")) << R"([{"frame": 30, "click": "@Canvas/Title/Push/SendButton"}])";
    // As many frames as it takes: the run is stopped once the label has changed, and then writes
    // its scene as at the end of any run.
    Child game({TARNWICK_BINARY, "--headless", "--frames", "100000000", "--data-dir", f.path("data"), "--script",
                f.path("script.json"), "--log", f.path("log.txt"), "--dump-scene", f.path("dump.json")},
               f.path("out.txt"), f.path("err.txt"));
    ASSERT_TRUE(game.started());
    bool arrived = waitFor(
        [&] {
            return readAll(f.path("log.txt")).find("Received a new message from: /topics/all") != std::string::npos ||
                   !game.running();
        },
        60);
    EXPECT_EQ(game.stop(), 0) << readAll(f.path("err.txt"));
    std::string log = readAll(f.path("log.txt"));
    ASSERT_TRUE(arrived) << "no notification within a minute; the game's log:\n" << log;
    EXPECT_NE(log.find("Received Registration Token: tw-"), std::string::npos) << log;
    EXPECT_NE(log.find("Sending Message"), std::string::npos) << log;
    EXPECT_NE(log.find("Successfully Sent Message With Delay!\nFrom web server: queued for /topics/all"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(s.key()), std::string::npos) << "the game's key was logged";
    nlohmann::json dump = nlohmann::json::parse(readAll(f.path("dump.json")), nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    EXPECT_EQ(labelText(dump, kLabel), "The mud is fresh today. Your trucks are waiting!");
}

TEST(PushRunTest, ThePushPanelSitsAtTheBottomLeftOfTheTitleWithItsLabelAndButton) {
    RunFolder f;
    // No broker at all here: the panel shows its waiting text, and the game plays on.
    std::ofstream(f.path("data/settings.json")) << R"({"pushBrokerHost": ""})";
    std::string cmd = std::string(TARNWICK_BINARY) + " --headless --frames 300 --screenshot " + f.path("shot.png") +
                      " --at 300 --data-dir " + f.path("data") + " >" + f.path("out.txt") + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(f.path("out.txt"));
    Picture p;
    ASSERT_TRUE(tw::readPng(f.path("shot.png"), p.width, p.height, p.rgba));
    ASSERT_EQ(p.width, 1280);
    // The button: orange under its white words (16 px in from the panel's corner, 56 px high).
    auto orange = [](Rgb c) { return c.r > 150 && c.g > 70 && c.g < 150 && c.b < 80; };
    auto white = [](Rgb c) { return c.r > 220 && c.g > 220 && c.b > 220; };
    auto yellow = [](Rgb c) { return c.r > 200 && c.g > 170 && c.b < 170; };
    EXPECT_GT(p.count(40, 630, 300, 52, orange), 300 * 52 / 2);
    EXPECT_GT(p.count(40, 630, 300, 52, white), 200);
    // The label's pale yellow words above it, left-aligned on the dark panel.
    EXPECT_GT(p.count(40, 580, 200, 40, yellow), 150);
    EXPECT_LT(p.count(300, 580, 150, 40, yellow), 20);
    // Nothing of it over the middle of the screen.
    EXPECT_EQ(p.count(560, 600, 160, 60, orange), 0);
}

// The menu's own push panel (read from the menu scene), drawn offscreen at 1280x720 before and
// after a notification: the label's words change to the body, in the panel's corner.
TEST(PushPanelPictureTest, TheLabelShowsTheBodyOfTheLastNotification) {
    std::string error;
    if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    nlohmann::json menu = nlohmann::json::parse(readAll(sourceAssets() + "/scenes/menu.json"));
    nlohmann::json panel, notifications;
    for (const nlohmann::json& o : menu["objects"]) {
        if (o["name"] == "Notifications") notifications = o;
        if (o["name"] == "Canvas")
            for (const nlohmann::json& c : o["children"])
                if (c["name"] == "Title")
                    for (const nlohmann::json& t : c["children"])
                        if (t["name"] == "Push") panel = t;
    }
    ASSERT_FALSE(panel.is_null() || notifications.is_null()) << "the menu has no push panel";
    nlohmann::json doc = {{"objects",
                           {{{"name", "Canvas"},
                             {"components", {{{"type", "Canvas"}}}},
                             {"children",
                              {{{"name", "Title"},
                                {"components", {{{"type", "RectTransform"}, {"stretch", true}, {"inset", 0}}}},
                                {"children", {panel}}}}}},
                            notifications}}};

    tw::Input::reset();
    tw::Input::setScreenSize({1280, 720});
    TestWorld world;
    tw::UiRenderer ui;
    world.engine.addSubsystem(&ui);
    std::vector<std::string> errors;
    world.engine.replaceScene(tw::SceneBuilder::buildScene(doc, "push-panel.json", "push-panel", 0, errors));
    ASSERT_TRUE(errors.empty()) << errors.front();
    {
        tw::Renderer renderer(1280, 720, &ui);
        ASSERT_TRUE(renderer.ok()) << renderer.error();
        auto take = [&] {
            world.frames(1);
            renderer.drawFrame();
            Picture p;
            EXPECT_TRUE(renderer.readPixels(p.rgba, p.width, p.height));
            return p;
        };
        auto yellow = [](Rgb c) { return c.r > 200 && c.g > 170 && c.b < 170; };
        Picture before = take();
        auto* c = world.scene().findByPath("Notifications")->getComponent<NotificationController>();
        ASSERT_TRUE(c);
        tw::PushMessage m;
        m.from = "/topics/all";
        // As long as our server's own: two lines.
        m.notification = tw::PushMessage::Notification{"Tarnwick", "The mud is fresh today. Your trucks are waiting!"};
        c->OnMessageReceived(m);
        Picture after = take();
        // Kept beside the tests for a look (build/asan/push-label.png).
        std::string why;
        tw::writePng("push-label.png", after.width, after.height, after.rgba, why);
        ASSERT_EQ(after.width, 1280);
        // The waiting words end about 220 px in; the body runs on past them, wrapped onto a second
        // line, and stays inside the panel.
        EXPECT_GT(before.count(40, 564, 180, 60, yellow), 150);
        EXPECT_LT(before.count(260, 564, 190, 60, yellow), 10);
        EXPECT_GT(after.count(260, 564, 190, 60, yellow), 150);
        EXPECT_GT(after.count(40, 596, 200, 28, yellow), 100);
        EXPECT_EQ(after.count(470, 540, 300, 170, yellow), 0);
        EXPECT_EQ(after.count(0, 0, 1280, 540, yellow), 0);
    }
    world.engine.removeSubsystem(&ui);
    tw::Input::reset();
}

TEST(PushRunTest, ABrokerPortThatIsNoPortIsToldInOneLine) {
    for (const char* port : {"0", "70000", "mqtt", ""}) {
        SCOPED_TRACE(port);
        RunFolder f;
        std::string cmd = std::string(TARNWICK_BINARY) + " --headless --frames 1 --setting pushBrokerPort=" + port +
                          " --data-dir " + f.path("data") + " >/dev/null 2>" + f.path("err.txt") + " </dev/null";
        int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        std::string err = readAll(f.path("err.txt"));
        EXPECT_EQ(err, "tarnwick: setting pushBrokerPort: needs a port from 1 to 65535, not \"" + std::string(port) +
                           "\"\n");
    }
}
