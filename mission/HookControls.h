#pragma once
// The HUD's grappling-hook controls. The truck is made from its template when the level starts,
// so its hook cannot name the HUD's controls; this component finds the truck's hook and works it:
//  - the hook button (a Button whose click calls Aim) arms the hook, so the next tap on the level
//    fixes the target; it is drawn pressed while the hook waits for that tap;
//  - the reel control (a HoldButton) reels the truck in, one step a frame, while it is held;
//  - the release button (a Button whose click calls Release) brings the hook in.
// The reel and release controls are shown only while the hook is out.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {
class HoldButton;
}
class kanca;

class HookControls : public tw::Component {
public:
    tw::Ref<tw::SceneObject> aimButton;
    tw::Ref<tw::HoldButton> reelButton;
    tw::Ref<tw::SceneObject> releaseButton;
    // The hook worked: the first one in the level, looked for until found (the truck's, made at
    // level start; tests may set it).
    tw::Ref<kanca> hook;

    void Aim();
    void Release();

    void onStart() override;
    void onFrame() override;
    void onAfterFrame() override;
    static void describe(tw::Describe<HookControls>& d);

private:
    kanca* found();
    void showOut(bool out);
    bool shownOut = true;
};
