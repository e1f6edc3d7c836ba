#pragma once
// A sound source on a scene object, and the one listener. With an open AudioDevice a source
// plays through an OpenAL voice; without one it keeps its state and plays silently, timing a
// non-looping clip by itself, so the game behaves the same with or without sound.

#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class AudioSource : public Component {
public:
    // Clip name: assets/sounds/NAME.wav, or a synthesised clip's name (see AudioClip). Read at
    // play(); a change takes effect at the next play().
    std::string clip;
    // 0..1; the device reads volume, mute, pitch, loop and placement every frame.
    float volume = 1;
    // Playback speed and so the pitch (2: an octave up, half as long), kept within
    // kMinPitch..kMaxPitch.
    float pitch = 1;
    bool loop = false;
    // Silences the source without stopping it: it keeps its place and isPlaying() stays true.
    bool mute = false;
    bool playOnAwake = false;
    // 0: plain stereo, heard the same wherever it is; above 0: placed at the object in the world
    // and heard from the main camera (mono clips only: OpenAL plays stereo clips as recorded).
    float spatialBlend = 0;
    // A placed source is at full volume within minDistance and fades by distance out to
    // maxDistance, where it stays.
    float minDistance = 1, maxDistance = 500;

    static constexpr float kMinPitch = 0.01f, kMaxPitch = 10;

    // Starts the clip from its beginning (again, if it is playing). Does nothing while the
    // component is not active and enabled, or when the clip cannot be found (logged).
    void play();
    void stop();
    // With a device: whether its voice sounds (a clip that ran out has stopped). Without one: a
    // non-looping clip plays for its length divided by the pitch at play(), counted in unscaled
    // time that stands still while the listener is paused.
    bool isPlaying() const;
    // The pitch as played (out-of-range and non-numbers brought back into range).
    float playbackPitch() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static void describe(Describe<AudioSource>& d);

    // The device's voice for this source (0: none). Set by AudioDevice.
    unsigned deviceSource = 0;
    // Set by play() and cleared by stop(), by disabling, and by the device when a clip ends.
    bool playing = false;
    // AudioListener::clock() at which a non-looping clip ends when no device times it.
    double endsAt = 0;
};

class AudioListener {
public:
    // Process-wide, like the engine's listener: 0..1.
    static float volume() { return listenerVolume; }
    static void setVolume(float v);
    // Pauses every source (they keep their place) until set back.
    static bool paused() { return isPaused; }
    static void setPaused(bool p);
    // Unscaled seconds during which sources could play: the unscaled clock less the time spent
    // paused. Sources without a device count their clips against it.
    static double clock();

private:
    static inline float listenerVolume = 1;
    static inline bool isPaused = false;
    static inline double pausedAt = 0, pausedFor = 0;
};

} // namespace tw
