#pragma once
// A sound source on a scene object, and the one listener. Until a sound device is attached
// (AudioDevice), sources keep their state and play silently, so the game behaves the same
// with or without sound.

#include <string>

#include "platform/core/Component.h"
#include "platform/scene/SceneData.h"

namespace tw {

class AudioSource : public Component {
public:
    // Clip name under assets/sounds (without extension) or a synthesised clip's name.
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    // 0: plain stereo, 1: fully placed in the world.
    float spatialBlend = 0;
    float minDistance = 1, maxDistance = 500;

    void play();
    void stop();
    bool isPlaying() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static void describe(Describe<AudioSource>& d);

    // The device's handle for this source (0: none yet).
    unsigned deviceSource = 0;
    // Set by play() and cleared by stop(); a device reports the real state.
    bool playing = false;
};

class AudioListener {
public:
    // Process-wide, like the engine's listener: 0..1.
    static float volume() { return listenerVolume; }
    static void setVolume(float v);
    static bool paused() { return isPaused; }
    static void setPaused(bool p) { isPaused = p; }

private:
    static inline float listenerVolume = 1;
    static inline bool isPaused = false;
};

} // namespace tw
