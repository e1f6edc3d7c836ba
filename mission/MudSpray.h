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
    float rollingRate = 8;
    float spinRate = 20;
    // Throw speed: this share of the wheel's surface speed, within the bounds (m/s).
    float throwShare = 0.5f;
    float minThrow = 2, maxThrow = 8;
    float lifetime = 0.9f; // s
    float startSize = 0.22f, endSize = 0.4f;
    int maxParticles = 120; // per wheel

    // The particles of the driven wheels, in the order of the drive's wheels.
    const std::vector<tw::Ref<tw::ParticleSystem>>& sprays() const { return systems; }

    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<MudSpray>& d);

private:
    std::vector<tw::Ref<tw::ParticleSystem>> systems; // one per wheel of the drive, empty if not driven
    std::vector<float> owed;                          // a fraction of a particle carried per wheel
};
