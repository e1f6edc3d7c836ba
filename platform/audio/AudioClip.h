#pragma once
// Sounds held in memory as 16-bit PCM: read from WAV files under assets/sounds, or made in code.
// The game ships no recordings; its engine layers, gear change, tyres on each ground, impact thud,
// horn, winch whine, UI click, countdown beep, level ambience and menu tune are synthesised here
// on first use.
//
// A clip is found by name: the file assets/sounds/NAME.wav when it exists, otherwise a clip
// registered under NAME (the built-in ones, or any a caller adds). Clips are shared and never
// change once made. Game thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tw {

class AudioClip {
public:
    std::string name;
    int sampleRate = 0;
    // 1 (mono, can be placed in the world) or 2 (stereo, always heard as recorded).
    int channels = 1;
    // Interleaved frames, left before right.
    std::vector<int16_t> samples;

    size_t frameCount() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    // Seconds at pitch 1.
    double length() const { return sampleRate > 0 ? static_cast<double>(frameCount()) / sampleRate : 0; }

    // Reads a RIFF WAV of 8- or 16-bit PCM, mono or stereo. On failure returns null and sets
    // `error` to one line: `what` (the file name), then the reason.
    static std::shared_ptr<const AudioClip> parseWav(std::span<const uint8_t> bytes, const std::string& what,
                                                     std::string& error);
    static std::shared_ptr<const AudioClip> loadWav(const std::string& file, std::string& error);

    // The clip a source names: assets/sounds/NAME.wav (read once per path, errors included),
    // else the clip registered as NAME. Null with `error` set when there is neither, or the file
    // is bad (a bad file never falls back to a registered clip: someone meant that file).
    static std::shared_ptr<const AudioClip> find(const std::string& name, std::string& error);
    // Registers (or replaces) an in-memory clip under `name`.
    static void add(const std::string& name, std::shared_ptr<const AudioClip> clip);
    // Forgets the files read so far (the next find reads them again).
    static void clearFileCache();

    // The synthesised clips every build has.
    static constexpr const char* kEngine = "engine";        // looping hum; pitch follows the revs
    static constexpr const char* kHorn = "horn";            // loops seamlessly while held
    static constexpr const char* kClick = "click";          // UI press
    static constexpr const char* kBeep = "beep";            // countdown
    static constexpr const char* kWinch = "winch";          // looping motor whine
    static constexpr const char* kMenuMusic = "menu_music"; // a few bars that loop
    // A truck's engine is three loops on one 45 Hz firing note, crossfaded by load and revs:
    // kEngine is the smooth off-load hum, these the rough on-load bark and the top-end rasp.
    static constexpr const char* kEngineLoad = "engine_load";
    static constexpr const char* kEngineHigh = "engine_high";
    static constexpr const char* kGearShift = "gear_shift"; // a short clunk
    static constexpr const char* kImpact = "impact";        // a body thud; volume by strength
    // A car body crumpling: a hard bang, the crunch of bending sheet metal, a ringing panel.
    static constexpr const char* kCrash = "crash";
    // Tyres rolling on each ground, looping: low wet squelch, crisp crunch, gravel grit, hard
    // rattle over a rumble.
    static constexpr const char* kTyreMud = "tyre_mud";
    static constexpr const char* kTyreSnow = "tyre_snow";
    static constexpr const char* kTyreDirt = "tyre_dirt";
    static constexpr const char* kTyreRock = "tyre_rock";
    // Level ambience, looping: gusting wind, birdsong over rustling leaves.
    static constexpr const char* kWind = "wind";
    static constexpr const char* kBirds = "birds";
    // A race car's boost, looping: a roaring rush of burning gas. A tyre sliding on tarmac,
    // looping: a wavering squeal.
    static constexpr const char* kNitro = "nitro";
    static constexpr const char* kTyreSkid = "tyre_skid";
    // Rain, looping: a steady hiss of drops with the patter of near ones over it.
    static constexpr const char* kRain = "rain";
    static std::span<const char* const> builtInNames();
};

} // namespace tw
