#pragma once
// Opening an address with the system: a browser for web pages, the store app for store links.
// Only http, https and the store's own scheme ("market") are opened; anything else (a local file,
// a script address, a made-up scheme) is refused and logged. The address goes to the system's
// opener program as one argument of an argument vector, never through a shell, so nothing in it
// is ever read as a command. The game does not wait for the opener or look at what it did.

#include <functional>
#include <string>
#include <vector>

namespace tw {

class Opener {
public:
    // Hands `address` to the system; false when refused or when no opener could be started.
    static bool open(const std::string& address);
    // http, https or market, in any case, followed by ':' and something.
    static bool allowed(const std::string& address);

    // The opener program: a name looked up on PATH, or a path ("xdg-open" by default).
    static void setProgram(const std::string& program);
    // Replaces starting a process (tests; the Android build hands the address to its runtime).
    // Receives the argument vector that would be started: the program, then the address.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    static void setLauncher(Launcher launcher);
};

} // namespace tw
