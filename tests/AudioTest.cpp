// Sound as a player hears it: sources played through the loopback device, whose mix each frame
// is read back and measured (loudness, left against right, zero crossings for pitch). The same
// timelines run with no device at all, where sources keep time by themselves. WAV files that
// cannot be played fail with the file and the reason.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Assets.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "tests/ListenerReset.h"
#include "tests/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using tw::AudioClip;
using tw::AudioDevice;
using tw::AudioListener;
using tw::AudioSource;

constexpr float kFrame = 1.0f / 60.0f;
// Anything quieter than this is silence (the mixer's ramps leave nothing near it).
constexpr double kSilence = 1e-4;
// A played clip is well above this.
constexpr double kHeard = 0.01;

// A pure 440 Hz tone of one second: its zero crossings give the pitch it is played at.
constexpr double kToneHz = 440;
std::shared_ptr<const AudioClip> tone() {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "test_tone";
    clip->sampleRate = 44100;
    clip->samples.resize(44100);
    for (size_t i = 0; i < clip->samples.size(); ++i)
        clip->samples[i] = static_cast<int16_t>(16000 * std::sin(6.283185307179586 * kToneHz * i / 44100.0));
    return clip;
}

double rms(const std::vector<float>& v, int channel = -1) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (channel >= 0 && static_cast<int>(i % 2) != channel) continue;
        sum += static_cast<double>(v[i]) * v[i];
        ++n;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Rising zero crossings of the left channel.
int crossings(const std::vector<float>& v) {
    int count = 0;
    for (size_t i = 2; i < v.size(); i += 2)
        if (v[i - 2] < 0 && v[i] >= 0) ++count;
    return count;
}

class AudioTest : public testing::Test {
protected:
    ListenerReset listenerReset;
    TestWorld world;
    std::unique_ptr<AudioDevice> device;

    static void SetUpTestSuite() { AudioClip::add("test_tone", tone()); }

    void open(AudioDevice::Output output) { device = std::make_unique<AudioDevice>(world.engine, output); }
    void SetUp() override {
        open(AudioDevice::Output::Loopback);
        ASSERT_TRUE(device->isOpen()) << device->closedReason();
    }

    AudioSource* source(const std::string& clip, bool loop = false) {
        auto* s = world.make("Source_" + clip)->addComponent<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        return s;
    }
    // Runs the frames that cover `seconds` and returns what was mixed during them.
    std::vector<float> listen(double seconds) {
        device->takeRendered();
        world.frames(static_cast<int>(std::lround(seconds / kFrame)), kFrame);
        return device->takeRendered();
    }
    tw::Camera* camera() {
        tw::SceneObject* o = world.make("Camera");
        o->tag = "MainCamera";
        return o->addComponent<tw::Camera>();
    }
};

TEST_F(AudioTest, EveryBuiltInClipIsHeardWhenPlayedAndNothingBefore) {
    for (const char* name : AudioClip::builtInNames()) {
        SCOPED_TRACE(name);
        std::string error;
        auto clip = AudioClip::find(name, error);
        ASSERT_TRUE(clip) << error;
        AudioSource* s = source(name);
        EXPECT_LT(rms(listen(0.05)), kSilence);
        s->play();
        EXPECT_TRUE(s->isPlaying());
        EXPECT_GT(rms(listen(std::max(clip->length(), 2.0 * kFrame))), kHeard);
        s->object().destroy();
        listen(0.3); // let even the longest clip end
    }
}

