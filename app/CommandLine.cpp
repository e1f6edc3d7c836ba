/*
 * Turns the program's arguments into an Options record and holds the usage texts. parseCommandLine
 * first reads the words left to right, checking each number as it comes, and then checks how the
 * options combine, which has to wait until the last word is known. Absence is read from the
 * defaults in Options (-1, an empty string, an unset optional), so these checks depend on them. On
 * failure Options may be partly filled in.
 */
#include "app/CommandLine.h"

#include "app/Settings.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

// The whole text has to be the number: for "12x" from_chars stops at the x, short of the end, and
// the result is false although out already holds 12. Empty text, a leading space or a plus sign
// fail too.
bool parseInt(const std::string& text, int64_t& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// from_chars takes a minus sign only for signed types, so "-1" is refused and doesn't wrap round
// to a huge seed.
bool parseUnsigned(const std::string& text, uint64_t& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// from_chars also reads "inf" and "nan". Without isfinite a nan would pass the --dt range check,
// being neither <= 0 nor > 1. "1/60" fails, as reading stops at the slash.
bool parseFloat(const std::string& text, float& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(out);
}

} // namespace

bool parseCommandLine(int argc, char** argv, Options& o, std::string& error) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop doesn't read that word again as an option. The word
        // is taken as it stands, dashes included: "--script -" gets its dash, and "--frames -5"
        // gets as far as the range check.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        // Help doesn't end the loop: "prefs --help" and "--help prefs" both set tool and help, and
        // a bad option after it is still an error.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
            // An empty dataDir stands for the platform's folder, so an empty value is refused
            // rather than quietly taken as that default.
            if (o.dataDir.empty()) {
                error = "option --data-dir needs a folder";
                return false;
            }
        } else if (a == "--frames") {
            if (!value(v)) return false;
            if (!parseInt(v, o.frames) || o.frames < 0) {
                error = "option --frames needs a whole number of frames, 0 or more, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--dt") {
            if (!value(v)) return false;
            if (!parseFloat(v, o.dt) || o.dt <= 0 || o.dt > 1) {
                error = "option --dt needs seconds per frame above 0 and at most 1, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v)) return false;
            // Parsed into a local, so o.seed is set only by a good value. The optional keeps
            // "--seed 0" apart from no seed, for which a windowed run uses the clock.
            uint64_t s = 0;
            if (!parseUnsigned(v, s)) {
                error = "option --seed needs a whole number, 0 or more, not \"" + v + "\"";
                return false;
            }
            o.seed = s;
        } else if (a == "--monkey") {
            if (!value(v)) return false;
            uint64_t s = 0;
            if (!parseUnsigned(v, s)) {
                error = "option --monkey needs a seed, a whole number, 0 or more, not \"" + v + "\"";
                return false;
            }
            o.monkey = s;
        } else if (a == "--scene") {
            if (!value(v)) return false;
            int64_t s = 0;
            // The upper limit keeps the value well inside int for the cast below.
            if (!parseInt(v, s) || s < 0 || s > 1000000) {
                error = "option --scene needs a build index, not \"" + v + "\"";
                return false;
            }
            o.scene = static_cast<int>(s);
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--log") {
            if (!value(o.log)) return false;
        } else if (a == "--dump-scene") {
            if (!value(o.dumpScene)) return false;
        } else if (a == "--frame-stats") {
            if (!value(o.frameStats)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--at") {
            if (!value(v)) return false;
            // Frames count from 1: the headless loop compares N with i + 1, so "--at 1" keeps the
            // first frame.
            if (!parseInt(v, o.screenshotAt) || o.screenshotAt < 1) {
                error = "option --at needs a frame number, 1 or more, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--setting") {
            if (!value(v)) return false;
            // The find comes first so that front() isn't called on an empty string. "KEY=" and
            // "KEY=a=b" pass, while "=x" has no key.
            if (v.find('=') == std::string::npos || v.front() == '=') {
                error = "option --setting needs KEY=VALUE, not \"" + v + "\"";
                return false;
            }
            o.settings.push_back(v);
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            // A word with a single dash doesn't come here but goes on to the tool's words, so in
            // "prefs set KEY int -5" the -5 reaches toolArgs.
            error = "unknown option " + a + " (see --help)";
            return false;
        } else if (o.tool.empty()) {
            if (a != "prefs" && a != "check-scenes") {
                error = "unknown command \"" + a + "\" (commands: prefs, check-scenes; see --help)";
                return false;
            }
            o.tool = a;
        } else {
            o.toolArgs.push_back(a);
        }
    }
    // Ahead of the combination checks, so "--headless --help" shows the help instead of asking for
    // --frames.
    if (o.help) return true;
    if (!o.tool.empty()) {
        if (o.headless || o.frames >= 0 || o.monkey || !o.script.empty() || !o.dumpScene.empty() ||
            !o.frameStats.empty() || !o.screenshot.empty() || !o.settings.empty()) {
            error = "the " + o.tool + " command takes no game options (only --data-dir)";
            return false;
        }
        return true;
    }
    if (o.headless && o.frames < 0) {
        error = "--headless needs --frames N";
        return false;
    }
    if (!o.headless && o.frames >= 0) {
        error = "--frames is for --headless runs";
        return false;
    }
    // By now a headless run is known to have a frame count, which runGame hands to Monkey. The
    // test is for being set, so seed 0 counts as given.
    if (o.monkey && !o.headless) {
        error = "--monkey is for --headless runs";
        return false;
    }
    // Whether N lies within the run isn't tested here; runGame compares it with --frames for a
    // headless run.
    if (!o.screenshot.empty() && o.screenshotAt < 0) {
        error = "--screenshot needs --at N";
        return false;
    }
    if (o.screenshot.empty() && o.screenshotAt >= 0) {
        error = "--at is for --screenshot";
        return false;
    }
    return true;
}

std::string helpText(const std::string& tool) {
    // A name other than the two tools, the empty one included, gets the game's text. The texts
    // repeat the parser's options and limits by hand, so both have to change together.
    if (tool == "prefs")
        return "usage: tarnwick [--data-dir DIR] prefs list\n"
               "       tarnwick [--data-dir DIR] prefs get KEY\n"
               "       tarnwick [--data-dir DIR] prefs set KEY int|float|string VALUE\n"
               "       tarnwick [--data-dir DIR] prefs erase [KEY]\n"
               "Reads and edits the saved game. list prints key, type and value separated by tabs,\n"
               "sorted by key; a key or string value that holds a control character (a tab, a line\n"
               "break) or starts with \" is printed in double quotes with \\t \\n \\r \\\" \\\\ and\n"
               "\\xHH escapes. get prints the value alone, or nothing with exit status 1 when the key\n"
               "is missing. erase without a key erases everything. Exit status 1 when the store\n"
               "cannot be opened (or, for set and erase, cannot be written).\n";
    if (tool == "check-scenes")
        return "usage: tarnwick check-scenes [FILE...]\n"
               "Loads every scene of the build list and every template (or only the scene files\n"
               "given) and reports every error: file, place and reason, one per line. Exit status 1\n"
               "when there is any.\n";
    // --setting stands last because its "(below)" points at the list settingsHelp() appends. The
    // 1/60 comes from Options, the seed's default from runGame.
    return "usage: tarnwick [options]            play in a window\n"
           "       tarnwick --headless --frames N [options]\n"
           "       tarnwick prefs|check-scenes ... (see tarnwick COMMAND --help)\n"
           "Options:\n"
           "  --data-dir DIR      where the saved game lives (default: the platform's app folder)\n"
           "  --headless          run without a window\n"
           "  --frames N          headless: run N frames, then stop\n"
           "  --dt S              headless: seconds per frame (default 1/60)\n"
           "  --seed N            seed of the random source (default: 0 headless, the clock otherwise)\n"
           "  --scene INDEX       start at this build index instead of the menu (0)\n"
           "  --script FILE       play the timed actions of a JSON script\n"
           "  --script -          the same steps as JSON lines on standard input as they come; a step\n"
           "                      {\"frame\": N, \"look\": \"FILE\"} writes the scene (as --dump-scene)\n"
           "                      to FILE after frame N and prints \"looked N\"; a headless run then\n"
           "                      waits for the next steps, so it plays as the same steps in a file do\n"
           "  --monkey SEED       headless: a seeded random player taps, drags, holds fingers, presses\n"
           "                      keys and pushes axes every frame; the run fails (status 1, one line)\n"
           "                      on a non-finite pose or a live heap that grows, and prints its figures\n"
           "  --log FILE          keep the debug log in FILE\n"
           "  --dump-scene FILE   write the live scene as JSON when the run ends\n"
           "  --frame-stats FILE  write a line per frame to FILE: its number, then milliseconds of\n"
           "                      the frame's stages on the game thread (input, steps, update,\n"
           "                      routines, after, render and within it scene, ui-build, ui-draw,\n"
           "                      then end, commit, deferred), the wait that paced it, its length,\n"
           "                      and the CPU time the game thread used in it\n"
           "  --screenshot FILE --at N   headless: write a PNG of frame N\n"
           "  --setting KEY=VALUE a game setting (below), over DATA_DIR/settings.json\n" +
           settingsHelp();
}

} // namespace app
