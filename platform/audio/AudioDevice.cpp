// AudioDevice: sections
//   1. Opening and closing the output
//   2. The frame: listener, voices, loopback mixing
//   3. Voices and buffers

#include "platform/audio/AudioDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"

namespace tw {

namespace {

AudioDevice* activeDevice = nullptr;

ALCdevice* alcDevice(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* alcContext(void* p) { return static_cast<ALCcontext*>(p); }

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Our world has z forward with x right (left-handed); OpenAL looks down -z (right-handed).
// Mirroring z for every position and direction keeps left and right where the player sees them.
void setListener3(ALenum what, Vec3 v) { alListener3f(what, v.x, v.y, -v.z); }
void setSource3(ALuint source, ALenum what, Vec3 v) { alSource3f(source, what, v.x, v.y, -v.z); }

// Runs `open` with the process's standard error sent to a scratch file, and puts what the sound
// libraries wrote there in the debug log. Opening an output walks OpenAL Soft's backends, and on
// a machine without a sound card each one (ALSA's configuration above all) prints its own errors
// straight to stderr: a dozen lines on every start for what is one fact, told once by the caller.
// Only the open is wrapped; later messages (a device that goes away) reach the terminal as before.
void quietly(const std::function<void()>& open) {
    std::fflush(stderr);
    std::FILE* scratch = std::tmpfile();
    const int saved = scratch ? ::dup(STDERR_FILENO) : -1;
    if (saved < 0 || ::dup2(::fileno(scratch), STDERR_FILENO) < 0) {
        // No scratch file: the libraries speak as they like.
        if (saved >= 0) ::close(saved);
        if (scratch) std::fclose(scratch);
        open();
        return;
    }
    open();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Enough for any start-up; a library that writes more has the rest cut.
    constexpr size_t kMostKept = 16 * 1024;
    std::string said(kMostKept, '\0');
    std::rewind(scratch);
    said.resize(std::fread(said.data(), 1, said.size(), scratch));
    std::fclose(scratch);
    std::string_view rest(said);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        if (std::string_view line = rest.substr(0, end); !line.empty()) Log::info("audio: " + std::string(line));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

} // namespace

// --- 1. Opening and closing the output --------------------------------------------------------

AudioDevice::AudioDevice(Engine& e, Output output) : engine(e) {
    if (output != Output::None) {
        if (activeDevice)
            whyClosed = "another audio device is open";
        else
            quietly([&] { output == Output::Loopback ? openLoopback() : openDefault(); });
    }
    if (isOpen()) {
        activeDevice = this;
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    } else if (!whyClosed.empty()) {
        // The one line a player without a sound card sees: nothing is wrong with the game.
        Log::warning("audio: " + whyClosed + "; the game plays silent");
    }
    engine.addSubsystem(this);
}

AudioDevice::~AudioDevice() {
    engine.removeSubsystem(this);
    close();
}

AudioDevice* AudioDevice::active() { return activeDevice; }

void AudioDevice::openDefault() {
    ALCdevice* d = alcOpenDevice(nullptr);
    if (!d) {
        whyClosed = "no sound output could be opened";
        return;
    }
    ALCcontext* c = alcCreateContext(d, nullptr);
    if (!c || !alcMakeContextCurrent(c)) {
        if (c) alcDestroyContext(c);
        alcCloseDevice(d);
        whyClosed = "the sound output gave no context";
        return;
    }
    device = d;
    context = c;
}

void AudioDevice::openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        whyClosed = "this OpenAL has no loopback device";
        return;
    }
    ALCdevice* d = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!d) {
        whyClosed = "the loopback device could not be opened";
        return;
    }
    if (!alcIsRenderFormatSupportedSOFT(d, kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(d);
        whyClosed = "the loopback device cannot mix stereo floats";
        return;
    }
    std::vector<ALCint> attributes = {ALC_FREQUENCY,   kLoopbackRate,        ALC_FORMAT_CHANNELS_SOFT,
                                      ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT};
    // Plain panning, so what is mixed does not depend on the machine's head-related settings.
    if (alcIsExtensionPresent(d, "ALC_SOFT_HRTF")) attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    attributes.push_back(0);
    ALCcontext* c = alcCreateContext(d, attributes.data());
    if (!c || !alcMakeContextCurrent(c)) {
        if (c) alcDestroyContext(c);
        alcCloseDevice(d);
        whyClosed = "the loopback device gave no context";
        return;
    }
    device = d;
    context = c;
    loopback = true;
}

void AudioDevice::close() {
    if (context) {
        alcMakeContextCurrent(alcContext(context));
        while (!voices.empty()) {
            if (AudioSource* s = voices.back().alive.get()) s->deviceSource = 0;
            freeVoice(voices.size() - 1);
        }
        for (ALuint source : oneShots) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            alDeleteSources(1, &source);
        }
        oneShots.clear();
        for (auto& [clip, entry] : buffers)
            alDeleteBuffers(1, &entry.second);
        buffers.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(alcContext(context));
        context = nullptr;
    }
    if (device) alcCloseDevice(alcDevice(device));
    device = nullptr;
    if (activeDevice == this) activeDevice = nullptr;
}

