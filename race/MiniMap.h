#pragma once
// Keeps the mini-map's top-down camera over the player's car, turned with its heading, at a fixed
// height above the map's plane.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class MiniMap : public tw::Component {
public:
    tw::Ref<tw::SceneObject> mapPlane;
    tw::Ref<tw::SceneObject> miniMapCamera;
    // The car followed when set (tests); otherwise the player's car, AIControl.CurrentVehicle.
    static inline tw::Ref<tw::SceneObject> playerCar;

    void onFrame() override;
    static void describe(tw::Describe<MiniMap>& d);
};
