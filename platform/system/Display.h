#pragma once
// The game's say over the display mode: a component asks for full screen on or off, and the
// window, when there is one, takes the request after the frame. Without a window the request is
// kept and changes nothing.

#include <optional>

namespace tw {

class Display {
public:
    static void requestFullScreen(bool on) { pending = on; }
    // The request not yet taken, if any; taking it clears it.
    static std::optional<bool> takeFullScreenRequest() {
        std::optional<bool> r = pending;
        pending.reset();
        return r;
    }

private:
    static inline std::optional<bool> pending;
};

} // namespace tw
