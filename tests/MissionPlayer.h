#pragma once
// What the tests that play a mission level through the real binary share: running the binary,
// writing a script of taps and finger moves, reading the scene a run leaves behind, and a player
// who drives a level with the HUD's on-screen controls.
//
// The player looks and reacts, in one live run of the binary (tests/LiveBinary.h): it sends the
// steps up to a frame, reads the scene the run shows at that frame (where the truck is, whether
// the park button shows) and writes the next second or half second of finger moves, as someone
// looking at the screen would: the gas pedal held or let go, the steering wheel turned towards the
// road ahead, the brake pedal and the handbrake, the park button tapped once it shows, then the
// finish panel's main-menu button. A headless run is the same, frame for frame, every time it is
// played (fixed frame time, fixed seed, scene loads waited for), so the steps it wrote are the
// whole round as one script, which a file run replays.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/render/PngFile.h"
#include "tests/LiveBinary.h"
#include "tests/Picture.h"

namespace mission_play {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A point on the screen in pixels from the bottom-left, as the binary's script steps take them.
struct Px {
    double x = 0, y = 0;
};

// Where the HUD's controls are on a 1280x720 screen (the canvas's own size, so drawn 1:1): the
// centres of their rectangles as the HUD lays them out.
namespace hud {
constexpr Px kGas{1170, 130};        // bottom right
constexpr Px kBrake{995, 105};       // left of the gas pedal
constexpr Px kHandbrake{995, 255};   // above the brake pedal
constexpr Px kCamera{1090, 660};     // top right, left of pause
constexpr Px kPark{640, 160};        // bottom centre, shown in the parking zone
constexpr Px kFinishMenu{840, 160};  // the finish panel's main-menu button
constexpr Px kWheelCentre{190, 190}; // the steering wheel, 300 across, bottom left
constexpr Px kLeftButton{90, 120};   // the button set, shown instead of the wheel
constexpr Px kRightButton{310, 120};
// A finger on the wheel's rim, `degrees` clockwise from its top.
inline Px onWheel(double degrees, double radius = 120) {
    const double a = degrees * std::numbers::pi / 180;
    return {kWheelCentre.x + radius * std::sin(a), kWheelCentre.y + radius * std::cos(a)};
}
} // namespace hud

// Script steps, added in any order and written out by frame (steps of one frame keep the order
// they were added in).
class Script {
public:
    void click(int64_t frame, const std::string& path) { add({{"frame", frame}, {"click", "@" + path}}); }
    void call(int64_t frame, const std::string& target) { add({{"frame", frame}, {"call", target}}); }
    void key(int64_t frame, const std::string& name, bool down) {
        add({{"frame", frame}, {"key", name}, {"down", down}});
    }
    void touch(int64_t frame, const char* phase, int finger, Px at) {
        add({{"frame", frame}, {"touch", phase}, {"id", finger}, {"x", round(at.x)}, {"y", round(at.y)}});
    }
    void pointer(int64_t frame, const char* phase, Px at) {
        add({{"frame", frame}, {"pointer", phase}, {"x", round(at.x)}, {"y", round(at.y)}});
    }
    // A tap with the pointer: down, and up two frames later.
    void tap(int64_t frame, Px at) {
        pointer(frame, "down", at);
        pointer(frame + 2, "up", at);
    }
    // The steps in the order they were added.
    size_t size() const { return steps.size(); }
    const json& step(size_t i) const { return steps[i]; }
    int64_t lastFrame() const {
        int64_t last = 0;
        for (const json& s : steps)
            last = std::max(last, s["frame"].get<int64_t>());
        return last;
    }
    std::string text() const {
        std::vector<json> sorted = steps;
        std::stable_sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
            return a["frame"].get<int64_t>() < b["frame"].get<int64_t>();
        });
        return json(sorted).dump(1);
    }

private:
    static double round(double v) { return std::round(v * 10) / 10; }
    void add(json step) { steps.push_back(std::move(step)); }
    std::vector<json> steps;
};

