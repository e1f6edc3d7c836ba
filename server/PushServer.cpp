// tarnwick-push-server: the game's delayed-notification service.
//
// The menu's button asks for a notification to be sent to a topic a little later; this server takes
// that request over HTTP (one form field, "recipient"), waits its delay and publishes a notification
// of its own (title and body are ours, never the caller's) to the game's MQTT broker, as the one
// user the broker lets publish there. It refuses a request without the game's key (a header, so the
// form keeps its one field) and a client asking again before its interval is up.
//
// Sections: options; the publisher (broker connection); the schedule of pending notifications; the
// HTTP side; main.

#include <httplib.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <queue>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The one route the server registers, matched as plain text by httplib; a game build that posts to
// any other path never reaches the handler in main.
const char* const kPath = "/PushNotificationsTutorial/SendNotificationWithDelay.php";
const char* const kKeyHeader = "X-Tarnwick-Key";

// Flushes after each line because stdout is buffered in blocks when it goes to a pipe or a file,
// and the log would then lag behind events. Called from the main, HTTP, schedule and broker
// threads.
void say(const std::string& line) {
    std::printf("push-server: %s\n", line.c_str());
    std::fflush(stdout);
}

// --- Options ---------------------------------------------------------------------------------

struct Options {
    std::string listen = "127.0.0.1";
    // 0 asks the system for a free port; the number it picks is logged and, if portFile is set,
    // written there.
    int port = 8080;
    std::string portFile;
    std::string brokerHost = "127.0.0.1";
    int brokerPort = 1883;
    std::string brokerUser = "tarnwick-push-server";
    std::string brokerPasswordFile, keyFile;
    // Both in seconds, and fractions are kept: parse accepts 0 to 3600.
    double delay = 5, minInterval = 10;
    std::string title = "Tarnwick", body = "The mud is fresh today. Your trucks are waiting!";
    int maxPending = 256;
    bool help = false;
};

const char* const kHelp =
    "Usage: tarnwick-push-server --key-file FILE --broker-password-file FILE [options]\n"
    "Takes the game's delayed-notification requests (POST of the form field \"recipient\", a topic\n"
    "under /topics/) and publishes a notification there after a delay.\n"
    "  --listen HOST                 address to listen on (default 127.0.0.1)\n"
    "  --port N                      port to listen on, 0 for any free one (default 8080)\n"
    "  --port-file FILE              write the port listened on to FILE once listening\n"
    "  --broker HOST:PORT            the MQTT broker (default 127.0.0.1:1883)\n"
    "  --broker-user NAME            the broker user allowed to publish (default tarnwick-push-server)\n"
    "  --broker-password-file FILE   that user's password, the file's first line\n"
    "  --key-file FILE               the game's key, the file's first line; requests carry it in\n"
    "                                the header X-Tarnwick-Key\n"
    "  --delay SECONDS               wait before publishing (default 5)\n"
    "  --min-interval SECONDS        a client's requests closer together are refused (default 10)\n"
    "  --max-pending N               notifications waiting at most (default 256)\n"
    "  --title TEXT, --body TEXT     the notification sent\n"
    "  --help                        this text\n";

// Succeeds only if the whole text is one number within lo..hi, and leaves `out` untouched
// otherwise. stod throws on text that does not start with a number or does not fit a double, hence
// the catch.
bool number(const std::string& text, double lo, double hi, double& out) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        // `used` catches trailing text: "80x" parses as 80 with used 2 of 3 characters, and is
        // refused. The range test is written as a negated "inside", so NaN, which fails every
        // comparison, is refused too.
        if (used != text.size() || !(v >= lo && v <= hi)) return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Reads a secret from a file, which keeps it off the command line. On success `out` is never
