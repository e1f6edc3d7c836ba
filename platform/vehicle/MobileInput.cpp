/*
 * Once a frame, gathers steering and pedals from the on-screen controls, merges in keys and
 * gamepad, limits the result and writes it to the truck. The same result goes back to the
 * on-screen controls for display. steerOut carries over between frames, because button steering
 * eases from it.
 */
#include "platform/vehicle/MobileInput.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"

namespace tw {

namespace {
bool isHeld(const Ref<HoldButton>& b) {
    HoldButton* h = b.get();
    return h && h->held();
}
// Replaces a NaN or infinity before it enters the arithmetic, since clamping does not remove a
// NaN.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
} // namespace

void MobileInput::startControls() {
    if (!truck) truck = object().getComponentInParent<TruckDrive>();
}

void MobileInput::onFrame() {
    float s = 0;
    switch (steeringKind) {
    case SteeringKind::Tilt: {
        float x = finiteOr(Input::acceleration().x, 0);
        // The dead zone is subtracted, not just skipped, so steering grows from 0 at its edge.
        // With the defaults, x = 0.13 leaves 0.10 and steers 0.25.
        float past = std::max(std::fabs(x) - tiltDeadZone, 0.0f);
        s = std::copysign(past, x) * tiltSensitivity;
        break;
    }
    case SteeringKind::Wheel:
        if (SteeringWheel* w = steeringWheel.get()) s = w->value();
        break;
    case SteeringKind::Buttons: {
        // Both buttons held cancel out to a target of 0. At speed 4 a 0.02 s frame moves the steer
        // by at most 0.08, so centre to full lock takes 0.25 s.
        float target = (isHeld(rightButton) ? 1.0f : 0.0f) - (isHeld(leftButton) ? 1.0f : 0.0f);
        float most = std::max(buttonSteerSpeed, 0.0f) * Time::delta();
        // Start from the buttons' own last value, not what keys set.
        s = steerOut + std::clamp(target - steerOut, -most, most);
        break;
    }
    default: break; // a kind scene data made up steers nothing
    }
    float t = isHeld(accelerator) ? 1.0f : 0.0f;
    float b = isHeld(brakePedal) ? 1.0f : 0.0f;
    bool hb = isHeld(handbrakeButton);
    if (useKeys) {
        float h = finiteOr(Input::axis("Horizontal"), 0);
        if (std::fabs(h) > 0.01f) s = h;
        float v = finiteOr(Input::axis("Vertical"), 0);
        // Pedal and axis do not add up; the larger wins. Vertical at -0.6 leaves the throttle to
        // its pedal and raises the brake to at least 0.6.
        t = std::max(t, v);
        b = std::max(b, -v);
        hb = hb || Input::button("Jump");
    }
    steerOut = std::clamp(s, -1.0f, 1.0f);
    // The on-screen controls show what the truck is given, whatever gives it: a pedal worked by a
    // key looks pressed, the wheel turns when the keys or a gamepad steer.
    auto showHeld = [](const Ref<HoldButton>& b, bool on) {
        if (HoldButton* h = b.get(); h && on) h->showHeld();
    };
    // This changes only the look: HoldButton::held() ignores the mark, so a key shown on a pedal
    // is not read back as a finger next frame.
    showHeld(accelerator, t > 0.05f);
    showHeld(brakePedal, b > 0.05f);
    showHeld(handbrakeButton, hb);
    if (steeringKind == SteeringKind::Buttons) {
        showHeld(leftButton, steerOut < -0.05f);
        showHeld(rightButton, steerOut > 0.05f);
    }
    if (SteeringWheel* w = steeringWheel.get()) w->show(steerOut);
    throttleOut = std::clamp(t, 0.0f, 1.0f);
    brakeOut = std::clamp(b, 0.0f, 1.0f);
    handbrakeOut = hb;
    if (TruckDrive* d = truck.get()) {
        d->steer = steerOut;
        d->throttle = throttleOut;
        d->brake = brakeOut;
        d->handbrake = handbrakeOut;
    }
}

void MobileInput::describe(Describe<MobileInput>& d) { describeInput(d); }

} // namespace tw
