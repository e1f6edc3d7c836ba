// A truck as a player hears it, recorded through the loopback device: the engine grows louder
// and higher with throttle and revs, each ground has its own tyre sound, a hard knock thuds and a
// soft one does not, a pause or the sound switch makes it all silent; and the level's ambience
// is chosen by its weather.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mission/Ambience.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/TruckDrive.h"
#include "platform/vehicle/TruckSound.h"
#include "state/Keys.h"
#include "tests/LevelScene.h"
#include "tests/ListenerReset.h"
#include "tests/TestWorld.h"

using tw::AudioDevice;
using tw::AudioListener;
using tw::SurfaceKind;
using tw::TruckDrive;
using tw::TruckSound;
using tw::Vec3;

namespace {

constexpr float kStep = 0.02f;
constexpr double kSilence = 1e-4;
constexpr double kHeard = 0.005;
constexpr int kRate = AudioDevice::kLoopbackRate;

// The left channel of interleaved stereo.
std::vector<float> left(const std::vector<float>& v) {
    std::vector<float> out(v.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = v[2 * i];
    return out;
}

double rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v)
        sum += static_cast<double>(x) * x;
    return v.empty() ? 0 : std::sqrt(sum / static_cast<double>(v.size()));
}

// How a sound's energy is shared between lows (below about 300 Hz), mids (to about 2 kHz) and
// highs, as fractions of the whole: the character of a noise.
struct Bands {
    double low = 0, mid = 0, high = 0;
};
Bands bands(const std::vector<float>& v) {
    auto pole = [](double hz) { return 1.0 - std::exp(-6.283185307179586 * hz / kRate); };
    const double kLow = pole(300), kMid = pole(2000);
    double a = 0, b = 0;
    Bands e;
    for (float x : v) {
        a += kLow * (x - a);
        b += kMid * (x - b);
        e.low += a * a;
        e.mid += (b - a) * (b - a);
        e.high += (x - b) * (x - b);
    }
    const double all = e.low + e.mid + e.high;
    if (all > 0) e = {e.low / all, e.mid / all, e.high / all};
    return e;
}

