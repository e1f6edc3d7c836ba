// AudioClip: sections
//   1. WAV reading
//   2. Synthesised clips (every looping clip is a whole number of cycles of each of its
//      frequencies, so its end runs into its start without a click)
//   3. Finding clips by name

#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/core/Assets.h"

namespace tw {

// --- 1. WAV reading ---------------------------------------------------------------------------

namespace {

uint16_t u16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
bool tagIs(std::span<const uint8_t> b, size_t at, const char (&tag)[5]) {
    return std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

constexpr uint16_t kFormatPcm = 1, kFormatExtensible = 0xFFFE;

} // namespace

std::shared_ptr<const AudioClip> AudioClip::parseWav(std::span<const uint8_t> b, const std::string& what,
                                                     std::string& error) {
    auto fail = [&](const std::string& reason) {
        error = what + ": " + reason;
        return nullptr;
    };
    if (b.size() < 12 || !tagIs(b, 0, "RIFF") || !tagIs(b, 8, "WAVE"))
        return fail("not a WAV file (no RIFF/WAVE header)");

    bool haveFormat = false, haveData = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    size_t dataAt = 0, dataSize = 0;
    // Chunks follow one another; unknown ones (LIST, fact, cue ...) are skipped.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(b, at + 4);
        const size_t body = at + 8;
        const size_t left = b.size() - body;
        if (tagIs(b, at, "fmt ")) {
            if (size < 16 || left < 16) return fail("fmt chunk is too short");
            format = u16(b, body);
            channels = u16(b, body + 2);
            rate = u32(b, body + 4);
            blockAlign = u16(b, body + 12);
            bits = u16(b, body + 14);
            // The extensible header carries the real format in the first two bytes of its GUID.
            if (format == kFormatExtensible && size >= 40 && left >= 26) format = u16(b, body + 24);
            haveFormat = true;
        } else if (tagIs(b, at, "data")) {
            if (size > left)
                return fail("data chunk says " + std::to_string(size) + " bytes but only " + std::to_string(left) +
                            " follow (file cut short?)");
            dataAt = body;
            dataSize = size;
            haveData = true;
        }
        if (size > left) break;
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFormat) return fail("no fmt chunk");
    if (!haveData) return fail("no data chunk");
    if (format != kFormatPcm) return fail("format " + std::to_string(format) + " is not plain PCM");
    if (channels != 1 && channels != 2)
        return fail(std::to_string(channels) + " channels (only mono and stereo are played)");
    if (bits != 8 && bits != 16) return fail(std::to_string(bits) + "-bit samples (only 8 and 16 are read)");
    if (rate < 1000 || rate > 192000) return fail("sample rate " + std::to_string(rate) + " Hz is out of range");
    if (blockAlign != channels * bits / 8)
        return fail("block align " + std::to_string(blockAlign) + " does not fit " + std::to_string(channels) +
                    " channels of " + std::to_string(bits) + " bits");
    // A partial frame at the end is dropped.
    const size_t frames = dataSize / blockAlign;
    if (frames == 0) return fail("no samples");

    auto clip = std::make_shared<AudioClip>();
    clip->name = what;
    clip->sampleRate = static_cast<int>(rate);
    clip->channels = channels;
    const size_t count = frames * channels;
    clip->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (bits == 8)
            clip->samples[i] = static_cast<int16_t>((b[dataAt + i] - 128) * 256); // 8-bit WAV is unsigned
        else
            clip->samples[i] = static_cast<int16_t>(u16(b, dataAt + 2 * i));
    }
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::loadWav(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = file + ": cannot be read";
        return nullptr;
    }
    return parseWav(bytes, file, error);
}

// --- 2. Synthesised clips ---------------------------------------------------------------------

