#pragma once
// One wheel's marks: every physics step, while the wheel slides sideways past startSlipValue, a
// section is added to the scene's Skidmarks, joined to the wheel's last one. Skidmarks puts one
// on every wheel collider of the scene by itself.
//
// Where the scene's Skidmarks lists ground prints, the wheel also marks while it rolls on such
// ground: a section every groundMarkSpacing metres, as dark as that ground's print.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {
class WheelCollider;
struct WheelHit;
} // namespace tw
class Skidmarks;

class WheelSkidmarks : public tw::Component {
public:
    tw::Ref<tw::SceneObject> skidCaller; // the root of the wheel's car, which carries its body
    float startSlipValue = 0.2f;
    tw::Ref<Skidmarks> skidmarks;
    int32_t lastSkidmark = -1; // this wheel's last section, -1 when not marking
    tw::Ref<tw::WheelCollider> wheel_col;
    // Sections this wheel has added; for the scene dump and tests.
    int32_t sectionsAdded = 0;

    // One physics step's marking from the wheel's contact of that step (null in the air): what
    // onPhysicsStep does with wheel_col's contact. Tests give it contacts of their own.
    void markFrom(const tw::WheelHit* hit);

    void onStart() override;
    void onPhysicsStep() override;
    static void describe(tw::Describe<WheelSkidmarks>& d);

private:
    // Where this wheel's last section lies, before the lift off the ground.
    tw::Vec3 lastPoint;
};
