#include "platform/system/Opener.h"

#include "platform/log/Log.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tw {

namespace {

std::string program = "xdg-open";
Opener::Launcher launcher;
bool toldNoOpener = false;

// The program's full path: a name with a slash as it is, else the first executable on PATH.
std::string resolve(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string candidate = (to > from ? dirs.substr(from, to - from) : ".") + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return "";
}

// Starts argv[0] with the address and does not wait for it: a short-lived middle child starts
// the opener and leaves at once, so the opener belongs to init and no zombie is left behind.
// Everything the children use is made before the fork; after it they only exec or leave.
bool startDetached(const std::vector<std::string>& argv) {
    const std::string path = resolve(argv[0]);
    if (path.empty()) {
        if (!toldNoOpener) Log::warning("No program \"" + argv[0] + "\" to open addresses with; links stay closed");
        toldNoOpener = true;
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        const pid_t opener = fork();
        if (opener == 0) {
            execv(path.c_str(), args.data());
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool Opener::allowed(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon + 1 >= address.size()) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "market";
}

bool Opener::open(const std::string& address) {
    if (!allowed(address)) {
        // Shown shortened: the log line stays one readable line whatever was passed.
        Log::warning("Refused to open \"" + address.substr(0, 200) + (address.size() > 200 ? "..." : "") +
                     "\": only http, https and store addresses are opened");
        return false;
    }
    const std::vector<std::string> argv = {program, address};
    return launcher ? launcher(argv) : startDetached(argv);
}

void Opener::setProgram(const std::string& p) {
    program = p.empty() ? "xdg-open" : p;
    toldNoOpener = false;
}

void Opener::setLauncher(Launcher l) { launcher = std::move(l); }

} // namespace tw
