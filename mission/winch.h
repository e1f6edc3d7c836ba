#pragma once
// The truck's winch: while the winch mode is on, a tap (or Q) on an object tagged "anchor" hooks
// the cable to it; the cable is a two-point line from the drum (`winchPos`) to the anchor, laid
// every physics step; while the pull control is held (Pull, until rele) the truck's body is pulled
// towards the anchor with a force of `winchForce` times the slider's pull factor `deger`, whatever
// the cable's length (there is no rope: slack, nothing holds the truck). O pays out the recorded
// length (a log line, nothing more) and P breaks the cable.
//
// Scene data puts it on the truck's root (the object with the rigid body); the drum is a child
// of the truck and the line renderer is on its own child, switched off until a hook.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {
class AudioSource;
class LineRenderer;
} // namespace tw

class winch : public tw::Component {
public:
    int32_t winchForce = 2000; // N at a pull factor of 1
    // The pull factor, copied from the HUD's slider; one for every winch, kept across scenes.
    static inline float deger = 0;
    int32_t liftSpeed = 4; // kept for scene data; nothing reads it
    float lowerSpeed = 4;  // metres paid out per 80 physics steps while O is held
    // Hooking works only while this is on; kept across scenes, on until the HUD closes the winch.
    static inline bool isOpenWinch = true;
    tw::Ref<tw::SceneObject> winchPos; // the drum; the truck's own origin when unset
    tw::Ref<tw::LineRenderer> lineRenderer;
    // The winch's motor, played (looping) while it pulls a hooked cable; may be unset.
    tw::Ref<tw::AudioSource> sound;
    bool wasActive = false; // the pull control is held

    static constexpr float kDirectionThreshold = 1e-5f; // m
    static constexpr float kPayOutDivisor = 80;

    void Pull() { wasActive = true; }
    void rele() { wasActive = false; }

    // What the cable is hooked to (null when unhooked), the recorded length and the direction
    // the force takes; for the HUD and tests.
    tw::SceneObject* hooked() const { return anchor.get(); }
    float recordedLength() const { return lastDistance; }
    tw::Vec3 pullDirection() const { return forceDirection; }
    // The force the last physics step added (zero when it added none), N, world space.
    tw::Vec3 lastForce() const { return appliedForce; }

    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
    static void describe(tw::Describe<winch>& d);

private:
    tw::Vec3 drum() const;
    void motor(bool on);
    // Casts from the main camera through a screen point; hooks a hit on an "anchor" object.
    void tryHook(tw::Vec2 screenPoint);
    void unhook();

    tw::Ref<tw::SceneObject> anchor;
    float lastDistance = 0;
    tw::Vec3 forceDirection;
    tw::Vec3 appliedForce;
};
