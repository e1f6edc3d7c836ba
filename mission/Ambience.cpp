/*
 * Picks a level's background loop at start, plays it from a child object made for it, and stops it
 * when disabled.
 */
#include "mission/Ambience.h"

#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/Terrain.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/Keys.h"

// The first rule that applies wins: clip, then weather, then ground. An unknown weather is logged
// and falls through to the ground.
std::string Ambience::chosenClip() const {
    if (!clip.empty()) return clip;
    if (weather == "snow") return tw::AudioClip::kWind;
    if (weather == "mud") return tw::AudioClip::kBirds;
    if (!weather.empty())
        tw::Log::warning(object().path() + ": Ambience: weather \"" + weather +
                         "\" is neither snow nor mud; the ground picks instead");
    // One snow terrain among several is enough for wind; a level with no terrain gets birds.
    for (const tw::Terrain* t : object().scene().findObjectsOfType<tw::Terrain>())
        if (t->baseSurface == tw::SurfaceKind::Snow) return tw::AudioClip::kWind;
    return tw::AudioClip::kBirds;
}

void Ambience::onStart() {
    // The stored switch reads backwards: 0 means sound on, anything else mutes the listener.
    tw::AudioListener::setVolume(tw::Engine::current().prefs().getInt(Keys::AudioActive) == 0 ? 1.0f : 0.0f);
    tw::SceneObject* holder = object().scene().createObject("Ambience", &object());
    auto* s = holder->addComponent<tw::AudioSource>();
    s->clip = chosenClip();
    s->loop = true;
    s->volume = volume;
    source = s;
    s->play();
}

// The reference is empty if onStart has not run, hence the check.
void Ambience::onDisable() {
    if (tw::AudioSource* s = source.get()) s->stop();
}

void Ambience::describe(tw::Describe<Ambience>& d) {
    d.field("weather", &Ambience::weather);
    d.field("clip", &Ambience::clip);
    d.field("volume", &Ambience::volume);
}
