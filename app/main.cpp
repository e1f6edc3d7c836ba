#include <cstdio>

#include "app/CommandLine.h"
#include "app/Game.h"

int main(int argc, char** argv) {
    app::Options options;
    std::string error;
    if (!app::parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(app::helpText(options.tool).c_str(), stdout);
        return 0;
    }
    if (options.tool == "prefs") return app::runPrefsTool(options);
    if (options.tool == "check-scenes") return app::runCheckScenes(options);
    return app::runGame(options);
}
