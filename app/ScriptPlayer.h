#pragma once
// Timed actions for headless runs and tests, played at the input stage of their frame as a
// player's would be. A script is a JSON array of steps, each {"frame": N, <one action>}:
//   {"click": "@path"}                         a tap on that object's button or toggle
//   {"call": "@path:Type.Operation", "arg": x} an operation, as a UI binding would call it
//   {"key": "Q", "down": true}                 a key, by the name the input layer gives it
//   {"pointer": "down|move|up", "x": px, "y": px}  the pointer, screen pixels from bottom-left
//                                              (|x| and |y| at most 1e6, as for touches)
//   {"touch": "down|move|up", "id": N, "x": px, "y": px}  finger N (1 and up; the pointer is 0),
//                                              so several can be held at once (gas and the wheel);
//                                              a finger moves or lifts only after it went down,
//                                              and goes down again only after it lifted
//   {"axis": "Vertical", "value": 1}           an axis the input layer feeds
//   {"look": "FILE"}                           after the frame has run, the scene as --dump-scene
//                                              writes it goes to FILE and "looked N" (N the step's
//                                              frame) to stdout; with "objects": ["Cars/Player", ..]
//                                              only the objects at those paths (none under them
//                                              unless listed), a cheap look
// Frames count from 1 (the first frame of the run). Steps come in frame order, and after a look only
// steps of later frames follow. An argument (or any other field) nests at most 64 arrays or objects
// deep.
//
// Live (`--script -`): the steps come from standard input as they are written, one JSON object a
// line, so a test can look at the scene and answer with the next steps. A headless run reads up to
// the next look before it plays on, and after writing the look waits for more: every step of a frame
// is known before the frame runs, so a live run plays exactly as a file of the same steps does. The
// end of the input lets the run play on to its --frames. A windowed run never waits: it takes the
// lines that have come at each frame's input stage. A bad line fails the run with its step number.

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace app {

class ScriptPlayer : public tw::Subsystem {
public:
    // Reads and checks the script's shape; false with `error` naming the file, step and reason.
    bool load(const std::string& file, std::string& error);
    // Takes steps from `fd` as they come (see above). `wait`: a headless run, which blocks for the
    // steps up to each look; `lastRunFrame`: the run's last frame (0 for no end), past which no step
    // may act. Reads up to the first look at once when waiting.
    void live(int fd, bool wait, int64_t lastRunFrame);
    // The last frame any step acts on (0 for an empty script).
    int64_t lastFrame() const;

    void input() override;
    // After every frame has run (its deferred work done): the looks due write the scene, and a
    // waiting live run reads on to the next look.
    void frameDone();

    // Set when a step named something that does not exist, or a live line was bad; the run fails.
    bool failed() const { return !failure.empty(); }
    // A live line that is not a step (status 2, as a bad script file), not a step that failed.
    bool badStep() const { return refused; }
    const std::string& failureText() const { return failure; }

private:
    // What the steps so far leave for the next one's checks: the frame order and the fingers down.
    struct Order {
        int64_t previous = 0, lastLook = 0;
        std::set<uint64_t> fingersDown;
    };
    struct Look {
        int64_t frame;
        std::string path;
        size_t index;
        std::optional<std::vector<std::string>> only; // the objects it dumps; all when none
    };
    static bool check(const nlohmann::json& s, const std::string& at, Order& order, std::string& error);
    void take(nlohmann::json step);
    // Live: reads whole lines and takes their steps, up to and including a look when `toLook`;
    // blocks for more when `block`, else takes only what has come.
    void readLines(bool block, bool toLook);
    void act(size_t index, const nlohmann::json& step);
    void fail(size_t index, const std::string& reason);

    std::string file;
    nlohmann::json steps = nlohmann::json::array();
    size_t next = 0;
    std::deque<Look> looks;
    std::string failure;
    bool refused = false;
    // Live input.
    int fd = -1;
    bool waiting = false, ended = true;
    int64_t runEnd = 0;
    std::string pending; // bytes read past the last whole line
    Order order;
};

} // namespace app