// Each case starts a looping tone, hears it, then silences it one way; `undo` (when there is
// one) must bring it back without a new play().
TEST_F(AudioTest, SilencedSourcesAreSilentAndComeBack) {
    struct Case {
        const char* name;
        std::function<void(AudioSource&)> silence;
        std::function<void(AudioSource&)> undo;
        bool stillPlaying;
    };
    const Case cases[] = {
        {"muted", [](AudioSource& s) { s.mute = true; }, [](AudioSource& s) { s.mute = false; }, true},
        {"volume 0", [](AudioSource& s) { s.volume = 0; }, [](AudioSource& s) { s.volume = 1; }, true},
        {"listener volume 0", [](AudioSource&) { AudioListener::setVolume(0); },
         [](AudioSource&) { AudioListener::setVolume(1); }, true},
        {"listener paused", [](AudioSource&) { AudioListener::setPaused(true); },
         [](AudioSource&) { AudioListener::setPaused(false); }, true},
        {"stopped", [](AudioSource& s) { s.stop(); }, nullptr, false},
        {"component disabled", [](AudioSource& s) { s.setEnabled(false); }, nullptr, false},
        {"object deactivated", [](AudioSource& s) { s.object().setActive(false); }, nullptr, false},
        {"object destroyed", [](AudioSource& s) { s.object().destroy(); }, nullptr, false},
        {"scene replaced", [this](AudioSource&) { world.engine.replaceScene(std::make_unique<tw::Scene>()); }, nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tw::Ref<AudioSource> s = source("test_tone", true);
        s->play();
        ASSERT_GT(rms(listen(0.1)), kHeard);
        c.silence(*s);
        listen(2 * kFrame); // the mixer ramps gain changes over a few milliseconds
        EXPECT_LT(rms(listen(0.2)), kSilence);
        if (s) {
            EXPECT_EQ(s->isPlaying(), c.stillPlaying);
        }
        if (c.undo) {
            c.undo(*s);
            EXPECT_GT(rms(listen(0.1)), kHeard);
        }
        if (s) s->object().destroy();
        listen(kFrame);
    }
}

TEST_F(AudioTest, MutedMusicIsSilentFromItsFirstFrameYetPlays) {
    // As the menu scene has it, with the music toggle off before the scene starts.
    tw::SceneObject* object = world.make("MenuMusic");
    object->setActive(false); // so that the fields are set before it wakes
    auto* music = object->addComponent<AudioSource>();
    music->clip = AudioClip::kMenuMusic;
    music->loop = true;
    music->mute = true;
    music->volume = 0.6f;
    music->playOnAwake = true;
    object->setActive(true);
    EXPECT_LT(rms(listen(0.5)), kSilence);
    EXPECT_TRUE(music->isPlaying());
    music->mute = false;
    EXPECT_GT(rms(listen(0.5)), kHeard);
}

TEST_F(AudioTest, PitchScalesTheFrequencyAtPlayAndWhilePlaying) {
    AudioSource* s = source("test_tone", true);
    s->play();
    listen(kFrame);
    const int atOne = crossings(listen(0.5));
    EXPECT_NEAR(atOne, kToneHz * 0.5, 3);

    s->pitch = 2; // the engine's hum follows the revs this way, without a new play()
    listen(2 * kFrame);
    EXPECT_NEAR(crossings(listen(0.5)), 2.0 * atOne, 6);

    s->pitch = 0.5f;
    s->play();
    listen(2 * kFrame);
    EXPECT_NEAR(crossings(listen(0.5)), 0.5 * atOne, 3);
}

TEST_F(AudioTest, PlacedSourcesPanWithTheCameraAndFadeWithDistance) {
    tw::Camera* cam = camera();
    AudioSource* s = source("test_tone", true);
    s->spatialBlend = 1;
    s->transform().setPosition({5, 0, 0}); // to the right of a camera looking along +z
    s->play();
    listen(2 * kFrame);
    auto heard = listen(0.2);
    EXPECT_GT(rms(heard, 1), 2 * rms(heard, 0)) << "right louder than left";

    cam->transform().setEulerAngles({0, 180, 0}); // turned round: the source is now on the left
    listen(2 * kFrame);
    heard = listen(0.2);
    EXPECT_GT(rms(heard, 0), 2 * rms(heard, 1));

    const double near = rms(heard);
    s->transform().setPosition({40, 0, 0});
    listen(2 * kFrame);
    EXPECT_LT(rms(listen(0.2)), near / 4);

    s->spatialBlend = 0; // plain stereo: both sides alike, wherever it is
    listen(2 * kFrame);
    heard = listen(0.2);
    EXPECT_NEAR(rms(heard, 0), rms(heard, 1), 0.05 * rms(heard));
    EXPECT_GT(rms(heard), near);
}

// The UI click: heard once, at the listener's volume (so the sound switch silences it too), and
// not cut short by the scene it came from going away.
TEST_F(AudioTest, OneShotsPlayOnceAtTheListenersVolumeAndOutliveTheirScene) {
    ASSERT_TRUE(AudioDevice::oneShot("test_tone", 0.5f));
    world.engine.replaceScene(std::make_unique<tw::Scene>());
    EXPECT_GT(rms(listen(0.5)), kHeard);
    listen(0.6); // the tone is a second long
    EXPECT_LT(rms(listen(0.1)), kSilence);

    AudioListener::setVolume(0);
    ASSERT_TRUE(AudioDevice::oneShot("test_tone"));
    listen(2 * kFrame);
    EXPECT_LT(rms(listen(0.3)), kSilence);
    AudioListener::setVolume(1);
    listen(1.0);

    EXPECT_FALSE(AudioDevice::oneShot("no_such_clip"));
    device.reset();
    EXPECT_FALSE(AudioDevice::oneShot(AudioClip::kClick));
}

TEST_F(AudioTest, OnlyOneDeviceIsOpenAtATime) {
    AudioDevice second(world.engine, AudioDevice::Output::Loopback);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.closedReason(), "another audio device is open");
    EXPECT_EQ(AudioDevice::active(), device.get());
    AudioSource* s = source("test_tone", true);
    s->play();
    EXPECT_GT(rms(listen(0.1)), kHeard);
}

