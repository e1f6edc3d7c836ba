/*
 * Plays JSON steps into the input layer, the UI and component operations at the frames they name.
 * Steps come from a file through load() or line by line through live(); both pass them through
 * check(), which carries an Order from one step to the next, and then take(), which stores them
 * and queues the looks. Each frame, input() acts on the steps that are due, and frameDone() must
 * follow once the frame has run, to write the due looks and let a waiting run read on. The first
 * failure is kept and stops further steps, looks and reading.
 */
#include "app/ScriptPlayer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

#include "platform/core/JsonFile.h"
#include "platform/core/Time.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/EventSystem.h"

namespace app {

using nlohmann::json;

namespace {
// A new action needs an entry here, its fields in check()'s allowed list, its name in the error
// text there, and a branch in act().
const char* const kActions[] = {"click", "call", "key", "pointer", "touch", "axis", "look"};

// A screen coordinate: a number a float holds (a touch far off any screen is still a touch).
bool isCoordinate(const json& s, const char* key) {
    // The test for the key comes first because indexing a const object with a missing key is
    // undefined in nlohmann::json.
    return s.contains(key) && s[key].is_number() && std::fabs(s[key].get<double>()) <= 1e6;
}

// A name from the file as JSON text, quoted and escaped, so an error stays one readable line.
std::string quoted(const std::string& name) { return json(name).dump(-1, ' ', false, json::error_handler_t::replace); }

// How deep an argument may nest: far beyond any operation's needs, far below what exhausts a stack.
constexpr int maxNesting = 64;

// How many arrays and objects deep `value` goes (a plain value is 0), counted without recursion and
// no further than just past `limit`, so a hostile file cannot run the count out of stack.
int nesting(const json& value, int limit) {
    // Each entry pairs a value with the number of containers around it. For [[1]] the outer array
    // is at depth 0 and the inner at 1, so the result is 2; an empty array still counts as 1.
    std::vector<std::pair<const json*, int>> todo{{&value, 0}};
    int deepest = 0;
    while (!todo.empty()) {
        auto [j, depth] = todo.back();
        todo.pop_back();
        if (!j->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        // Stops at limit + 1, which is enough for the caller's comparison: with a limit of 64 the
        // answer is at most 65.
        if (deepest > limit) break;
        for (const json& child : *j)
            todo.emplace_back(&child, depth + 1);
    }
    return deepest;
}
} // namespace

bool ScriptPlayer::load(const std::string& path, std::string& error) {
    file = path;
    auto doc = tw::JsonFile::read(path, error);
    if (!doc) return false;
    if (!doc->is_array()) {
        error = path + ": $: a script is an array of steps";
        return false;
    }
    Order checked;
    // The whole file is checked before any step is taken, so a bad step near the end leaves the
    // steps already held as they were. The Order is local; the member one belongs to live input.
    for (size_t i = 0; i < doc->size(); ++i)
        if (!check((*doc)[i], path + ": step " + std::to_string(i) + ": ", checked, error)) return false;
    steps = json::array();
    looks.clear();
    next = 0;
    for (const json& s : *doc)
        take(s);
    return true;
}

void ScriptPlayer::live(int input, bool wait, int64_t lastRunFrame) {
    file = "stdin";
    fd = input;
    waiting = wait;
    // `ended` starts out true, which makes readLines() return at once in a run played from a file;
    // clearing it turns live reading on.
    ended = false;
    runEnd = lastRunFrame;
    if (waiting) readLines(true, true);
}

// The step must have passed check(), since the conversions here throw on a wrong type.
// steps.size() is this step's own index only until the push_back, so the look is queued first.
void ScriptPlayer::take(json step) {
    if (step.contains("look"))
        looks.push_back(
            {step["frame"].get<int64_t>(), step["look"].get<std::string>(), steps.size(),
             step.contains("objects") ? std::optional(step["objects"].get<std::vector<std::string>>()) : std::nullopt});
    steps.push_back(std::move(step));
}

void ScriptPlayer::readLines(bool block, bool toLook) {
    while (!ended && failure.empty()) {
        // Lines already buffered are used up before the descriptor is touched, since one read may
        // bring several lines or end in the middle of one.
        size_t eol = pending.find('\n');
        if (eol == std::string::npos) {
            // Only an unfinished line gets here, so this bounds how far `pending` grows while no
            // line break comes.
            if (pending.size() > tw::JsonFile::kMostBytes) {
                refused = true;
                return fail(steps.size(), "a line longer than " + std::to_string(tw::JsonFile::kMostBytes) + " bytes");
            }
            if (!block) {
                pollfd p{fd, POLLIN, 0};
                // A timeout of 0 only asks whether something is there. With nothing to read, or on
                // an error, the part line stays in `pending` for the next frame.
                if (::poll(&p, 1, 0) <= 0) return;
            }
            char buffer[65536];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                pending.append(buffer, static_cast<size_t>(got));
                continue;
            }
            // The end of the input (or an input that cannot be read): a last line without its
            // line break still counts.
            ended = true;
            eol = pending.size();
        }
        std::string line = pending.substr(0, eol);
        pending.erase(0, std::min(eol + 1, pending.size()));
        // Blank lines are skipped before the index is used, so they do not shift the step numbers
        // in errors.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const size_t index = steps.size();
        const std::string at = file + ": step " + std::to_string(index) + ": ";
        std::string error;
        auto step = tw::JsonFile::parse(line, file + ": step " + std::to_string(index), error);
        if (step && !check(*step, at, order, error)) step = nullptr;
        // Only live steps are held to the run's length here; a runEnd of 0 turns the test off.
        if (step && runEnd > 0 && (*step)["frame"].get<int64_t>() > runEnd) {
            error = at + "acts at frame " + std::to_string((*step)["frame"].get<int64_t>()) + " but the run has only " +
                    std::to_string(runEnd) + " frames";
            step = nullptr;
        }
        if (!step) {
            // Marks the input itself as bad, which badStep() reports apart from a good step that
            // failed when played.
            refused = true;
            if (failure.empty()) failure = error;
            return;
        }
        const bool look = step->contains("look");
        take(*step);
        // Lines after the look stay unread or in `pending` until frameDone() has written it, so
        // whoever feeds the script can answer what the look showed.
        if (look && toLook) return;
    }
}

// Judges one step against those before it and moves `order` on only if the step is good. `error`
// must come in empty: the later tests only write to it, and any text there at the end refuses the
// step. Where several tests fail, the last one's text stands.
bool ScriptPlayer::check(const json& s, const std::string& at, Order& order, std::string& error) {
    if (!s.is_object() || !s.contains("frame") || !s["frame"].is_number_integer() || s["frame"].get<int64_t>() < 1) {
        error = at + "needs \"frame\", a frame number from 1";
        return false;
    }
    int64_t frame = s["frame"].get<int64_t>();
    // An equal frame passes, so several actions can share a frame.
    if (frame < order.previous) {
        error = at + "frame " + std::to_string(frame) + " comes before the step above it";
        return false;
    }
    // lastLook is 0 until the first look, which no valid frame fails. After a look at frame 10 the
    // earliest next step is frame 11.
    if (frame <= order.lastLook) {
        error =
            at + "frame " + std::to_string(frame) + " is not after the look at frame " + std::to_string(order.lastLook);
        return false;
    }
    int actions = 0;
    for (const char* a : kActions)
        actions += s.contains(a) ? 1 : 0;
    // None and two are both refused; act() takes the first branch that matches, so a second action
    // would be dropped without a word.
    if (actions != 1) {
        error = at + "needs exactly one action (click, call, key, pointer, touch, axis or look)";
        return false;
    }
    for (auto& item : s.items()) {
        static const char* const allowed[] = {"frame", "click", "call", "arg",  "key",   "down", "pointer", "touch",
                                              "id",    "x",     "y",    "axis", "value", "look", "objects"};
        const std::string& key = item.key();
        if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* k) { return key == k; })) {
            error = at + "unknown field " + quoted(key);
            return false;
        }
        // Steps are copied and an argument is read recursively: a bound keeps both off the
        // end of the stack.
        if (nesting(item.value(), maxNesting) > maxNesting) {
            error = at + quoted(key) + " nests deeper than " + std::to_string(maxNesting) + " levels";
            return false;
        }
    }
    // The fingers as the step leaves them, kept only when the step is good.
    std::set<uint64_t> fingersDown = order.fingersDown;
    if (s.contains("click") && !s["click"].is_string()) error = at + "click needs \"@path\"";
    if (s.contains("call") && !s["call"].is_string()) error = at + "call needs \"@path:Type.Operation\"";
    if (s.contains("look") && (!s["look"].is_string() || s["look"].get<std::string>().empty()))
        error = at + "look needs the file to write the scene to";
    if (s.contains("objects") &&
        (!s.contains("look") || !s["objects"].is_array() ||
         std::any_of(s["objects"].begin(), s["objects"].end(), [](const json& p) { return !p.is_string(); })))
        error = at + "\"objects\" is for a look: a list of object paths";
    if (s.contains("key")) {
        if (!s["key"].is_string() || !s.contains("down") || !s["down"].is_boolean())
            error = at + "key needs a key name and \"down\": true or false";
        else if (!tw::InputSystem::isKeyName(s["key"].get<std::string>()))
            error = at + "no key is named " + quoted(s["key"].get<std::string>()) +
                    " (keys go by their names as the input layer gives them: \"Q\", \"Space\", \"Left\")";
    }
    if (s.contains("pointer")) {
        // A value that is not a string becomes "", which matches none of the three words and falls
        // into the same error.
        std::string p = s["pointer"].is_string() ? s["pointer"].get<std::string>() : "";
        if ((p != "down" && p != "move" && p != "up") || !isCoordinate(s, "x") || !isCoordinate(s, "y"))
            error = at + "pointer needs \"down\", \"move\" or \"up\" with numbers x and y (at most 1e6 pixels)";
    }
    if (s.contains("id") && !s.contains("touch")) error = at + "\"id\" is for touch steps";
    if (s.contains("touch")) {
        std::string t = s["touch"].is_string() ? s["touch"].get<std::string>() : "";
        // The parser stores integers without a minus sign as unsigned, so -1 and 1.0 both fail
        // here. The upper bound lets act() cast the id to int without loss.
        bool idOk = s.contains("id") && s["id"].is_number_unsigned() && s["id"].get<uint64_t>() >= 1 &&
                    s["id"].get<uint64_t>() <= static_cast<uint64_t>(INT_MAX);
        if ((t != "down" && t != "move" && t != "up") || !idOk || !isCoordinate(s, "x") || !isCoordinate(s, "y")) {
            error = at + "touch needs \"down\", \"move\" or \"up\", a finger \"id\" from 1 and numbers x and y";
        } else {
            uint64_t id = s["id"].get<uint64_t>();
            bool down = fingersDown.count(id) > 0;
            // The set holds the ids now down: "down 1" then "down 1" is refused, as is "move 2"
            // before "down 2". A move leaves the set unchanged.
            if (t == "down" && down)
                error = at + "touch " + std::to_string(id) + " goes down again before it lifted";
            else if (t != "down" && !down)
                error = at + "touch " + std::to_string(id) + " " + (t == "move" ? "moves" : "lifts") +
                        " before it went down";
            else if (t == "down")
                fingersDown.insert(id);
            else if (t == "up")
                fingersDown.erase(id);
        }
    }
    if (s.contains("axis")) {
        // Any value a float holds: past -1..1 it outweighs the devices' share of the axis.
        if (!s["axis"].is_string() || !s.contains("value") || !s["value"].is_number() ||
            !(std::fabs(s["value"].get<double>()) <= std::numeric_limits<float>::max()))
            error = at + "axis needs an axis name and a number \"value\"";
        else if (!tw::InputSystem::isAxisName(s["axis"].get<std::string>()))
            error = at + "no axis is named " + quoted(s["axis"].get<std::string>()) +
                    " (the axes are Horizontal, Vertical and Jump)";
    }
    if (!error.empty()) return false;
    // Reached only by a good step, so a refused one leaves no trace in the frame order or the
    // fingers.
    order.previous = frame;
    if (s.contains("look")) order.lastLook = frame;
    order.fingersDown = std::move(fingersDown);
    return true;
}

