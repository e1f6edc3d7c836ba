#pragma once
// The renderer's GLSL programs. Sources are written once in the subset GLSL 3.30 core and GLSL ES
// 3.00 share; the version line (GL.h) goes in front when they are compiled.

#include <string>

#include "platform/render/GL.h"

namespace tw {

// Lit: meshes in the sun (with its shadow); Foliage: the same for trees, grass and props, with
// their tint, snow and translucency; Terrain: the ground's blended surfaces, DistantTerrain: the
// ground beyond its detail's reach; Depth: shadow casters into the shadow map; Smooth: the
// scene's picture onto the window with its edges softened; Marks: prints on the ground (tyre
// marks, ruts), blended.
enum class ProgramKind {
    Lit,
    Unlit,
    Particles,
    Sky,
    Ui,
    Terrain,
    Depth,
    Smooth,
    Marks,
    DistantTerrain,
    Foliage,
    Count
};

struct ProgramSource {
    const char* vertex;
    const char* fragment;
};
ProgramSource programSource(ProgramKind kind);

// Whether a program also comes in a variant that reads the sun's shadow map.
bool hasShadowedVariant(ProgramKind kind);

// Compiles and links one program under `versionLine` (this build's by default), the shadowed
// variant when asked for one; 0 with `error` set (with the driver's log) on failure.
GLuint buildProgram(ProgramKind kind, std::string& error, const char* versionLine = glslVersionLine(),
                    bool shadowed = false);

} // namespace tw
