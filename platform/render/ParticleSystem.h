#pragma once
// Smoke, dust and splashes: particles emitted from the object's position along its forward axis
// (within a cone), simulated in world space on the CPU each frame and drawn as camera-facing
// quads with a "particles" material. The quality level scales the emission rate and the limit.

#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

class Material;

class ParticleSystem : public Component {
public:
    struct Particle {
        Vec3 position, velocity;
        float age = 0, lifetime = 1;
    };

    bool emitting = true;
    float emissionRate = 20; // particles per second
    int maxParticles = 200;
    float lifetime = 2;     // seconds
    float startSpeed = 1;   // metres per second
    float startSize = 0.5f; // metres across
    float endSize = 1.0f;   // size at the end of life
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0}; // colour at the end of life (fade out by default)
    float gravity = 0;          // multiples of 9.81 m/s^2 downwards (negative rises)
    float spread = 15;          // half-angle of the emission cone, degrees
    // Half the sides of a box round the object, in its local axes, that particles start anywhere
    // in (rain over a truck); zero: all from the object's position.
    Vec3 box;
    // Above 0 a particle is drawn as a streak along its velocity, as long as it moves in this
    // many seconds (rain); `startSize` and `endSize` are then its width.
    float stretch = 0;
    Material* material = nullptr;

    const std::vector<Particle>& particles() const { return live; }
    // Emits `count` particles now (limited by maxParticles and the quality level).
    void emit(int count);
    void clear() { live.clear(); }
    // The limit at the current quality level.
    int particleLimit() const;
    // Size and colour of a particle at its age.
    float sizeOf(const Particle& p) const;
    Color colorOf(const Particle& p) const;

    // Advances by `seconds` (onFrame passes the frame's scaled delta).
    void simulate(float seconds);
    void onFrame() override;
    static void describe(Describe<ParticleSystem>& d);

private:
    std::vector<Particle> live;
    float owed = 0; // fraction of a particle carried to the next frame
    // Own random source: particles must not shift the game's random sequence.
    std::minstd_rand random{20240611u};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
};

} // namespace tw
