#pragma once
// Mud thrown by a truck's driven wheels. On soft ground (the tyre sunk into it: mud, deep snow)
// each driven wheel throws particles backwards and up from its contact patch, in
// the colour of the ground under it: a few while it rolls, many while it spins (by the slip
// speed, the wheel's surface speed over the ground's). Firm ground throws nothing.
//
// One ParticleSystem per driven wheel, made at start as a child of the truck ("Spray" + index);
// this component places and feeds them every frame, they move and draw their particles.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

#include <vector>

namespace tw {
class Material;
class ParticleSystem;
class TruckDrive;
} // namespace tw

class MudSpray : public tw::Component {
public:
    // The truck's drive; empty: the one on this object.
    tw::Ref<tw::TruckDrive> drive;
    // The particles' material (a "particles" shader; white, the ground's colour tints it).
    tw::Material* material = nullptr;
    // Particles a second per wheel: per m/s of ground speed while rolling, per m/s of slip.
    float rollingRate = 3;
    float spinRate = 14;
    // Throw speed: this share of the wheel's surface speed, within the bounds (m/s).
    float throwShare = 0.45f;
    float minThrow = 1.2f, maxThrow = 7;
    float lifetime = 0.9f; // s
    float startSize = 0.16f, endSize = 0.32f;
    int maxParticles = 90; // per wheel

    // The particles of the driven wheels, in the order of the drive's wheels.
    const std::vector<tw::Ref<tw::ParticleSystem>>& sprays() const { return systems; }

    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<MudSpray>& d);

private:
    std::vector<tw::Ref<tw::ParticleSystem>> systems; // one per wheel of the drive, empty if not driven
    std::vector<float> owed;                          // a fraction of a particle carried per wheel
};
