#pragma once
// How much snow lies on the trees: intensity, offset and contrast as for props, and the arrow:
// how strongly the snow keeps to the tops of branches (higher: only what faces the sky).
//
// One of the level's settings objects: every frame it writes its values to the shader globals
// that the lit and terrain shaders read (several settings objects may write one name; the last
// written in a frame wins). Its object's mesh is a marker for placing it and is hidden in play.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowTree : public tw::Component {
public:
    float SnowTreeIntensity = 1;
    float SnowTreeOffset = 1;
    float SnowTreeContrast = 1;
    float SnowTreeArrowDirection = 1;

    void onCreate() override;
    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowTree>& d);
};
