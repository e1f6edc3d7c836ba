#pragma once
// The wind in trees and grass: it blows along this object's forward axis; amplitude (metres of
// sway at the top), speed, scale (how far apart two trees sway alike) and stiffness per kind.
//
// One of the level's settings objects: see ShaderSettings.

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalWind : public ShaderSettings {
public:
    bool EnableGlobalWind = true;
    float WindTreeAmplitude = 0.2f;
    float WindTreeSpeed = 4;
    float WindTreeScale = 0.5f;
    float WindTreeStiffness = 0.5f;
    float WindGrassAmplitude = 0.5f;
    float WindGrassSpeed = 4;
    float WindGrassScale = 0.5f;
    float WindGrassStiffness = 0.5f;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalWind>& d);

private:
    // Worked out every frame from the switch above, as the shaders want it: 1 on, 0 off.
    float WindToggle = 0;
};
