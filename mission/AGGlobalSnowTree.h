#pragma once
// How much snow lies on the trees: intensity, offset and contrast as for props, and the arrow:
// how strongly the snow keeps to the tops of branches (higher: only what faces the sky).
//
// One of the level's settings objects: see ShaderSettings.

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowTree : public ShaderSettings {
public:
    float SnowTreeIntensity = 1;
    float SnowTreeOffset = 1;
    float SnowTreeContrast = 1;
    float SnowTreeArrowDirection = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowTree>& d);
};
