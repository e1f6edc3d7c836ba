#pragma once
// How much snow lies on props (rocks, posts, cabins): intensity, how far down their sides
// (offset) and how sharp its edge (contrast).
//
// One of the level's settings objects: every frame it writes its values to the shader globals
// that the lit and terrain shaders read (several settings objects may write one name; the last
// written in a frame wins). Its object's mesh is a marker for placing it and is hidden in play.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowProps : public tw::Component {
public:
    float SnowPropsIntensity = 1;
    float SnowPropsOffset = 1;
    float SnowPropsContrast = 1;

    void onCreate() override;
    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowProps>& d);
};
