#pragma once
// The level's on-screen driving controls, kept on the HUD: the steering-wheel set and the button
// set, the pedals and the handbrake, and the camera-change button. The player's truck is made from
// its template when the level starts, so it cannot name these in its own data; its input provider
// asks the level's DrivingControls for them when it starts, and hands over its camera switcher
// for the camera-change button.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {
class CameraSwitcher;
class HoldButton;
class SteeringWheel;
} // namespace tw

class DrivingControls : public tw::Component {
public:
    tw::Ref<tw::SceneObject> steercont;  // the steering-wheel set
    tw::Ref<tw::SceneObject> buttoncont; // the left and right buttons
    tw::Ref<tw::SteeringWheel> steeringWheel;
    tw::Ref<tw::HoldButton> leftButton, rightButton;
    tw::Ref<tw::HoldButton> accelerator, brakePedal, handbrakeButton;
    // The truck's cameras, handed over by the truck when it starts; may be empty.
    tw::Ref<tw::CameraSwitcher> cameras;

    // The camera-change button: the truck's next camera (nothing without a truck).
    void NextCamera();
    static void describe(tw::Describe<DrivingControls>& d);
};
