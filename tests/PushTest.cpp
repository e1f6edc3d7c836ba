// Push messages: the wire form of a message; the menu's label; the client on the game's broker
// (notifications arriving in order on the game thread, a token refresh, no broker at all); and the
// broker's rule that only our server's user publishes to the game's topics.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "PushServices.h"
#include "TestWorld.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/push/PushClient.h"
#include "platform/system/Display.h"
#include "platform/ui/Widgets.h"
#include "services/Bildirim.h"
#include "services/NotificationController.h"

namespace {

// Carries no behaviour of its own. It only gives a callback an owner in the scene, so what a test
// records comes from its lambda alone.
struct Listener : tw::Component {};

// The nested braces make JSON objects, and dump() writes their keys sorted, so "Hi" gives
// {"notification":{"body":"Hi","title":"Tarnwick"}}. The same body gives the same text, which lets
// the broker test compare whole payloads.
std::string notification(const std::string& body) {
    return nlohmann::json{{"notification", {{"title", "Tarnwick"}, {"body", body}}}}.dump();
}

// Runs frames of the world until `done` holds, a few milliseconds apart, at most `seconds`.
template <class F> bool framesUntil(TestWorld& world, F done, double seconds = 20) {
    // The frame runs before the check, so `done` sees what that frame delivered.
    return waitFor(
        [&] {
            world.frames(1);
            return done();
        },
        seconds);
}

} // namespace

