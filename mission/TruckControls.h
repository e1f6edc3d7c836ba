#pragma once
// The truck's input provider in a mission: at level start it takes the level's on-screen controls
// (DrivingControls on the HUD) unless its own were set, shows the control set that matches the
// player's steering setting ("ControlMode"), then drives the truck as the provider does.

#include "platform/describe/Describe.h"
#include "platform/vehicle/MobileInput.h"

class TruckControls : public tw::MobileInput {
public:
    // The on-screen steering-wheel set, the button set, and the set recorded as active.
    tw::Ref<tw::SceneObject> steercont;
    tw::Ref<tw::SceneObject> buttoncont;
    tw::Ref<tw::SceneObject> activecontrol;

    void onStart() override;
    static void describe(tw::Describe<TruckControls>& d);

private:
    void takeLevelControls();
};
