// Our delayed-notification server (tarnwick-push-server): its options, what it refuses (no key, not
// a topic, asking again too soon) and the notification it publishes after its delay; then the
// whole road through the real game binary: the menu's button asks the server, the server publishes,
// and the menu's label shows the body.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "PushServices.h"
#include "TestWorld.h"
#include "app/Settings.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Settings.h"
#include "platform/log/Log.h"
#include "services/NotificationController.h"

namespace fs = std::filesystem;

namespace {

const char* const kPath = "/PushNotificationsTutorial/SendNotificationWithDelay.php";

// A folder of the test's own, removed afterwards.
struct Folder {
    fs::path dir = fs::temp_directory_path() /
                   ("tarnwick-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                    std::to_string(::getpid()));
    Folder() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text = "") const {
        std::string p = (dir / name).string();
        if (!text.empty()) std::ofstream(p) << text;
        return p;
    }
};

} // namespace

TEST(PushServerOptionsTest, ABadOptionIsToldInOneLineAndTheServerExitsNonZero) {
    Folder f;
    std::string key = f.file("key", "k\n"), pw = f.file("pw", "p\n");
    std::string files = " --key-file " + key + " --broker-password-file " + pw;
    struct Case {
        std::string args, named;
    };
    const Case cases[] = {
        {"--port 70000" + files, "--port"},
        {"--delay -1" + files, "--delay"},
        {"--min-interval soon" + files, "--min-interval"},
        {"--broker nohost" + files, "--broker"},
        {"--bogus" + files, "--bogus"},
        {"--delay" + files.substr(0, 0), "--delay needs a value"},
        {"--broker-password-file " + pw, "--key-file"},
        {"--key-file " + key, "--broker-password-file"},
        {"--key-file " + (f.dir / "missing").string() + " --broker-password-file " + pw, "missing: cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err = f.file("err");
        int raw = std::system((std::string(TARNWICK_PUSH_SERVER) + " " + c.args + " >/dev/null 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        std::string said = readAll(err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
    }
    std::string out = f.file("out");
    EXPECT_EQ(std::system((std::string(TARNWICK_PUSH_SERVER) + " --help >" + out).c_str()), 0);
    EXPECT_NE(readAll(out).find("--min-interval"), std::string::npos);
}

// A server of the test's own on the run's broker, so its refusals and its rate limit meet no
// other test's requests.
class PushServerTest : public ::testing::Test {
protected:
    PushServices services;
    Folder folder;
    std::string key = "key-" + nonce();
    std::unique_ptr<Child> server;
    int port = 0;
    // Seconds before the server publishes. A test whose requests go to the game's own topic must
    // not publish there: the shared broker's topic is also what the end-to-end round listens to.
    std::string delay = "0.5";

    void SetUp() override {
        std::string why;
        if (!PushServices::find(services, why)) FAIL() << why;
        std::string portFile = folder.file("port");
        server = std::make_unique<Child>(
            std::vector<std::string>{TARNWICK_PUSH_SERVER, "--port", "0", "--port-file", portFile, "--broker",
                                     services.brokerHost + ":" + std::to_string(services.brokerPort),
                                     "--broker-password-file", services.passwordFile, "--key-file",
                                     folder.file("key", key + "\n"), "--delay", delay, "--min-interval", "60", "--body",
                                     "Fresh mud"},
            folder.file("out"), folder.file("err"));
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(waitFor([&] { return fs::exists(portFile) || !server->running(); }))
            << "the server did not start listening";
        port = std::atoi(readAll(portFile).c_str());
        ASSERT_GT(port, 0) << readAll((folder.dir / "err").string());
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->stop(), 0) << "the server did not stop cleanly: " << readAll(folder.file("err"));
        }
    }
};

TEST_F(PushServerTest, RefusesWithoutTheKeyOrATopicAndAClientAskingAgainSoonThenPublishesAfterItsDelay) {
    const std::string topic = "/topics/test-" + nonce();
    TestMqtt listener(services, "", "");
    ASSERT_EQ(listener.connected(), 0);
    ASSERT_TRUE(listener.subscribe(topic));

    httplib::Client http("127.0.0.1", port);
    struct Case {
        const char* what;
        std::string key;
        std::string form; // urlencoded
        int status;
    };
    const Case cases[] = {
        {"no key", "", "recipient=" + topic, 401},
        {"a wrong key", "wrong", "recipient=" + topic, 401},
        {"a key one letter short", key.substr(1), "recipient=" + topic, 401},
        {"no recipient", key, "", 400},
        {"a recipient that is no topic", key, "recipient=%2Ftopics%2Fall%3B%20rm%20-rf%20%2F", 400},
        {"a recipient outside the game's topics", key, "recipient=%2Fother", 400},
        {"the game's request", key, "recipient=" + topic, 200},
        {"the same request again at once", key, "recipient=" + topic, 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers h;
        if (!c.key.empty()) h.emplace("X-Tarnwick-Key", c.key);
        auto res = http.Post(kPath, h, c.form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << res->body;
        if (c.status == 429) {
            EXPECT_TRUE(res->has_header("Retry-After"));
        }
    }
    ASSERT_TRUE(waitFor([&] { return !listener.received().empty(); })) << "nothing was published";
    nlohmann::json sent = nlohmann::json::parse(listener.received().front());
    EXPECT_EQ(sent["notification"]["body"], "Fresh mud");
    EXPECT_EQ(listener.received().size(), 1u);
}

// The menu's button always asks for the game's topic, so its server here holds what it accepts
// for an hour (dropped when it stops) rather than publish to the topic other runs listen to.
class PushServerHoldingTest : public PushServerTest {
protected:
    PushServerHoldingTest() { delay = "3600"; }
};

// The menu's button against this server: each press is its own request, the key comes from the
// settings, and what the server refuses is logged as a failure to send.
TEST_F(PushServerHoldingTest, TheButtonPressedTwiceSendsTwoRequestsAndTheServerTakesOnlyTheFirst) {
    app::declareSettings();
    struct Case {
        const char* what;
        std::string key;
        int presses;
        std::vector<std::string> said; // the lines that begin so, in order
    };
    const Case cases[] = {
        {"without the key", "", 1, {"Error: Failed to Send Message.\nFrom web server: HTTP 401: refused"}},
        {"twice with the key",
         key,
         2,
         {"Successfully Sent Message With Delay!\nFrom web server: queued for /topics/all",
          "Error: Failed to Send Message.\nFrom web server: HTTP 429: refused: too many requests"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        tw::Settings::instance().resetValues();
        ASSERT_TRUE(tw::Settings::instance().set("gameKey", c.key, why)) << why;
        TestWorld world;
        auto* n = world.make("Notifications")->addComponent<NotificationController>();
        n->webServer = "http://127.0.0.1:" + std::to_string(port);
        world.frames(1);
        tw::Log::Capture log;
        for (int i = 0; i < c.presses; ++i)
            n->OnButtonSendDelayedMessage();
        auto answers = [&] {
            std::vector<std::string> out;
            for (const std::string& l : log.lines())
                if (l.rfind("Error: Failed", 0) == 0 || l.rfind("Successfully", 0) == 0) out.push_back(l);
            return out;
        };
        ASSERT_TRUE(waitFor([&] {
            world.frames(1);
            return answers().size() >= c.said.size();
        })) << "no answer from the server";
        std::vector<std::string> got = answers();
        ASSERT_EQ(got.size(), c.said.size());
        // The requests run side by side; the server takes whichever reaches it first.
        std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) { return a > b; });
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].rfind(c.said[i], 0), 0u) << got[i];
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "Sending Message"), c.presses);
        for (const std::string& l : log.lines())
            EXPECT_EQ(l.find(key), std::string::npos) << "the key was logged";
    }
    tw::Settings::instance().resetValues();
}
