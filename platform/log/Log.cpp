/*
 * Sends each log line to the innermost active capture and the open log file, if there are any, and
 * echoes warnings and errors to stderr while nothing is capturing.
 */
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdio>

namespace tw {

namespace {
FILE* logFile = nullptr;
bool echo = true;
Log::Capture* capture = nullptr;
} // namespace

void Log::info(std::string_view line) { write(Level::Info, line); }
void Log::warning(std::string_view line) { write(Level::Warning, line); }
void Log::error(std::string_view line) { write(Level::Error, line); }

void Log::write(Level level, std::string_view line) {
    if (capture) {
        capture->recorded.emplace_back(line);
        capture->recordedLevels.push_back(level);
    }
    if (logFile) {
        const char* prefix = level == Level::Error ? "error: " : level == Level::Warning ? "warning: " : "";
        std::fprintf(logFile, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
        // Flushing every line keeps the last ones in the file even if the program then crashes.
        std::fflush(logFile);
    }
    if (echo && level != Level::Info && !capture)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The previous file is closed even when the new one can't be opened; logFile is then null and
// write skips it.
bool Log::openFile(const std::string& path) {
    closeFile();
    logFile = std::fopen(path.c_str(), "a");
    return logFile != nullptr;
}

void Log::closeFile() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void Log::setEcho(bool on) { echo = on; }

// Captures nest as a stack through outer, so they must be destroyed in reverse order of creation.
Log::Capture::Capture() : outer(capture) { capture = this; }
Log::Capture::~Capture() { capture = outer; }

// Matches a whole recorded line, which carries no level prefix.
bool Log::Capture::contains(std::string_view line) const {
    return std::find(recorded.begin(), recorded.end(), line) != recorded.end();
}

} // namespace tw