// empty, and sameKey depends on that, since it divides by the key's length.
bool firstLine(const std::string& path, std::string& out, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = path + ": cannot be read";
        return false;
    }
    std::getline(in, out);
    // getline drops only the newline, so a file saved with CRLF endings would leave a carriage
    // return on the end of the secret and it would match nothing.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (out.empty()) {
        why = path + ": the first line is empty";
        return false;
    }
    return true;
}

// Fills `o` over its defaults, a later option replacing an earlier one of the same name. On false,
// `why` holds the message for the user and `o` may be half filled.
bool parse(int argc, char** argv, Options& o, std::string& why) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and steps `i` past it, so the loop does not read it
        // as an option. Whatever follows is taken, even text starting with dashes.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                why = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        double d = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--listen") {
            if (!value(o.listen)) return false;
        } else if (a == "--port") {
            if (!value(v)) return false;
            // The cast comparison refuses fractions: 80.5 lies in the range but differs from 80.
            if (!number(v, 0, 65535, d) || d != static_cast<int>(d)) {
                why = "option --port needs a port from 0 to 65535, not \"" + v + "\"";
                return false;
            }
            o.port = static_cast<int>(d);
        } else if (a == "--port-file") {
            if (!value(o.portFile)) return false;
        } else if (a == "--broker") {
            if (!value(v)) return false;
            // Splits at the last colon, so that a host containing colons keeps them:
            // "localhost:1884" gives host "localhost" and port 1884. A missing colon or an empty
            // host is refused below.
            size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !number(v.substr(colon + 1), 1, 65535, d) ||
                d != static_cast<int>(d)) {
                why = "option --broker needs HOST:PORT, not \"" + v + "\"";
                return false;
            }
            o.brokerHost = v.substr(0, colon);
            o.brokerPort = static_cast<int>(d);
        } else if (a == "--broker-user") {
            if (!value(o.brokerUser)) return false;
        } else if (a == "--broker-password-file") {
            if (!value(o.brokerPasswordFile)) return false;
        } else if (a == "--key-file") {
            if (!value(o.keyFile)) return false;
        } else if (a == "--delay" || a == "--min-interval") {
            if (!value(v)) return false;
            if (!number(v, 0, 3600, d)) {
                why = "option " + a + " needs seconds from 0 to 3600, not \"" + v + "\"";
                return false;
            }
            (a == "--delay" ? o.delay : o.minInterval) = d;
        } else if (a == "--max-pending") {
            if (!value(v)) return false;
            if (!number(v, 1, 100000, d) || d != static_cast<int>(d)) {
                why = "option --max-pending needs a whole number from 1 to 100000, not \"" + v + "\"";
                return false;
            }
            o.maxPending = static_cast<int>(d);
        } else if (a == "--title") {
            if (!value(o.title)) return false;
        } else if (a == "--body") {
            if (!value(o.body)) return false;
        } else {
            why = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    // Must come before the checks for required files, so that --help works on its own.
    if (o.help) return true;
    if (o.keyFile.empty()) {
        why = "--key-file is needed: requests without the game's key are refused";
        return false;
    }
    if (o.brokerPasswordFile.empty()) {
        why = "--broker-password-file is needed: only our user may publish to the broker";
        return false;
    }
    return true;
}

// --- The publisher ---------------------------------------------------------------------------

