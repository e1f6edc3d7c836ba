#pragma once
// The input provider of a truck: it turns the player's controls into the TruckDrive's inputs
// every frame.
//
//   Steering   by the kind chosen: tilt (the device's sideways acceleration x sensitivity), the
//              on-screen steering wheel, or left and right buttons (the steer eases towards full
//              lock while one is held and back when none is).
//   Pedals     on-screen accelerator and brake pedals.
//   Always     keys and gamepad too: the Horizontal axis steers (it wins over the on-screen
//              steering while it is off centre), Vertical up is throttle and down is brake, the
//              Jump button and the on-screen handbrake button pull the handbrake.
//
// The start step is virtual: a game subclass may choose which on-screen set to show (from a
// saved setting) and then call startControls(), which finds the truck.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class HoldButton;
class SteeringWheel;
class TruckDrive;

class MobileInput : public Component {
public:
    enum class SteeringKind : int32_t { Tilt = 0, Wheel = 1, Buttons = 2 };

    SteeringKind steeringKind = SteeringKind::Wheel;
    // The truck driven; empty: the TruckDrive on this object or up its parents, found at start.
    Ref<TruckDrive> truck;

    // On-screen controls; any may be empty.
    Ref<SteeringWheel> steeringWheel;
    Ref<HoldButton> leftButton, rightButton;
    Ref<HoldButton> accelerator, brakePedal, handbrakeButton;

    // Tilt: steer = acceleration.x x sensitivity, nothing within the dead zone (in g).
    float tiltSensitivity = 2.5f;
    float tiltDeadZone = 0.03f;
    // Buttons: how fast the steer goes to full lock and back (per second).
    float buttonSteerSpeed = 4;
    // Keys and gamepad on as well as the on-screen controls.
    bool useKeys = true;

    // What was written to the truck this frame (also readable without a truck).
    float steer() const { return steerOut; }
    float throttle() const { return throttleOut; }
    float brake() const { return brakeOut; }
    bool handbrake() const { return handbrakeOut; }

    void onStart() override { startControls(); }
    void onFrame() override;
    static void describe(Describe<MobileInput>& d);
    // The provider's scene fields, for subclasses' own describe().
    template <class T>
    static void describeInput(Describe<T>& d) {
        d.field("steeringKind", &MobileInput::steeringKind);
        d.field("truck", &MobileInput::truck);
        d.field("steeringWheel", &MobileInput::steeringWheel);
        d.field("leftButton", &MobileInput::leftButton);
        d.field("rightButton", &MobileInput::rightButton);
        d.field("accelerator", &MobileInput::accelerator);
        d.field("brakePedal", &MobileInput::brakePedal);
        d.field("handbrakeButton", &MobileInput::handbrakeButton);
        d.field("tiltSensitivity", &MobileInput::tiltSensitivity);
        d.field("tiltDeadZone", &MobileInput::tiltDeadZone);
        d.field("buttonSteerSpeed", &MobileInput::buttonSteerSpeed);
        d.field("useKeys", &MobileInput::useKeys);
    }

protected:
    // Finds the truck when none is set. A subclass's onStart calls it after its own choices.
    void startControls();

private:
    float steerOut = 0, throttleOut = 0, brakeOut = 0;
    bool handbrakeOut = false;
};

} // namespace tw
