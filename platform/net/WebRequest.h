#pragma once
// Web requests off the frame. A request is handed to one worker thread that runs libcurl's multi
// interface; the game thread never waits on the network. The caller keeps the returned handle and
// polls `done()` each frame (a routine does `co_await until([&] { return r.done(); })`); once done,
// the reply fields are fixed and may be read freely on the caller's thread.
//
// Every request has a timeout and a reply size cap, and speaks only http and https (also across
// redirects), so an address from a settings file cannot reach a local file or another protocol.
// Dropping the last handle before the request ends cancels it.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tw {

struct WebOptions {
    // Whole request, connecting included, in milliseconds.
    long timeoutMs = 10000;
    // Largest reply body kept; a longer reply ends the request with an error.
    std::size_t maxReplyBytes = 256 * 1024;
    // Extra request headers, each "Name: value".
    std::vector<std::string> headers;
};

class WebRequest {
public:
    // Starts a GET of `url`.
    static WebRequest get(const std::string& url, WebOptions options = {});
    // Starts a POST of `fields` as an url-encoded form (each name and value escaped).
    static WebRequest postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                               WebOptions options = {});

    WebRequest() = default; // an empty handle: done, with an error
    WebRequest(WebRequest&&) noexcept = default;
    WebRequest& operator=(WebRequest&&) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    // The request has ended, one way or the other. Never blocks.
    bool done() const;
    // It ended without a reply: no connection, timeout, size cap, bad reply, refused address
    // (false while it runs). A reply with an error status (404, 500) is not a network error.
    bool networkError() const;
    // HTTP status of the reply; 0 before it is done or on a network error.
    long status() const;
    // The reply body (empty before it is done).
    const std::string& body() const;
    // One line saying what went wrong; empty on success.
    const std::string& error() const;

    // When on, done() waits for the reply (each request's own timeout bounds the wait), so a
    // scripted headless run sees every reply at the same frame on any machine. Off by default:
    // the game never waits on the network.
    static void setWaitForReplies(bool wait);

    // Stops the worker; requests still running end with an error (the process's end; tests). A
    // later request starts it again.
    static void shutdown();

    struct State;

private:
    explicit WebRequest(std::shared_ptr<State> s) : state(std::move(s)) {}
    std::shared_ptr<State> state;
};

} // namespace tw
