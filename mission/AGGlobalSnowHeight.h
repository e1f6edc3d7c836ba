#pragma once
// The height snow starts at (metres, world y) and over how many metres above that it fades in:
// valleys stay bare while the tops are white.
//
// One of the level's settings objects: see ShaderSettings.

#include "mission/ShaderSettings.h"
#include "platform/describe/Describe.h"

class AGGlobalSnowHeight : public ShaderSettings {
public:
    float SnowMinimumHeight = -100;
    float SnowFadeHeight = 1;

    void onFrame() override;
    static void describe(tw::Describe<AGGlobalSnowHeight>& d);
};
