#pragma once
// What each graphics quality level draws. Level 1 is for the weakest phones: a quarter of the
// pixels, no anti-aliasing, few particles; level 4 draws everything at full size.

namespace tw {

struct QualitySettings {
    float resolutionScale = 1; // of the window's pixels, for the 3D picture (the UI is always sharp)
    int msaaSamples = 0;       // 0: none; capped by what the driver offers
    float particleScale = 1;   // emission rates and particle limits are multiplied by this
    bool shadows = false;      // blob shadows under shadow casters

    // Levels outside 1..4 are clamped.
    static QualitySettings forLevel(int level);
    // The settings of Quality::level().
    static QualitySettings current();
};

} // namespace tw
