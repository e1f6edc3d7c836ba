#pragma once
// What the lit shader needs of a level's vegetation and snow settings (the AG* shader globals):
// read from the global table once a frame, set for each draw by the kind of thing its material
// says it is ("_Foliage": 0 or none a plain mesh, 1 a tree, 2 grass, 3 a prop). Trees and
// grass sway in the wind and let light through; trees, grass and props gather snow on their
// upward faces above the snow height; all three take the tint noise. A name never written
// reads as off (no wind, no snow, no tint), so a scene without settings draws as it always did.

#include <string>

#include "platform/render/GL.h"

namespace tw {

class Material;

class FoliageUniforms {
public:
    // Ground: the terrain, which takes the grass's snow on its flat parts and nothing else.
    enum Kind { Plain = 0, Tree = 1, Grass = 2, Prop = 3, Ground = 4 };
    struct Locations {
        GLint wind = -1, wave = -1, foliage = -1, snow = -1, snowHeight = -1, look = -1, tintTile = -1, tintNoise = -1;
    };
    static Locations locate(GLuint program);
    static Kind kindOf(const Material* m);

    // Once a frame: the globals as they stand, and the scaled time the sway runs on.
    void read(double seconds);
    // The settings for one draw of `kind` (a plain mesh turns everything off).
    void apply(const Locations& at, Kind kind) const;
    // Whether a draw of `kind` is bent by the wind this frame (its shadow then moves without it).
    bool sways(Kind kind) const;
    // Grass models are many clumps in one mesh (each vertex's height above its clump's foot in
    // uv.y), sunk into the ground towards this distance from the eye (metres): a grass mesh
    // wholly beyond it is not drawn at all.
    static constexpr float kGrassReach = 30;
    // The tint noise picture's library name (empty: none, drawn neutral).
    const std::string& tintTexture() const { return tint; }

private:
    float direction[3] = {0, 0, 1};
    float windOn = 0, time = 0;
    float tree[4] = {0, 0, 0, 0}, grass[4] = {0, 0, 0, 0}; // amplitude, speed, scale, stiffness
    float snowTree[4] = {0, 0, 0, 1}, snowGrass[4] = {0, 0, 0, 1}, snowProps[4] = {0, 0, 0, 1};
    float snowLow = -100, snowFade = 1;
    float ao = 0, translucency = 0, translucencyDistance = 200;
    float tintOn = 0, tintTile = 1, tintContrast = 1;
    std::string tint;
};

} // namespace tw