// The scene a run wrote with --dump-scene, by object path.
class SceneDump {
public:
    bool load(const fs::path& file, std::string& why) {
        objects.clear();
        try {
            json doc = json::parse(readText(file));
            buildIndex = doc.value("buildIndex", -1);
            for (json& o : doc["objects"]) {
                std::string path = o["path"].get<std::string>();
                // A pose that is not a number (a NaN or an infinity is dumped as null) is a fault
                // of the run, whatever the test looks at.
                for (const char* pose : {"position", "rotation"}) {
                    const json& v = o[pose];
                    bool numbers = v.is_array() && v.size() == 3;
                    for (size_t i = 0; numbers && i < 3; ++i)
                        numbers = v[i].is_number();
                    if (!numbers) {
                        why = file.string() + ": " + path + ": " + pose + " is " + v.dump();
                        objects.clear();
                        return false;
                    }
                }
                objects[path] = std::move(o);
            }
        } catch (const json::exception& e) {
            why = file.string() + ": " + e.what();
            return false;
        }
        return true;
    }
    int buildIndex = -1;

    const json* object(const std::string& path) const {
        auto it = objects.find(path);
        return it == objects.end() ? nullptr : &it->second;
    }
    bool has(const std::string& path) const { return object(path) != nullptr; }
    // Shown: active itself and under active parents (false for a missing object).
    bool shown(const std::string& path) const {
        const json* o = object(path);
        return o && o->value("activeInHierarchy", false);
    }
    // Switched on itself, whatever its parents are (an entry's padlock on a panel not shown).
    bool activeSelf(const std::string& path) const {
        const json* o = object(path);
        return o && o->value("activeSelf", false);
    }
    // A field of the first component of `type` on the object, or null.
    const json* field(const std::string& path, const std::string& type, const std::string& name) const {
        const json* o = object(path);
        if (!o) return nullptr;
        for (const json& c : (*o)["components"])
            if (c.value("type", "") == type && c.contains("fields") && c["fields"].contains(name))
                return &c["fields"][name];
        return nullptr;
    }
    // The first object with `tag`, or an empty path.
    std::string tagged(const std::string& tag) const {
        for (const auto& [path, o] : objects)
            if (o.value("tag", "") == tag) return path;
        return {};
    }
    // World position (x, y, z) and heading (degrees, clockwise seen from above, 0 along +z).
    std::vector<double> position(const std::string& path) const {
        const json* o = object(path);
        if (!o || !o->contains("position") || !(*o)["position"].is_array()) return {};
        std::vector<double> p;
        for (const json& v : (*o)["position"])
            if (v.is_number()) p.push_back(v.get<double>());
        return p.size() == 3 ? p : std::vector<double>{};
    }
    double heading(const std::string& path) const {
        const json* o = object(path);
        if (!o || !o->contains("rotation") || !(*o)["rotation"].is_array() || (*o)["rotation"].size() != 3 ||
            !(*o)["rotation"][1].is_number())
            return 0.0;
        return (*o)["rotation"][1].get<double>();
    }

private:
    std::map<std::string, json> objects;
};

// A saved int the round starts from: a key and its value.
struct SavedInt {
    std::string key;
    int value = 0;
};

// The binary, run in a folder of the test's own with a save of its own.
class Binary {
public:
    explicit Binary(fs::path folder) : dir(std::move(folder)) {}

    fs::path data() const { return dir / "data"; }
    std::string errors() const { return readText(dir / "err.txt"); }

