#pragma once
// Start-up and the two runners (window, headless), and the tools.

#include <string>

#include "app/CommandLine.h"

namespace app {

// The whole program: parses nothing, returns the exit status.
int runGame(const Options& options);
int runPrefsTool(const Options& options);
int runCheckScenes(const Options& options);

// The folder the saved game lives in for these options.
std::string dataDirFor(const Options& options);
// The assets folder beside the binary.
std::string defaultAssetsDir();

} // namespace app
