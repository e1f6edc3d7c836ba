#pragma once
// The height snow starts at (metres, world y) and over how many metres above that it fades in:
// valleys stay bare while the tops are white.
//
// One of the level's settings objects: every frame it writes its values to the shader globals
// that the lit and terrain shaders read (several settings objects may write one name; the last
// written in a frame wins). Its object's mesh is a marker for placing it and is hidden in play.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowHeight : public tw::Component {
public:
    float SnowMinimumHeight = -100;
    float SnowFadeHeight = 1;

    void onCreate() override;
    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowHeight>& d);
};
