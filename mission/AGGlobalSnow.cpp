/*
 * Sends one object's wind, tint and snow settings to the shaders each frame, by global name.
 * Smaller settings objects write some of the same names: AGGlobalWind the wind ones,
 * AGGlobalSettings the tint, AGGlobalSnowProps the AGP_ pair of names and contrast,
 * AGGlobalSnowHeight the AGH_ ones. Where two of them run in one level, the later onFrame sets the
 * value that stands.
 */
#include "mission/AGGlobalSnow.h"

#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSnow::onFrame() {
    // A switch turned off changes its toggle alone: with EnableGlobalWind false, AGW_WindToggle
    // gets 0 while AGW_WindGrassSpeed still gets its 4.
    WindToggle = EnableGlobalWind ? 1.0f : 0.0f;
    TintToggle = EnableTintColor ? 1.0f : 0.0f;
    // Read afresh each frame, so turning this object turns the wind.
    tw::ShaderGlobals::setVector("AGW_WindDirection", transform().forward());
    tw::ShaderGlobals::setFloat("AGW_WindToggle", WindToggle);
    // Grass values only; the tree wind names are written by AGGlobalWind.
    tw::ShaderGlobals::setFloat("AGW_WindGrassAmplitude", WindGrassAmplitude);
    tw::ShaderGlobals::setFloat("AGW_WindGrassSpeed", WindGrassSpeed);
    tw::ShaderGlobals::setFloat("AGW_WindGrassScale", WindGrassScale);
    tw::ShaderGlobals::setFloat("AGW_WindGrassStiffness", WindGrassStiffness);
    tw::ShaderGlobals::setTexture("AG_TintNoiseTexture", TintNoiseTexture);
    tw::ShaderGlobals::setFloat("AG_TintToggle", TintToggle);
    tw::ShaderGlobals::setFloat("AG_TintNoiseTile", TintNoiseTile);
    tw::ShaderGlobals::setFloat("AG_TintNoiseContrast", TintNoiseContrast);
    tw::ShaderGlobals::setFloat("AGP_SnowIntensity", SnowPropsIntensity);
    tw::ShaderGlobals::setFloat("AGP_SnowOffset", SnowPropsOffset);
    tw::ShaderGlobals::setFloat("AGP_SnowContrast", SnowPropsContrast);
    tw::ShaderGlobals::setFloat("AGH_SnowMinimumHeight", SnowMinimumHeight);
    tw::ShaderGlobals::setFloat("AGH_SnowFadeHeight", SnowFadeHeight);
}

// The two toggles are not registered, since onFrame derives them from the switches.
void AGGlobalSnow::describe(tw::Describe<AGGlobalSnow>& d) {
    d.field("EnableGlobalWind", &AGGlobalSnow::EnableGlobalWind);
    d.field("WindGrassAmplitude", &AGGlobalSnow::WindGrassAmplitude);
    d.field("WindGrassSpeed", &AGGlobalSnow::WindGrassSpeed);
    d.field("WindGrassScale", &AGGlobalSnow::WindGrassScale);
    d.field("WindGrassStiffness", &AGGlobalSnow::WindGrassStiffness);
    d.field("EnableTintColor", &AGGlobalSnow::EnableTintColor);
    d.field("TintNoiseTexture", &AGGlobalSnow::TintNoiseTexture);
    d.field("TintNoiseTile", &AGGlobalSnow::TintNoiseTile);
    d.field("TintNoiseContrast", &AGGlobalSnow::TintNoiseContrast);
    d.field("SnowPropsIntensity", &AGGlobalSnow::SnowPropsIntensity);
    d.field("SnowPropsOffset", &AGGlobalSnow::SnowPropsOffset);
    d.field("SnowPropsContrast", &AGGlobalSnow::SnowPropsContrast);
    d.field("SnowMinimumHeight", &AGGlobalSnow::SnowMinimumHeight);
    d.field("SnowFadeHeight", &AGGlobalSnow::SnowFadeHeight);
}
