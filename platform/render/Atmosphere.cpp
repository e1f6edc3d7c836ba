/*
 * Copies the component's fog and sky settings into the shader globals on enabling and on each
 * frame, and switches fog off on disabling.
 */
#include "platform/render/Atmosphere.h"

#include "platform/render/ShaderGlobals.h"

namespace tw {

void Atmosphere::apply() {
    ShaderGlobals::setFloat("_FogEnabled", fog ? 1.0f : 0.0f);
    ShaderGlobals::setColor("_FogColor", fogColor);
    ShaderGlobals::setFloat("_FogStart", fogStart);
    ShaderGlobals::setFloat("_FogEnd", fogEnd);
    ShaderGlobals::setColor("_SkyTopColor", skyTop);
    ShaderGlobals::setColor("_SkyHorizonColor", skyHorizon);
}

// Only the fog switch is reset; the colours and distances keep their last values in the globals
// until something writes them again.
void Atmosphere::onDisable() { ShaderGlobals::setFloat("_FogEnabled", 0); }

void Atmosphere::describe(Describe<Atmosphere>& d) {
    d.field("fog", &Atmosphere::fog);
    d.field("fogColor", &Atmosphere::fogColor);
    d.field("fogStart", &Atmosphere::fogStart);
    d.field("fogEnd", &Atmosphere::fogEnd);
    d.field("skyTop", &Atmosphere::skyTop);
    d.field("skyHorizon", &Atmosphere::skyHorizon);
}

} // namespace tw
