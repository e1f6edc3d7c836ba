#pragma once
// Real servers on 127.0.0.1 for the web tests, each on a port of its own.
//
// LoopbackServer answers HTTP with fixed replies per path and records what it was asked; a reply
// may be held until the test lets it go (a slow server, without any clock in the test).
// RawServer answers every connection with fixed bytes (a reply that is not HTTP). ClosedPort is a
// port that is bound but never listened on, so a connection to it is refused and no other process
// can take it meanwhile.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testnet {

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    bool held = false; // answered only after release()
};

struct Seen {
    std::string method, path, body;
    std::map<std::string, std::string> headers;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer(); // lets held replies go, stops and joins the server
    // Fixed reply for GET and POST of `path`; set them all before the first request.
    void on(const std::string& path, Reply reply);
    void start();
    int port() const;
    std::string url(const std::string& path) const;
    // Lets every held reply go, now and later.
    void release();
    // What was asked so far, in order.
    std::vector<Seen> seen() const;
    // Blocks the test until `n` requests have come in (false after a generous cap).
    bool waitSeen(std::size_t n) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

class RawServer {
public:
    explicit RawServer(std::string bytes);
    ~RawServer();
    std::string url(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    std::string url(const std::string& path) const;

private:
    int fd = -1;
    int port = 0;
};

// Polls `done` (a few milliseconds apart) until it holds; false after a generous cap.
bool waitFor(const std::function<bool()>& done);

} // namespace testnet
