#pragma once
// How much snow lies on the grass: intensity, how far down its sides (offset) and how sharp the
// edge of the snow is (contrast).
//
// One of the level's settings objects: every frame it writes its values to the shader globals
// that the lit and terrain shaders read (several settings objects may write one name; the last
// written in a frame wins). Its object's mesh is a marker for placing it and is hidden in play.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowGrass : public tw::Component {
public:
    float SnowGrassIntensity = 1;
    float SnowGrassOffset = 1;
    float SnowGrassContrast = 1;

    void onCreate() override;
    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowGrass>& d);
};
