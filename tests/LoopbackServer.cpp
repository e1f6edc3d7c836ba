#include "tests/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testnet {

namespace {
// Long enough for a loaded machine under the sanitizers; reached only when a test is failing.
constexpr auto cap = std::chrono::seconds(60);

// Binding to port 0 leaves the choice to the kernel, so the real port is read back from the socket
// and turned from network to host byte order.
int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// Binds without listening: RawServer calls listen itself, while ClosedPort relies on its absence.
// The caller owns the descriptor and closes it.
int bindLoopback() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}
} // namespace

// Tests the condition before the first sleep, so one that already holds returns at once. It runs
// on the calling thread and must do its own locking for shared data.
bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- LoopbackServer -----------------------------------------------------------------------------

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Stays true once set, so held replies asked for after the release go out without waiting.
    bool released = false;
    std::vector<Seen> seen;
    std::map<std::string, Reply> replies;

    // Records the request before looking up a reply, so unknown paths show up in seen too, along
    // with their 404.
    void answer(const httplib::Request& req, httplib::Response& res) {
        Reply reply;
        {
            std::unique_lock lock(mutex);
            Seen s{req.method, req.path, req.body, {}};
            for (const auto& [k, v] : req.headers)
                s.headers[k] = v;
            seen.push_back(std::move(s));
            changed.notify_all();
            auto it = replies.find(req.path);
            if (it == replies.end()) {
                res.status = 404;
                res.set_content("no such page", "text/plain");
                return;
            }
            // Works on a copy, so calling on for the same path during a hold does not alter this
            // answer. The wait gives up the mutex, which lets other requests and release proceed.
            reply = it->second;
            if (reply.held) changed.wait(lock, [&] { return released; });
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
    }
};

LoopbackServer::LoopbackServer() : impl(std::make_unique<Impl>()) {
    // One request per connection, so the server never sits in a kept-alive read when it stops.
    impl->server.set_keep_alive_max_count(1);
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
}

// Releases first, because a handler still waiting on a held reply would keep the server from
// finishing and the join from returning. If start was not called there is no thread to stop.
LoopbackServer::~LoopbackServer() {
    release();
    if (impl->thread.joinable()) {
        // stop() does nothing until the accept loop runs, so wait for it first.
        waitFor([&] { return impl->server.is_running(); });
        impl->server.stop();
        impl->thread.join();
    }
}

void LoopbackServer::on(const std::string& path, Reply reply) {
    std::lock_guard lock(impl->mutex);
    impl->replies[path] = std::move(reply);
}

void LoopbackServer::start() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl->answer(req, res); };
    impl->server.Get(".*", handler);
    impl->server.Post(".*", handler);
    // The socket listens from bind_to_any_port on, so a request made before the loop runs waits.
    impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
}

int LoopbackServer::port() const { return impl->port; }

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl->port) + path;
}

void LoopbackServer::release() {
    std::lock_guard lock(impl->mutex);
    impl->released = true;
    impl->changed.notify_all();
}

std::vector<Seen> LoopbackServer::seen() const {
    std::lock_guard lock(impl->mutex);
    return impl->seen;
}

// Returns as soon as n requests have been recorded, or false once the cap runs out. A held request
// counts, since it is recorded before it waits.
bool LoopbackServer::waitSeen(std::size_t n) const {
    std::unique_lock lock(impl->mutex);
    return impl->changed.wait_for(lock, cap, [&] { return impl->seen.size() >= n; });
}

// ---- RawServer ----------------------------------------------------------------------------------

struct RawServer::Impl {
    int fd = -1;
    int port = 0;
    std::string bytes;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run() {
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            // The 20 ms limit lets the loop notice stopping even when nobody connects.
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            char buffer[4096];
            pollfd q{c, POLLIN, 0};
            // Waits up to 5 seconds for the request and reads at most 4096 bytes of it, then sends
            // the fixed bytes whatever was asked.
            if (poll(&q, 1, 5000) > 0) (void)!recv(c, buffer, sizeof buffer, 0);
            (void)!send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
};

RawServer::RawServer(std::string bytes) : impl(std::make_unique<Impl>()) {
    impl->bytes = std::move(bytes);
    impl->fd = bindLoopback();
    listen(impl->fd, 8);
    impl->port = boundPort(impl->fd);
    impl->thread = std::thread([this] { impl->run(); });
}

// Joins before closing, because the loop uses the descriptor until it ends.
RawServer::~RawServer() {
    impl->stopping = true;
    impl->thread.join();
    close(impl->fd);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl->port) + path;
}

// ---- ClosedPort ---------------------------------------------------------------------------------

ClosedPort::ClosedPort() : fd(bindLoopback()), port(boundPort(fd)) {}

// Until here the bound socket kept the port reserved; with nothing listening on it, connections
// were refused.
ClosedPort::~ClosedPort() { close(fd); }

std::string ClosedPort::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

} // namespace testnet
