/*
 * Writes a saved copy of the hinge's motor back every frame with only the target velocity changed,
 * so other edits to that motor do not last.
 */
#include "mission/ElasticTree.h"

#include <cmath>

#include "platform/core/Time.h"
#include "platform/core/Transform.h"

void ElasticTree::onStart() {
    if (tw::HingeJoint* h = hinge.get()) motor = h->motor;
    if (swayPeriod > 0) {
        // Neighbours a few metres apart start a good part of a period apart.
        tw::Vec3 at = transform().position();
        // At x = 10, z = 5 the sum is 6.75 and the spread 0.75, so a period of 8 s starts at
        // second 6, in the returning half.
        float spread = std::fmod(std::fabs(at.x * 0.37f + at.z * 0.61f), 1.0f);
        clock = spread * swayPeriod;
    }
}

void ElasticTree::onFrame() {
    tw::HingeJoint* h = hinge.get();
    if (!h) return;
    angle = h->angle();
    float drive = velocity;
    if (swayPeriod > 0) {
        clock = std::fmod(clock + tw::Time::delta(), swayPeriod);
        if (clock >= swayPeriod * 0.5f) drive = -velocity;
    }
    motor.targetVelocity = -drive;
    h->motor = motor;
}

void ElasticTree::describe(tw::Describe<ElasticTree>& d) {
    d.field("hinge", &ElasticTree::hinge);
    d.field("velocity", &ElasticTree::velocity);
    d.field("swayPeriod", &ElasticTree::swayPeriod, {0, 600});
    d.field("angle", &ElasticTree::angle);
}
