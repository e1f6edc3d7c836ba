#pragma once
// The sound output: an OpenAL Soft device and context, and the voices (AL sources) that play
// the scene's AudioSources.
//
// A voice is made on a source's first play() and kept until the source is disabled or destroyed.
// At the render stage of each frame every voice takes its source's volume, mute, pitch, loop and
// placement, the listener takes the main camera's pose and AudioListener's volume, and
// AudioListener's pause holds every playing voice (and lets them go on when it is lifted).
//
// Without an open device (none asked for, none found, or this object gone) nothing here runs and
// AudioSource keeps time by itself, so the game plays the same, silently.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Ref.h"

namespace tw {

class AudioClip;
class AudioSource;

class AudioDevice : public Subsystem {
public:
    enum class Output {
        // The system's default output; silent (no error) when there is none.
        Default,
        // OpenAL Soft's loopback device: each frame mixes that frame's unscaled length of sound
        // into a buffer that the owner reads (tests listen to what a player would hear).
        Loopback,
        // No sound at all (headless runs).
        None,
    };
    static constexpr int kLoopbackRate = 48000;

    // Opens the output and joins `engine`'s frame; leaves it when destroyed. Only one device is
    // open at a time: while another is, this one stays closed.
    explicit AudioDevice(Engine& engine, Output output = Output::Default);
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const { return context != nullptr; }
    // Why the device is closed (empty when open, or when Output::None was asked for).
    const std::string& closedReason() const { return whyClosed; }
    // The open device sources play through, or null.
    static AudioDevice* active();

    // Loopback only: what was mixed since the last call (kept until taken), interleaved stereo
    // floats at kLoopbackRate.
    std::vector<float> takeRendered();

    void render() override;

    // Plays `clip` once at the listener, owned by no source (a UI click that must outlive the
    // panel, even the scene, it came from). Heard at the listener's volume; the listener's pause
    // does not hold it. False when closed or the clip cannot be played.
    bool playOneShot(const std::shared_ptr<const AudioClip>& clip, float volume = 1);
    // The same by clip name, on the active device; false without one (no device is no error:
    // nothing is logged), or when there is no such clip (logged).
    static bool oneShot(const std::string& clipName, float volume = 1);

    // --- AudioSource only.
    // Starts (or restarts) the voice of `s` with `clip`; false when no voice could be made.
    bool start(AudioSource& s, const std::shared_ptr<const AudioClip>& clip);
    void stop(AudioSource& s);
    // Stops and frees the voice of `s`.
    void release(AudioSource& s);
    // Whether the voice of `s` is sounding (a voice held by the listener's pause counts);
    // nullopt when `s` has no voice here.
    std::optional<bool> voicePlaying(const AudioSource& s) const;

private:
    struct Voice {
        unsigned source = 0;
        const AudioSource* owner = nullptr; // identity only; reached through `alive`
        Ref<AudioSource> alive;
        // Held by the listener's pause: resumes when the pause is lifted.
        bool held = false;
    };
    void openDefault();
    void openLoopback();
    void close();
    Voice* voiceOf(const AudioSource& s);
    const Voice* voiceOf(const AudioSource& s) const;
    void freeVoice(size_t index);
    unsigned bufferFor(const std::shared_ptr<const AudioClip>& clip);
    void applySettings(const Voice& v, const AudioSource& s);
    void placeListener();

    Engine& engine;
    // The ALCdevice and ALCcontext, untyped so that nothing else needs the AL headers (whose
    // spelling of these types differs between OpenAL Soft versions).
    void* device = nullptr;
    void* context = nullptr;
    std::string whyClosed;
    bool loopback = false;
    double loopbackOwed = 0; // frames of sound not yet mixed (fractions carry over)
    std::vector<float> rendered;

    std::vector<Voice> voices;
    // Voices of one-shots, freed once they fall silent.
    std::vector<unsigned> oneShots;
    // One AL buffer per clip; the clip is kept alive as long as its buffer.
    std::map<const AudioClip*, std::pair<std::shared_ptr<const AudioClip>, unsigned>> buffers;
};

} // namespace tw
