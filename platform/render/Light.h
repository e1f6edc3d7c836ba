#pragma once
// The sun: a directional light shining along its object's forward axis. The first enabled light
// lights the scene; its ambient colour goes into the shader globals while it is enabled.

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Light : public Component {
public:
    Color color{1, 0.96f, 0.88f, 1};
    float intensity = 1;
    Color ambient{0.38f, 0.42f, 0.5f, 1};

    // The light the renderer uses this frame, or null (then only ambient light).
    static Light* main();

    void onEnable() override;
    void onFrame() override;
    static void describe(Describe<Light>& d);
};

} // namespace tw