// check() keeps frames from going backwards, so the last step has the highest. In a live run this
// covers only the steps read so far.
int64_t ScriptPlayer::lastFrame() const { return steps.empty() ? 0 : steps.back()["frame"].get<int64_t>(); }

// Keeps the first reason; later calls change nothing.
void ScriptPlayer::fail(size_t index, const std::string& reason) {
    if (failure.empty()) failure = file + ": step " + std::to_string(index) + ": " + reason;
}

void ScriptPlayer::input() {
    // A waiting run already holds its steps up to the next look, read by live() or frameDone().
    if (!waiting) readLines(false, false);
    const int64_t frame = static_cast<int64_t>(tw::Time::frameCount());
    // Compares with <= so that a live line arriving after its frame has passed is still played, at
    // the next input stage.
    while (next < steps.size() && steps[next]["frame"].get<int64_t>() <= frame && failure.empty()) {
        act(next, steps[next]);
        ++next;
    }
}

void ScriptPlayer::frameDone() {
    const int64_t frame = static_cast<int64_t>(tw::Time::frameCount());
    while (!looks.empty() && looks.front().frame <= frame && failure.empty()) {
        // Copied because pop_front() destroys the queue's own entry while the path and list are
        // still needed.
        const Look look = looks.front();
        looks.pop_front();
        std::ofstream out(look.path);
        const tw::Scene& scene = tw::Engine::current().scene();
        out << (look.only ? tw::SceneBuilder::dump(scene, *look.only) : tw::SceneBuilder::dump(scene)).dump(2) << "\n";
        // Closing flushes the buffer, so a write that fails only then shows in the test below, as
        // does a file that never opened.
        out.close();
        if (!out) return fail(look.index, "the scene cannot be written to " + look.path);
        std::printf("looked %lld\n", static_cast<long long>(look.frame));
        // Into a pipe stdout is buffered: without the flush the reader would wait for "looked"
        // while this run blocks for its next line. The file is closed by then, so it can be read
        // as soon as the line arrives.
        std::fflush(stdout);
    }
    // With a look still queued, the steps up to it are already known, so reading on waits until
    // the queue is empty.
    if (waiting && looks.empty()) readLines(true, true);
}

