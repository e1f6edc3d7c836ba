/*
 * Copies the level's tree and tint fields into named shader globals each frame, so a changed field
 * reaches the shaders at the next onFrame. describe registers the editable fields by name.
 */
#include "mission/AGGlobalSettings.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ShaderGlobals.h"

void AGGlobalSettings::onFrame() {
    // Must come before the AG_TintToggle call below, which sends it: EnableTintColor true gives 1.
    TintToggle = EnableTintColor ? 1.0f : 0.0f;
    tw::ShaderGlobals::setFloat("AG_TreesAO", AOIntensity);
    tw::ShaderGlobals::setFloat("AG_TranslucencyIntensity", TranslucencyIntensity);
    tw::ShaderGlobals::setFloat("AG_TranslucencyDistance", TranslucencyDistance);
    // AGGlobalSnow writes this and the other tint names too; with both in one level, the later
    // onFrame decides.
    tw::ShaderGlobals::setTexture("AG_TintNoiseTexture", TintNoiseTexture);
    tw::ShaderGlobals::setFloat("AG_TintToggle", TintToggle);
    tw::ShaderGlobals::setFloat("AG_TintNoiseTile", TintNoiseTile);
    tw::ShaderGlobals::setFloat("AG_TintNoiseContrast", TintNoiseContrast);
}

// TintToggle is left out because onFrame overwrites it from EnableTintColor.
void AGGlobalSettings::describe(tw::Describe<AGGlobalSettings>& d) {
    d.field("AOIntensity", &AGGlobalSettings::AOIntensity);
    d.field("TranslucencyIntensity", &AGGlobalSettings::TranslucencyIntensity);
    d.field("TranslucencyDistance", &AGGlobalSettings::TranslucencyDistance);
    d.field("EnableTintColor", &AGGlobalSettings::EnableTintColor);
    d.field("TintNoiseTexture", &AGGlobalSettings::TintNoiseTexture);
    d.field("TintNoiseTile", &AGGlobalSettings::TintNoiseTile);
    d.field("TintNoiseContrast", &AGGlobalSettings::TintNoiseContrast);
}
