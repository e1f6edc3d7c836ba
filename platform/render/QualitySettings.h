#pragma once
// What each graphics quality level draws. Level 1 is for the weakest phones: a quarter of the
// pixels, no anti-aliasing, few particles, no shadows; level 4 draws everything at full size.
// Shadows: none at level 1, a soft disc under each caster at level 2, the sun's shadow from a
// shadow map of 512 texels a side at level 3 and 1024 at level 4 (its square is 28 m a side, so
// a texel is 5.5 and 2.7 cm: finer than its soft edge shows).
// Anti-aliasing: none at any level. Where pixels are shaded in software, multisampling costs more
// than the rest of the frame together, and the pass that softens edges over the finished picture
// (smoothEdges) a tenth of a frame at full size, for edges a phone's dense screen hardly shows.
// Both stay possible for a level that can afford them.

namespace tw {

struct QualitySettings {
    float resolutionScale = 1; // of the window's pixels, for the 3D picture (the UI is always sharp)
    int msaaSamples = 0;       // 0: none; capped by what the driver offers
    bool smoothEdges = false;  // a pass that softens edges (at full size, without multisampling)
    float particleScale = 1;   // emission rates and particle limits are multiplied by this
    bool shadows = false;      // shadow casters shade the ground (one of the two ways below)
    bool blobShadows = false;  // a soft dark disc under each caster
    int shadowMapSize = 0;     // texels a side of the sun's shadow map; 0 for none

    // Levels outside 1..4 are clamped.
    static QualitySettings forLevel(int level);
    // The settings of Quality::level().
    static QualitySettings current();
};

} // namespace tw
