#pragma once
// What a truck sounds like, read every frame from the TruckDrive on the same object:
//  - the engine: three looping layers on one note (AudioClip::kEngine, kEngineLoad, kEngineHigh),
//    all played at a pitch that follows the revs; the throttle moves the mix from the smooth
//    off-load hum to the on-load bark, high revs bring in the rasp, so loudness and timbre rise
//    with both;
//  - a clunk on every gear change (the drive is cut while the box shifts, and the bark with it);
//  - the tyres: one loop per kind of ground (mud, snow, dirt, rock), each as loud as the wheels
//    on that ground roll and slip;
//  - a thud when the body hits something, as loud as the closing speed along the contact, and
//    never more than one per `impactGap`.
// The sources are made on a child object "Sound" at start and heard from the truck's place in the
// world. While time stands still (the pause panel) the truck falls silent. The sound toggle is the
// listener's volume, so nothing here reads it.

#include <array>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Terrain.h"

namespace tw {

class AudioSource;
class TruckDrive;
struct WheelHit;
class WheelCollider;

class TruckSound : public Component {
public:
    // Engine pitch at idle and at the red line (the clips' own note is a 45 Hz firing rate).
    float minPitch = 0.7f, maxPitch = 2.2f;
    float engineVolume = 0.8f;
    float gearVolume = 0.5f;
    float tyreVolume = 0.7f;
    float impactVolume = 1;
    // Impacts: closing speeds (m/s) below the first are silent; the second and above are at full
    // volume.
    float impactMinSpeed = 1.5f, impactFullSpeed = 9;
    float impactGap = 0.25f; // seconds (game time) between thuds
    // The truck's sounds are at full volume within minDistance of the listener and fade beyond.
    float minDistance = 10, maxDistance = 250;

    // The engine layers' volumes (before engineVolume) and their pitch, for revs from 0 (idle) to
    // 1 (red line) and a load from 0 (throttle shut) to 1.
    struct EngineMix {
        float pitch = 1;
        float idle = 0, load = 0, high = 0;
    };
    EngineMix engineMix(float revs, float load) const;
    // How loud a wheel's tyre sound is (0..1), rolling at `speed` (m/s over the ground) with the
    // slips of its contact: rolling alone, spinning or sliding alone, or both.
    static float tyreLevel(float speed, float forwardSlip, float sidewaysSlip);
    // The kind of ground under a wheel standing on something: a terrain's kind at the contact,
    // dirt on any other surface, rock on bare colliders (props, boulders).
    static SurfaceKind groundUnder(const WheelCollider& wheel);
    // The volume of an impact at `closingSpeed` (m/s), 0 when too soft to hear.
    float impactLevel(float closingSpeed) const;

    void onStart() override;
    void onFrame() override;
    void onDisable() override;
    void onCollisionBegin(const Collision& collision) override;
    static void describe(Describe<TruckSound>& d);

private:
    static constexpr size_t kKinds = 4; // SurfaceKind values
    AudioSource* makeSource(const char* clip, bool loop);
    void follow(AudioSource* s, float volume, float pitch);

    Ref<TruckDrive> drive;
    Ref<SceneObject> holder;
    Ref<AudioSource> idleLayer, loadLayer, highLayer, gearClunk, thud;
    std::array<Ref<AudioSource>, kKinds> tyres;
    std::array<float, kKinds> tyreGain{};
    float revs = 0, load = 0;
    int lastGear = 0;
    bool wasShifting = false;
    bool started = false;
    double lastImpact = -1e9;
};

} // namespace tw
