#pragma once
// A GL context with no visible window, for tests, benches and tools that draw offscreen. Made once
// per process on SDL's offscreen video driver (Mesa through EGL) unless SDL's video is already up,
// and kept until the process ends: Mesa frees some of its state only when the process goes.

#include <string>

namespace tw {

class OffscreenContext {
public:
    // Makes the context current, creating it on first use. False with `error` set when no
    // context can be made here (no driver, no Mesa).
    static bool acquire(std::string& error);
    // The same with an OpenGL ES 3.0 context (desktop builds: to check shaders as phones compile
    // them). acquire() makes the build's own context current again.
    static bool acquireGles(std::string& error);
};

} // namespace tw