class Publisher {
public:
    // Makes the client, sets it up and starts its network thread. Protocol version, login and
    // callbacks are set before the connection starts, because the first handshake already uses
    // them. If the client can't be made, mosq stays null and ok() reports it.
    Publisher(const Options& o, const std::string& password)
        : where(o.brokerHost + ":" + std::to_string(o.brokerPort)) {
        mosq = mosquitto_new(nullptr, true, this);
        if (!mosq) return;
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_username_pw_set(mosq, o.brokerUser.c_str(), password.c_str());
        // Both callbacks run on the library's network thread, not on the thread that publishes.
        mosquitto_connect_v5_callback_set(mosq, [](mosquitto*, void*, int rc, int, const mosquitto_property*) {
            if (rc == 0)
                say("connected to the broker");
            else
                say(std::string("the broker refused us: ") + mosquitto_reason_string(rc));
        });
        mosquitto_publish_v5_callback_set(mosq, [](mosquitto*, void*, int mid, int reason, const mosquitto_property*) {
            // In MQTT 5, reason codes from 0x80 up mean failure; lower ones mean the broker
            // accepted the message.
            if (reason < 0x80)
                say("the broker took notification " + std::to_string(mid));
            else
                say("the broker refused notification " + std::to_string(mid) + ": " + mosquitto_reason_string(reason));
        });
        // Waits between reconnection attempts grow from 1 s up to 10 s, so a broker that is down
        // is not hammered.
        mosquitto_reconnect_delay_set(mosq, 1, 10, true);
        // Doesn't wait for the broker to answer the login; that result arrives in the connect
        // callback. A failure here is only logged, so the server can start before its broker. 30
        // is the keepalive in seconds.
        int rc = mosquitto_connect_async(mosq, o.brokerHost.c_str(), o.brokerPort, 30);
        if (rc != MOSQ_ERR_SUCCESS) say("no broker at " + where + " yet (" + mosquitto_strerror(rc) + ")");
        mosquitto_loop_start(mosq);
    }
    ~Publisher() {
        if (!mosq) return;
        // Disconnecting comes first because loop_stop without force waits for the network thread
        // to end, which it does after a requested disconnect. Only then may the client be freed.
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
    }
    bool ok() const { return mosq != nullptr; }

    // Called from the schedule's worker thread. The message goes with QoS 1 and is not retained,
    // so the broker acknowledges it but doesn't hand it to later subscribers. Success here means
    // only that the library took it; the publish callback logs the broker's answer under the same
    // `mid`.
    void publish(const std::string& topic, const std::string& payload) {
        int mid = 0;
        int rc =
            mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
        if (rc == MOSQ_ERR_NO_CONN) {
            // A broker restarted since: connect again, and the next notification goes out.
            mosquitto_reconnect_async(mosq);
            say("not sent to " + topic + ": no connection to the broker at " + where);
        } else if (rc != MOSQ_ERR_SUCCESS) {
            say("not sent to " + topic + ": " + mosquitto_strerror(rc));
        } else {
            say("sent notification " + std::to_string(mid) + " to " + topic);
        }
    }

private:
    std::string where;
    mosquitto* mosq = nullptr;
};

// --- The schedule ----------------------------------------------------------------------------

// Notifications wait here until their time; one thread sends them in order.
class Schedule {
public:
    // The worker starts inside this constructor and uses the other members at once, so `worker`
    // must stay the last member declared: members are initialised in declaration order, not in the
    // order of this list.
    Schedule(Publisher& p, size_t limit) : publisher(p), limit(limit), worker([this] { run(); }) {}
    // Sets the flag under the lock so the worker can't miss it between its test and its wait, then
    // joins. Notifications still waiting are dropped, not sent early.
    ~Schedule() {
        {
            std::lock_guard<std::mutex> l(lock);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }
    // Returns false when `limit` notifications are already waiting. One the worker has taken out
    // to publish no longer counts.
    bool add(Clock::time_point at, std::string topic, std::string payload) {
        {
            std::lock_guard<std::mutex> l(lock);
            if (due.size() >= limit) return false;
            due.push({at, order++, std::move(topic), std::move(payload)});
        }
        // Wakes the worker even if it is sleeping towards a later item, since the new one may be
        // due first.
        wake.notify_all();
        return true;
    }

private:
    struct Item {
        Clock::time_point at;
        uint64_t order;
        std::string topic, payload;
        // With std::greater this puts the earliest time on top of the queue. Equal times fall back
        // to the running number, so they go out in the order they were added.
        bool operator>(const Item& o) const { return at != o.at ? at > o.at : order > o.order; }
    };
    // Each pass looks at the queue afresh after any wait, so early wake-ups, a newly added earlier
    // item and a stop request are all handled by the same loop.
    void run() {
        std::unique_lock<std::mutex> l(lock);
        while (!stopping) {
            if (due.empty()) {
                wake.wait(l);
                continue;
            }
            if (Clock::now() < due.top().at) {
                wake.wait_until(l, due.top().at);
                continue;
            }
            Item item = due.top();
            due.pop();
            // Publishing happens without the lock, so HTTP threads calling add aren't held up by
            // it. The item was copied out first, because the queue may change meanwhile.
            l.unlock();
            publisher.publish(item.topic, item.payload);
            l.lock();
        }
    }

    Publisher& publisher;
    size_t limit;
    std::mutex lock;
    std::condition_variable wake;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> due;
    uint64_t order = 0;
    bool stopping = false;
    std::thread worker;
};

// --- The HTTP side ---------------------------------------------------------------------------

// Compares without stopping at the first difference, so the reply time tells nothing of the key.
bool sameKey(const std::string& given, const std::string& key) {
    // A different length sets diff at once, yet the loop still runs over all of `given`; the
    // modulo keeps the index inside a shorter key. `key` must not be empty.
    unsigned char diff = given.size() == key.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ key[i % key.size()]);
    return diff == 0;
}

