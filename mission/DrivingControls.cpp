/*
 * Holds the HUD references that TruckControls copies when the truck starts; in return the truck
 * fills `cameras` if it is still empty.
 */
#include "mission/DrivingControls.h"

#include "platform/vehicle/CameraSwitcher.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"

void DrivingControls::NextCamera() {
    if (tw::CameraSwitcher* c = cameras.get()) c->next();
}

// `cameras` is not described here, since the truck sets it at run time.
void DrivingControls::describe(tw::Describe<DrivingControls>& d) {
    d.field("steercont", &DrivingControls::steercont);
    d.field("buttoncont", &DrivingControls::buttoncont);
    d.field("steeringWheel", &DrivingControls::steeringWheel);
    d.field("leftButton", &DrivingControls::leftButton);
    d.field("rightButton", &DrivingControls::rightButton);
    d.field("accelerator", &DrivingControls::accelerator);
    d.field("brakePedal", &DrivingControls::brakePedal);
    d.field("handbrakeButton", &DrivingControls::handbrakeButton);
    d.op("NextCamera", &DrivingControls::NextCamera);
}
