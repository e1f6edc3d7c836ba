#pragma once
// The level's vegetation look: the trees' ambient occlusion, how much sunlight shines through
// leaves and needles (and how far off that still shows), and a tint noise over vegetation and
// props so a wood is not one flat green.
//
// One of the level's settings objects: see ShaderSettings.

#include <string>

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSettings : public ShaderSettings {
public:
    float AOIntensity = 1;
    float TranslucencyIntensity = 1;
    float TranslucencyDistance = 200;
    bool EnableTintColor = true;
    // A texture by its library name; empty: none.
    std::string TintNoiseTexture;
    float TintNoiseTile = 1;
    float TintNoiseContrast = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSettings>& d);

private:
    // Worked out every frame from the switch above, as the shaders want it: 1 on, 0 off.
    float TintToggle = 0;
};
