/*
 * Keeps one MQTT connection to the broker and turns what happens on it into log lines and handler
 * calls on the game thread. supervise() makes, connects and destroys the libmosquitto client on
 * its own thread, while the static callbacks append events to pending. input() swaps that vector
 * out, then parses, logs and calls handlers without holding the lock. mosq, guarded by the lock,
 * marks the client whose callbacks still count. A refresh or the destructor sets a flag and wakes
 * the supervisor, which takes the client down.
 */
#include "platform/push/PushClient.h"

#include <mosquitto.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/core/Component.h"
#include "platform/log/Log.h"

namespace tw {

namespace {

void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string reasonOf(int rc) {
    // errno holds the cause only until another call overwrites it, so callers turn the code into
    // text before they lock or destroy anything.
    if (rc == MOSQ_ERR_ERRNO) return std::error_code(errno, std::system_category()).message();
    return mosquitto_strerror(rc);
}

} // namespace

bool PushMessage::parse(const std::string& from, const std::string& payload, PushMessage& out, std::string& why) {
    // With exceptions turned off, bad JSON, an empty payload included, comes back as a discarded
    // value.
    nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    out = PushMessage{};
    out.from = from;
    // Strings are taken without their quotes and other values as JSON text: "a" gives a, 3 gives
    // 3, null gives null.
    auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    if (auto n = j.find("notification"); n != j.end()) {
        if (!n->is_object()) {
            why = "\"notification\" is not an object";
            return false;
        }
        PushMessage::Notification note;
        if (auto t = n->find("title"); t != n->end()) note.title = text(*t);
        if (auto b = n->find("body"); b != n->end()) note.body = text(*b);
        // Set even when title and body are both missing, so an empty "notification" object still
        // counts as one.
        out.notification = note;
    }
    if (auto d = j.find("data"); d != j.end()) {
        if (!d->is_object()) {
            why = "\"data\" is not an object";
            return false;
        }
        for (auto it = d->begin(); it != d->end(); ++it)
            out.data[it.key()] = text(it.value());
    }
    return true;
}

PushClient::PushClient(Options options) : opts(std::move(options)) {
    initLibraryOnce();
    opts.retryMinSeconds = std::max(1, opts.retryMinSeconds);
    // Comes after the minimum is raised, so the range cannot be inverted: a minimum of 0 with a
    // maximum of 0 becomes 1 and 1.
    opts.retryMaxSeconds = std::max(opts.retryMinSeconds, opts.retryMaxSeconds);
    opts.keepAliveSeconds = std::max(5, opts.keepAliveSeconds);
    where = opts.host + ":" + std::to_string(opts.port);
    clientId = newClientId();
    // Started last, because the thread reads opts and clientId straight away.
    supervisor = std::thread([this] { supervise(); });
}

PushClient::~PushClient() {
    {
        std::lock_guard<std::mutex> l(lock);
        // Set under the lock, so the supervisor cannot miss the wake-up between testing its
        // condition and going to sleep.
        stopping = true;
    }
    wake.notify_all();
    // The client calls back into this object, so the members must outlive the supervisor's
    // teardown of it.
    supervisor.join();
}

std::string PushClient::newClientId() {
    // Apart from the game's seeded random numbers, so a token never repeats between runs.
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    // The prefix and 20 hex digits make 23 characters, the longest client id MQTT 3.1 allows.
    std::string id = "tw-";
    for (int i = 0; i < 20; ++i)
        id += digits[device() % 16];
    return id;
}

void PushClient::queue(Event e) {
    std::lock_guard<std::mutex> l(lock);
    pending.push_back(std::move(e));
}

// One client at a time: made with the current id, connected, left to libmosquitto's thread (which
// reconnects by itself once a connection has stood) until a refresh or the end. A first connection
// that fails at once is retried here, after a pause that grows.
void PushClient::supervise() {
    int pause = opts.retryMinSeconds;
    std::unique_lock<std::mutex> l(lock);
    while (!stopping) {
        // Cleared under the same lock that copies the id: a refresh from here on sets the flag
        // again and ends the wait below, so no new id is missed.
        refreshing = false;
        std::string id = clientId;
        l.unlock();
        // The true asks for a clean session, and this comes back to the callbacks as self.
        mosquitto* m = mosquitto_new(id.c_str(), true, this);
        int rc = MOSQ_ERR_NOMEM;
        if (m) {
            mosquitto_connect_callback_set(m, &PushClient::onConnect);
            mosquitto_disconnect_callback_set(m, &PushClient::onDisconnect);
            mosquitto_message_callback_set(m, &PushClient::onMessage);
            mosquitto_subscribe_callback_set(m, &PushClient::onSubscribe);
            mosquitto_reconnect_delay_set(m, static_cast<unsigned>(opts.retryMinSeconds),
                                          static_cast<unsigned>(opts.retryMaxSeconds), true);
            // Known before the first callback can come, so callbacks of an older client are told apart.
            l.lock();
            mosq = m;
            l.unlock();
            rc = mosquitto_connect_async(m, opts.host.c_str(), opts.port, opts.keepAliveSeconds);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(m);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            std::string why = reasonOf(rc);
            l.lock();
            // Cleared before the client is destroyed, so subscribe() on the game thread cannot
            // reach a dead pointer.
            mosq = nullptr;
            isConnected = false;
            l.unlock();
            if (m) mosquitto_destroy(m);
            l.lock();
            pending.push_back({Event::Failed, why, "", "", ""});
            // A refresh or shutdown cuts the pause short. With the default limits of 1 and 15 the
            // pauses run 1, 2, 4, 8, 15, 15 seconds.
            wake.wait_for(l, std::chrono::seconds(pause), [&] { return stopping || refreshing; });
            pause = std::min(pause * 2, opts.retryMaxSeconds);
            continue;
        }
        l.lock();
        wake.wait(l, [&] { return stopping || refreshing; });
        bool wasConnected = isConnected;
        // From here the old client's callbacks fail their mosq test, and subscribe() merely
        // remembers topics for the next connection.
        mosq = nullptr;
        isConnected = false;
        granted.clear();
        asked.clear();
        // The lock must be free while the loop is stopped: stopping waits for the network thread,
        // which may itself be waiting for this lock in a callback.
        l.unlock();
        mosquitto_disconnect(m);
        // A thread still trying to reach the broker may sit in a blocking connect for minutes: it is
        // cancelled rather than waited for.
        mosquitto_loop_stop(m, !wasConnected);
        mosquitto_destroy(m);
        pause = opts.retryMinSeconds;
        l.lock();
    }
}

void PushClient::onConnect(mosquitto* m, void* self, int rc) {
    auto* c = static_cast<PushClient*>(self);
    std::lock_guard<std::mutex> l(c->lock);
    if (c->mosq != m) return;
    if (rc != 0) {
        c->pending.push_back({Event::Failed, std::string("refused: ") + mosquitto_connack_string(rc), "", "", ""});
        return;
    }
    c->isConnected = true;
    // A clean session starts with no subscriptions: ask again for every topic of this token.
    c->subscribeAllLocked();
    // During a refresh clientId is already the new id while this connection was made with the old
    // one, so announcing it would name a token the broker has not taken.
    if (!c->refreshing) c->pending.push_back({Event::Connected, "", c->clientId, "", ""});
}

void PushClient::onDisconnect(mosquitto* m, void* self, int rc) {
    if (rc == 0) return; // we asked for it
    auto* c = static_cast<PushClient*>(self);
    std::string why = reasonOf(rc);
    std::lock_guard<std::mutex> l(c->lock);
    if (c->mosq != m) return;
    bool was = c->isConnected;
    c->isConnected = false;
    c->granted.clear();
    c->asked.clear();
    // Lost means a connection that stood has dropped, Failed that an attempt never got that far;
    // input() words its log line by it.
    c->pending.push_back({was ? Event::Lost : Event::Failed, why, "", "", ""});
}

void PushClient::onMessage(mosquitto* m, void* self, const mosquitto_message* msg) {
    auto* c = static_cast<PushClient*>(self);
    std::string topic = msg->topic ? msg->topic : "";
    std::lock_guard<std::mutex> l(c->lock);
    if (c->mosq != m || c->refreshing) return; // the old token's, after a refresh
    // Tested before the copy, so an oversized payload takes no memory here; exactly kMaxPayload
    // bytes still passes.
    if (msg->payloadlen < 0 || static_cast<size_t>(msg->payloadlen) > kMaxPayload) {
        c->pending.push_back({Event::Note,
                              "push: dropped a message of " + std::to_string(msg->payloadlen) + " bytes on " + topic +
                                  " (more than " + std::to_string(kMaxPayload) + ")",
                              "", "", ""});
        return;
    }
    // libmosquitto frees the message after the callback, so the event needs its own copy.
    std::string payload(static_cast<const char*>(msg->payload), static_cast<size_t>(msg->payloadlen));
    c->pending.push_back({Event::Message, "", "", std::move(topic), std::move(payload)});
}

void PushClient::onSubscribe(mosquitto* m, void* self, int mid, int count, const int* grantedQos) {
    auto* c = static_cast<PushClient*>(self);
    std::lock_guard<std::mutex> l(c->lock);
    if (c->mosq != m || c->refreshing) return;
    auto it = c->asked.find(mid);
    if (it == c->asked.end()) return;
    // Each request names one topic, so the first code answers for it: 0 to 2 is the granted QoS,
    // 0x80 a refusal.
    if (count >= 1 && grantedQos[0] < 0x80)
        c->granted.insert(it->second);
    else
        c->pending.push_back({Event::Note, "push: the broker refused the topic " + it->second, "", "", ""});
    c->asked.erase(it);
}

void PushClient::subscribeLocked(const std::string& topic) {
    int mid = 0;
    // The caller holds the lock, so an answer arriving at once on the network thread waits in
    // onSubscribe until the id is in asked.
    if (mosquitto_subscribe(mosq, &mid, topic.c_str(), 1) == MOSQ_ERR_SUCCESS) asked[mid] = topic;
}

void PushClient::subscribeAllLocked() {
    if (!mosq || !isConnected) return;
    for (const std::string& t : topics)
        subscribeLocked(t);
}

bool PushClient::subscribed(const std::string& topic) const {
    std::lock_guard<std::mutex> l(lock);
    return granted.count(topic) != 0;
}

void PushClient::subscribe(const std::string& topic) {
    if (topic.empty() || mosquitto_sub_topic_check(topic.c_str()) != MOSQ_ERR_SUCCESS) {
        Log::warning("push: \"" + topic + "\" is not a topic; not subscribed");
        return;
    }
    std::lock_guard<std::mutex> l(lock);
    // A topic already in the set is not sent twice. One added while offline stays here until
    // onConnect asks for it.
    if (!topics.insert(topic).second) return;
    if (mosq && isConnected) subscribeLocked(topic);
}

void PushClient::refreshToken() {
    {
        std::lock_guard<std::mutex> l(lock);
        clientId = newClientId();
        topics.clear();
        granted.clear();
        asked.clear();
        // Stays set until the supervisor picks up the new id; two refreshes before that simply
        // leave the later id in use. token() keeps returning the old one until input() handles the
        // new connection.
        refreshing = true;
    }
    wake.notify_all();
}

bool PushClient::connected() const {
    std::lock_guard<std::mutex> l(lock);
    return isConnected;
}

void PushClient::onTokenReceived(Component& owner, TokenHandler handler) {
    // With a token already announced, the handler is marked as owed one and input() delivers it;
    // otherwise the first announcement reaches it.
    tokenHandlers.push_back({owner.livenessRecord(), &owner, std::move(handler), !announcedToken.empty()});
}

void PushClient::onMessageReceived(Component& owner, MessageHandler handler) {
    messageHandlers.push_back({owner.livenessRecord(), &owner, std::move(handler), false});
}

void PushClient::deliverToken(Handler<TokenHandler>& h, const std::string& token) {
    // Cleared before the call, since the handler may grow the vector and leave h dangling; h is
    // not used once fn runs.
    h.owesToken = false;
    auto life = h.owner.lock();
    if (!life || !life->alive) return;
    TokenHandler fn = h.fn; // the handler may add handlers, moving this one
    Engine::guarded(h.component, "token received", [&] { fn(token); });
}

void PushClient::input() {
    {
        std::lock_guard<std::mutex> l(lock);
        // Handlers may call subscribe() or refreshToken(), which take this non-recursive lock, so
        // they must run after it is released.
        draining.swap(pending);
    }
    for (Event& e : draining) {
        switch (e.kind) {
        case Event::Connected:
            if (!everConnected || saidUnreachable) Log::info("push: connected to the broker at " + where);
            everConnected = true;
            saidUnreachable = false;
            // A reconnection carries the same id and is not announced again.
            if (e.token != announcedToken) {
                announcedToken = e.token;
                // Goes by index and rereads the size because handlers may add handlers. One added
                // during this loop is reached by it too, which clears its owesToken, so the pass
                // below does not repeat the token.
                for (size_t i = 0; i < tokenHandlers.size(); ++i)
                    deliverToken(tokenHandlers[i], announcedToken);
            }
            break;
        case Event::Failed:
        case Event::Lost:
            // Once until the next connection: a game without network says it once, not every try.
            if (!saidUnreachable)
                Log::info(std::string(e.kind == Event::Lost ? "push: lost the broker at " : "push: no broker at ") +
                          where + " (" + e.text + "); playing on without push messages, trying again quietly");
            saidUnreachable = true;
            break;
        case Event::Message: {
            PushMessage m;
            std::string why;
            if (!PushMessage::parse(e.topic, e.payload, m, why)) {
                Log::info("push: dropped a message on " + e.topic + ": " + why);
                break;
            }
            for (size_t i = 0; i < messageHandlers.size(); ++i) {
                auto life = messageHandlers[i].owner.lock();
                if (!life || !life->alive) continue;
                // Copied for the same reason as in deliverToken: a push_back during the call may
                // move the stored function.
                MessageHandler fn = messageHandlers[i].fn;
                Engine::guarded(messageHandlers[i].component, "message received", [&] { fn(m); });
            }
            break;
        }
        case Event::Note: Log::info(e.text); break;
        }
    }
    draining.clear();
    if (!announcedToken.empty())
        for (size_t i = 0; i < tokenHandlers.size(); ++i)
            if (tokenHandlers[i].owesToken) deliverToken(tokenHandlers[i], announcedToken);
    auto dead = [](const auto& h) {
        auto life = h.owner.lock();
        return !life || !life->alive;
    };
    // Erased only after the loops, so no index shifts while handlers are being called.
    std::erase_if(tokenHandlers, dead);
    std::erase_if(messageHandlers, dead);
}

} // namespace tw
