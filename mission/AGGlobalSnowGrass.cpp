/*
 * Sends the three grass snow fields to the shaders each frame. The AGG_ prefix keeps them apart
 * from the matching values for props (AGP_) and trees (AGT_), so each kind is tuned alone.
 */
#include "mission/AGGlobalSnowGrass.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSnowGrass::onFrame() {
    tw::ShaderGlobals::setFloat("AGG_SnowIntensity", SnowGrassIntensity);
    tw::ShaderGlobals::setFloat("AGG_SnowOffset", SnowGrassOffset);
    tw::ShaderGlobals::setFloat("AGG_SnowContrast", SnowGrassContrast);
}

void AGGlobalSnowGrass::describe(tw::Describe<AGGlobalSnowGrass>& d) {
    d.field("SnowGrassIntensity", &AGGlobalSnowGrass::SnowGrassIntensity);
    d.field("SnowGrassOffset", &AGGlobalSnowGrass::SnowGrassOffset);
    d.field("SnowGrassContrast", &AGGlobalSnowGrass::SnowGrassContrast);
}
