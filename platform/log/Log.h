#pragma once
// The debug log. Game code writes plain lines here; they go to the log file chosen with --log (if
// any) and, for warnings and errors, to stderr. Tests capture the lines with Log::Capture.

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class Log {
public:
    enum class Level { Info, Warning, Error };

    static void info(std::string_view line);
    static void warning(std::string_view line);
    static void error(std::string_view line);
    static void write(Level level, std::string_view line);

    // Opens (appending) the file that keeps every line; false when it cannot be opened.
    static bool openFile(const std::string& path);
    static void closeFile();
    // Whether warnings and errors are echoed to stderr (on by default).
    static void setEcho(bool echo);

    // Records every line written while it lives (the innermost capture wins).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        const std::vector<std::string>& lines() const { return recorded; }
        // The level of each line, in the same order.
        const std::vector<Level>& levels() const { return recordedLevels; }
        bool contains(std::string_view line) const;
        void clear() {
            recorded.clear();
            recordedLevels.clear();
        }

    private:
        friend class Log;
        std::vector<std::string> recorded;
        std::vector<Level> recordedLevels;
        Capture* outer;
    };
};

} // namespace tw
