#pragma once
// The game's window and its GL context (SDL code only; drawing is the Renderer's). Desktop builds
// ask for OpenGL 3.3 core, TARNWICK_GLES builds for OpenGL ES 3.0. Frames are presented with vsync
// where the display offers it; the runner still paces frames to the engine's target frame rate, and
// never faster than the display shows them (a display that only claims vsync, such as a virtual
// one, would otherwise be drawn for as fast as the machine can).

#include <memory>
#include <string>

struct SDL_Window;

namespace tw {

struct WindowOptions {
    std::string title = "Tarnwick";
    int width = 1280, height = 720;
    bool fullScreen = false;
    bool resizable = true;
    // Never shown (headless screenshots on the offscreen video driver, tests).
    bool hidden = false;
    // OpenGL ES 3.0 instead of desktop GL 3.3 core: what phone builds use; desktop builds ask for
    // it only to check that the shaders compile as GLSL ES.
#if defined(TARNWICK_GLES)
    bool gles = true;
#else
    bool gles = false;
#endif
};

class Window {
public:
    // Opens a window with a current GL context; null with `error` set when either cannot be made.
    // SDL's video subsystem must be initialised.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* handle() const { return window; }
    // Size in window units (what mouse events use) and in pixels (what GL draws).
    void size(int& width, int& height) const;
    void drawableSize(int& width, int& height) const;
    void setFullScreen(bool on);
    bool fullScreen() const { return isFullScreen; }
    void makeCurrent();
    void swap();
    // Frames presented so far (tests of when frames are shown).
    unsigned long long swapCount() const { return swaps; }
    // Whether presenting waits for the display's refresh.
    bool vsync() const { return synced; }
    // How many frames a second the window's display shows (60 where it does not say).
    int refreshRate() const;
    // "OpenGL 4.5 (Core Profile) Mesa ..." for the log.
    std::string describeContext() const;

private:
    Window() = default;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    bool isFullScreen = false;
    bool synced = false;
    unsigned long long swaps = 0;
};

} // namespace tw