    // Runs with `args` (shell-quoted where needed); the exit status, -1 when it did not exit.
    int run(const std::string& args, const std::string& env = "") const {
        std::string cmd = env + " " + std::string(TARNWICK_BINARY) + " " + args + " --data-dir " + data().string() +
                          " >" + (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string() + " </dev/null";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    bool setPref(const std::string& key, const std::string& type, const std::string& value) const {
        return run("prefs set " + key + " " + type + " " + value) == 0;
    }
    // A saved value as `prefs get` prints it, without the newline; empty when missing.
    std::string pref(const std::string& key) const {
        if (run("prefs get " + key) != 0) return "";
        std::string v = readText(dir / "out.txt");
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    void freshSave() const { fs::remove_all(data()); }
    // A fresh save holding `values`; false when one could not be written.
    bool freshSave(const std::vector<SavedInt>& values) const {
        freshSave();
        for (const SavedInt& v : values)
            if (!setPref(v.key, "int", std::to_string(v.value))) return false;
        return true;
    }

    // Plays `script` headless for `frames` frames and reads the scene it ends on; false (with the
    // binary's errors in `why`) when the run failed.
    bool play(const Script& script, int64_t frames, SceneDump& dump, std::string& why,
              const std::string& extra = "") const {
        fs::path s = dir / "script.json", d = dir / "dump.json";
        std::ofstream(s) << script.text();
        fs::remove(d);
        int status = run("--headless --frames " + std::to_string(frames) + " --script " + s.string() +
                         " --dump-scene " + d.string() + " " + extra);
        if (status != 0) {
            why = "the run of " + std::to_string(frames) + " frames failed: " + errors();
            return false;
        }
        if (!dump.load(d, why)) {
            why = "no scene dump after " + std::to_string(frames) + " frames: " + why;
            return false;
        }
        return true;
    }

private:
    fs::path dir;
};

// A test with its own folder for the binary's save and files, named after the test, emptied
// before and removed after.
class BinaryTest : public ::testing::Test {
protected:
    fs::path dir =
        fs::temp_directory_path() /
        ("tarnwick-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "-" +
         std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Binary bin{dir};

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Frame `at` of build index `scene`, started directly with `script` played, as the player sees
    // it at 1280x720 with the quality saved as `quality` (the settings panel's preference, 1..4;
    // High unless told: a level started directly draws at the saved quality, and a new save's is
    // Low); `seen` gets the scene at that frame. An empty picture (and a failure) when the run
    // makes none.
    Picture shot(const Script& script, int scene, int at, SceneDump* seen = nullptr, int quality = 3) {
        fs::path png = dir / "shot.png";
        SceneDump dump;
        std::string why;
        Picture p;
        if (!bin.setPref("QualitySettings", "int", std::to_string(quality))) {
            ADD_FAILURE() << "the quality could not be saved";
            return p;
        }
        if (!bin.play(script, at, seen ? *seen : dump, why,
                      "--scene " + std::to_string(scene) + " --screenshot " + png.string() + " --at " +
                          std::to_string(at))) {
            ADD_FAILURE() << why;
            return p;
        }
        EXPECT_TRUE(tw::readPng(png.string(), p.width, p.height, p.rgba));
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 720);
        return p;
    }
};

// A mission level as the menu starts it.
struct Mission {
    const char* name;
    int buildIndex;
    std::vector<std::string> menuTaps; // buttons from the title to the level's start
    std::vector<SavedInt> save = {};   // progress the level needs open, written on a fresh save
};

// Drives a level from the menu to the parking zone with the HUD's controls and back to the menu.
// The script it leaves is the whole round.
class Player {
public:
    Player(const Binary& binary, const Mission& mission) : bin(binary), level(mission) {}

    Script script;
    int64_t frames = 0;  // the round's length, the menu at its end
    int looks = 0;       // replays it took
    std::string journal; // where the truck was at each look, for a failure's message
    // Something else the player does at a look instead of driving (the winch): given the scene
    // and the look's frame, it adds its own steps from the frame after and answers how many
    // frames they take; 0 leaves the look to the driving.
    std::function<int64_t(const SceneDump&, int64_t, Script&)> aside;
    // A round still driving past this frame gives up (play answers false); 0 never does.
    int64_t giveUpAt = 0;

    // The finger on the wheel goes back round to the top from `frame`, a sixth of a turn a frame,
    // so the wheel stands straight: for something else the player does (the winch's pull) that
    // wants the truck going straight on.
    void straightenWheel(int64_t frame) {
        for (int64_t g = frame; wheelDown && std::fabs(wheel) > 1; ++g) {
            wheel -= std::clamp(wheel, -60.0, 60.0);
            script.touch(g, "move", kWheel, hud::onWheel(wheel));
        }
    }

    bool play(std::string& why) {
        int64_t frame = 1;
        for (const std::string& button : level.menuTaps)
            script.click(++frame, button);
        // The fade, the loading panel and the bar's climb take under eight seconds.
        end = frame + 600;
        if (!bin.freshSave(level.save)) return fail(why, "the save it starts from could not be written");
        live_play::LiveBinary live(bin.data().parent_path());
        if (!live.start({"--frames", std::to_string(kLongest)}, why)) return false;
        size_t sent = 0;
        for (; looks < kMostLooks; ++looks) {
            // What the fingers do from the last look on, then the look at `end`.
            for (; sent < script.size(); ++sent)
                live.add(script.step(sent));
            SceneDump seen;
            if (std::string failed; !live.look(end, seen, failed)) return fail(why, failed);
            if (phase == Phase::BackToMenu) {
                if (seen.buildIndex != 0) return fail(why, "the main-menu button did not lead to the menu");
                frames = end;
                // Stopped at once (the save committed, as every frame's is).
                if (const int status = live.finish(true); status != 0)
                    return fail(why, "the run ended with status " + std::to_string(status) + ": " + live.errors());
                return true;
            }
            if (seen.buildIndex != level.buildIndex)
                return fail(why, "the run is in scene " + std::to_string(seen.buildIndex) + " at frame " +
                                     std::to_string(end) + ", not in " + level.name);
            if (seen.shown("HUD/FinishPanel")) {
                // Parked: the fingers come off, the finish panel's main-menu button.
                for (int finger : {kWheel, kHandbrakeFinger})
                    liftIfDown(end + 1, finger);
                script.tap(end + 5, hud::kFinishMenu);
                end += 30;
                phase = Phase::BackToMenu;
                continue;
            }
            if (giveUpAt > 0 && end > giveUpAt)
                return fail(why, "gave up at frame " + std::to_string(end) + ", not parked");
            if (aside)
                if (const int64_t busy = aside(seen, end, script); busy > 0) {
                    journal +=
                        "  frame " + std::to_string(end) + ": something else for " + std::to_string(busy) + " frames\n";
                    lastEnd = 0; // the speed is measured afresh after it
                    end += busy;
                    continue;
                }
            if (!look(seen, why)) return false;
        }
        return fail(why, "not parked after " + std::to_string(kMostLooks) + " looks");
    }

private:
    enum class Phase { Driving, BackToMenu };
    static constexpr int kMostLooks = 80;
    static constexpr int64_t kLongest = 60 * 60 * 30; // frames: half an hour, more than any round
    static constexpr double kWheelbase = 2.9;         // metres, about any of the garage's trucks
    static constexpr int kGasFinger = 1, kWheel = 2, kHandbrakeFinger = 3, kBrakeFinger = 4;

    bool fail(std::string& why, const std::string& what) {
        why = std::string(level.name) + ": " + what + "\n" + journal;
        return false;
    }

    void liftIfDown(int64_t frame, int finger) {
        bool* down = finger == kWheel ? &wheelDown : finger == kHandbrakeFinger ? &handbrake : nullptr;
        Px at = finger == kWheel ? hud::onWheel(wheel) : hud::kHandbrake;
        if (down && *down) {
            script.touch(frame, "up", finger, at);
            *down = false;
        }
    }

    // One look at the screen and what the player's fingers do until the next.
    bool look(const SceneDump& seen, std::string& why) {
        const std::string truck = seen.tagged("Vehicle");
        std::vector<double> p = seen.position(truck);
        std::vector<double> zone = seen.position("ParkingZone");
        if (p.size() != 3 || zone.size() != 3) return fail(why, "no truck or no parking zone in the level");
        std::vector<std::vector<double>> road;
        for (int i = 1; seen.has("Path/" + std::to_string(i)); ++i)
            if (std::vector<double> node = seen.position("Path/" + std::to_string(i)); node.size() == 3)
                road.push_back(node);
        if (road.size() < 2) road = {p, zone};

        const double speed = lastEnd > 0 ? std::hypot(p[0] - last[0], p[2] - last[2]) / ((end - lastEnd) / 60.0) : 0;
        last = p;
        lastEnd = end;
        const double toZone = std::hypot(zone[0] - p[0], zone[2] - p[2]);
        const bool park = seen.shown("HUD/ParkButton");

        std::ostringstream line;
        line.precision(3);
        line << "  frame " << end << ": at " << p[0] << ", " << p[2] << " heading " << seen.heading(truck) << " speed "
             << speed << " m/s, " << toZone << " m from the zone" << (park ? ", park shown" : "") << "\n";
        journal += line.str();

        // Long looks on the open road, short ones as the zone comes near or the truck sets off
        // from rest, and never more than half the way there between two.
        int64_t next = toZone > 40 && speed > 1 ? 150 : 60;
        if (speed > 1) next = std::clamp<int64_t>(std::llround(toZone / speed * 30), 30, next);
        // Slower as the zone comes near: eight metres a second on the road, walking pace at the end.
        const double cap = std::clamp(0.35 * toZone, 2.5, 8.0);
        int64_t f = end + 1;
        if (!wheelDown) {
            script.touch(f++, "down", kWheel, hud::onWheel(0));
            wheelDown = true;
            wheel = 0;
        }
        // Until the next look the player steers by what they expect: the truck's speed goes to the
        // cap as the pedals below bring it there, and it turns as a car of its wheelbase would;
        // every ten frames the finger goes round the rim towards a point ten metres on along the
        // road, four times the angle to it.
        double x = p[0], z = p[2], h = seen.heading(truck) * std::numbers::pi / 180;
        const double change = park ? 0 : speed < cap ? 2.5 : speed > cap + 1.5 ? -4 : 0; // m/s each second
        for (int64_t k = 0; k < next; k += 10) {
            const double ramped = speed + change * static_cast<double>(k) / 60;
            const double v = std::max(change > 0   ? std::min(ramped, cap)
                                      : change < 0 ? std::max(ramped, cap)
                                                   : speed,
                                      2.0);
            auto [ax, az] = ahead(road, {x, 0, z}, 10);
            const double dx = ax - x, dz = az - z;
            const double side = std::cos(h) * dx - std::sin(h) * dz, along = std::sin(h) * dx + std::cos(h) * dz;
            const double turnTo = std::clamp(std::atan2(side, along) * 180 / std::numbers::pi * 4, -120.0, 120.0);
            // A sixth of a turn a frame at most, so the wheel follows the finger.
            for (int64_t g = f + k; std::fabs(turnTo - wheel) > 1; ++g) {
                wheel += std::clamp(turnTo - wheel, -60.0, 60.0);
                script.touch(g, "move", kWheel, hud::onWheel(wheel));
            }
            // The truck's steering: the wheel's share of its lock, which narrows with speed.
            const double lock = 35 - 25 * std::min(v * 3.6 / 100, 1.0);
            const double steer = wheel / 180 * lock * std::numbers::pi / 180;
            for (int i = 0; i < 10; ++i) {
                h += v * std::tan(steer) / kWheelbase / 60;
                x += v * std::sin(h) / 60;
                z += v * std::cos(h) / 60;
            }
        }
        // The gas pedal is pressed for as long as the truck needs to reach the cap (picking up
        // about two and a half metres a second each second) and the brake pedal for as long as it
        // needs to lose what is too much, so both are up again at the next look.
        if (speed < cap && !park) {
            const int64_t hold = std::clamp<int64_t>(std::llround((cap - speed) / 2.5 * 60), 5, next - 1);
            script.touch(end + 1, "down", kGasFinger, hud::kGas);
            script.touch(end + 1 + hold, "up", kGasFinger, hud::kGas);
        }
        if (speed > cap + 1.5 && !park) {
            const int64_t hold = std::clamp<int64_t>(std::llround((speed - cap) / 4 * 60), 5, next / 2);
            script.touch(end + 1, "down", kBrakeFinger, hud::kBrake);
            script.touch(end + 1 + hold, "up", kBrakeFinger, hud::kBrake);
        }
        if (park) {
            if (!handbrake) script.touch(end + 1, "down", kHandbrakeFinger, hud::kHandbrake);
            handbrake = true;
            script.tap(end + 2, hud::kPark);
        } else if (toZone < 10) {
            // Close by, the park button's place is tapped every tenth of a second until it takes
            // (nothing else lies there, before or after).
            for (int64_t g = end + 2; g + 2 <= end + next; g += 6)
                script.tap(g, hud::kPark);
        }
        end += next;
        return true;
    }

    // The point `distance` metres on along the road from the truck's nearest point on it; past the
    // road's end it carries on along the last leg.
    static std::pair<double, double> ahead(const std::vector<std::vector<double>>& road, const std::vector<double>& p,
                                           double distance) {
        size_t leg = 0;
        double t = 0, best = 1e30;
        for (size_t k = 0; k + 1 < road.size(); ++k) {
            const double ex = road[k + 1][0] - road[k][0], ez = road[k + 1][2] - road[k][2];
            const double len2 = ex * ex + ez * ez;
            if (len2 <= 0) continue;
            const double u = std::clamp(((p[0] - road[k][0]) * ex + (p[2] - road[k][2]) * ez) / len2, 0.0, 1.0);
            const double d = std::hypot(p[0] - (road[k][0] + ex * u), p[2] - (road[k][2] + ez * u));
            if (d < best) best = d, leg = k, t = u;
        }
        for (;;) {
            const double ex = road[leg + 1][0] - road[leg][0], ez = road[leg + 1][2] - road[leg][2];
            const double len = std::hypot(ex, ez);
            const double left = (1 - t) * len;
            if (len > 0 && (distance <= left || leg + 2 >= road.size())) {
                const double u = t + distance / len;
                return {road[leg][0] + ex * u, road[leg][2] + ez * u};
            }
            distance -= left;
            ++leg;
            t = 0;
            if (leg + 1 >= road.size()) return {road.back()[0], road.back()[2]};
        }
    }

    const Binary& bin;
    Mission level;
    Phase phase = Phase::Driving;
    int64_t end = 0, lastEnd = 0;
    std::vector<double> last;
    bool handbrake = false, wheelDown = false;
    double wheel = 0; // degrees the finger has turned the wheel, clockwise
};

} // namespace mission_play
