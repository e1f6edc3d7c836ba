#pragma once
// The one place GL headers come in. Desktop builds draw through OpenGL 3.3 core with the system's
// prototypes (no loader: libGL exports every entry point we use); TARNWICK_GLES switches to
// OpenGL ES 3.0 for phones. Shaders carry no version line of their own: glslVersionLine() is put
// in front of each, so one source serves both.

#if defined(TARNWICK_GLES)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif

namespace tw {

inline constexpr const char* kGlslCoreVersionLine = "#version 330 core\n";
inline constexpr const char* kGlslEsVersionLine =
    "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n";

// The version line of this build's GL.
inline const char* glslVersionLine() {
#if defined(TARNWICK_GLES)
    return kGlslEsVersionLine;
#else
    return kGlslCoreVersionLine;
#endif
}

} // namespace tw
