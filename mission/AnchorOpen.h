#pragma once
// An anchor point's marker: the ring drawn round a winch anchor while the winch is open, so the
// player sees what a tap can hook. The HUD's winch controls switch the renderer on and off.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {
class MeshRenderer;
}

class AnchorOpen : public tw::Component {
public:
    tw::Ref<tw::MeshRenderer> anchorObject;

    void OpenAnchorPoint();
    void CloseAnchorPoint();
    static void describe(tw::Describe<AnchorOpen>& d);
};
