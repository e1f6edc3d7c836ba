#include "platform/render/OffscreenContext.h"

#include <SDL.h>

#include "platform/render/Window.h"

namespace tw {

bool OffscreenContext::acquire(std::string& error) {
    static Window* window = nullptr;
    static std::string failure;
    // Someone shut SDL's video down (and with it our window): start again, without touching the
    // freed window.
    if (window && !SDL_WasInit(SDL_INIT_VIDEO)) window = nullptr, failure.clear();
    if (window) {
        window->makeCurrent();
        return true;
    }
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = failure = std::string("no video driver: ") + SDL_GetError();
            return false;
        }
    }
    WindowOptions o;
    o.hidden = true;
    o.resizable = false;
    o.width = 64, o.height = 64; // drawing goes into the renderer's own buffers
    auto w = Window::open(o, failure);
    if (!w) {
        error = failure;
        return false;
    }
    window = w.release(); // lives as long as the process
    return true;
}

} // namespace tw
