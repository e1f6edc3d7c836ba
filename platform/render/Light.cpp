#include "platform/render/Light.h"

#include "platform/core/Engine.h"
#include "platform/render/ShaderGlobals.h"

namespace tw {

Light* Light::main() {
    Engine* e = Engine::currentOrNull();
    return e ? e->scene().findObjectOfType<Light>() : nullptr;
}

void Light::onEnable() { ShaderGlobals::setColor("_AmbientColor", ambient); }
// Scene data and tuning code change `ambient` after enabling; keeping the table current each frame
// costs a map lookup.
void Light::onFrame() { ShaderGlobals::setColor("_AmbientColor", ambient); }

void Light::describe(Describe<Light>& d) {
    d.field("color", &Light::color);
    d.field("intensity", &Light::intensity);
    d.field("ambient", &Light::ambient);
}

} // namespace tw
