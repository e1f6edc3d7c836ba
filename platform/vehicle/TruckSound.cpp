#include "platform/vehicle/TruckSound.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Math.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/TruckDrive.h"

namespace tw {

namespace {

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float smoothstep(float from, float to, float x) {
    const float t = clamp01((x - from) / (to - from));
    return t * t * (3 - 2 * t);
}

// Eases `value` towards `target`, most of the way in about 1/rate seconds, whatever the frame time.
void ease(float& value, float target, float rate, float dt) { value += (target - value) * clamp01(rate * dt); }

constexpr const char* kTyreClips[] = {AudioClip::kTyreDirt, AudioClip::kTyreMud, AudioClip::kTyreSnow,
                                      AudioClip::kTyreRock};

// Below this a loop is stopped rather than mixed at a volume no one hears.
constexpr float kInaudible = 0.003f;

} // namespace

TruckSound::EngineMix TruckSound::engineMix(float r, float l) const {
    r = clamp01(finiteOr(r, 0));
    l = clamp01(finiteOr(l, 0));
    EngineMix m;
    m.pitch = lerpUnclamped(minPitch, maxPitch, r);
    const float top = smoothstep(0.45f, 0.95f, r);
    m.idle = 0.4f * (1 - 0.6f * l) * (1 - 0.7f * top);
    m.load = l * (0.6f + 0.4f * r) * (1 - 0.3f * top);
    m.high = top * (0.3f + 0.7f * l);
    return m;
}

float TruckSound::tyreLevel(float speed, float forwardSlip, float sidewaysSlip) {
    const float rolling = clamp01(std::abs(finiteOr(speed, 0)) / 15);
    // Slip ratios are measured against at least 1 m/s, so a wheel spinning on the spot reads large.
    const float spinning = clamp01((std::abs(finiteOr(forwardSlip, 0)) - 0.15f) / 1.0f);
    const float sliding = clamp01((std::abs(finiteOr(sidewaysSlip, 0)) - 0.1f) / 0.6f);
    return clamp01(0.9f * std::sqrt(rolling) + 0.5f * spinning + 0.4f * sliding);
}

SurfaceKind TruckSound::groundUnder(const WheelCollider& wheel) {
    const WheelHit* hit = wheel.groundHit();
    if (!hit) return SurfaceKind::Dirt;
    // The hit's object is compared, never followed: it may have gone since the wheel's last step,
    // while the kept surface is a reference that knows.
    GroundSurface* surface = wheel.lastSurface();
    if (!surface || &surface->object() != hit->object) return SurfaceKind::Rock;
    if (auto* terrain = dynamic_cast<Terrain*>(surface)) return terrain->surfaceKindAt(hit->point);
    return SurfaceKind::Dirt;
}

float TruckSound::impactLevel(float closingSpeed) const {
    const float s = std::abs(finiteOr(closingSpeed, 0));
    if (s < impactMinSpeed) return 0;
    const float span = impactFullSpeed - impactMinSpeed;
    return span > 0 ? lerp(0.2f, 1.0f, (s - impactMinSpeed) / span) : 1.0f;
}

AudioSource* TruckSound::makeSource(const char* clip, bool loop) {
    auto* s = holder->addComponent<AudioSource>();
    s->clip = clip;
    s->loop = loop;
    s->volume = 0;
    s->spatialBlend = 1;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    return s;
}

void TruckSound::onStart() {
    drive = object().getComponent<TruckDrive>();
    SceneObject* h = object().scene().createObject("Sound", &object());
    holder = h;
    idleLayer = makeSource(AudioClip::kEngine, true);
    loadLayer = makeSource(AudioClip::kEngineLoad, true);
    highLayer = makeSource(AudioClip::kEngineHigh, true);
    gearClunk = makeSource(AudioClip::kGearShift, false);
    thud = makeSource(AudioClip::kImpact, false);
    for (size_t k = 0; k < kKinds; ++k)
        tyres[k] = makeSource(kTyreClips[k], true);
    if (TruckDrive* d = drive.get()) {
        lastGear = d->gear();
        wasShifting = d->isShifting();
    }
    started = true;
}

// Sets a looping layer's volume and pitch, starting it when it becomes audible and stopping it
// when it no longer is (a stopped voice costs the mixer nothing).
void TruckSound::follow(AudioSource* s, float volume, float pitch) {
    if (!s) return;
    s->volume = clamp01(volume);
    s->pitch = pitch;
    const bool audible = s->volume > kInaudible;
    if (audible && !s->isPlaying())
        s->play();
    else if (!audible && s->isPlaying())
        s->stop();
}

void TruckSound::onFrame() {
    TruckDrive* d = drive.get();
    if (!started || !d) return;
    const float dt = Time::delta();
    // Time standing still is the pause panel: the truck is silent until play goes on.
    const bool still = Time::scale() <= 0;

    // Engine.
    const float span = d->redlineRpm - d->idleRpm;
    const float revsNow = span > 0 ? clamp01((finiteOr(d->rpm(), 0) - d->idleRpm) / span) : 0.0f;
    const float pedal = d->gear() < 0 ? d->brake : d->throttle;
    const float loadNow = d->isShifting() ? 0.0f : clamp01(finiteOr(pedal, 0));
    ease(revs, revsNow, 12, dt);
    ease(load, loadNow, 10, dt);
    const EngineMix mix = engineMix(revs, load);
    const float engine = still ? 0.0f : clamp01(finiteOr(engineVolume, 0));
    follow(idleLayer.get(), mix.idle * engine, mix.pitch);
    follow(loadLayer.get(), mix.load * engine, mix.pitch);
    follow(highLayer.get(), mix.high * engine, mix.pitch);

    // Gears: the clunk as a change begins (or lands, for one made without a pause).
    const bool shifting = d->isShifting();
    if ((shifting && !wasShifting) || (!shifting && !wasShifting && d->gear() != lastGear)) {
        if (AudioSource* g = gearClunk.get(); g && !still) {
            g->volume = clamp01(finiteOr(gearVolume, 0));
            g->play();
        }
    }
    wasShifting = shifting;
    lastGear = d->gear();

    // Tyres: each wheel adds its level to the loop of the ground it is on.
    std::array<float, kKinds> target{};
    const float speed = d->forwardSpeed();
    size_t counted = 0;
    for (const TruckWheel& w : d->wheels) {
        const WheelCollider* c = w.collider.get();
        if (!c) continue;
        ++counted;
        const WheelHit* hit = c->groundHit();
        if (!hit) continue;
        const auto kind = static_cast<size_t>(groundUnder(*c));
        if (kind < kKinds) target[kind] += tyreLevel(speed, hit->forwardSlip, hit->sidewaysSlip);
    }
    const float rolling = clamp01(std::abs(finiteOr(speed, 0)) / 20);
    for (size_t k = 0; k < kKinds; ++k) {
        const float level = counted ? target[k] / static_cast<float>(counted) : 0.0f;
        // Easing stands still with time, so a pause drops the level outright.
        if (still)
            tyreGain[k] = 0;
        else
            ease(tyreGain[k], level, 8, dt);
        follow(tyres[k].get(), tyreGain[k] * clamp01(finiteOr(tyreVolume, 0)), 0.85f + 0.4f * rolling);
    }
}

void TruckSound::onDisable() {
    for (AudioSource* s : {idleLayer.get(), loadLayer.get(), highLayer.get(), gearClunk.get(), thud.get()})
        if (s) s->stop();
    for (auto& t : tyres)
        if (AudioSource* s = t.get()) s->stop();
    tyreGain.fill(0);
}

void TruckSound::onCollisionBegin(const Collision& collision) {
    AudioSource* s = thud.get();
    if (!s) return;
    // The closing speed along the contact: a scrape along a wall is no thud.
    float closing = 0;
    for (const ContactPoint& p : collision.contacts)
        closing = std::max(closing, std::abs(dot(collision.relativeVelocity, p.normal)));
    if (collision.contacts.empty()) closing = collision.relativeVelocity.length();
    const float level = impactLevel(closing);
    const double now = Time::sinceStart();
    if (level <= 0 || now - lastImpact < impactGap) return;
    lastImpact = now;
    s->volume = clamp01(level * finiteOr(impactVolume, 0));
    // A harder hit sounds deeper.
    s->pitch = 1.15f - 0.3f * level;
    s->play();
}

void TruckSound::describe(Describe<TruckSound>& d) {
    d.field("minPitch", &TruckSound::minPitch);
    d.field("maxPitch", &TruckSound::maxPitch);
    d.field("engineVolume", &TruckSound::engineVolume);
    d.field("gearVolume", &TruckSound::gearVolume);
    d.field("tyreVolume", &TruckSound::tyreVolume);
    d.field("impactVolume", &TruckSound::impactVolume);
    d.field("impactMinSpeed", &TruckSound::impactMinSpeed);
    d.field("impactFullSpeed", &TruckSound::impactFullSpeed);
    d.field("impactGap", &TruckSound::impactGap);
    d.field("minDistance", &TruckSound::minDistance);
    d.field("maxDistance", &TruckSound::maxDistance);
}

} // namespace tw
