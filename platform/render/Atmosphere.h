#pragma once
// A scene's sky and fog, put into the shader globals while the component is enabled (each frame,
// so tuning shows at once).

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Atmosphere : public Component {
public:
    bool fog = true;
    Color fogColor{0.72f, 0.8f, 0.88f, 1};
    float fogStart = 40, fogEnd = 250; // metres from the eye
    Color skyTop{0.25f, 0.47f, 0.8f, 1};
    Color skyHorizon{0.78f, 0.86f, 0.93f, 1};

    void onEnable() override { apply(); }
    void onFrame() override { apply(); }
    // Fog off again when the scene goes, so the next scene starts clear.
    void onDisable() override;
    void apply();
    static void describe(Describe<Atmosphere>& d);
};

} // namespace tw
