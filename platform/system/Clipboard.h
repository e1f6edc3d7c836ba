#pragma once
// The system clipboard, for sharing on a desktop. Without a video system (a headless run) the
// text is kept in the process only, so a share still has somewhere to go and a test can read it.

#include <string>

namespace tw {

class Clipboard {
public:
    // Puts `text` on the clipboard; true when the system clipboard took it.
    static bool setText(const std::string& text);
    // The last text put there by this process.
    static const std::string& lastText() { return last; }

private:
    static inline std::string last;
};

} // namespace tw
