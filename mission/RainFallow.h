#pragma once
// Makes the level's weather (rain or falling snow: `Effect`, an object with its particles and
// its sound) follow the truck: two seconds of game time after the level starts it looks for the
// truck by its "Vehicle" tag and then moves the effect under it, keeping where the effect is
// in the world. A truck made later than that is not followed; with no truck, or no effect, the
// effect stays where it is. The waits count scaled time, so a pause holds them.

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/describe/Describe.h"

class RainFallow : public tw::Component {
public:
    tw::Ref<tw::SceneObject> Effect;

    // The truck once found (missing before, and if none was found).
    tw::SceneObject* followed() const { return truck.get(); }

    void onStart() override;
    static void describe(tw::Describe<RainFallow>& d);

private:
    tw::Ref<tw::SceneObject> truck;
};
