#pragma once
// The broker and delayed-notification server a test run talks to, as scripts/services.sh started
// them (scripts/test.sh does), read from the environment; and a small MQTT client of the test's
// own to publish as the server's user, or as anyone, and to listen.
//
// A test that needs them and finds them absent fails with one line saying how to start them: CI
// always has them, so a silent skip would hide a broken set-up.

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct PushServices {
    std::string brokerHost;
    int brokerPort = 0;
    std::string server, keyFile, user, passwordFile;

    std::string key() const { return firstLine(keyFile); }
    std::string password() const { return firstLine(passwordFile); }

    // False, with the reason, when the services are not there.
    static bool find(PushServices& out, std::string& why) {
        auto env = [](const char* name) {
            const char* v = std::getenv(name);
            return std::string(v ? v : "");
        };
        std::string broker = env("TARNWICK_PUSH_BROKER");
        out.server = env("TARNWICK_PUSH_SERVER");
        out.keyFile = env("TARNWICK_PUSH_KEY_FILE");
        out.user = env("TARNWICK_PUSH_USER");
        out.passwordFile = env("TARNWICK_PUSH_PASSWORD_FILE");
        size_t colon = broker.rfind(':');
        if (broker.empty() || out.server.empty() || out.keyFile.empty() || out.passwordFile.empty() ||
            colon == std::string::npos) {
            why = "the push services are not running (TARNWICK_PUSH_BROKER and the rest are unset): start "
                  "them with eval \"$(scripts/services.sh start)\", as scripts/test.sh does";
            return false;
        }
        out.brokerHost = broker.substr(0, colon);
        out.brokerPort = std::atoi(broker.c_str() + colon + 1);
        return true;
    }

    static std::string firstLine(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }
};

// A fresh word per call, so a test's own messages and topics never meet another run's.
inline std::string nonce() {
    std::random_device device;
    std::string s;
    for (int i = 0; i < 12; ++i)
        s += "0123456789abcdef"[device() % 16];
    return s;
}

// Waits (checking every few milliseconds) until `done` holds, at most `seconds`; whether it held.
template <class F> bool waitFor(F done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An MQTT 5 client on libmosquitto's own thread: connects as `user` (none: anonymous), publishes
// with QoS 1 and reports the broker's answer, and records what its subscriptions bring.
class TestMqtt {
public:
    TestMqtt(const PushServices& s, const std::string& user, const std::string& password) {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        m = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        if (!user.empty()) mosquitto_username_pw_set(m, user.c_str(), password.c_str());
        mosquitto_connect_v5_callback_set(m, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
            auto* t = static_cast<TestMqtt*>(self);
            std::lock_guard<std::mutex> l(t->lock);
            t->connack = rc;
        });
        mosquitto_publish_v5_callback_set(m,
                                          [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
                                              auto* t = static_cast<TestMqtt*>(self);
                                              std::lock_guard<std::mutex> l(t->lock);
                                              t->acks[mid] = reason;
                                          });
        mosquitto_subscribe_v5_callback_set(
            m, [](mosquitto*, void* self, int, int, const int* granted, const mosquitto_property*) {
                auto* t = static_cast<TestMqtt*>(self);
                std::lock_guard<std::mutex> l(t->lock);
                t->subGranted = granted[0];
            });
        mosquitto_message_v5_callback_set(m, [](mosquitto*, void* self, const mosquitto_message* msg,
                                                const mosquitto_property*) {
            auto* t = static_cast<TestMqtt*>(self);
            std::lock_guard<std::mutex> l(t->lock);
            t->got.push_back(std::string(static_cast<const char*>(msg->payload), static_cast<size_t>(msg->payloadlen)));
        });
        mosquitto_connect_async(m, s.brokerHost.c_str(), s.brokerPort, 30);
        mosquitto_loop_start(m);
    }
    ~TestMqtt() {
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, false);
        mosquitto_destroy(m);
    }
    // The broker's answer to the connection: 0 accepted, a reason code above 0x80 refused, -1 none.
    int connected() {
        waitFor([&] { return read(connack) != -1; });
        return read(connack);
    }
    // Publishes and waits for the broker's acknowledgement; its reason code (0 taken, 0x87 not
    // authorised), -1 when none came.
    int publish(const std::string& topic, const std::string& payload) {
        int mid = 0;
        if (mosquitto_publish(m, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false) !=
            MOSQ_ERR_SUCCESS)
            return -1;
        auto answer = [&] {
            std::lock_guard<std::mutex> l(lock);
            auto it = acks.find(mid);
            return it == acks.end() ? -1 : it->second;
        };
        waitFor([&] { return answer() != -1; });
        return answer();
    }
    // Subscribes and waits for the grant; whether the broker granted it.
    bool subscribe(const std::string& topic) {
        if (mosquitto_subscribe(m, nullptr, topic.c_str(), 1) != MOSQ_ERR_SUCCESS) return false;
        waitFor([&] { return read(subGranted) != -1; });
        return read(subGranted) >= 0 && read(subGranted) < 0x80;
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> l(lock);
        return got;
    }

private:
    int read(const int& v) {
        std::lock_guard<std::mutex> l(lock);
        return v;
    }
    mosquitto* m = nullptr;
    std::mutex lock;
    int connack = -1, subGranted = -1;
    std::map<int, int> acks; // message id -> the broker's reason code
    std::vector<std::string> got;
};

// A program run beside the test: started with its output in files, stopped with SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() { stop(); }
    bool started() const { return pid > 0; }
    bool running() {
        if (pid <= 0) return false;
        int raw = 0;
        pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
            pid = -1;
            return false;
        }
        return true;
    }
    // SIGTERM, then waits for the end (SIGKILL after 60 s); the exit status, 128 + N for signal N.
    int stop() {
        if (!running()) return status;
        kill(pid, SIGTERM);
        if (!waitFor([&] { return !running(); }, 60)) {
            kill(pid, SIGKILL);
            waitFor([&] { return !running(); }, 10);
        }
        return status;
    }

private:
    pid_t pid = -1;
    int status = -1;
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
