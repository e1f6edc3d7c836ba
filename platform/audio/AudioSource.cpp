/*
 * Passes play and stop requests to the active AudioDevice while keeping enough state to time a
 * clip without one. play() records when the clip would end on AudioListener's clock before
 * starting a voice. isPlaying() takes the voice's answer if there is one, and otherwise compares
 * that end with the clock.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"

namespace tw {

void AudioSource::play() {
    if (!isActiveAndEnabled()) return;
    std::string error;
    auto found = AudioClip::find(clip, error);
    if (!found) {
        Log::warning(object().path() + ": AudioSource: " + error);
        playing = false;
        return;
    }
    // A 3 second clip at pitch 2, started when the clock reads 10, ends at 10 + 3 / 2 = 11.5.
    playing = true;
    // Kept even when a device plays it, so that the source goes on right if the device goes.
    endsAt = AudioListener::clock() + found->length() / playbackPitch();
    if (AudioDevice* d = AudioDevice::active()) d->start(*this, found);
}

void AudioSource::stop() {
    playing = false;
    if (AudioDevice* d = AudioDevice::active()) d->stop(*this);
}

bool AudioSource::isPlaying() const {
    if (!playing || !isActiveAndEnabled()) return false;
    if (AudioDevice* d = AudioDevice::active())
        if (auto sounding = d->voicePlaying(*this)) return *sounding;
    return loop || AudioListener::clock() < endsAt;
}

// A NaN would pass through clamp unchanged, so it is replaced first. The lower bound keeps play()
// from dividing by zero.
float AudioSource::playbackPitch() const { return std::isfinite(pitch) ? std::clamp(pitch, kMinPitch, kMaxPitch) : 1; }

void AudioSource::onEnable() {
    if (playOnAwake) play();
}

namespace {
// A disabled or destroyed source falls silent and gives its voice back.
void silence(AudioSource& s) {
    s.playing = false;
    if (AudioDevice* d = AudioDevice::active()) d->release(s);
    s.deviceSource = 0;
}
} // namespace

void AudioSource::onDisable() { silence(*this); }
void AudioSource::onDestroy() { silence(*this); }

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

void AudioListener::setVolume(float v) { listenerVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

void AudioListener::setPaused(bool p) {
    // Pausing twice must not move pausedAt, or the pause so far would go uncounted.
    if (p == isPaused) return;
    const double now = Time::unscaledSinceStart();
    if (p)
        pausedAt = now;
    else
        pausedFor += std::max(0.0, now - pausedAt);
    isPaused = p;
}

// With a first pause from 10 to 14, this reads 10 throughout it, and 11 at unscaled time 15.
double AudioListener::clock() { return (isPaused ? pausedAt : Time::unscaledSinceStart()) - pausedFor; }

} // namespace tw
