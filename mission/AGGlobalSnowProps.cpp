/*
 * Sends the three prop snow fields to the shaders each frame. AGGlobalSnow writes the same AGP_
 * names from its own fields, so in a level with both the later onFrame decides.
 */
#include "mission/AGGlobalSnowProps.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSnowProps::onFrame() {
    tw::ShaderGlobals::setFloat("AGP_SnowIntensity", SnowPropsIntensity);
    tw::ShaderGlobals::setFloat("AGP_SnowOffset", SnowPropsOffset);
    tw::ShaderGlobals::setFloat("AGP_SnowContrast", SnowPropsContrast);
}

void AGGlobalSnowProps::describe(tw::Describe<AGGlobalSnowProps>& d) {
    d.field("SnowPropsIntensity", &AGGlobalSnowProps::SnowPropsIntensity);
    d.field("SnowPropsOffset", &AGGlobalSnowProps::SnowPropsOffset);
    d.field("SnowPropsContrast", &AGGlobalSnowProps::SnowPropsContrast);
}
