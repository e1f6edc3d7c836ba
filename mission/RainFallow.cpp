#include "mission/RainFallow.h"

#include "platform/core/Scene.h"

void RainFallow::onStart() {
    // The truck is made by the level's start a moment after the scene; the effect moves half a
    // second after it is found, once it stands on its wheels.
    invoke(
        [this] {
            truck = object().scene().findWithTag("Vehicle");
            invoke(
                [this] {
                    tw::SceneObject* effect = Effect.get();
                    tw::SceneObject* t = truck.get();
                    if (effect && t) effect->setParent(t, true);
                },
                0.5f);
        },
        1.5f);
}

void RainFallow::describe(tw::Describe<RainFallow>& d) { d.field("Effect", &RainFallow::Effect); }
