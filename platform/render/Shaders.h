#pragma once
// The renderer's GLSL programs. Sources are written once in the subset GLSL 3.30 core and GLSL ES
// 3.00 share; the version line (GL.h) goes in front when they are compiled.

#include <string>

#include "platform/render/GL.h"

namespace tw {

enum class ProgramKind { Lit, Unlit, Particles, Sky, Ui, Count };

struct ProgramSource {
    const char* vertex;
    const char* fragment;
};
ProgramSource programSource(ProgramKind kind);

// Compiles and links one program under `versionLine` (this build's by default); 0 with `error` set
// (with the driver's log) on failure.
GLuint buildProgram(ProgramKind kind, std::string& error, const char* versionLine = glslVersionLine());

} // namespace tw
