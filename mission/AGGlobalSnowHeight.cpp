/*
 * Sends the snow's start height and fade to the shaders each frame, under the same two AGH_ names
 * that AGGlobalSnow writes; the later onFrame stands.
 */
#include "mission/AGGlobalSnowHeight.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSnowHeight::onFrame() {
    tw::ShaderGlobals::setFloat("AGH_SnowMinimumHeight", SnowMinimumHeight);
    tw::ShaderGlobals::setFloat("AGH_SnowFadeHeight", SnowFadeHeight);
}

void AGGlobalSnowHeight::describe(tw::Describe<AGGlobalSnowHeight>& d) {
    d.field("SnowMinimumHeight", &AGGlobalSnowHeight::SnowMinimumHeight);
    d.field("SnowFadeHeight", &AGGlobalSnowHeight::SnowFadeHeight);
}
