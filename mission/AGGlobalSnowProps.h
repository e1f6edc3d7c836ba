#pragma once
// How much snow lies on props (rocks, posts, cabins): intensity, how far down their sides
// (offset) and how sharp its edge (contrast).
//
// One of the level's settings objects: see ShaderSettings.

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowProps : public ShaderSettings {
public:
    float SnowPropsIntensity = 1;
    float SnowPropsOffset = 1;
    float SnowPropsContrast = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowProps>& d);
};
