/*
 * Sends the tree snow fields to the shaders each frame, under AGT_ names that AGGlobalSnow does
 * not write, so the two can share a level without clashing here.
 */
#include "mission/AGGlobalSnowTree.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSnowTree::onFrame() {
    tw::ShaderGlobals::setFloat("AGT_SnowIntensity", SnowTreeIntensity);
    tw::ShaderGlobals::setFloat("AGT_SnowOffset", SnowTreeOffset);
    tw::ShaderGlobals::setFloat("AGT_SnowContrast", SnowTreeContrast);
    // The global's name is shorter than the field's: SnowTreeArrowDirection goes out as
    // AGT_SnowArrow.
    tw::ShaderGlobals::setFloat("AGT_SnowArrow", SnowTreeArrowDirection);
}

void AGGlobalSnowTree::describe(tw::Describe<AGGlobalSnowTree>& d) {
    d.field("SnowTreeIntensity", &AGGlobalSnowTree::SnowTreeIntensity);
    d.field("SnowTreeOffset", &AGGlobalSnowTree::SnowTreeOffset);
    d.field("SnowTreeContrast", &AGGlobalSnowTree::SnowTreeContrast);
    d.field("SnowTreeArrowDirection", &AGGlobalSnowTree::SnowTreeArrowDirection);
}
