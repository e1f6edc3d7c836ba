// The worker: one thread, one libcurl multi handle. The game thread hands it requests through a
// locked queue and wakes it; the worker adds them to the multi handle, drives every transfer, and
// on each end writes the reply into the request's state and raises its done flag (release), which
// the game thread reads (acquire) before touching the reply. Nothing else is shared.
//
// Sections: request state, the worker, handles, the one "offline" log line.

#include "platform/net/WebRequest.h"

#include "platform/log/Log.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tw {

// ---- request state ------------------------------------------------------------------------------

struct WebRequest::State {
    // Fixed before the worker sees it.
    std::string url;
    bool post = false;
    std::string postBody;
    WebOptions options;

    // Written by the worker before `finished` is raised; read by the owner after.
    bool netError = true;
    long httpStatus = 0;
    std::string replyBody;
    std::string errorText;
    bool unreachable = false; // no route to the host at all (name lookup or connect failed)
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};

    // The owner's thread only: whether the result was looked at (and logged) yet.
    bool seen = false;

    // The worker only.
    CURL* easy = nullptr;
    // libcurl keeps a pointer to this list, not a copy, so it must live until the easy handle is
    // gone; release() frees the two in that order.
    curl_slist* headerList = nullptr;
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

using StatePtr = std::shared_ptr<WebRequest::State>;

// Runs on the worker inside curl_multi_perform, for each chunk received. A chunk that would pass
// the cap is refused whole: with the default cap of 262144 bytes and 262000 kept, a chunk of 200
// would make 262200, so none of it is stored.
std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* s = static_cast<WebRequest::State*>(user);
    const std::size_t n = size * count;
    if (s->replyBody.size() + n > s->options.maxReplyBytes) {
        s->overCap = true;
        return 0; // libcurl ends the transfer with a write error
    }
    s->replyBody.append(data, n);
    return n;
}

// Publishes the result. The plain fields must be written before the release store, because the
// owner may read them the moment it sees the flag. An error drops the status and a partly received
// body. The caller must hold a StatePtr until this returns, since the owner may let go of its
// handle as soon as the flag is up.
void finish(WebRequest::State& s, bool netError, long status, std::string why) {
    s.netError = netError;
    s.httpStatus = netError ? 0 : status;
    if (netError) s.replyBody.clear();
    s.errorText = std::move(why);
    s.finished.store(true, std::memory_order_release);
    s.finished.notify_all();
}

// ---- the worker ---------------------------------------------------------------------------------

class Worker {
public:
    static Worker& instance() {
        static Worker worker;
        return worker;
    }

    ~Worker() {
        stop();
        curl_global_cleanup();
    }

    // Makes the multi handle and the thread on the first request, and again on the first one after
    // stop(). The request is queued before the wakeup, and a wakeup sent while the worker is not
    // polling ends its next poll at once, so the request is not left waiting.
    void submit(StatePtr s) {
        std::lock_guard lock(mutex);
        if (!multi) multi = curl_multi_init();
        if (!multi) {
            finish(*s, true, 0, "the web layer could not start");
            return;
        }
        incoming.push_back(std::move(s));
        if (!thread.joinable()) {
            // stop() leaves this set; a new thread would otherwise quit on its first pass.
            stopping = false;
            thread = std::thread([this] { run(); });
        }
        curl_multi_wakeup(multi);
    }

    void wake() {
        std::lock_guard lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            if (!thread.joinable()) return;
            stopping = true;
            curl_multi_wakeup(multi);
        }
        // Joined without the lock: run() needs the mutex to read `stopping`, so holding it here
        // would block both threads for good.
        thread.join();
        std::lock_guard lock(mutex);
        // Requests queued after the worker's last look at the queue were not started; finishing
        // them here lets their owners see an end.
        for (StatePtr& s : incoming)
            finish(*s, true, 0, "the web layer stopped");
        incoming.clear();
        curl_multi_cleanup(multi);
        multi = nullptr;
    }

