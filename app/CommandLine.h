#pragma once
// The command line of the tarnwick binary: the game's run options and the tools.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    std::string dataDir;   // empty: the platform's preferred path for the app
    bool headless = false;
    int64_t frames = -1;   // headless: how many frames (required)
    float dt = 1.0f / 60.0f;
    std::optional<uint64_t> seed;
    std::optional<uint64_t> monkey; // headless: seed of the random player
    int scene = 0;
    std::string script, log, dumpScene, screenshot;
    std::string frameStats; // a line per frame: where its time went (see --help)
    int64_t screenshotAt = -1;
    std::vector<std::string> settings; // --setting KEY=VALUE, in order
    // A tool instead of the game: "prefs" or "check-scenes", with its words.
    std::string tool;
    std::vector<std::string> toolArgs;
    bool help = false;
};

// Parses argv. On a bad option returns false with `error` set to one line naming it and why.
bool parseCommandLine(int argc, char** argv, Options& out, std::string& error);

// The help text of the game or of a tool ("" for the game).
std::string helpText(const std::string& tool);

} // namespace app
