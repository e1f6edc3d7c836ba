#include "mission/TruckControls.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"
#include "state/Keys.h"

void TruckControls::onStart() {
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
