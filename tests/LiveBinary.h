#pragma once
// The real binary played live: started headless with `--script -`, it takes script steps on its
// standard input as the test writes them, and at each look writes the scene and waits for more.
// A player that looks and reacts sends the steps up to a frame, looks at that frame, and answers
// with the next steps, all in one run: a look costs the frames since the last one and the dump,
// never a replay from the start.
//
//   LiveBinary live(folder);
//   live.start({"--frames", "3000", "--scene", "6"}, why);
//   live.add({{"frame", 300}, {"touch", "down"}, {"id", 1}, {"x", 1170}, {"y", 130}});
//   live.look(320, dump, why);   // dump: anything with bool load(const fs::path&, std::string&)
//   ...
//   live.finish();               // the rest of the steps, the end of the input, the exit status
//                                // (finish(true) stops the run at once instead of playing on)
//
// Steps are added in any order; each look sends, in frame order (steps of one frame in the order
// they were added), those of its frame and before, and keeps the later ones for the next. A step
// for a frame already looked at is refused by the binary, which ends the run.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace live_play {

namespace fs = std::filesystem;
using nlohmann::json;

class LiveBinary {
public:
    // `folder` holds the save ("data"), the binary's errors ("live-err.txt") and the looks.
    explicit LiveBinary(fs::path folder) : dir(std::move(folder)) {}
    LiveBinary(const LiveBinary&) = delete;
    LiveBinary& operator=(const LiveBinary&) = delete;
    ~LiveBinary() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int raw = 0;
            ::waitpid(pid, &raw, 0);
        }
        closeAll();
    }

    // Starts the binary headless with `args` (besides --headless, --script - and --data-dir, which
    // are added); false with the reason when it could not be started.
    bool start(const std::vector<std::string>& args, std::string& why) {
        int in[2], out[2];
        // A socket for its input, so a write after the binary has gone fails instead of raising
        // SIGPIPE in the test.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            why = "no pipes for the binary";
            return false;
        }
        std::vector<std::string> words{TARNWICK_BINARY, "--headless",           "--script", "-",
                                       "--data-dir",    (dir / "data").string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[1], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string err = errFile().string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[1]);
        ::close(out[1]);
        toBinary = in[0];
        fromBinary = out[0];
        if (spawned != 0) {
            pid = -1;
            closeAll();
            why = "the binary could not be started";
            return false;
        }
        return true;
    }

    void add(json step) { queued.push_back(std::move(step)); }

    // Sends the steps up to `frame` and a look at it, waits for the binary to say it looked, and
    // reads the scene into `into`. False with the reason (the binary's errors when it ended).
    // `only`: the paths of the objects to dump, when not the whole scene (what is under them only
    // when listed too).
    template <class Dump>
    bool look(int64_t frame, Dump& into, std::string& why, const std::vector<std::string>& only = {}) {
        const fs::path file = dir / "look.json";
        std::error_code ec;
        fs::remove(file, ec);
        json step{{"frame", frame}, {"look", file.string()}};
        if (!only.empty()) step["objects"] = only;
        if (!sendUpTo(frame) || !sendStep(step)) return ended(why, frame);
        const std::string said = "looked " + std::to_string(frame);
        for (;;) {
            std::string line;
            if (!readLine(line)) return ended(why, frame);
            if (line == said) break;
        }
        ++looks;
        return into.load(file, why);
    }

    // Sends the rest of the steps and the end of the input, and waits for the run to end: its exit
    // status (-1 when it did not exit). `now`: the run is asked to stop after the frame it is in
    // (as SIGTERM does: the save committed, the dump written) instead of playing on to its frames.
    int finish(bool now = false) {
        if (pid <= 0) return -1;
        if (now) ::kill(pid, SIGTERM);
        sendUpTo(INT64_MAX);
        closeAll();
        int raw = 0;
        if (::waitpid(pid, &raw, 0) != pid) raw = -1;
        pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Every step sent so far, in the order sent (a file script of them replays the run).
    const std::vector<json>& sent() const { return transcript; }
    int looksTaken() const { return looks; }
    std::string errors() const {
        std::ifstream in(errFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    fs::path errFile() const { return dir / "live-err.txt"; }

    void closeAll() {
        for (int* fd : {&toBinary, &fromBinary})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    // The queued steps of `frame` and before, in frame order.
    bool sendUpTo(int64_t frame) {
        std::stable_sort(queued.begin(), queued.end(), [](const json& a, const json& b) {
            return a["frame"].get<int64_t>() < b["frame"].get<int64_t>();
        });
        auto cut = std::find_if(queued.begin(), queued.end(),
                                [&](const json& s) { return s["frame"].get<int64_t>() > frame; });
        std::vector<json> now(queued.begin(), cut);
        queued.erase(queued.begin(), cut);
        for (const json& s : now)
            if (!sendStep(s)) return false;
        return true;
    }
    bool sendStep(const json& step) {
        transcript.push_back(step);
        const std::string line = step.dump() + "\n";
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::send(toBinary, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool readLine(std::string& line) {
        for (;;) {
            if (size_t eol = unread.find('\n'); eol != std::string::npos) {
                line = unread.substr(0, eol);
                unread.erase(0, eol + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t n = ::read(fromBinary, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            unread.append(buffer, static_cast<size_t>(n));
        }
    }
    bool ended(std::string& why, int64_t frame) {
        why = "the live run ended before its look at frame " + std::to_string(frame) + ": " + errors();
        return false;
    }

    fs::path dir;
    pid_t pid = -1;
    int toBinary = -1, fromBinary = -1;
    std::vector<json> queued, transcript;
    std::string unread;
    int looks = 0;
};

} // namespace live_play
