#include "mission/AIControl.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/scene/SceneBuilder.h"
#include "state/Keys.h"

void AIControl::onCreate() { manage = this; }

void AIControl::onStart() {
    // A race track places its own cars (the player's among them); only a level that lists
    // truck templates makes the player's chosen truck at its start point.
    if (CarsPrefabs.empty()) return;
    int32_t i = tw::Engine::current().prefs().getInt(Keys::CurrentVehicle);
    if (i < 0 || static_cast<size_t>(i) >= CarsPrefabs.size()) {
        tw::Log::error("level start: no truck template for truck " + std::to_string(i));
        return;
    }
    tw::Vec3 at;
    tw::Quat facing;
    if (tw::SceneObject* p = startPoint.get()) {
        at = p->transform.position();
        facing = p->transform.rotation();
    }
    tw::SceneBuilder::instantiate(CarsPrefabs[static_cast<size_t>(i)], at, facing);
}

void AIControl::cagır() {
    SoundObjet = object().scene().findWithTag("sound");
    // The sound setting is read here but the level leaves its sound object as it is.
    (void)tw::Engine::current().prefs().getInt(Keys::AudioActive);
}

void AIControl::describe(tw::Describe<AIControl>& d) {
    d.field("controlMode", &AIControl::controlMode);
    d.field("firstAINode", &AIControl::firstAINode);
    d.field("startPoint", &AIControl::startPoint);
    d.field("CarsPrefabs", &AIControl::CarsPrefabs);
    d.field("SoundObjet", &AIControl::SoundObjet);
    d.op("cagır", &AIControl::cagır);
}