// The fundamental (Hz) between 20 and 250 Hz by autocorrelation: the shortest lag whose
// correlation comes within 10 % of the best, so a period's multiples do not win.
double fundamental(const std::vector<float>& v) {
    const size_t shortest = kRate / 250, longest = kRate / 20;
    if (v.size() < 2 * longest) return 0;
    const size_t n = v.size() - longest;
    std::vector<double> r(longest + 1, 0);
    double best = 0;
    for (size_t lag = shortest; lag <= longest; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(v[i]) * v[i + lag];
        r[lag] = sum;
        best = std::max(best, sum);
    }
    for (size_t lag = shortest + 1; lag < longest; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            return static_cast<double>(kRate) / static_cast<double>(lag);
    return 0;
}

// The light pickup of the garage, built in code on flat ground of one kind, with its sound and
// the camera (so the listener) riding on it.
class TruckSoundTest : public testing::Test {
protected:
    ListenerReset listenerReset;
    TestWorld world;
    std::unique_ptr<AudioDevice> device;
    tw::PhysicsWorld physics{world.engine};
    tw::Terrain* ground = nullptr;
    TruckDrive* truck = nullptr;
    TruckSound* sound = nullptr;

    void SetUp() override {
        device = std::make_unique<AudioDevice>(world.engine, AudioDevice::Output::Loopback);
        ASSERT_TRUE(device->isOpen()) << device->closedReason();
        tw::Time::setFixedStep(kStep);
    }

    void build(SurfaceKind surface) {
        tw::SceneObject* g = world.make("Ground");
        ground = g->addComponent<tw::Terrain>();
        ground->baseSurface = surface;
        ground->size = {4000, 4000};
        g->transform.setPosition({-2000, 0, -2000});
        ground->setHeights(2, 2, {0, 0, 0, 0});

        tw::SceneObject* root = world.make("Pickup");
        root->layer = 8;
        root->transform.setPosition({0, 1, 0});
        auto* body = root->addComponent<tw::RigidBody>();
        body->mass = 1600;
        body->centreOfMass = {0, -0.36f, 0};
        root->addComponent<tw::BoxCollider>()->size = {1.9f, 0.8f, 3.9f};
        truck = root->addComponent<TruckDrive>();
        int i = 0;
        for (float z : {1.5f, -1.5f})
            for (float x : {-0.8f, 0.8f}) {
                tw::SceneObject* w = world.make("Wheel" + std::to_string(i++), root);
                w->layer = 8;
                w->transform.localPosition = {x, -0.28f, z};
                auto* c = w->addComponent<tw::WheelCollider>();
                c->radius = 0.4f;
                c->mass = 28;
                c->spring = 38000;
                c->damper = 4200;
                tw::TruckWheel tw;
                tw.collider = c;
                tw.steered = z > 0;
                tw.handbrake = z < 0;
                truck->wheels.push_back(tw);
            }
        sound = root->addComponent<TruckSound>();
        tw::SceneObject* eye = world.make("Camera", root);
        eye->tag = "MainCamera";
        eye->transform.localPosition = {0, 2, -6};
        eye->addComponent<tw::Camera>();
        seconds(1); // settle on the springs
    }

    void seconds(double s) { world.frames(static_cast<int>(std::lround(s / kStep)), kStep); }
    std::vector<float> listen(double s) {
        device->takeRendered();
        seconds(s);
        return left(device->takeRendered());
    }
    // The truck's source playing `clip`.
    tw::AudioSource* sourceOf(const char* clip) {
        tw::SceneObject* holder = truck->object().findChild("Sound");
        if (!holder) return nullptr;
        for (tw::AudioSource* s : holder->getComponents<tw::AudioSource>())
            if (s->clip == clip) return s;
        return nullptr;
    }
    void inputs(float throttle, float brake) {
        truck->throttle = throttle;
        truck->brake = brake;
    }
};

} // namespace

TEST_F(TruckSoundTest, TheEngineGrowsLouderWithThrottleAndHigherWithTheRevs) {
    build(SurfaceKind::Dirt);
    sound->tyreVolume = 0; // the engine alone
    const auto idle = listen(0.5);
    const double idleRms = rms(idle), idleHz = fundamental(idle);
    // At idle the note is the firing rate at the idle pitch.
    EXPECT_NEAR(idleHz, 45 * sound->minPitch, 45 * sound->minPitch * 0.08);

    // Full throttle in first until the revs are high, then a short recording still pulling.
    inputs(1, 0);
    for (int i = 0; i < 400 && truck->rpm() < 3600; ++i)
        seconds(kStep);
    ASSERT_GE(truck->rpm(), 3600) << "gear " << truck->gear();
    const float revs = (truck->rpm() - truck->idleRpm) / (truck->redlineRpm - truck->idleRpm);
    const auto pulling = listen(0.12);
    const double pullingRms = rms(pulling), pullingHz = fundamental(pulling);
    // Throttle shut at much the same revs: the engine brakes, quieter.
    inputs(0, 0);
    seconds(0.2);
    const auto coasting = listen(0.12);
    const double coastingRms = rms(coasting);
    std::printf("engine: idle %.4f rms %.1f Hz; pulling at %.0f rpm %.4f rms %.1f Hz; coasting at %.0f rpm %.4f rms\n",
                idleRms, idleHz, truck->rpm(), pullingRms, pullingHz, truck->rpm(), coastingRms);

    EXPECT_GT(idleRms, kHeard);
    EXPECT_GT(pullingRms, 2 * idleRms);
    EXPECT_GT(pullingRms, 1.3 * coastingRms);
    const double expected = 45 * (sound->minPitch + (sound->maxPitch - sound->minPitch) * revs);
    EXPECT_NEAR(pullingHz, expected, expected * 0.15);
    EXPECT_GT(pullingHz, 1.8 * idleHz);

    // Pulling on, the box changes up, and the clunk sounds as the change begins.
    tw::AudioSource* clunk = sourceOf(tw::AudioClip::kGearShift);
    ASSERT_NE(clunk, nullptr);
    EXPECT_FALSE(clunk->isPlaying());
    inputs(1, 0);
    for (int i = 0; i < 400 && !truck->isShifting(); ++i)
        seconds(kStep);
    ASSERT_TRUE(truck->isShifting());
    seconds(kStep);
    EXPECT_TRUE(clunk->isPlaying());
}

