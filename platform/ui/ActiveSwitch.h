#pragma once
// Lets a button show or hide a panel (a notice's OK button, a close cross) without game code:
// bindings call these operations on the switch sitting on the panel itself.

#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"
#include "platform/describe/Describe.h"

namespace tw {

class ActiveSwitch : public Component {
public:
    void Show() { object().setActive(true); }
    void Hide() { object().setActive(false); }
    void SetActive(bool active) { object().setActive(active); }

    static void describe(Describe<ActiveSwitch>& d) {
        d.op("Show", &ActiveSwitch::Show);
        d.op("Hide", &ActiveSwitch::Hide);
        d.op("SetActive", &ActiveSwitch::SetActive);
    }
};

} // namespace tw
