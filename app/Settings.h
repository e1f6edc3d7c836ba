#pragma once
// The game's settings table (see platform/core/Settings.h): every setting the game reads is
// declared here, with its default, so `--help` lists them and a misspelt one is refused.

#include <string>
#include <vector>

namespace app {

// Declares every setting of the game (again is harmless).
void declareSettings();

// Declares, then reads DATA_DIR/settings.json and applies the command line's KEY=VALUE words in
// order. False with `why` (one line) on a bad file or an unknown setting.
bool applySettings(const std::string& dataDir, const std::vector<std::string>& fromCommandLine, std::string& why);

// The settings part of the help text.
std::string settingsHelp();

} // namespace app