TEST_F(TruckSoundTest, EachGroundHasItsOwnTyreSoundAndAStandingTruckNone) {
    struct Heard {
        SurfaceKind kind;
        const char* name;
        Bands share;
    };
    std::vector<Heard> heard = {{SurfaceKind::Mud, "mud"},
                                {SurfaceKind::Snow, "snow"},
                                {SurfaceKind::Dirt, "dirt"},
                                {SurfaceKind::Rock, "rock"}};
    for (Heard& h : heard) {
        SCOPED_TRACE(h.name);
        world.engine.replaceScene(std::make_unique<tw::Scene>());
        build(h.kind);
        sound->engineVolume = 0; // the tyres alone
        EXPECT_LT(rms(listen(0.3)), kSilence) << "standing still";
        inputs(0.7f, 0);
        seconds(2.5);
        const auto rolling = listen(0.6);
        h.share = bands(rolling);
        std::printf("tyres on %s at %.1f km/h: %.4f rms; low %.2f mid %.2f high %.2f\n", h.name, truck->speedKmh(),
                    rms(rolling), h.share.low, h.share.mid, h.share.high);
        EXPECT_GT(rms(rolling), kHeard);
    }
    // Mud is a low squelch, snow a high crunch, dirt grit in the middle, rock a rumble with a
    // bright rattle over it: each pair is told apart by how their energy lies.
    for (size_t i = 0; i < heard.size(); ++i)
        for (size_t j = i + 1; j < heard.size(); ++j) {
            const Bands &a = heard[i].share, &b = heard[j].share;
            const double apart = std::abs(a.low - b.low) + std::abs(a.mid - b.mid) + std::abs(a.high - b.high);
            EXPECT_GT(apart, 0.25) << heard[i].name << " against " << heard[j].name;
        }
    const Bands &mud = heard[0].share, &snow = heard[1].share, &dirt = heard[2].share, &rock = heard[3].share;
    EXPECT_GT(mud.low, 0.6);
    EXPECT_GT(snow.high, 0.5);
    EXPECT_GT(dirt.mid, std::max(mud.mid, snow.mid));
    EXPECT_GT(rock.high, 2 * mud.high);
}

