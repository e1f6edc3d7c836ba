#pragma once
// A snow level's settings in one place: the wind on the grass (blowing along this object's
// forward axis), the tint noise, the snow on props and the height the snow starts at.
//
// One of the level's settings objects: see ShaderSettings.

#include <string>

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSnow : public ShaderSettings {
public:
    bool EnableGlobalWind = true;
    float WindGrassAmplitude = 0.5f;
    float WindGrassSpeed = 4;
    float WindGrassScale = 0.5f;
    float WindGrassStiffness = 0.5f;
    bool EnableTintColor = true;
    // A texture by its library name; empty: none.
    std::string TintNoiseTexture;
    float TintNoiseTile = 1;
    float TintNoiseContrast = 1;
    float SnowPropsIntensity = 1;
    float SnowPropsOffset = 1;
    float SnowPropsContrast = 1;
    float SnowMinimumHeight = -100;
    float SnowFadeHeight = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnow>& d);

private:
    // Worked out every frame from the switch above, as the shaders want it: 1 on, 0 off.
    float WindToggle = 0;
    float TintToggle = 0;
};