// --- The same timelines with a device, with a closed device and with none at all --------------

enum class Mode { Loopback, Closed, Absent };

class AudioTimelineTest : public testing::TestWithParam<Mode> {
protected:
    ListenerReset listenerReset;
    TestWorld world;
    std::unique_ptr<AudioDevice> device;

    void SetUp() override {
        AudioClip::add("test_tone", tone());
        if (GetParam() == Mode::Loopback)
            device = std::make_unique<AudioDevice>(world.engine, AudioDevice::Output::Loopback);
        if (GetParam() == Mode::Closed) device = std::make_unique<AudioDevice>(world.engine, AudioDevice::Output::None);
        if (device) {
            ASSERT_EQ(device->isOpen(), GetParam() == Mode::Loopback) << device->closedReason();
        }
    }
    AudioSource* source(const std::string& clip, bool loop = false) {
        auto* s = world.make("Source")->addComponent<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        return s;
    }
    void wait(double seconds) { world.frames(static_cast<int>(std::lround(seconds / kFrame)), kFrame); }
};

TEST_P(AudioTimelineTest, NonLoopingClipsEndByThemselvesAfterTheirLengthOverPitch) {
    AudioSource* beep = source(AudioClip::kBeep); // 0.15 s
    beep->play();
    EXPECT_TRUE(beep->isPlaying());
    wait(0.1);
    EXPECT_TRUE(beep->isPlaying());
    wait(0.1);
    EXPECT_FALSE(beep->isPlaying());

    beep->play(); // once more from the top
    EXPECT_TRUE(beep->isPlaying());

    AudioSource* fast = source("test_tone"); // 1 s at pitch 1
    fast->pitch = 2;
    fast->play();
    wait(0.4);
    EXPECT_TRUE(fast->isPlaying());
    wait(0.2);
    EXPECT_FALSE(fast->isPlaying());

    AudioSource* looping = source(AudioClip::kBeep, true);
    looping->play();
    wait(1.0);
    EXPECT_TRUE(looping->isPlaying());
}