TEST(PushMessageTest, ReadsTheWireFormAndRefusesWhatIsNoMessage) {
    struct Case {
        const char* payload;
        bool ok;
        const char* body; // null: no notification part
        std::map<std::string, std::string> data;
    };
    // A number in the data becomes its text (3 gives "3"). An empty notification object still
    // counts as a notification, with an empty body, unlike a missing one. Valid JSON that is not
    // an object is refused, and one part of the wrong type refuses the whole message.
    const Case cases[] = {
        {R"({"notification":{"title":"T","body":"Hello"},"data":{"k":"v","n":3}})",
         true,
         "Hello",
         {{"k", "v"}, {"n", "3"}}},
        {R"({"data":{"k":"v"}})", true, nullptr, {{"k", "v"}}},
        {R"({"notification":{}})", true, "", {}},
        {"{}", true, nullptr, {}},
        {"Hello", false, nullptr, {}},
        {"", false, nullptr, {}},
        {"[1,2]", false, nullptr, {}},
        {R"({"notification":"Hello"})", false, nullptr, {}},
        {R"({"data":[1]})", false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        tw::PushMessage m;
        std::string why;
        ASSERT_EQ(tw::PushMessage::parse("/topics/all", c.payload, m, why), c.ok) << why;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(m.from, "/topics/all");
        // This has to stop the test on a mismatch, because the next check dereferences the
        // optional.
        ASSERT_EQ(m.notification.has_value(), c.body != nullptr);
        if (c.body) {
            EXPECT_EQ(m.notification->body, c.body);
        }
        EXPECT_EQ(m.data, c.data);
    }
}

TEST(NotificationControllerTest, TheLabelShowsTheLastNotificationsBodyAndDataOnlyLeavesIt) {
    TestWorld world;
    tw::SceneObject* o = world.make("Notifications");
    auto* label = world.make("Label")->addComponent<tw::Text>();
    label->text = "No notification yet";
    auto* c = o->addComponent<NotificationController>();
    // Despite its name, this is the label that shows the message body.
    c->deviceTokenText = label;
    // Asks for the opposite first, so the `false` taken after the frame can only have come from a
    // later request.
    tw::Display::requestFullScreen(true);
    world.frames(1);
    // It starts by asking for the window, with or without a push service.
    EXPECT_EQ(tw::Display::takeFullScreenRequest(), std::optional<bool>(false));
    struct Step {
        std::optional<std::string> body;
        const char* shown;
    };
    const Step steps[] = {{"The first", "The first"}, {"The second", "The second"}, {std::nullopt, "The second"}};
    tw::Log::Capture log;
    for (const Step& s : steps) {
        tw::PushMessage m;
        m.from = "/topics/all";
        if (s.body) m.notification = tw::PushMessage::Notification{"Tarnwick", *s.body};
        m.data["k"] = "v";
        // Called directly, with no client in between, so the label can be checked without running
        // a frame.
        c->OnMessageReceived(m);
        EXPECT_EQ(label->text, s.shown);
    }
    // One line for each step, the data-only message included.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "Received a new message from: /topics/all"), 3);
}

// Notifications and tokens on the real broker.
class PushClientTest : public ::testing::Test {
protected:
    TestWorld world;
    PushServices services;
    // The engine is handed only the raw pointer, so TearDown must take the client out before this
    // member destroys it.
    std::unique_ptr<tw::PushClient> push;

    void SetUp() override {
        std::string why;
        // FAIL returns from here with `push` still null. The test body is then skipped but
        // TearDown still runs, hence its null check.
        if (!PushServices::find(services, why)) FAIL() << why;
        tw::PushClient::Options o;
        o.host = services.brokerHost;
        o.port = services.brokerPort;
        push = std::make_unique<tw::PushClient>(o);
        world.engine.addSubsystem(push.get());
    }
    void TearDown() override {
        if (push) world.engine.removeSubsystem(push.get());
    }
};

TEST_F(PushClientTest, TwoNotificationsInARowArriveInOrderOnTheGameThread) {
    const std::string topic = "/topics/test-" + nonce();
    auto* owner = world.make("Listener")->addComponent<Listener>();
    std::vector<std::string> bodies;
    std::vector<std::thread::id> threads;
    push->onMessageReceived(*owner, [&](const tw::PushMessage& m) {
        if (m.from != topic) return;
        // The placeholder makes a message without a notification fail the comparison with `sent`
        // instead of dereferencing an empty optional.
        bodies.push_back(m.notification ? m.notification->body : "(no notification)");
        threads.push_back(std::this_thread::get_id());
    });
    ASSERT_TRUE(framesUntil(world, [&] { return !push->token().empty(); })) << "no token from the broker";
    push->subscribe(topic);
    // Nothing is published until the subscription stands, since a broker does not keep an ordinary
    // message for someone who subscribes later.
    ASSERT_TRUE(framesUntil(world, [&] { return push->subscribed(topic); }));

    TestMqtt server(services, services.user, services.password());
    ASSERT_EQ(server.connected(), 0);
    // No frame runs between the two publishes, so both can be waiting when the world next
    // advances, which is when their order could be lost.
    const std::vector<std::string> sent = {"The first " + nonce(), "The second " + nonce()};
    for (const std::string& body : sent)
        ASSERT_EQ(server.publish(topic, notification(body)), 0);
    ASSERT_TRUE(framesUntil(world, [&] { return bodies.size() >= 2; }));
    EXPECT_EQ(bodies, sent);
    for (std::thread::id t : threads)
        EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_F(PushClientTest, ATokenRefreshReplacesTheTokenAndTheTopicIsSubscribedAgain) {
    tw::SceneObject* o = world.make("Notifications");
    o->addComponent<Bildirim>();
    auto* c = o->addComponent<NotificationController>();
    // Capturing starts before the first frame, so the lines for the first token are counted as
    // well.
    tw::Log::Capture log;
    ASSERT_TRUE(framesUntil(world, [&] { return !c->myDeviceToken.empty(); })) << "no token from the broker";
    const std::string first = c->myDeviceToken;
    EXPECT_EQ(first, push->token());
    ASSERT_TRUE(framesUntil(world, [&] { return push->subscribed(NotificationController::kTopic); }));

    push->refreshToken();
    // No frame has run since the refresh, so refreshToken itself must have dropped the
    // subscription.
    EXPECT_FALSE(push->subscribed(NotificationController::kTopic)) << "a subscription outlived its token";
    ASSERT_TRUE(framesUntil(world, [&] { return c->myDeviceToken != first; })) << "no new token";
    EXPECT_EQ(c->myDeviceToken, push->token());
    EXPECT_TRUE(framesUntil(world, [&] { return push->subscribed(NotificationController::kTopic); }));
    // Both listeners heard each token once.
    for (const std::string& token : {first, c->myDeviceToken})
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "Received Registration Token: " + token), 2);
}

