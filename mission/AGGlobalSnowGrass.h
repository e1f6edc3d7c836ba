#pragma once
// How much snow lies on the grass: intensity, how far down its sides (offset) and how sharp the
// edge of the snow is (contrast).
//
// One of the level's settings objects: see ShaderSettings.

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowGrass : public ShaderSettings {
public:
    float SnowGrassIntensity = 1;
    float SnowGrassOffset = 1;
    float SnowGrassContrast = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowGrass>& d);
};