TEST_P(AudioTimelineTest, TheListenersPauseHoldsClipsWhereTheyAre) {
    AudioSource* s = source("test_tone");
    s->play();
    wait(0.5);
    AudioListener::setPaused(true);
    wait(2.0);
    EXPECT_TRUE(s->isPlaying());
    AudioListener::setPaused(false);
    wait(0.3);
    EXPECT_TRUE(s->isPlaying()); // 0.8 s of its 1 s heard
    wait(0.3);
    EXPECT_FALSE(s->isPlaying());

    AudioListener::setPaused(true);
    s->play(); // started during a pause: waits for it to end
    wait(2.0);
    EXPECT_TRUE(s->isPlaying());
    AudioListener::setPaused(false);
    wait(1.2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_P(AudioTimelineTest, StoppedDisabledAndUnknownSourcesDoNotPlay) {
    AudioSource* s = source("test_tone", true);
    s->play();
    s->stop();
    EXPECT_FALSE(s->isPlaying());

    s->setEnabled(false);
    s->play();
    EXPECT_FALSE(s->isPlaying());
    s->setEnabled(true);
    EXPECT_FALSE(s->isPlaying()) << "re-enabling without playOnAwake does not start it";
    s->playOnAwake = true;
    s->setEnabled(false);
    s->setEnabled(true);
    EXPECT_TRUE(s->isPlaying());

    tw::Log::Capture log;
    AudioSource* unknown = source("no_such_sound");
    unknown->play();
    EXPECT_FALSE(unknown->isPlaying());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no sound \"no_such_sound\""), std::string::npos) << log.lines()[0];
    wait(0.1);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioTimelineTest, testing::Values(Mode::Loopback, Mode::Closed, Mode::Absent),
                         [](const testing::TestParamInfo<Mode>& info) {
                             return info.param == Mode::Loopback ? "Loopback"
                                    : info.param == Mode::Closed ? "ClosedDevice"
                                                                 : "NoDevice";
                         });

// --- WAV files --------------------------------------------------------------------------------

struct WavSpec {
    uint16_t format = 1, channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    int blockAlign = -1; // -1: what the other fields imply
    std::vector<uint8_t> data = {0, 0, 0x10, 0x00};
    int dataSize = -1; // -1: the data's real size
    bool withFormat = true, withData = true;
    // An odd-sized chunk before the data (readers must skip its pad byte).
    bool oddChunk = false;
};

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

