#pragma once
// The HUD's winch controls: the open-winch button, and once open the close button and a group
// with the pull-factor slider and the held PULL control. Opening turns the winch mode on and
// shows every anchor's marker; closing turns it off (the truck's winch lets go on its next frame),
// puts the slider back to 0 and hides the markers.
//
// The truck is made after the HUD is loaded, so the PULL control's press and release come here
// (Pull, rele) and go on to the winch of the truck in the level.

#include <vector>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {
class Slider;
}
class AnchorOpen;

class winchUI : public tw::Component {
public:
    tw::Ref<tw::Slider> slider;
    tw::Ref<tw::SceneObject> sliderButton;       // the slider and the PULL control
    tw::Ref<tw::SceneObject> winchButton;        // opens the winch
    tw::Ref<tw::SceneObject> winchCloseButton;   // closes it
    std::vector<tw::Ref<AnchorOpen>> anchorOpen; // gathered at start

    void onStart() override;
    void CalculateWinchCount();
    void OpenSlider();
    void CloseSlider();
    // The PULL control's press and release, for the truck's winch.
    void Pull();
    void rele();
    static void describe(tw::Describe<winchUI>& d);

private:
    void showMarkers(bool on);
};
