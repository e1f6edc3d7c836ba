#pragma once
// An on-screen control held by a finger: a pedal, a steering button. It is held while a touch
// that is down lies inside its RectTransform (a finger sliding from one button to the next moves
// the press with it), or while press() holds it (the Press operation: a button's press list, scripts) until release().
// It reads the touches itself, so several can be held at once by several fingers. Hidden or
// disabled, it is never held.
//
// Its Image is drawn pressed while it is held, or while the control it stands for is worked some
// other way (showHeld(): the keys on the pedals), looked at after every frame's updates.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class HoldButton : public Component {
public:
    bool held() const;

    void press() { latched = true; }
    void release() { latched = false; }
    // Draw it pressed this frame although no finger holds it (the input provider: a key works it).
    void showHeld() { heldElsewhere = true; }
    void onDisable() override;
    void onAfterFrame() override;
    static void describe(Describe<HoldButton>& d);

private:
    bool latched = false;
    bool heldElsewhere = false;
};

} // namespace tw
