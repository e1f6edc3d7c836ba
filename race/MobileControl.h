#pragma once
// The race HUD's on-screen driving buttons: each operation, bound to a button's press and
// release, writes into the player's car (AIControl.CurrentVehicle); without one it does nothing.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class MobileControl : public tw::Component {
public:
    void CarAccelForward(float amount);
    void CarAccelBack(float amount);
    void CarSteer(float amount);
    void CarHandBrake(bool flag);
    void CarShift(bool flag);
    static void describe(tw::Describe<MobileControl>& d);
};
