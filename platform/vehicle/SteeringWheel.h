#pragma once
// The on-screen steering wheel: a finger that goes down on it (inside the circle its
// RectTransform's rectangle holds) turns it by going round its centre, as a real wheel would be
// turned, up to `maxAngle` degrees either way. Let go, it turns back to the middle at
// `returnSpeed`. Its value is the angle over maxAngle: -1 full left, 1 full right.
//
// It updates on the first read of each frame (the input provider reads it every frame), so it is
// never a frame behind whichever component reads it first.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class RectTransform;

class SteeringWheel : public Component {
public:
    float maxAngle = 180;    // degrees either way
    float returnSpeed = 540; // degrees per second, once let go
    // The picture that turns with the wheel (its rotation is set to the wheel's angle); may be empty.
    Ref<RectTransform> picture;

    float value();
    // Degrees, positive turned clockwise (to the right).
    float angle() { return value() * maxAngle; }
    bool grabbed() const { return grabId >= 0; }
    // What the truck steers by this frame (-1..1), from whatever source: while no finger holds the
    // wheel its picture turns to it, so keys and a gamepad turn the drawn wheel too. The wheel's own
    // value is not changed by it.
    void show(float steer);

    void onDisable() override;
    static void describe(Describe<SteeringWheel>& d);

private:
    void update();
    void turn();

    uint64_t updatedFrame = 0;
    int grabId = -1;
    float lastPointerAngle = 0; // degrees, counter-clockwise from +x about the centre
    float turned = 0;           // degrees, clockwise positive
};

} // namespace tw
