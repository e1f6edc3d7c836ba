#pragma once
// The grappling hook: the player points at a spot of the level, the hook fixes there, and the rope
// reels the carrying object (the truck) straight towards it.
//
// Every frame: the rope is re-stretched while the hook is out; E releases it (only while it is
// out); the primary pointer held aims, by a ray from the active camera through it. The rope object
// (`Kanca`) is stretched along its local Z from its own position to the target, so its mesh or line
// spans one unit along Z from its pivot at the carrying end.
//
// How one finger works it (and the mouse the same way):
//  - a pointer that belongs to the UI (it went down on a HUD control) never aims, so holding the
//    reel control does not swing the hook to the control's own place on the screen;
//  - with `aimNeedsArming`, only an armed hook aims (the HUD's hook button arms it): a tap on the
//    ground then fixes the target, a drag moves it, and lifting the finger disarms, so later taps
//    on the level (the winch's anchors, camera drags) leave the hook alone;
//  - `Flying` is one reel step; the HUD's held reel control calls it every frame (HookControls).
//
// Reeling sets the carrier's position directly. So that the body follows without going into the
// ground or a wall, each step first casts along the move (stopping the body's own reach short of
// what it meets) and down under the new place (keeping `clearance` between the origin and the
// ground); and the body's velocity is cleared at every step, so gravity and contacts do not pile
// up speed while it hangs on the rope that would fling it when the reel stops.
//
// `isflaying` is one flag for the process, as other parts read it; a new level starts with the
// hook in (the flag left set by the last level would show a rope to this level's origin).

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

class kanca : public tw::Component {
public:
    std::string saverTag = "severtag"; // reserved; nothing reads it
    // Layers the aiming ray hits; 0: every layer but the carrier's own.
    uint32_t selectMask = 0;
    int maxDist = 0; // length of the aiming ray, metres
    static inline bool isflaying = false;
    float speed = 0;                // reel speed, m/s
    tw::Ref<tw::SceneObject> Kanca; // the rope object
    float mesafe = 0;               // rope length, refreshed by Rope()
    float hookspeed = 0;            // reserved; nothing reads it

    // Only an armed hook aims (see above); armed by Aim(), disarmed when the finger that aimed
    // lifts, and by a release.
    bool aimNeedsArming = false;
    // Metres kept between the carrier's origin and the ground under it while reeling (its height
    // on its wheels); 0: not kept.
    float clearance = 0;
    // Layers that stop a reel step; 0: every layer but the carrier's own.
    uint32_t groundMask = 0;

    static constexpr float kStopDistance = 1.3f; // metres of rope at which the reel arrives
    static constexpr float kThickness = 0.1f;    // the rope object's X and Y scale

    // Aims through the primary pointer and, on a hit within reach, fixes the target there.
    void findSpot();
    // Shows the rope and stretches it to the target.
    void Rope();
    // One reel step: towards the target by speed x frame time, never past it; arrives when the
    // rope is shorter than kStopDistance, and ends where a wall or the ground holds the carrier
    // back (the rope left shown, as on arriving). Nothing happens while the hook is in.
    void Flying();
    // The HUD's hook button: arms the hook for the next aim, or disarms it when armed.
    void Aim();
    // The HUD's release control, the same as E: the hook comes in, only while it is out.
    void Release();

    bool armed() const { return isArmed; }
    tw::Vec3 target() const { return loc; }

    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<kanca>& d);

private:
    void hideRope();
    // Where a reel step from `from` towards `to` may end without the carrier going into what lies
    // in its way or under it.
    tw::Vec3 safeStep(tw::Vec3 from, tw::Vec3 to) const;
    uint32_t maskOr(uint32_t mask) const;

    tw::Vec3 loc;
    bool isArmed = false;
    bool aimedThisPress = false; // the finger now down has fixed a target
};
