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
// Frames count from 1 (the first frame of the run). An argument (or any other field) nests at most
// 64 arrays or objects deep.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace app {

class ScriptPlayer : public tw::Subsystem {
public:
    // Reads and checks the script's shape; false with `error` naming the file, step and reason.
    bool load(const std::string& file, std::string& error);
    // The last frame any step acts on (0 for an empty script).
    int64_t lastFrame() const;

    void input() override;

    // Set when a step named something that does not exist; the run then fails.
    bool failed() const { return !failure.empty(); }
    const std::string& failureText() const { return failure; }

private:
    void act(size_t index, const nlohmann::json& step);
    void fail(size_t index, const std::string& reason);

    std::string file;
    nlohmann::json steps = nlohmann::json::array();
    size_t next = 0;
    std::string failure;
};

} // namespace app