// When each client (by address) last had a request accepted; entries older than the interval are
// forgotten, so the table stays as small as the set of clients asking right now.
class RateLimit {
public:
    explicit RateLimit(double seconds)
        : interval(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {}
    // Whether `client` may ask now; if not, how long until it may.
    bool allow(const std::string& client, Clock::time_point now, double& waitSeconds) {
        // HTTP handlers run on several threads, so the purge, the lookup and the entry are made
        // under one lock; otherwise two requests from one client could both pass.
        std::lock_guard<std::mutex> l(lock);
        std::erase_if(last, [&](const auto& e) { return now - e.second >= interval; });
        auto it = last.find(client);
        if (it != last.end()) {
            // With an interval of 10 s and a last entry 7 s old, this gives 3. A refused request
            // doesn't renew the entry, so asking repeatedly doesn't lengthen the wait.
            waitSeconds = std::chrono::duration<double>(interval - (now - it->second)).count();
            return false;
        }
        last[client] = now;
        return true;
    }

private:
    Clock::duration interval;
    std::mutex lock;
    std::map<std::string, Clock::time_point> last;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string why;
    if (!parse(argc, argv, o, why)) {
        std::fprintf(stderr, "tarnwick-push-server: %s\n", why.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string key, password;
    if (!firstLine(o.keyFile, key, why) || !firstLine(o.brokerPasswordFile, password, why)) {
        std::fprintf(stderr, "tarnwick-push-server: %s\n", why.c_str());
        return 2;
    }

    // SIGTERM and SIGINT end the server cleanly; they are taken by one thread that waits for them,
    // so every other thread (made after this) has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // sigwait needs the signals blocked, and threads inherit the mask of the thread that makes
    // them. This must therefore stay ahead of the publisher, the schedule and the HTTP server.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    mosquitto_lib_init();
    int status = 0;
    {
        // The block's end destroys its objects in reverse order: the schedule joins its worker
        // before the publisher it refers to goes, and both are gone before mosquitto_lib_cleanup.
        Publisher publisher(o, password);
        if (!publisher.ok()) {
            std::fprintf(stderr, "tarnwick-push-server: cannot make a broker client\n");
            return 1;
        }
        Schedule schedule(publisher, static_cast<size_t>(o.maxPending));
        RateLimit limit(o.minInterval);
        // regex_match needs the whole text to fit, so "/topics/mud_1" passes, while "/topics/a/b",
        // an empty name or the MQTT wildcards + and # do not.
        const std::regex topicForm("/topics/[A-Za-z0-9_.-]{1,64}");
        const nlohmann::json message = {{"notification", {{"title", o.title}, {"body", o.body}}},
                                        {"data", {{"sentBy", "tarnwick-push-server"}}}};
        // Built once, as every notification carries the same message; dump escapes quotes in the
        // title and body given on the command line.
        const std::string payload = message.dump();

        httplib::Server http;
        http.set_payload_max_length(4096);
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        // Runs on httplib's worker threads, sharing key, topicForm and payload read-only, while
        // limit and schedule lock for themselves. The order of checks matters: a request with a
        // wrong key or a bad topic is refused before it can use up the client's interval.
        http.Post(kPath, [&](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_header(kKeyHeader) || !sameKey(req.get_header_value(kKeyHeader), key)) {
                say("refused a request from " + req.remote_addr + ": no game key");
                res.status = 401;
                res.set_content("refused: this needs the game's key\n", "text/plain");
                return;
            }
            std::string recipient = req.has_param("recipient") ? req.get_param_value("recipient") : "";
            if (!std::regex_match(recipient, topicForm)) {
                res.status = 400;
                res.set_content("refused: \"recipient\" must be a topic under /topics/\n", "text/plain");
                return;
            }
            double wait = 0;
            auto now = Clock::now();
            if (!limit.allow(req.remote_addr, now, wait)) {
                say("refused a request from " + req.remote_addr + ": too soon after the last");
                res.status = 429;
                // Rounded up, because the header takes whole seconds and rounding down would
                // invite a retry that is still too soon: 3.2 s left gives 4.
                res.set_header("Retry-After", std::to_string(static_cast<long long>(std::ceil(wait))));
                res.set_content("refused: too many requests; try again in " +
                                    std::to_string(static_cast<long long>(std::ceil(wait))) + " s\n",
                                "text/plain");
                return;
            }
            auto at = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.delay));
            if (!schedule.add(at, recipient, payload)) {
                res.status = 503;
                res.set_content("refused: too many notifications waiting\n", "text/plain");
                return;
            }
            say("a notification for " + recipient + " goes out in " + std::to_string(o.delay) + " s");
            char text[128];
            std::snprintf(text, sizeof text, "queued for %s: sent in %g s\n", recipient.c_str(), o.delay);
            res.set_content(text, "text/plain");
        });

        int port = o.port;
        // bind_to_any_port returns the port it got, or a negative number on failure, so `port`
        // ends up as the real one either way round when bound.
        bool bound = port == 0 ? (port = http.bind_to_any_port(o.listen)) > 0 : http.bind_to_port(o.listen, port);
        if (!bound) {
            std::fprintf(stderr, "tarnwick-push-server: cannot listen on %s:%d\n", o.listen.c_str(), o.port);
            return 1;
        }
        if (!o.portFile.empty()) {
            // Written under a temporary name and then renamed, so a program waiting for the port
            // file never finds it there but still empty.
            std::string temp = o.portFile + ".part";
            std::ofstream(temp) << port << "\n";
            std::rename(temp.c_str(), o.portFile.c_str());
        }
        say("listening on " + o.listen + ":" + std::to_string(port));
        std::atomic<bool> signalled{false};
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            // Set before stop(), so that when the listening call returns in the main thread the
            // flag already tells a requested stop from a failure.
            signalled = true;
            http.stop();
        });
        // Blocks the main thread, serving requests until the server stops.
        http.listen_after_bind();
        // It returns once stopped. A stop that no signal asked for (the socket failed) is a failure,
        // and the waiting thread is woken with a signal of our own (blocked everywhere, so it stays
        // pending and harmless if that thread has gone already).
        if (!signalled) {
            status = 1;
            kill(getpid(), SIGTERM);
        }
        // The thread uses http, signalled and stopSignals by reference, and destroying a thread
        // that was not joined ends the program, so it is joined before they go out of scope.
        stopper.join();
        say("stopped");
    }
    mosquitto_lib_cleanup();
    return status;
}
