/*
 * Sends the wind's direction, switch and separate tree and grass values to the shaders each frame.
 * AGGlobalSnow writes the direction, toggle and grass names as well, so with both in a level the
 * later onFrame decides those, while the tree values come from here.
 */
#include "mission/AGGlobalWind.h"

#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalWind::onFrame() {
    WindToggle = EnableGlobalWind ? 1.0f : 0.0f;
    // Taken from the transform each frame, so rotating the object swings the wind.
    tw::ShaderGlobals::setVector("AGW_WindDirection", transform().forward());
    tw::ShaderGlobals::setFloat("AGW_WindToggle", WindToggle);
    // The tree names lack the word Tree for amplitude, speed and scale, but stiffness below has
    // it; a renamed string would no longer match the shaders.
    tw::ShaderGlobals::setFloat("AGW_WindAmplitude", WindTreeAmplitude);
    tw::ShaderGlobals::setFloat("AGW_WindSpeed", WindTreeSpeed);
    tw::ShaderGlobals::setFloat("AGW_WindScale", WindTreeScale);
    tw::ShaderGlobals::setFloat("AGW_WindTreeStiffness", WindTreeStiffness);
    tw::ShaderGlobals::setFloat("AGW_WindGrassAmplitude", WindGrassAmplitude);
    tw::ShaderGlobals::setFloat("AGW_WindGrassSpeed", WindGrassSpeed);
    tw::ShaderGlobals::setFloat("AGW_WindGrassScale", WindGrassScale);
    tw::ShaderGlobals::setFloat("AGW_WindGrassStiffness", WindGrassStiffness);
}

void AGGlobalWind::describe(tw::Describe<AGGlobalWind>& d) {
    d.field("EnableGlobalWind", &AGGlobalWind::EnableGlobalWind);
    d.field("WindTreeAmplitude", &AGGlobalWind::WindTreeAmplitude);
    d.field("WindTreeSpeed", &AGGlobalWind::WindTreeSpeed);
    d.field("WindTreeScale", &AGGlobalWind::WindTreeScale);
    d.field("WindTreeStiffness", &AGGlobalWind::WindTreeStiffness);
    d.field("WindGrassAmplitude", &AGGlobalWind::WindGrassAmplitude);
    d.field("WindGrassSpeed", &AGGlobalWind::WindGrassSpeed);
    d.field("WindGrassScale", &AGGlobalWind::WindGrassScale);
    d.field("WindGrassStiffness", &AGGlobalWind::WindGrassStiffness);
}