TEST_F(TruckSoundTest, AHardKnockThudsAndASoftOneDoesNot) {
    build(SurfaceKind::Dirt);
    sound->engineVolume = 0;
    sound->tyreVolume = 0;
    struct Case {
        const char* name;
        float speed; // m/s into a wall half a metre ahead of the bumper
        bool thud;
    };
    const Case cases[] = {{"driven into a wall", 8, true}, {"nudging it", 0.6f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 at = truck->transform().position();
        tw::SceneObject* wall = world.make("Wall");
        wall->transform.setPosition(at + Vec3{0, 0.5f, 1.95f + 0.5f + 0.5f});
        wall->addComponent<tw::BoxCollider>()->size = {6, 3, 1};
        seconds(kStep);
        truck->body()->setVelocity({0, 0, c.speed});
        const auto after = listen(1.2);
        if (c.thud)
            EXPECT_GT(rms(after), kHeard);
        else
            EXPECT_LT(rms(after), kSilence);
        wall->destroy();
        truck->body()->setVelocity({});
        truck->transform().setPosition(at);
        seconds(1);
    }
}

TEST_F(TruckSoundTest, ImpactsThudByStrengthAndNoOftenerThanTheGap) {
    build(SurfaceKind::Dirt);
    tw::AudioSource* thud = sourceOf(tw::AudioClip::kImpact);
    ASSERT_NE(thud, nullptr);
    struct Case {
        const char* name;
        Vec3 relativeVelocity, normal;
        double after; // seconds since the last thud
        bool heard;
    };
    const Case cases[] = {
        {"head on", {0, 0, -8}, {0, 0, 1}, 1, true},
        {"again at once", {0, 0, -8}, {0, 0, 1}, 0.05, false},
        {"again after the gap", {0, 0, -8}, {0, 0, 1}, 0.3, true},
        {"a scrape along a wall", {0, 0, -8}, {1, 0, 0}, 1, false},
        {"a soft touch", {0, 0, -1}, {0, 0, 1}, 1, false},
        {"not a number", {NAN, 0, 0}, {0, 0, 1}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thud->stop();
        seconds(c.after);
        tw::Collision hit;
        hit.relativeVelocity = c.relativeVelocity;
        hit.contacts.push_back({truck->transform().position(), c.normal, -0.01f});
        sound->onCollisionBegin(hit);
        EXPECT_EQ(thud->isPlaying(), c.heard);
    }
}

TEST_F(TruckSoundTest, APauseOrTheSoundSwitchSilencesTheTruckAndItComesBack) {
    build(SurfaceKind::Mud);
    inputs(0.8f, 0);
    seconds(1.5);
    ASSERT_GT(rms(listen(0.2)), kHeard);
    struct Case {
        const char* name;
        void (*off)();
        void (*on)();
    };
    const Case cases[] = {
        {"time stopped by the pause panel", [] { tw::Time::setScale(0); }, [] { tw::Time::setScale(1); }},
        {"sound switched off", [] { AudioListener::setVolume(0); }, [] { AudioListener::setVolume(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.off();
        seconds(3 * kStep); // the mixer ramps a change over a few milliseconds
        EXPECT_LT(rms(listen(0.3)), kSilence);
        c.on();
        EXPECT_GT(rms(listen(0.2)), kHeard);
    }
}

TEST(TruckSoundMix, TheEngineLayersCrossfadeByLoadAndRevs) {
    TruckSound s;
    struct Case {
        float revs, load;
        bool idleLeads, loadLeads, highLeads;
    };
    // Which layer is loudest where: the hum at idle and coasting low, the bark under load, the
    // rasp near the red line.
    const Case cases[] = {{0, 0, true, false, false},
                          {0.3f, 0, true, false, false},
                          {0.3f, 1, false, true, false},
                          {1, 1, false, false, true},
                          {1, 0, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("revs " + std::to_string(c.revs) + " load " + std::to_string(c.load));
        const auto m = s.engineMix(c.revs, c.load);
        const float top = std::max({m.idle, m.load, m.high});
        EXPECT_EQ(m.idle == top, c.idleLeads);
        EXPECT_EQ(m.load == top, c.loadLeads);
        EXPECT_EQ(m.high == top, c.highLeads);
    }
    // Out-of-range and non-number figures are held to the ends.
    const auto low = s.engineMix(-3, NAN), high = s.engineMix(7, 9);
    EXPECT_FLOAT_EQ(low.pitch, s.minPitch);
    EXPECT_FLOAT_EQ(high.pitch, s.maxPitch);
    EXPECT_FLOAT_EQ(high.load, s.engineMix(1, 1).load);
    for (float level : {s.impactLevel(0), s.impactLevel(1), s.impactLevel(NAN)})
        EXPECT_EQ(level, 0);
    EXPECT_GT(s.impactLevel(4), 0);
    EXPECT_LT(s.impactLevel(4), s.impactLevel(8));
    EXPECT_FLOAT_EQ(s.impactLevel(50), 1);
}

TEST(AmbienceChoice, WindOnSnowBirdsOnMudAndTheSavedSwitchAtStart) {
    struct Case {
        const char* weather;
        const char* clip;
        SurfaceKind ground;
        int audioActive;
        const char* heard;
        float listener;
    };
    const Case cases[] = {
        {"", "", SurfaceKind::Snow, 0, tw::AudioClip::kWind, 1},
        {"", "", SurfaceKind::Dirt, 1, tw::AudioClip::kBirds, 0},
        {"snow", "", SurfaceKind::Dirt, 0, tw::AudioClip::kWind, 1},
        {"mud", "", SurfaceKind::Snow, 0, tw::AudioClip::kBirds, 1},
        {"fog", "", SurfaceKind::Snow, 0, tw::AudioClip::kWind, 1},
        {"snow", "winch", SurfaceKind::Snow, 0, "winch", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weather) + "/" + c.clip);
        ListenerReset reset;
        TestWorld world;
        world.store.setInt(Keys::AudioActive, c.audioActive);
        world.make("Ground")->addComponent<tw::Terrain>()->baseSurface = c.ground;
        auto* a = world.make("HUD")->addComponent<Ambience>();
        a->weather = c.weather;
        a->clip = c.clip;
        world.frames(1);
        EXPECT_EQ(a->chosenClip(), c.heard);
        EXPECT_EQ(AudioListener::volume(), c.listener);
        tw::SceneObject* holder = a->object().findChild("Ambience");
        ASSERT_NE(holder, nullptr);
        auto* s = holder->getComponent<tw::AudioSource>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->clip, c.heard);
        EXPECT_TRUE(s->loop);
        EXPECT_TRUE(s->isPlaying());
    }
}

// The levels as they ship: the truck chosen in the garage is heard with the level's ambience,
// and the pause panel's sound switch silences it all and brings it back, saving the setting.
TEST(LevelSound, TheTruckAndAmbienceAreHeardAndThePauseSwitchIsLive) {
    struct Case {
        int buildIndex, truck;
        const char* ambience;
    };
    for (const Case c : {Case{1, 0, tw::AudioClip::kBirds}, Case{9, 2, tw::AudioClip::kWind}}) {
        SCOPED_TRACE("build index " + std::to_string(c.buildIndex));
        ListenerReset reset;
        LevelScene level(c.buildIndex, c.truck);
        AudioDevice device(level.world.engine, AudioDevice::Output::Loopback);
        ASSERT_TRUE(device.isOpen()) << device.closedReason();
        level.seconds(1);
        ASSERT_NE(level.truck().getComponent<TruckSound>(), nullptr);
        auto* ambience = level.at("HUD").getComponent<Ambience>();
        ASSERT_NE(ambience, nullptr);
        EXPECT_EQ(ambience->chosenClip(), c.ambience);

        auto heard = [&](double s) {
            device.takeRendered();
            level.seconds(static_cast<float>(s));
            return rms(left(device.takeRendered()));
        };
        EXPECT_GT(heard(0.5), kHeard);
        auto tap = [&](const char* path) { ASSERT_TRUE(tw::EventSystem::instance().tap(level.at(path))) << path; };
        tap("HUD/ControlPanel/PauseButton");
        auto* toggle = level.at("HUD/StopPanel/SoundToggle").getComponent<tw::Toggle>();
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isOn());
        tap("HUD/StopPanel/SoundToggle");
        EXPECT_EQ(level.world.store.getInt(Keys::AudioActive), 1);
        tap("HUD/StopPanel/ResumeButton");
        level.seconds(0.1f);
        EXPECT_LT(heard(0.5), kSilence);

        tap("HUD/ControlPanel/PauseButton");
        EXPECT_FALSE(toggle->isOn());
        tap("HUD/StopPanel/SoundToggle");
        EXPECT_EQ(level.world.store.getInt(Keys::AudioActive), 0);
        tap("HUD/StopPanel/ResumeButton");
        EXPECT_GT(heard(0.5), kHeard);
    }
}
