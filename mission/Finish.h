#pragma once
// The parking zone: while the truck's parking collider (tagged "park") is inside, the lamp turns
// green and the HUD shows its park button.

#include "mission/CanvasControl.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/render/Material.h"

class Finish : public tw::Component {
public:
    // The lamp material; shared, so every lamp drawn with it changes together.
    tw::Material* ParkLight = nullptr;

    void onStart() override;
    void onTriggerEnter(tw::Collider& other) override;
    void onTriggerLeave(tw::Collider& other) override;
    static void describe(tw::Describe<Finish>& d);

private:
    tw::Ref<CanvasControl> CsControl;
};