// --- 2. The frame -----------------------------------------------------------------------------

void AudioDevice::placeListener() {
    alListenerf(AL_GAIN, std::clamp(finiteOr(AudioListener::volume(), 1), 0.0f, 1.0f));
    Vec3 position, forward = Vec3::forward(), up = Vec3::up();
    if (Camera* camera = Camera::main()) {
        position = camera->transform().position();
        forward = camera->transform().forward();
        up = camera->transform().up();
    }
    setListener3(AL_POSITION, position);
    const ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioDevice::render() {
    if (!context) return;
    placeListener();
    const bool pause = AudioListener::paused();
    for (size_t i = 0; i < voices.size();) {
        Voice& v = voices[i];
        AudioSource* s = v.alive.get();
        // A source normally hands its voice back when disabled; this catches one that went
        // without a word (destroyed this frame, before its onDestroy).
        if (!s || !s->isActiveAndEnabled()) {
            if (s) s->deviceSource = 0;
            freeVoice(i);
            continue;
        }
        applySettings(v, *s);
        ALint state = AL_INITIAL;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (pause && state == AL_PLAYING) {
            alSourcePause(v.source);
            v.held = true;
        } else if (!pause && v.held) {
            alSourcePlay(v.source);
            v.held = false;
        } else if (!v.held && state != AL_PLAYING && state != AL_PAUSED) {
            s->playing = false; // a non-looping clip ran out
        }
        ++i;
    }
    for (size_t i = 0; i < oneShots.size();) {
        ALint state = AL_INITIAL;
        alGetSourcei(oneShots[i], AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            ++i;
            continue;
        }
        alSourcei(oneShots[i], AL_BUFFER, 0);
        alDeleteSources(1, &oneShots[i]);
        oneShots[i] = oneShots.back();
        oneShots.pop_back();
    }
    if (loopback) {
        loopbackOwed += static_cast<double>(Time::unscaledDelta()) * kLoopbackRate;
        const auto frames = static_cast<ALCsizei>(loopbackOwed);
        loopbackOwed -= frames;
        if (frames > 0) {
            const size_t at = rendered.size();
            rendered.resize(at + 2 * static_cast<size_t>(frames));
            alcRenderSamplesSOFT(alcDevice(device), rendered.data() + at, frames);
        }
    }
}

std::vector<float> AudioDevice::takeRendered() {
    std::vector<float> out;
    out.swap(rendered);
    return out;
}

// --- 3. Voices and buffers --------------------------------------------------------------------

AudioDevice::Voice* AudioDevice::voiceOf(const AudioSource& s) {
    for (Voice& v : voices)
        if (v.owner == &s) return &v;
    return nullptr;
}

const AudioDevice::Voice* AudioDevice::voiceOf(const AudioSource& s) const {
    for (const Voice& v : voices)
        if (v.owner == &s) return &v;
    return nullptr;
}

void AudioDevice::freeVoice(size_t index) {
    if (index >= voices.size()) return;
    ALuint source = voices[index].source;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    if (index + 1 != voices.size()) voices[index] = std::move(voices.back());
    voices.pop_back();
}

unsigned AudioDevice::bufferFor(const std::shared_ptr<const AudioClip>& clip) {
    if (auto it = buffers.find(clip.get()); it != buffers.end()) return it->second.second;
    const size_t bytes = clip->samples.size() * sizeof(int16_t);
    if (clip->samples.empty() || bytes > static_cast<size_t>(INT32_MAX)) return 0;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip->samples.data(),
                 static_cast<ALsizei>(bytes), clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    buffers.emplace(clip.get(), std::make_pair(clip, buffer));
    return buffer;
}

void AudioDevice::applySettings(const Voice& v, const AudioSource& s) {
    const ALuint src = v.source;
    alSourcef(src, AL_GAIN, s.mute ? 0.0f : std::clamp(finiteOr(s.volume, 1), 0.0f, 1.0f));
    alSourcef(src, AL_PITCH, s.playbackPitch());
    alSourcei(src, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    if (s.spatialBlend > 0) {
        const float nearest = std::max(finiteOr(s.minDistance, 1), 0.01f);
        alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
        setSource3(src, AL_POSITION, s.transform().position());
        alSourcef(src, AL_REFERENCE_DISTANCE, nearest);
        alSourcef(src, AL_MAX_DISTANCE, std::max(finiteOr(s.maxDistance, nearest), nearest));
        alSourcef(src, AL_ROLLOFF_FACTOR, 1);
    } else {
        // Heard at the listener, as recorded.
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(src, AL_POSITION, 0, 0, 0);
        alSourcef(src, AL_ROLLOFF_FACTOR, 0);
    }
}

bool AudioDevice::start(AudioSource& s, const std::shared_ptr<const AudioClip>& clip) {
    if (!context || !clip) return false;
    const ALuint buffer = bufferFor(clip);
    if (!buffer) {
        Log::warning(s.object().path() + ": AudioSource: the sound output cannot take clip " + clip->name);
        return false;
    }
    Voice* v = voiceOf(s);
    if (!v) {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            Log::warning(s.object().path() + ": AudioSource: no free voice; it plays silent");
            return false;
        }
        voices.push_back(Voice{source, &s, Ref<AudioSource>(&s), false});
        v = &voices.back();
        s.deviceSource = source;
    }
    // A voice takes a new clip only when stopped; stopping also makes play() start from the top.
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
    applySettings(*v, s);
    v->held = AudioListener::paused();
    if (v->held)
        alSourceRewind(v->source);
    else
        alSourcePlay(v->source);
    return true;
}

bool AudioDevice::playOneShot(const std::shared_ptr<const AudioClip>& clip, float volume) {
    // A burst of presses cannot pile up voices: past a few, the new one is dropped.
    constexpr size_t kMostOneShots = 8;
    if (!context || !clip || oneShots.size() >= kMostOneShots) return false;
    const ALuint buffer = bufferFor(clip);
    if (!buffer) return false;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return false;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_GAIN, std::clamp(finiteOr(volume, 1), 0.0f, 1.0f));
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    alSourcePlay(source);
    oneShots.push_back(source);
    return true;
}

bool AudioDevice::oneShot(const std::string& clipName, float volume) {
    AudioDevice* d = active();
    if (!d) return false;
    std::string error;
    auto clip = AudioClip::find(clipName, error);
    if (!clip) {
        Log::warning("audio: " + error);
        return false;
    }
    return d->playOneShot(clip, volume);
}

void AudioDevice::stop(AudioSource& s) {
    if (Voice* v = voiceOf(s)) {
        alSourceStop(v->source);
        v->held = false;
    }
}

void AudioDevice::release(AudioSource& s) {
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].owner == &s) {
            freeVoice(i);
            break;
        }
    s.deviceSource = 0;
}

std::optional<bool> AudioDevice::voicePlaying(const AudioSource& s) const {
    const Voice* v = voiceOf(s);
    if (!v) return std::nullopt;
    if (v->held) return true;
    ALint state = AL_INITIAL;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

} // namespace tw
