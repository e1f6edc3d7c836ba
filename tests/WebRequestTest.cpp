// Web requests against real servers on loopback: replies, error statuses, bad and oversized
// replies, a server that answers late or not at all, addresses the layer refuses, and the frame
// going on while a request waits.

#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/net/WebRequest.h"
#include "tests/LoopbackServer.h"
#include "tests/TestWorld.h"

#include <algorithm>

using testnet::Reply;
using tw::WebOptions;
using tw::WebRequest;

namespace {

// Waits through testnet::waitFor and passes on its result, so a request that never ends gives
// false; callers assert on it before they read the status, body or error.
bool finished(const WebRequest& r) {
    return testnet::waitFor([&] { return r.done(); });
}

// Counts lines, not occurrences: a captured line that holds the text twice still counts once.
long linesWith(const tw::Log::Capture& log, const std::string& part) {
    return std::count_if(log.lines().begin(), log.lines().end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace

// Runs one table of requests through the same checks. An HTTP error status is still a reply: 404
// and 500 keep their body and leave the error empty, while a network error gives status 0, no body
// and an error line.
TEST(WebRequest, EndsWithTheReplyOrSaysWhyNot) {
    testnet::LoopbackServer server;
    server.on("/ok", {200, "{\"hello\":1}", "application/json"});
    server.on("/broken", {500, "oops"});
    // 1 << 20 is 1,048,576 bytes, sixteen times the 65,536 byte cap set below, while the 4,096
    // bytes of /fits stay well under it. The pair shows that the cap refuses only what exceeds it.
    server.on("/huge", {200, std::string(1 << 20, 'x')});
    server.on("/fits", {200, std::string(4096, 'y')});
    server.start();
    testnet::RawServer garbage("this is not http at all\r\n\r\n");
    testnet::ClosedPort gone;

    WebOptions small;
    small.maxReplyBytes = 64 * 1024;
    WebOptions badHeader;
    // One header string with a line break inside: sent as it stands, it would reach the server as
    // two headers. The request has to fail with an error that names the line break.
    badHeader.headers = {"X-Key: a\r\nX-Injected: b"};
    struct Case {
        const char* name;
        std::string url;
        WebOptions options;
        bool networkError;
        long status;
        std::string body;  // exact, on success
        std::string error; // part of the error line, on failure
    };
    // Nothing is registered for /nothing, so that row gets the server's own 404 page. The cap
    // applies only to the rows that pass `small`; the others run with default options.
    const Case cases[] = {
        {"ok", server.url("/ok"), {}, false, 200, "{\"hello\":1}", ""},
        {"missing page", server.url("/nothing"), {}, false, 404, "no such page", ""},
        {"server error", server.url("/broken"), {}, false, 500, "oops", ""},
        {"reply within the cap", server.url("/fits"), small, false, 200, std::string(4096, 'y'), ""},
        {"reply over the cap", server.url("/huge"), small, true, 0, "", "larger than 65536 bytes"},
        {"not http", garbage.url("/x"), {}, true, 0, "", ""},
        {"server gone", gone.url("/x"), {}, true, 0, "", ""},
        {"file address", "file:///etc/passwd", {}, true, 0, "", ""},
        {"other protocol", "ftp://127.0.0.1/x", {}, true, 0, "", ""},
        {"not an address", "::::", {}, true, 0, "", ""},
        {"header with a line break", server.url("/ok"), badHeader, true, 0, "", "line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequest r = WebRequest::get(c.url, c.options);
        ASSERT_TRUE(finished(r));
        EXPECT_EQ(r.networkError(), c.networkError) << r.error();
        EXPECT_EQ(r.status(), c.status);
        if (c.networkError) {
            EXPECT_TRUE(r.body().empty());
            EXPECT_FALSE(r.error().empty());
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        } else {
            EXPECT_EQ(r.body(), c.body);
            EXPECT_TRUE(r.error().empty()) << r.error();
        }
    }
    // The refused header never went out.
    for (const testnet::Seen& s : server.seen())
        EXPECT_EQ(s.headers.count("X-Injected"), 0u);
}

TEST(WebRequest, ALateReplyNeverHoldsUpTheFrameAndTheTimeoutEndsAMissingOne) {
    testnet::LoopbackServer server;
    // The last field makes the server hold this reply until release() is called, so the test
    // decides when it arrives.
    server.on("/late", {200, "at last", "text/plain", true});
    server.start();
    TestWorld world;

    WebRequest late = WebRequest::get(server.url("/late"));
    WebOptions quick;
    quick.timeoutMs = 300;
    WebRequest missing = WebRequest::get(server.url("/late"), quick);
    // Both requests must have reached the server before the frames start, or the loop could pass
    // merely because nothing had been sent yet.
    ASSERT_TRUE(server.waitSeen(2));
    // The server holds both replies: frames run and the requests only say they are not done.
    for (int i = 0; i < 30; ++i) {
        // Only `late` is checked here: the 300 ms of `missing` may run out while these frames are
        // running, so its state is not fixed until the wait below.
        world.frames(1);
        EXPECT_FALSE(late.done());
        EXPECT_FALSE(late.networkError());
        EXPECT_TRUE(late.body().empty());
    }
    ASSERT_TRUE(finished(missing));
    EXPECT_TRUE(missing.networkError());
    EXPECT_NE(missing.error().find("no reply within 300 ms"), std::string::npos) << missing.error();
    // Both requests went to the same held address, so this shows that the timeout of one does not
    // end the other.
    EXPECT_FALSE(late.done());

    server.release();
    ASSERT_TRUE(finished(late));
    EXPECT_FALSE(late.networkError()) << late.error();
    EXPECT_EQ(late.body(), "at last");
}

TEST(WebRequest, FormPostEscapesItsFieldsAndSendsTheExtraHeaders) {
    testnet::LoopbackServer server;
    server.on("/form", {200, "thanks"});
    server.start();
    WebOptions withKey;
    withKey.headers = {"X-Game-Key: k3y"};
    WebRequest r = WebRequest::postForm(server.url("/form"), {{"recipient", "a&b=c d/é"}, {"x", ""}}, withKey);
    ASSERT_TRUE(finished(r));
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.body(), "thanks");
    const std::vector<testnet::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // In the value, & becomes %26, = becomes %3D, the space %20 rather than +, / becomes %2F, and
    // é its two UTF-8 bytes %C3%A9. Only the separators between fields stay bare, and an empty
    // value still sends its name and the equals sign.
    EXPECT_EQ(seen[0].body, "recipient=a%26b%3Dc%20d%2F%C3%A9&x=");
    EXPECT_EQ(seen[0].headers.at("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].headers.at("X-Game-Key"), "k3y");
}

TEST(WebRequest, NoNetworkIsToldOnceUntilAReplyComes) {
    testnet::ClosedPort gone;
    testnet::LoopbackServer server;
    server.on("/ok", {200, "up"});
    server.start();
    // A reply first, so the test starts from a working network whatever earlier tests left behind;
    // the capture opens only after it.
    WebRequest first = WebRequest::get(server.url("/ok"));
    ASSERT_TRUE(finished(first));
    tw::Log::Capture log;
    for (int i = 0; i < 3; ++i) {
        WebRequest r = WebRequest::get(gone.url("/x"));
        ASSERT_TRUE(finished(r));
        EXPECT_TRUE(r.networkError());
    }
    // Three failures in a row, one line. The reply that follows arms the message again, and since
    // the capture keeps its earlier lines, the next failure brings the total to 2.
    EXPECT_EQ(linesWith(log, "No network"), 1);
    WebRequest up = WebRequest::get(server.url("/ok"));
    ASSERT_TRUE(finished(up));
    WebRequest again = WebRequest::get(gone.url("/x"));
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(linesWith(log, "No network"), 2);
}

TEST(WebRequest, StoppingTheLayerEndsARunningRequest) {
    testnet::LoopbackServer server;
    server.on("/late", {200, "never", "text/plain", true});
    server.start();
    WebRequest r = WebRequest::get(server.url("/late"));
    // Without this wait the shutdown could come before the request was under way, and the test
    // would not show a running one being ended.
    ASSERT_TRUE(server.waitSeen(1));
    WebRequest::shutdown();
    // Read directly, not through finished(): the request must already be over when shutdown()
    // returns.
    ASSERT_TRUE(r.done());
    EXPECT_TRUE(r.networkError());
    // The layer starts again for the next request.
    server.release();
    WebRequest next = WebRequest::get(server.url("/late"));
    ASSERT_TRUE(finished(next));
    EXPECT_EQ(next.body(), "never");
}
