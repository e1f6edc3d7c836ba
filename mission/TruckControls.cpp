#include "mission/TruckControls.h"

#include "mission/DrivingControls.h"
#include "platform/core/Scene.h"
#include "platform/vehicle/CameraSwitcher.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"
#include "state/Keys.h"

void TruckControls::takeLevelControls() {
    if (steercont || buttoncont) return; // the truck was given its own
    DrivingControls* hud = tw::Engine::current().scene().findObjectOfType<DrivingControls>();
    if (!hud) return; // no on-screen controls in this level: keys and gamepad still drive
    steercont = hud->steercont;
    buttoncont = hud->buttoncont;
    steeringWheel = hud->steeringWheel;
    leftButton = hud->leftButton;
    rightButton = hud->rightButton;
    accelerator = hud->accelerator;
    brakePedal = hud->brakePedal;
    handbrakeButton = hud->handbrakeButton;
    if (!hud->cameras) hud->cameras = object().getComponentInChildren<tw::CameraSwitcher>();
}

void TruckControls::onStart() {
    takeLevelControls();
    activecontrol = steercont;
    std::string mode = tw::Engine::current().prefs().getString(Keys::ControlMode);
    if (mode == "Buttons") {
        steeringKind = SteeringKind::Buttons;
        tw::setActive(activecontrol, false);
        tw::setActive(buttoncont, true);
        activecontrol = buttoncont;
    } else if (mode == "Accel") {
        // Tilt hides the steering wheel and shows no set by itself: the button set keeps the
        // state the level gave it.
        steeringKind = SteeringKind::Tilt;
        tw::setActive(activecontrol, false);
        activecontrol = buttoncont;
    } else {
        // "Str", empty or anything else: the steering wheel.
        steeringKind = SteeringKind::Wheel;
        tw::setActive(activecontrol, false);
        tw::setActive(steercont, true);
        activecontrol = steercont;
    }
    startControls();
}

void TruckControls::describe(tw::Describe<TruckControls>& d) {
    describeInput(d);
    d.field("steercont", &TruckControls::steercont);
    d.field("buttoncont", &TruckControls::buttoncont);
    d.field("activecontrol", &TruckControls::activecontrol);
}