TEST_F(PushClientTest, AListenerOfALaterSceneIsGivenTheCurrentToken) {
    // The token is here before the listener exists, so the listener cannot rely on hearing it
    // arrive.
    ASSERT_TRUE(framesUntil(world, [&] { return !push->token().empty(); }));
    auto* c = world.make("Notifications")->addComponent<NotificationController>();
    world.frames(2);
    EXPECT_EQ(c->myDeviceToken, push->token());
}

TEST(PushNoBrokerTest, TheGamePlaysOnAndSaysSoOnceWhileItKeepsTrying) {
    // A port bound but not listening refuses every connection, and no one else can take it.
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);

    TestWorld world;
    tw::Log::Capture log;
    {
        tw::PushClient::Options o;
        o.port = ntohs(a.sin_port);
        tw::PushClient push(o);
        world.engine.addSubsystem(&push);
        auto* c = world.make("Notifications")->addComponent<NotificationController>();
        // Long enough for the first try and at least one quiet retry a second later.
        for (int i = 0; i < 150; ++i) {
            world.frames(1);
            // 150 rounds of 15 ms make at least 2.25 seconds of real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        EXPECT_FALSE(push.connected());
        EXPECT_TRUE(c->myDeviceToken.empty());
        // The client lives on this block's stack while the world outlives it, so it must be taken
        // out before the block ends.
        world.engine.removeSubsystem(&push);
    }
    ::close(sock);
    // Matches the start of the line only, because the port after it differs from run to run.
    long said = std::count_if(log.lines().begin(), log.lines().end(),
                              [](const std::string& l) { return l.rfind("push: no broker at 127.0.0.1:", 0) == 0; });
    EXPECT_EQ(said, 1);
}

TEST(PushBrokerTest, OnlyTheServersUserMayPublishToTheGamesTopics) {
    PushServices s;
    std::string why;
    ASSERT_TRUE(PushServices::find(s, why)) << why;
    const std::string topic = "/topics/test-" + nonce();
    TestMqtt listener(s, "", "");
    ASSERT_EQ(listener.connected(), 0);
    // Subscribed before any client publishes, so a message wrongly let through would show up here
    // too.
    ASSERT_TRUE(listener.subscribe(topic));

    struct Case {
        const char* who;
        std::string user, password;
        bool connects, publishes;
    };
    // The permitted user comes last. Had the game client's earlier message been let through, it
    // would stand ahead of the server's in what the listener received.
    const Case cases[] = {
        {"a game client (no user)", "", "", true, false},
        {"the server's user with a wrong password", s.user, "wrong", false, false},
        {"a user the broker does not know", "someone", "secret", false, false},
        {"the server's user", s.user, s.password(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        TestMqtt client(s, c.user, c.password);
        int connack = client.connected();
        ASSERT_EQ(connack == 0, c.connects) << "connection answer " << connack;
        if (!c.connects) continue;
        int reason = client.publish(topic, notification(std::string("from ") + c.who));
        // The broker lets the game client connect and refuses it only at the publish, so the
        // answer checked is the one to the message.
        EXPECT_EQ(reason, c.publishes ? 0 : MQTT_RC_NOT_AUTHORIZED);
    }
    ASSERT_TRUE(waitFor([&] { return !listener.received().empty(); }));
    EXPECT_EQ(listener.received(), std::vector<std::string>{notification("from the server's user")});
}
