#pragma once
// The push-messaging layer: this installation's registration with the game's message broker
// (MQTT through libmosquitto), topic subscriptions, and the token-received and message-received
// events, delivered on the game thread.
//
// The registration token is the client id this installation connects with; a token refresh picks a
// new id and connects again, and the new token is announced once the broker has taken it. Topic
// subscriptions belong to a token: a refresh drops them, and whoever listens for tokens subscribes
// again. A topic is any MQTT topic ("/topics/all" reaches every installation).
//
// Threads: libmosquitto's network thread and our connection supervisor only queue what happened;
// input() (stage 2 of the frame) drains the queue and calls the handlers, so game code never sees
// another thread. Without a broker (no network, wrong address) the game plays on: it is said once
// in the log, and the client keeps trying quietly with a growing pause.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Engine.h"

struct mosquitto;
struct mosquitto_message;

namespace tw {

class Component;
struct Liveness;

// One incoming message: its sender (the topic it came on), its notification part if it has one,
// and its data entries.
struct PushMessage {
    struct Notification {
        std::string title, body;
    };
    std::string from;
    std::optional<Notification> notification;
    std::map<std::string, std::string> data;

    // A message's wire form: a JSON object {"notification": {"title", "body"}, "data": {...}}, each
    // part optional; data values that are not strings are kept as their JSON text. False with
    // `why` for anything that is not such an object.
    static bool parse(const std::string& from, const std::string& payload, PushMessage& out, std::string& why);
};

class PushClient : public Subsystem {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 1883;
        int keepAliveSeconds = 30;
        // Pause before the first retry, doubling up to the longest.
        int retryMinSeconds = 1, retryMaxSeconds = 15;
    };
    // Payloads larger than this are dropped unread (no notification of ours comes near it).
    static constexpr size_t kMaxPayload = 64 * 1024;

    // Starts connecting at once, in the background.
    explicit PushClient(Options options);
    ~PushClient() override;
    PushClient(const PushClient&) = delete;
    PushClient& operator=(const PushClient&) = delete;

    // The client of the running engine, or null when the game runs without one (unit tests).
    static PushClient* of(Engine& engine) { return engine.subsystem<PushClient>(); }

    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;
    // Handlers live as long as their owner; a token handler added after the token was announced is
    // given the current token at the next drain, as a listener that was there from the start has.
    void onTokenReceived(Component& owner, TokenHandler handler);
    void onMessageReceived(Component& owner, MessageHandler handler);

    // Asks for the topic's messages for as long as the current token lasts (renewed on every
    // reconnection of the same token). A topic MQTT refuses is logged and ignored.
    void subscribe(const std::string& topic);
    // A new token: the old registration and its subscriptions end, the client connects again.
    void refreshToken();

    // The token the broker has taken, "" before the first connection.
    const std::string& token() const { return announcedToken; }
    bool connected() const;
    // Whether the broker has granted the topic to the current connection.
    bool subscribed(const std::string& topic) const;
    const Options& options() const { return opts; }

    // Stage 2: delivers what the background threads queued.
    void input() override;

private:
    struct Event {
        enum Kind { Connected, Failed, Lost, Message, Note } kind;
        std::string text, token;
        std::string topic, payload;
    };
    template <class F> struct Handler {
        std::weak_ptr<Liveness> owner;
        Component* component;
        F fn;
        bool owesToken = false;
    };

    static std::string newClientId();
    void supervise();
    void queue(Event e);
    bool waitOrWake(int seconds);
    // libmosquitto's callbacks (its network thread).
    static void onConnect(mosquitto* m, void* self, int rc);
    static void onDisconnect(mosquitto* m, void* self, int rc);
    static void onMessage(mosquitto* m, void* self, const mosquitto_message* msg);
    static void onSubscribe(mosquitto* m, void* self, int mid, int count, const int* granted);
    void subscribeLocked(const std::string& topic);
    void subscribeAllLocked();
    void deliverToken(Handler<TokenHandler>& h, const std::string& token);

    Options opts;
    std::string where;

    // Shared with the background threads, under `lock`.
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false, refreshing = false, isConnected = false;
    std::string clientId;
    std::set<std::string> topics, granted;
    std::map<int, std::string> asked; // subscription message id -> topic, until the broker answers
    mosquitto* mosq = nullptr;
    std::vector<Event> pending;

    // The game thread's own.
    std::vector<Event> draining;
    std::vector<Handler<TokenHandler>> tokenHandlers;
    std::vector<Handler<MessageHandler>> messageHandlers;
    std::string announcedToken;
    bool saidUnreachable = false, everConnected = false;

    std::thread supervisor;
};

} // namespace tw
