/*
 * Keeps a pool of particles that grows by emission and shrinks with age. Each frame onFrame hands
 * its time step to simulate, which moves and ages the pool, drops what has expired, then turns the
 * emission rate into a whole count for emit. The quality level's particle scale acts on both the
 * rate and the limit. sizeOf and colorOf work out a particle's looks from its age and store
 * nothing.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/QualitySettings.h"

namespace tw {

int ParticleSystem::particleLimit() const {
    // A maximum of 200 at a scale of 0.5 gives 100; a negative maximum gives none.
    float scaled = std::max(0, maxParticles) * QualitySettings::current().particleScale;
    return static_cast<int>(std::clamp(scaled, 0.0f, 100000.0f));
}

void ParticleSystem::emit(int count) {
    // Negative when the limit has dropped below the pool's size: nothing is added, and the surplus
    // dies of age.
    int room = particleLimit() - static_cast<int>(live.size());
    count = std::min(count, room);
    if (count <= 0) return;
    Vec3 origin = transform().position();
    Quat rot = transform().rotation();
    float cone = std::clamp(spread, 0.0f, 180.0f) * kDegToRad;
    for (int i = 0; i < count; ++i) {
        // A direction in the cone around forward, uniform over the cap.
        float cosTheta = uniform(std::cos(cone), 1.0f);
        float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        float phi = uniform(0, 2 * kPi);
        Vec3 local{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
        Particle p;
        p.position = origin;
        if (!box.isZero())
            p.position += rot * Vec3{uniform(-box.x, box.x), uniform(-box.y, box.y), uniform(-box.z, box.z)};
        p.velocity = rot * local * startSpeed;
        // A lifetime of 2 gives 1.6 to 2 seconds, so a burst does not vanish all at once; the
        // floor keeps the later division by it sound.
        p.lifetime = std::max(0.01f, lifetime * uniform(0.8f, 1.0f));
        live.push_back(p);
    }
}

void ParticleSystem::simulate(float seconds) {
    if (!(seconds > 0)) return; // also a NaN step: it would leave particles that never die
    Vec3 fall{0, -9.81f * gravity * seconds, 0};
    for (auto& p : live) {
        p.age += seconds;
        p.velocity += fall;
        p.position += p.velocity * seconds;
    }
    // Expired particles go before emission, so their places can be filled in the same step.
    live.erase(std::remove_if(live.begin(), live.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
               live.end());
    if (emitting && emissionRate > 0) {
        // At 20 a second, scale 1 and steps of 0.016 s, each step adds 0.32: the fourth reaches
        // 1.28, emits one and keeps 0.28.
        owed += emissionRate * QualitySettings::current().particleScale * seconds;
        if (!(owed >= 0)) owed = 0; // an infinite rate from code must not become a cast of NaN
        int whole = static_cast<int>(std::min(owed, 100000.0f));
        // Taken off even if emit finds no room, so a full pool saves up no burst.
        owed -= static_cast<float>(whole);
        emit(whole);
    }
}

void ParticleSystem::onFrame() { simulate(Time::delta()); }

float ParticleSystem::sizeOf(const Particle& p) const {
    float t = p.lifetime > 0 ? p.age / p.lifetime : 1;
    return lerp(startSize, endSize, t);
}

Color ParticleSystem::colorOf(const Particle& p) const {
    float t = clamp01(p.lifetime > 0 ? p.age / p.lifetime : 1);
    return {lerp(startColor.r, endColor.r, t), lerp(startColor.g, endColor.g, t), lerp(startColor.b, endColor.b, t),
            lerp(startColor.a, endColor.a, t)};
}

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
    d.field("emitting", &ParticleSystem::emitting);
    d.field("emissionRate", &ParticleSystem::emissionRate);
    // Far above any effect we draw; the pool is allocated as it fills.
    d.field("maxParticles", &ParticleSystem::maxParticles, {0, 10000});
    d.field("lifetime", &ParticleSystem::lifetime);
    d.field("startSpeed", &ParticleSystem::startSpeed);
    d.field("startSize", &ParticleSystem::startSize);
    d.field("endSize", &ParticleSystem::endSize);
    d.field("startColor", &ParticleSystem::startColor);
    d.field("endColor", &ParticleSystem::endColor);
    d.field("gravity", &ParticleSystem::gravity);
    d.field("spread", &ParticleSystem::spread);
    d.field("box", &ParticleSystem::box);
    d.field("stretch", &ParticleSystem::stretch, {0, 10});
    d.field("material", &ParticleSystem::material);
}

} // namespace tw