namespace {

constexpr int kSynthRate = 22050;
constexpr double kTau = 6.283185307179586;

// A clip of `seconds` whose samples are `wave(t)`, scaled so its loudest sample reaches `peak`.
// With `overlap` above 0 the wave runs that much longer and its tail is faded into the clip's
// start (equal power, as for noise), so a loop of something that never repeats has no seam.
std::shared_ptr<const AudioClip> synth(const char* name, double seconds, float peak,
                                       const std::function<double(double)>& wave, double overlap = 0) {
    const size_t n = static_cast<size_t>(std::lround(seconds * kSynthRate));
    const size_t tail = std::min(n, static_cast<size_t>(std::lround(std::max(0.0, overlap) * kSynthRate)));
    std::vector<double> v(n + tail);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = wave(static_cast<double>(i) / kSynthRate);
    for (size_t i = 0; i < tail; ++i) {
        const double in = std::sqrt(static_cast<double>(i) / static_cast<double>(tail));
        const double out = std::sqrt(1.0 - static_cast<double>(i) / static_cast<double>(tail));
        v[i] = v[i] * in + v[n + i] * out;
    }
    v.resize(n);
    double loudest = 0;
    for (double x : v)
        loudest = std::max(loudest, std::abs(x));
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = kSynthRate;
    clip->channels = 1;
    clip->samples.resize(n);
    const double scale = loudest > 0 ? peak * 32767.0 / loudest : 0;
    for (size_t i = 0; i < n; ++i)
        clip->samples[i] = static_cast<int16_t>(std::lround(v[i] * scale));
    return clip;
}

// Repeatable white noise in -1..1, so every build sounds the same.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

double sine(double hz, double t) { return std::sin(kTau * hz * t); }

// Rises over the first `in` seconds and falls over the last `out` seconds of `length`.
double fade(double t, double length, double in, double out) {
    double g = 1;
    if (in > 0 && t < in) g = t / in;
    if (out > 0 && t > length - out) g = std::min(g, std::max(0.0, (length - t) / out));
    return g;
}

std::shared_ptr<const AudioClip> makeEngine() {
    // One second of a 45 Hz firing note with a falling row of harmonics, a 15 Hz throb and a
    // little rumble. Played looping; the truck raises the source's pitch with the revs.
    static constexpr double kHarmonics[] = {1.0, 0.6, 0.45, 0.3, 0.2, 0.15, 0.0, 0.1};
    Noise noise;
    return synth(AudioClip::kEngine, 1.0, 0.7f, [noise](double t) mutable {
        double s = 0;
        for (size_t k = 0; k < std::size(kHarmonics); ++k)
            s += kHarmonics[k] * sine(45.0 * static_cast<double>(k + 1), t);
        return s * (1.0 + 0.25 * sine(15, t)) + 0.08 * noise.next();
    });
}

std::shared_ptr<const AudioClip> makeHorn() {
    // Two reedy tones a third apart; half a second holds a whole number of cycles of each, so a
    // held horn loops without a seam, and a tap starts and ends on zero.
    return synth(AudioClip::kHorn, 0.5, 0.7f, [](double t) {
        double s = 0;
        for (double hz : {370.0, 466.0})
            s += sine(hz, t) + sine(3 * hz, t) / 3 + sine(5 * hz, t) / 5;
        return s;
    });
}

std::shared_ptr<const AudioClip> makeClick() {
    Noise noise;
    return synth(AudioClip::kClick, 0.02, 0.6f, [noise](double t) mutable {
        return noise.next() * std::exp(-t * 400) + 0.5 * sine(2000, t) * std::exp(-t * 300);
    });
}

std::shared_ptr<const AudioClip> makeBeep() {
    return synth(AudioClip::kBeep, 0.15, 0.6f, [](double t) { return sine(880, t) * fade(t, 0.15, 0.005, 0.005); });
}

std::shared_ptr<const AudioClip> makeWinch() {
    // A motor whine with a 6 Hz labouring swell and gear grit; one second, looping.
    Noise noise;
    return synth(AudioClip::kWinch, 1.0, 0.5f, [noise](double t) mutable {
        double whine = sine(520, t) + 0.5 * sine(1040, t) + 0.25 * sine(1560, t);
        return whine * (0.8 + 0.2 * sine(6, t)) + 0.15 * noise.next() * (0.5 + 0.5 * sine(30, t));
    });
}

std::shared_ptr<const AudioClip> makeMenuMusic() {
    // Sixteen plucked notes over four bass notes, three seconds; every note dies away before the
    // next, so the loop point is as quiet as any other note change.
    static constexpr int kMelody[] = {69, 72, 76, 74, 72, 69, 67, 69, 72, 74, 76, 79, 76, 74, 72, 74};
    static constexpr int kBass[] = {45, 41, 48, 43};
    constexpr double kNote = 0.1875, kLength = kNote * std::size(kMelody);
    auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    auto pluck = [](double t, double length, double decay) {
        return std::exp(-t * decay) * fade(t, length, 0.005, 0.008);
    };
    return synth(AudioClip::kMenuMusic, kLength, 0.5f, [=](double t) {
        const size_t note = std::min(static_cast<size_t>(t / kNote), std::size(kMelody) - 1);
        const double tn = t - static_cast<double>(note) * kNote;
        const double m = hz(kMelody[note]);
        double s = 0.5 * pluck(tn, kNote, 6) * (sine(m, tn) + 0.3 * sine(2 * m, tn));
        const size_t bar = note / 4;
        const double tb = t - static_cast<double>(bar) * 4 * kNote;
        const double b = hz(kBass[bar]);
        s += 0.4 * pluck(tb, 4 * kNote, 2) * (sine(b, tb) + 0.5 * sine(2 * b, tb));
        return s;
    });
}

// White noise that repeats every `period` samples. Filtered, and played once through before the
// clip is kept (settled(), below), it makes a loop whose filters end in the state they start in.
struct LoopedNoise {
    std::vector<double> table;
    size_t at = 0;
    explicit LoopedNoise(size_t period) : table(std::max<size_t>(period, 1)) {
        Noise noise;
        for (double& v : table)
            v = noise.next();
    }
    double next() {
        const double v = table[at];
        at = (at + 1) % table.size();
        return v;
    }
};

// `wave` run once over `seconds` and thrown away before synth() keeps its second run: for loops
// of whole cycles and LoopedNoise through filters that forget within that time.
std::shared_ptr<const AudioClip> settled(const char* name, double seconds, float peak,
                                         std::function<double(double)> wave) {
    const auto n = static_cast<size_t>(std::lround(seconds * kSynthRate));
    for (size_t i = 0; i < n; ++i)
        wave(static_cast<double>(i) / kSynthRate);
    return synth(name, seconds, peak, wave);
}

// A one-pole low-pass filter: frequencies above `hz` fall away at 6 dB an octave.
struct LowPass {
    double k = 0, y = 0;
    explicit LowPass(double hz) : k(1.0 - std::exp(-kTau * hz / kSynthRate)) {}
    double operator()(double x) { return y += k * (x - y); }
};

// What passes a band: the difference of two low-passes.
struct BandPass {
    LowPass high, low;
    BandPass(double fromHz, double toHz) : high(toHz), low(fromHz) {}
    double operator()(double x) { return high(x) - low(x); }
};

// Short random bursts at about `perSecond`, each a decaying spike of random strength: the grains
// of gravel, the crackle of snow, the knocks of rock. Decay in 1/s.
struct Grains {
    Noise noise;
    double perSecond, decay, level = 0;
    Grains(uint32_t seed, double rate, double decayPerSecond) : perSecond(rate), decay(decayPerSecond) {
        noise.state = seed;
    }
    double operator()() {
        level *= std::exp(-decay / kSynthRate);
        if ((noise.next() + 1) * 0.5 < perSecond / kSynthRate) level = 0.3 + 0.7 * (noise.next() + 1) * 0.5;
        return level * noise.next();
    }
};

// The engine layers share the idle hum's 45 Hz firing note and a whole number of its cycles a
// second, so their crossfades never beat against each other and the mix keeps one pitch.
constexpr double kFiringHz = 45;

std::shared_ptr<const AudioClip> makeEngineLoad() {
    // The bark under throttle: a row of harmonics falling slowly (odd ones stronger, as a
    // four-stroke's exhaust), and combustion noise pulsing with every firing.
    LoopedNoise noise(kSynthRate);
    BandPass roar(300, 2500);
    return settled(AudioClip::kEngineLoad, 1.0, 0.8f, [noise, roar](double t) mutable {
        double s = 0;
        for (int k = 1; k <= 16; ++k)
            s += (k % 2 ? 1.0 : 0.55) / std::pow(k, 0.8) * sine(kFiringHz * k, t + 0.001 * k);
        const double pulse = 0.5 + 0.5 * sine(kFiringHz, t);
        return s + 0.9 * roar(noise.next()) * pulse * pulse;
    });
}

std::shared_ptr<const AudioClip> makeEngineHigh() {
    // The rasp near the red line: the upper harmonics around the eighth, and hiss.
    LoopedNoise noise(kSynthRate);
    BandPass hiss(1500, 5000);
    return settled(AudioClip::kEngineHigh, 1.0, 0.6f, [noise, hiss](double t) mutable {
        double s = 0.3 * sine(kFiringHz, t);
        for (int k = 3; k <= 16; ++k)
            s += std::exp(-std::pow((k - 8) / 4.0, 2)) * sine(kFiringHz * k, t);
        return s + 0.4 * hiss(noise.next());
    });
}

std::shared_ptr<const AudioClip> makeGearShift() {
    // The box's clunk: a low knock and a short metallic tick.
    Noise noise;
    LowPass body(400);
    return synth(AudioClip::kGearShift, 0.14, 0.6f, [noise, body](double t) mutable {
        return sine(95, t) * std::exp(-t * 45) + 0.6 * body(noise.next()) * std::exp(-t * 60) +
               0.35 * sine(1900, t) * std::exp(-t * 120) + 0.2 * sine(2650, t) * std::exp(-t * 150);
    });
}

std::shared_ptr<const AudioClip> makeImpact() {
    // A hollow body thud: a falling low note and a burst of dull noise.
    Noise noise;
    LowPass dull(250);
    return synth(AudioClip::kImpact, 0.45, 0.9f, [noise, dull](double t) mutable {
        const double hz = 45 + 40 * std::exp(-t * 18);
        return std::sin(kTau * hz * t) * std::exp(-t * 9) + 1.4 * dull(noise.next()) * std::exp(-t * 14) +
               0.15 * sine(640, t) * std::exp(-t * 30);
    });
}

std::shared_ptr<const AudioClip> makeCrash() {
    // A bang of bright noise, then a crackle of short grinding bursts as the panel folds, over
    // clanging metal partials that ring out; a little under a second, so one knock gates the
    // next dent for about that long.
    Noise noise, grit;
    BandPass crunch(900, 4200);
    LowPass body(180);
    return synth(AudioClip::kCrash, 0.9, 0.95f, [noise, grit, crunch, body](double t) mutable {
        const double bang = 1.6 * noise.next() * std::exp(-t * 38);
        const double crackle = std::sin(kTau * 23 * t) > 0.2 ? 1.0 : 0.25; // bursts, about 23 a second
        const double fold = crunch(grit.next()) * crackle * 2.2 * std::exp(-t * 5.5);
        const double ring = (0.5 * sine(317, t) + 0.35 * sine(871, t) + 0.2 * sine(1433, t)) * std::exp(-t * 6);
        const double thump = 3.0 * body(noise.next()) * std::exp(-t * 12) + sine(62, t) * std::exp(-t * 14);
        return bang + fold + ring + thump;
    });
}

std::shared_ptr<const AudioClip> makeTyreMud() {
    // Wet and low: dull noise, and squelches (low notes that slide up as a tread lifts out of the
    // mud) a dozen times a second.
    Noise noise, pick;
    pick.state = 77;
    LowPass wet(220);
    double squelchAt = -1, squelchHz = 150;
    return synth(
        AudioClip::kTyreMud, 1.0, 0.7f,
        [=](double t) mutable {
            if ((pick.next() + 1) * 0.5 < 12.0 / kSynthRate) {
                squelchAt = t;
                squelchHz = 110 + 90 * (pick.next() + 1) * 0.5;
            }
            double s = 1.6 * wet(noise.next());
            if (squelchAt >= 0) {
                const double a = t - squelchAt;
                s += 0.5 * std::sin(kTau * squelchHz * a * (1 + 2.5 * a)) * std::exp(-a * 25);
            }
            return s;
        },
        0.15);
}

std::shared_ptr<const AudioClip> makeTyreSnow() {
    // Packed snow's crunch: dense mid-high crackle over a soft hiss.
    Noise noise;
    BandPass crisp(1200, 4500), hiss(800, 3000);
    Grains crackle(0x5eed1u, 400, 500);
    return synth(
        AudioClip::kTyreSnow, 1.0, 0.6f,
        [=](double) mutable { return 1.5 * crisp(crackle()) + 0.25 * hiss(noise.next()); }, 0.15);
}

std::shared_ptr<const AudioClip> makeTyreDirt() {
    // Gravel and dirt: grit and grains of stone in the middle of the range (twice filtered, so
    // little hiss gets through), over a soft roll.
    Noise noise;
    BandPass grit(350, 1400);
    LowPass dull(1600);
    LowPass roll(150);
    Grains stones(0xd1a7u, 90, 250);
    return synth(
        AudioClip::kTyreDirt, 1.0, 0.6f,
        [=](double) mutable {
            return dull(0.8 * grit(noise.next()) + 1.4 * grit(stones())) + 0.5 * roll(noise.next());
        },
        0.15);
}

std::shared_ptr<const AudioClip> makeTyreRock() {
    // Bare rock: a hard rumble under sharp knocks and bright rattle.
    Noise noise;
    LowPass rumble(120);
    BandPass rattle(2500, 8000);
    Grains knocks(0x40c4u, 35, 90);
    return synth(
        AudioClip::kTyreRock, 1.0, 0.7f,
        [=](double) mutable {
            return 1.8 * rumble(noise.next()) + 1.4 * rattle(knocks()) + 0.35 * rattle(noise.next());
        },
        0.15);
}

std::shared_ptr<const AudioClip> makeWind() {
    // Eight seconds of wind: low roaring noise and a whistling band that swell with two gusts
    // (whole cycles in the clip, so the swell loops too).
    Noise noise;
    LowPass roar(300);
    BandPass whistle(500, 900);
    return synth(
        AudioClip::kWind, 8.0, 0.5f,
        [=](double t) mutable {
            const double gust = 0.55 + 0.3 * sine(0.25, t) + 0.15 * sine(0.625, t + 0.7);
            return gust * (2.0 * roar(noise.next()) + 1.5 * gust * whistle(noise.next()));
        },
        0.5);
}

std::shared_ptr<const AudioClip> makeBirds() {
    // Eight seconds of birdsong: leaves rustling, and calls (runs of falling or rising chirps)
    // of two birds at their own times; no call crosses the loop point.
    struct Call {
        double at, hz, sweep;
        int chirps;
    };
    static constexpr Call kCalls[] = {{0.4, 3800, -900, 3}, {1.9, 2900, 700, 2}, {3.1, 4200, -1200, 4},
                                      {4.6, 3300, 500, 2},  {5.5, 2700, 900, 3}, {6.8, 4000, -800, 2}};
    Noise noise;
    BandPass leaves(1500, 4000);
    return synth(
        AudioClip::kBirds, 8.0, 0.45f,
        [=](double t) mutable {
            double s = 0.12 * leaves(noise.next()) * (0.7 + 0.3 * sine(0.5, t));
            for (const Call& c : kCalls) {
                const double into = t - c.at;
                if (into < 0 || into >= c.chirps * 0.14) continue;
                const double a = std::fmod(into, 0.14);
                if (a > 0.09) continue;
                // A note sliding by `sweep` Hz over the chirp, rising and falling in loudness.
                const double phase = c.hz * a + 0.5 * c.sweep * a * a / 0.09;
                s += std::sin(kTau * phase) * std::sin(0.5 * kTau * a / 0.09) * (0.8 + 0.2 * sine(30, a));
            }
            return s;
        },
        0.3);
}

std::shared_ptr<const AudioClip> makeNitro() {
    // The boost: a broad rush of noise with a low roar under it that flutters a little.
    Noise noise;
    BandPass rush(800, 6000);
    LowPass roar(180);
    return synth(
        AudioClip::kNitro, 2.0, 0.6f,
        [=](double t) mutable {
            const double flutter = 0.8 + 0.2 * sine(11, t);
            return 1.2 * rush(noise.next()) + 2.2 * flutter * roar(noise.next());
        },
        0.2);
}

std::shared_ptr<const AudioClip> makeTyreSkid() {
    // A tyre scrubbing over tarmac: a squeal near 900 Hz whose pitch wavers, over rough hiss.
    Noise noise;
    BandPass scrub(1200, 4000);
    return synth(
        AudioClip::kTyreSkid, 2.0, 0.55f,
        [=](double t) mutable {
            const double hz = 900 + 40 * sine(3, t) + 25 * sine(7.5, t);
            const double phase = hz * t;
            return 0.8 * std::sin(kTau * phase) + 0.25 * std::sin(kTau * 2 * phase) + 0.9 * scrub(noise.next());
        },
        0.2);
}

std::shared_ptr<const AudioClip> makeRain() {
    // Six seconds of rain: a broad hiss of far drops (noise through a wide band), the patter of
    // near ones (short bright grains, many a second) and a low murmur of water on the ground.
    Noise noise;
    BandPass hiss(900, 7000);
    BandPass patter(2000, 6000);
    LowPass murmur(220);
    Grains drops(0x7a1du, 140, 260);
    return synth(
        AudioClip::kRain, 6.0, 0.5f,
        [=](double t) mutable {
            const double swell = 0.85 + 0.15 * sine(1.0 / 3.0, t);
            return swell * (1.2 * hiss(noise.next()) + 0.9 * patter(drops()) + 0.8 * murmur(noise.next()));
        },
        0.4);
}

// --- 3. Finding clips by name -----------------------------------------------------------------

struct FileEntry {
    std::shared_ptr<const AudioClip> clip;
    std::string error;
};

std::map<std::string, FileEntry>& fileCache() {
    static std::map<std::string, FileEntry> cache;
    return cache;
}

std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>>& registered() {
    static auto clips = [] {
        std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> m;
        for (auto make : {makeEngine, makeHorn, makeClick, makeBeep, makeWinch, makeMenuMusic, makeEngineLoad,
                          makeEngineHigh, makeGearShift, makeImpact, makeTyreMud, makeTyreSnow, makeTyreDirt,
                          makeTyreRock, makeWind, makeBirds, makeNitro, makeTyreSkid, makeRain, makeCrash}) {
            auto c = make();
            m[c->name] = c;
        }
        return m;
    }();
    return clips;
}

constexpr const char* kBuiltIns[] = {
    AudioClip::kEngine,    AudioClip::kHorn,       AudioClip::kClick,      AudioClip::kBeep,      AudioClip::kWinch,
    AudioClip::kMenuMusic, AudioClip::kEngineLoad, AudioClip::kEngineHigh, AudioClip::kGearShift, AudioClip::kImpact,
    AudioClip::kTyreMud,   AudioClip::kTyreSnow,   AudioClip::kTyreDirt,   AudioClip::kTyreRock,  AudioClip::kWind,
    AudioClip::kBirds,     AudioClip::kNitro,      AudioClip::kTyreSkid, AudioClip::kRain,
    AudioClip::kCrash};

} // namespace

std::span<const char* const> AudioClip::builtInNames() { return kBuiltIns; }

void AudioClip::add(const std::string& name, std::shared_ptr<const AudioClip> clip) {
    if (clip) registered()[name] = std::move(clip);
}

void AudioClip::clearFileCache() { fileCache().clear(); }

std::shared_ptr<const AudioClip> AudioClip::find(const std::string& name, std::string& error) {
    if (name.empty()) {
        error = "no clip named";
        return nullptr;
    }
    const std::string file = Assets::path("sounds/" + name + ".wav");
    auto& cache = fileCache();
    auto hit = cache.find(file);
    if (hit == cache.end()) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            FileEntry entry;
            entry.clip = loadWav(file, entry.error);
            hit = cache.emplace(file, std::move(entry)).first;
        }
    }
    if (hit != cache.end()) {
        if (!hit->second.clip) error = hit->second.error;
        return hit->second.clip;
    }
    auto& clips = registered();
    if (auto it = clips.find(name); it != clips.end()) return it->second;
    error = "no sound \"" + name + "\": neither " + file + " nor a built-in clip of that name";
    return nullptr;
}

} // namespace tw
