#pragma once
// A mud pool: while the truck's body collider (tagged "Vehicle") is inside, its rigid body gets
// the pool's linear drag; leaving the pool clears the drag.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class MudPhysics : public tw::Component {
public:
    int32_t dragValue = 0;

    void onTriggerEnter(tw::Collider& other) override;
    void onTriggerLeave(tw::Collider& other) override;
    static void describe(tw::Describe<MudPhysics>& d);
};
