/*
 * Ties the toggle to the listener's volume and the saved flag, which is stored inverted: 0 means
 * sound on, 1 off.
 */
#include "mission/SoundToggle.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/Keys.h"

// Set without notifying, so showing the saved state does not trigger Apply.
void SoundToggle::onEnable() {
    if (auto* t = object().getComponent<tw::Toggle>())
        t->setIsOnWithoutNotify(tw::Engine::current().prefs().getInt(Keys::AudioActive) == 0);
}

void SoundToggle::Apply(tw::Toggle* toggle) {
    if (!toggle) return;
    tw::AudioListener::setVolume(toggle->isOn() ? 1.0f : 0.0f);
    tw::Engine::current().prefs().setInt(Keys::AudioActive, toggle->isOn() ? 0 : 1);
}

void SoundToggle::describe(tw::Describe<SoundToggle>& d) { d.op("Apply", &SoundToggle::Apply); }
