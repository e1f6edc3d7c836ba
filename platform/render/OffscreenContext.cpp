#include "platform/render/OffscreenContext.h"

#include <SDL.h>

#include "platform/render/Window.h"

namespace tw {

namespace {

bool acquireContext(bool gles, std::string& error) {
    static Window* windows[2] = {nullptr, nullptr};
    static std::string failures[2];
    Window*& window = windows[gles];
    std::string& failure = failures[gles];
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
    o.gles = gles;
    auto w = Window::open(o, failure);
    if (!w) {
        error = failure;
        return false;
    }
    window = w.release(); // lives as long as the process
    return true;
}

} // namespace

bool OffscreenContext::acquire(std::string& error) {
#if defined(TARNWICK_GLES)
    return acquireContext(true, error);
#else
    return acquireContext(false, error);
#endif
}

bool OffscreenContext::acquireGles(std::string& error) { return acquireContext(true, error); }

} // namespace tw
