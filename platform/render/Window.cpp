/*
 * Wraps one SDL window and its GL context. open sets the GL attributes, creates the window, then
 * the context, and last chooses how presenting waits for the display; the other methods work on
 * the pair it made. Whatever open had created before a failure is released by the destructor.
 */
#include "platform/render/Window.h"

#include <SDL.h>

#include "platform/render/GL.h"

namespace tw {

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string& error) {
    // SDL reads these attributes when it creates the window and the context, so they are all set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, o.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // Anti-aliasing is done in the renderer's own buffers, sized by the quality level.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | (o.resizable ? SDL_WINDOW_RESIZABLE : 0) | (o.hidden ? SDL_WINDOW_HIDDEN : 0) |
                   (o.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    std::unique_ptr<Window> w(new Window);
    w->window =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w->context = SDL_GL_CreateContext(w->window);
    if (!w->context) {
        error = std::string("cannot make an OpenGL context: ") + SDL_GetError();
        return nullptr; // the destructor closes the window
    }
    // The swap interval belongs to the current context, so the context is made current before the
    // interval is chosen.
    SDL_GL_MakeCurrent(w->window, w->context);
    // Present in step with the display where it offers that (late frames shown at once where it
    // can, else on the next refresh), so a light scene waits for the screen instead of drawing
    // frames nobody sees.
    w->synced = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    // Both calls above return 0 on success; when neither works, interval 0 asks for presenting
    // without a wait.
    if (!w->synced) SDL_GL_SetSwapInterval(0);
    w->isFullScreen = o.fullScreen;
    return w;
}

// The context goes before the window it was made for. Either may still be null when open gave up
// halfway.
Window::~Window() {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    if (window) SDL_DestroyWindow(window);
}

void Window::size(int& width, int& height) const { SDL_GetWindowSize(window, &width, &height); }

void Window::drawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window, &width, &height); }

void Window::setFullScreen(bool on) {
    if (on == isFullScreen) return;
    // The flag changes only when SDL reports success, so fullScreen() keeps the old answer after a
    // failed switch.
    if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) isFullScreen = on;
}

int Window::refreshRate() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    // The tests run in this order because mode holds nothing until SDL fills it. SDL gives a rate
    // of 0 for an unknown one, which also ends in the fallback.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

void Window::makeCurrent() { SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)); }

void Window::swap() {
    ++swaps;
    SDL_GL_SwapWindow(window);
}

std::string Window::describeContext() const {
    auto str = [](GLenum e) {
        // glGetString gives null when no context is current, and a std::string cannot be built
        // from null.
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return "OpenGL " + str(GL_VERSION) + " on " + str(GL_RENDERER);
}

} // namespace tw
