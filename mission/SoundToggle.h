#pragma once
// The sound switch of a level's pause panel, on the toggle's object: it shows the saved setting
// whenever the panel opens, and a change does what the menu's switch does (the listener's volume
// and the saved flag), so the truck, the ambience and the clicks follow at once.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/ui/Widgets.h"

class SoundToggle : public tw::Component {
public:
    void onEnable() override;
    // Bound to the toggle's change list.
    void Apply(tw::Toggle* toggle);
    static void describe(tw::Describe<SoundToggle>& d);
};