std::vector<uint8_t> wav(const WavSpec& w) {
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    put32(b, 0); // patched below
    putTag(b, "WAVE");
    if (w.withFormat) {
        putTag(b, "fmt ");
        put32(b, 16);
        put16(b, w.format);
        put16(b, w.channels);
        put32(b, w.rate);
        const uint16_t align =
            w.blockAlign >= 0 ? static_cast<uint16_t>(w.blockAlign) : static_cast<uint16_t>(w.channels * w.bits / 8);
        put32(b, w.rate * align);
        put16(b, align);
        put16(b, w.bits);
    }
    if (w.oddChunk) {
        putTag(b, "LIST");
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    if (w.withData) {
        putTag(b, "data");
        put32(b, w.dataSize >= 0 ? static_cast<uint32_t>(w.dataSize) : static_cast<uint32_t>(w.data.size()));
        b.insert(b.end(), w.data.begin(), w.data.end());
    }
    std::vector<uint8_t> size;
    put32(size, static_cast<uint32_t>(b.size() - 8));
    std::copy(size.begin(), size.end(), b.begin() + 4);
    return b;
}

TEST(AudioClipWav, BadFilesFailWithTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    auto with = [](auto change) {
        WavSpec w;
        change(w);
        return wav(w);
    };
    const std::vector<uint8_t> avi = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    const Case cases[] = {
        {"empty", {}, "not a WAV file (no RIFF/WAVE header)"},
        {"another RIFF", avi, "not a WAV file (no RIFF/WAVE header)"},
        {"no fmt", with([](WavSpec& w) { w.withFormat = false; }), "no fmt chunk"},
        {"no data", with([](WavSpec& w) { w.withData = false; }), "no data chunk"},
        {"float samples", with([](WavSpec& w) {
             w.format = 3;
             w.bits = 32;
         }),
         "format 3 is not plain PCM"},
        {"24-bit", with([](WavSpec& w) {
             w.bits = 24;
             w.data = {0, 0, 0};
         }),
         "24-bit samples (only 8 and 16"},
        {"six channels", with([](WavSpec& w) {
             w.channels = 6;
             w.data.resize(12);
         }),
         "6 channels (only mono"},
        {"no rate", with([](WavSpec& w) { w.rate = 0; }), "sample rate 0 Hz is out of range"},
        {"bad block align", with([](WavSpec& w) { w.blockAlign = 3; }), "block align 3 does not fit"},
        {"cut short", with([](WavSpec& w) { w.dataSize = 4000; }), "data chunk says 4000 bytes but only 4 follow"},
        {"no samples", with([](WavSpec& w) { w.data = {7}; }), "no samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(AudioClip::parseWav(c.bytes, "sounds/x.wav", error), nullptr);
        EXPECT_EQ(error.rfind("sounds/x.wav: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(AudioClip::loadWav("/nonexistent/horn.wav", error), nullptr);
    EXPECT_EQ(error, "/nonexistent/horn.wav: cannot be read");
}

TEST(AudioClipWav, GoodFilesDecodeToSixteenBitSamples) {
    std::string error;
    WavSpec eight;
    eight.bits = 8;
    eight.data = {0, 128, 255};
    auto clip = AudioClip::parseWav(wav(eight), "eight", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->samples, (std::vector<int16_t>{-32768, 0, 32512}));
    EXPECT_EQ(clip->sampleRate, 22050);

    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    stereo.oddChunk = true;
    stereo.data = {0x01, 0x80, 0xFF, 0x7F, 0xFE, 0xFF, 0x02, 0x00, 0x99}; // a partial frame at the end
    clip = AudioClip::parseWav(wav(stereo), "stereo", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->frameCount(), 2u);
    EXPECT_EQ(clip->samples, (std::vector<int16_t>{-32767, 32767, -2, 2}));
    EXPECT_DOUBLE_EQ(clip->length(), 2.0 / 44100);
}

// Clips named by sources: a file under assets/sounds first, a built-in clip otherwise.
class AudioClipFiles : public AudioTest {
protected:
    fs::path dir;
    std::string previousRoot = tw::Assets::root();

    void SetUp() override {
        AudioTest::SetUp();
        dir = fs::temp_directory_path() / ("tarnwick-sounds-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sounds");
        tw::Assets::setRoot(dir.string());
        AudioClip::clearFileCache();
    }
    void TearDown() override {
        tw::Assets::setRoot(previousRoot);
        AudioClip::clearFileCache();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / "sounds" / (name + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(AudioClipFiles, AFileIsPlayedByNameAndABadOneIsReportedNotReplaced) {
    WavSpec square; // a quarter second of a loud 100 Hz square wave
    square.rate = 8000;
    square.data.clear();
    for (int i = 0; i < 2000; ++i) {
        const int16_t v = (i / 40) % 2 ? 12000 : -12000;
        square.data.push_back(static_cast<uint8_t>(v & 0xFF));
        square.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    write("thud", wav(square));
    AudioSource* thud = source("thud");
    thud->play();
    EXPECT_GT(rms(listen(0.2)), kHeard);
    EXPECT_TRUE(thud->isPlaying());
    listen(0.1);
    EXPECT_FALSE(thud->isPlaying());

    // A bad beep.wav hides the built-in beep: the file was meant, so its fault is shown.
    write(AudioClip::kBeep, {'n', 'o', 'p', 'e'});
    tw::Log::Capture log;
    AudioSource* beep = source(AudioClip::kBeep);
    beep->play();
    EXPECT_FALSE(beep->isPlaying());
    EXPECT_LT(rms(listen(0.1)), kSilence);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find((dir / "sounds/beep.wav").string() + ": not a WAV file"), std::string::npos)
        << log.lines()[0];
}

} // namespace