// Relies on check() for the fields and their types; what can still fail here is what depends on
// the scene, such as a missing object or operation.
void ScriptPlayer::act(size_t index, const json& s) {
    if (s.contains("look")) return; // at the end of the frame
    tw::Scene& scene = tw::Engine::current().scene();
    if (s.contains("click")) {
        std::string ref = s["click"].get<std::string>();
        // A reference without the leading @ is treated as an object not found.
        tw::SceneObject* o = ref.rfind('@', 0) == 0 ? scene.findByPath(ref.substr(1)) : nullptr;
        if (!o) return fail(index, "no object at " + ref);
        if (!o->activeInHierarchy()) return fail(index, ref + " is not on screen (inactive)");
        tw::EventSystem::instance().tap(*o);
    } else if (s.contains("call")) {
        std::string ref = s["call"].get<std::string>();
        // Both are searched from the end, so the path may itself hold colons and dots. In
        // "@Cars/Player:Horn.Play" the colon is at 12 and the dot at 17, giving "Cars/Player",
        // "Horn" and "Play". A dot before the colon belongs to the path, so the operation is
        // missing.
        size_t colon = ref.rfind(':'), dot = ref.rfind('.');
        if (ref.rfind('@', 0) != 0 || colon == std::string::npos || dot == std::string::npos || dot < colon)
            return fail(index, "call needs \"@path:Type.Operation\", not " + ref);
        std::string path = ref.substr(1, colon - 1), type = ref.substr(colon + 1, dot - colon - 1),
                    op = ref.substr(dot + 1);
        tw::SceneObject* o = scene.findByPath(path);
        if (!o) return fail(index, "no object at @" + path);
        const tw::ComponentType* t = tw::ComponentRegistry::instance().find(type);
        if (!t) return fail(index, "unknown component type " + type);
        tw::Component* target = t->findOn(*o);
        if (!target) return fail(index, "@" + path + " has no " + type);
        tw::ReadContext ctx(file, scene);
        // A step without "arg" passes a null JSON value. The context's errors are read after
        // resolve(), and the action runs only if there are none.
        auto action = t->bind(*target, op, s.contains("arg") ? s["arg"] : json(), ctx, "step " + std::to_string(index));
        ctx.resolve();
        if (!ctx.ok() || !action)
            return fail(index, ctx.errors().empty() ? "cannot call " + ref : ctx.errors().front());
        tw::Engine::guarded(target, "script call", action);
    } else if (s.contains("key")) {
        // The key stays as set until another step changes it; a press needs its own step with
        // "down": false to end.
        tw::Input::setKey(s["key"].get<std::string>(), s["down"].get<bool>());
    } else if (s.contains("pointer")) {
        std::string p = s["pointer"].get<std::string>();
        tw::Vec2 at{s["x"].get<float>(), s["y"].get<float>()};
        if (p == "down")
            tw::Input::pointerDown(at);
        else if (p == "move")
            tw::Input::pointerMove(at);
        else
            tw::Input::pointerUp(at);
    } else if (s.contains("touch")) {
        std::string t = s["touch"].get<std::string>();
        int id = static_cast<int>(s["id"].get<uint64_t>());
        tw::Vec2 at{s["x"].get<float>(), s["y"].get<float>()};
        if (t == "down")
            tw::Input::touchDown(id, at);
        else if (t == "move")
            tw::Input::touchMove(id, at);
        else
            tw::Input::touchUp(id, at);
    } else if (s.contains("axis")) {
        tw::Input::setAxis(s["axis"].get<std::string>(), s["value"].get<float>());
    }
}

} // namespace app
