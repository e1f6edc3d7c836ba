#pragma once
// A tree (or any prop) on a hinge that its motor keeps driving, so it leans and sways. The hinge,
// its limits and motor force are set in the scene; this drives the motor at -`velocity` every
// frame, keeping the force and free-spin setting the hinge had at start. Whether the motor acts
// at all is the hinge's useMotor.
//
// With `swayPeriod` above 0 the drive turns round every half period (its phase set by where the
// tree stands, so a wood does not sway in step): the tree leans one way to its limit, then the
// other. At 0 the drive never turns, and the tree leans to one side and stays.

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"
#include "platform/physics/HingeJoint.h"

class ElasticTree : public tw::Component {
public:
    tw::Ref<tw::HingeJoint> hinge;
    // Drive speed, degrees per second.
    float velocity = 0;
    // Seconds for a lean there and back; 0: one way only.
    float swayPeriod = 0;
    // The hinge's angle in degrees, copied every frame (for a look from outside).
    float angle = 0;

    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<ElasticTree>& d);

private:
    tw::JointMotor motor; // the hinge's motor as it was at start; its target set every frame
    float clock = 0;      // seconds into the sway period (starts where the tree stands)
};
