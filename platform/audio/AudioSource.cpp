#include "platform/audio/AudioSource.h"

#include <algorithm>

namespace tw {

void AudioSource::play() { playing = true; }
void AudioSource::stop() { playing = false; }
bool AudioSource::isPlaying() const { return playing && isActiveAndEnabled(); }

void AudioSource::onEnable() {
    if (playOnAwake) play();
}
void AudioSource::onDisable() { playing = false; }
void AudioSource::onDestroy() { playing = false; }

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip);
    d.field("volume", &AudioSource::volume);
    d.field("pitch", &AudioSource::pitch);
    d.field("loop", &AudioSource::loop);
    d.field("mute", &AudioSource::mute);
    d.field("playOnAwake", &AudioSource::playOnAwake);
    d.field("spatialBlend", &AudioSource::spatialBlend);
    d.field("minDistance", &AudioSource::minDistance);
    d.field("maxDistance", &AudioSource::maxDistance);
}

void AudioListener::setVolume(float v) { listenerVolume = std::clamp(v, 0.0f, 1.0f); }

} // namespace tw
