#pragma once
// The free-cash panel: while `iswached` is set it is kept open; its collect button closes it and
// pays `odulsayı` (the video's own payout is odulluReklam's).

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

class GetFreeCash : public tw::Component {
public:
    tw::Ref<tw::SceneObject> getfreecashPanel;
    // While true the panel is forced open, every frame.
    bool iswached = false;
    // Cash paid by the collect button; scene data (0: it only closes the panel).
    int32_t odulsayı = 0;

    void onFrame() override;
    void GetButton();

    static void describe(tw::Describe<GetFreeCash>& d);
};
