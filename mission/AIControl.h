#pragma once
// The level's bootstrap: puts the truck the player chose in the garage at the level's start point.

#include <vector>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class VehicleControl;

class AIControl : public tw::Component {
public:
    enum class ControlMode : int32_t { Simple = 1, Mobile = 2 };

    // The bootstrap of the running level.
    static inline tw::Ref<AIControl> manage;
    // The player's race car, read by the race HUD; the car scene data marks as the player's puts
    // itself here when it is created.
    static inline tw::Ref<VehicleControl> CurrentVehicle;

    ControlMode controlMode = ControlMode::Simple;
    tw::Ref<tw::SceneObject> firstAINode;
    tw::Ref<tw::SceneObject> startPoint;
    // One truck template per truck index, in the garage's order.
    std::vector<tw::TemplateRef> CarsPrefabs;
    tw::Ref<tw::SceneObject> SoundObjet;

    void onCreate() override;
    void onStart() override;
    // Finds the level's sound object (tagged "sound").
    void cagır();
    static void describe(tw::Describe<AIControl>& d);
};