private:
    Worker() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    // Sets up the transfer; false (with the request finished) when libcurl refuses an option.
    bool begin(const StatePtr& s) {
        // A line break would let one entry add further header lines to the request. Checked before
        // an easy handle exists, so there is nothing to release.
        for (const std::string& h : s->options.headers)
            if (h.find_first_of("\r\n") != std::string::npos) {
                finish(*s, true, 0, "a request header holds a line break");
                return false;
            }
        CURL* e = curl_easy_init();
        if (!e) {
            finish(*s, true, 0, "the web layer could not start a request");
            return false;
        }
        s->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, s->url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorBuffer);
        // libcurl reads a timeout of 0 as no timeout at all, so zero and negative values become 1
        // ms and the request stays bounded.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s->options.timeoutMs > 0 ? s->options.timeoutMs : 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s->options.maxReplyBytes));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Tarnwick");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keepBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, s.get());
        for (const std::string& h : s->options.headers)
            s->headerList = curl_slist_append(s->headerList, h.c_str());
        if (s->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->headerList);
        if (s->post) {
            // The size has to be set before the copy option, which copies that many bytes right
            // away.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->postBody.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, s->postBody.c_str());
        }
        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            release(*s);
            finish(*s, true, 0, "the web layer could not start a request");
            return false;
        }
        return true;
    }

    // The easy handle leaves the multi handle before it is destroyed, and the header list goes
    // last because the easy handle points to it. The pointers are nulled so that a second call
    // does nothing.
    void release(WebRequest::State& s) {
        if (s.easy) {
            curl_multi_remove_handle(multi, s.easy);
            curl_easy_cleanup(s.easy);
        }
        curl_slist_free_all(s.headerList);
        s.easy = nullptr;
        s.headerList = nullptr;
    }

    void ended(const StatePtr& s, CURLcode code) {
        long status = 0;
        // The status has to be read before release() destroys the handle. A 404 or 500 arrives
        // here with CURLE_OK, so it counts as a reply.
        curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
        std::string why;
        if (code != CURLE_OK) {
            if (s->overCap || code == CURLE_FILESIZE_EXCEEDED)
                why = "the reply is larger than " + std::to_string(s->options.maxReplyBytes) + " bytes";
            else if (code == CURLE_OPERATION_TIMEDOUT)
                why = "no reply within " + std::to_string(s->options.timeoutMs) + " ms";
            else
                why = s->errorBuffer[0] ? s->errorBuffer : curl_easy_strerror(code);
        }
        s->unreachable =
            code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
        release(*s);
        finish(*s, code != CURLE_OK, status, why);
    }

    // Each pass starts the queued requests, ends the cancelled ones, lets libcurl move the
    // transfers on, collects those that ended and then sleeps in poll. While it runs, other
    // threads do no more to the multi handle than wake it.
    void run() {
        // Holds a share of each state, because libcurl has raw pointers into it (error buffer,
        // write target) that must stay valid even after the game has dropped its handle.
        std::map<CURL*, StatePtr> running;
        for (;;) {
            std::vector<StatePtr> fresh;
            bool stopNow;
            {
                std::lock_guard lock(mutex);
                fresh.swap(incoming);
                stopNow = stopping;
            }
            for (StatePtr& s : fresh)
                if (s->cancelled.load())
                    finish(*s, true, 0, "cancelled");
                else if (begin(s))
                    running.emplace(s->easy, s);
            for (auto it = running.begin(); it != running.end();) {
                if (stopNow || it->second->cancelled.load()) {
                    release(*it->second);
                    finish(*it->second, true, 0, stopNow ? "the web layer stopped" : "cancelled");
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            if (stopNow) return;
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                auto it = running.find(m->easy_handle);
                if (it == running.end()) continue;
                // This share keeps the state alive after the erase until finish() has returned.
                // The message goes stale once release() removes the handle, so its result is
                // passed on by value.
                StatePtr s = it->second;
                running.erase(it);
                ended(s, m->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    std::mutex mutex;
    std::vector<StatePtr> incoming;
    std::thread thread;
    bool stopping = false;
    CURLM* multi = nullptr;
};

// Turns "a b&c" into "a%20b%26c", so that a value cannot be taken for a field separator. The text
// is allocated by libcurl and must go back through curl_free.
std::string escapeField(CURL* e, const std::string& text) {
    char* out = curl_easy_escape(e, text.data(), static_cast<int>(text.size()));
    std::string s = out ? out : "";
    curl_free(out);
    return s;
}

// ---- the one "offline" log line -----------------------------------------------------------------

// A phone without a connection fails every request the same way; the log says so once, and again
// only after a reply has come in since.
bool toldOffline = false;

bool waitForReplies = false;

} // namespace

// ---- handles ------------------------------------------------------------------------------------

WebRequest WebRequest::get(const std::string& url, WebOptions options) {
    auto s = std::make_shared<State>();
    s->url = url;
    s->options = std::move(options);
    Worker::instance().submit(s);
    return WebRequest(s);
}

WebRequest WebRequest::postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                                WebOptions options) {
    auto s = std::make_shared<State>();
    s->url = url;
    s->post = true;
    s->options = std::move(options);
    if (CURL* e = curl_easy_init()) {
        for (const auto& [name, value] : fields) {
            if (!s->postBody.empty()) s->postBody += '&';
            s->postBody += escapeField(e, name) + '=' + escapeField(e, value);
        }
        curl_easy_cleanup(e);
    }
    Worker::instance().submit(s);
    return WebRequest(s);
}

// The old request moves into `dropped`, whose destructor cancels it if it still runs; a defaulted
// assignment would let go of the state without a cancel. Without the self check, assigning a
// handle to itself would cancel its own request.
WebRequest& WebRequest::operator=(WebRequest&& o) noexcept {
    if (this != &o) {
        WebRequest dropped(std::move(*this));
        state = std::move(o.state);
    }
    return *this;
}

// A moved-from handle has no state and cancels nothing. The flag is set before the wake, so the
// worker finds it on the pass that follows.
WebRequest::~WebRequest() {
    if (state && !state->finished.load(std::memory_order_acquire)) {
        state->cancelled.store(true);
        Worker::instance().wake();
    }
}

// The first call that finds the request ended does the logging, whichever accessor made it; `seen`
// keeps later polls quiet. With waitForReplies on, the wait returns once finish() raises the flag.
bool WebRequest::done() const {
    if (!state) return true;
    if (waitForReplies) state->finished.wait(false, std::memory_order_acquire);
    if (!state->finished.load(std::memory_order_acquire)) return false;
    if (!state->seen) {
        state->seen = true;
        if (!state->netError) {
            toldOffline = false;
        } else if (state->unreachable) {
            if (!toldOffline) Log::info("No network (" + state->errorText + "); online services wait until there is");
            toldOffline = true;
        } else {
            Log::info("Web request " + state->url + " failed: " + state->errorText);
        }
    }
    return true;
}

bool WebRequest::networkError() const { return done() && (!state || state->netError); }

long WebRequest::status() const { return done() && state ? state->httpStatus : 0; }

// The done() check keeps the caller off replyBody while the worker still appends to it. The
// reference points into the request's state, so it must not be used after this handle lets go of
// it.
const std::string& WebRequest::body() const {
    static const std::string none;
    return done() && state ? state->replyBody : none;
}

const std::string& WebRequest::error() const {
    static const std::string none;
    static const std::string empty = "no request";
    if (!state) return empty;
    return done() ? state->errorText : none;
}

void WebRequest::setWaitForReplies(bool wait) { waitForReplies = wait; }

void WebRequest::shutdown() { Worker::instance().stop(); }

} // namespace tw
