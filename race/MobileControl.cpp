/*
 * Turns button events into driving inputs stored on the current car, which is looked up again on
 * every call, so a change of car needs no rebinding. Amounts pass through amountOf first; flags
 * are stored as given.
 */
#include "race/MobileControl.h"

#include <algorithm>
#include <cmath>

#include "mission/AIControl.h"
#include "race/VehicleControl.h"

namespace {
// A pedal or steering amount from a button: -1..1, anything else (NaN) as 0.
float amountOf(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
} // namespace

// An amount of 1.5 is stored as 1, but an infinite one as 0, because finiteness is tested before
// the clamp.
void MobileControl::CarAccelForward(float amount) {
    if (VehicleControl* car = AIControl::CurrentVehicle.get()) car->accelFwd = amountOf(amount);
}
void MobileControl::CarAccelBack(float amount) {
    if (VehicleControl* car = AIControl::CurrentVehicle.get()) car->accelBack = amountOf(amount);
}
void MobileControl::CarSteer(float amount) {
    if (VehicleControl* car = AIControl::CurrentVehicle.get()) car->steerAmount = amountOf(amount);
}
// Nothing here resets the flag, so a button's release has to send false itself.
void MobileControl::CarHandBrake(bool flag) {
    if (VehicleControl* car = AIControl::CurrentVehicle.get()) car->brake = flag;
}
void MobileControl::CarShift(bool flag) {
    if (VehicleControl* car = AIControl::CurrentVehicle.get()) car->shift = flag;
}

void MobileControl::describe(tw::Describe<MobileControl>& d) {
    d.op("CarAccelForward", &MobileControl::CarAccelForward);
    d.op("CarAccelBack", &MobileControl::CarAccelBack);
    d.op("CarSteer", &MobileControl::CarSteer);
    d.op("CarHandBrake", &MobileControl::CarHandBrake);
    d.op("CarShift", &MobileControl::CarShift);
}
