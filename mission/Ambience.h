#pragma once
// A level's background sound, looping quietly at the listener: wind on snow, birds on mud. The
// mission HUD carries one, so every level has it; `weather` picks ("snow" or "mud"), and left
// empty the level's ground decides (a terrain whose base is snow blows wind, anything else has
// birds). `clip` names any other loop outright.
//
// At start it also applies the saved sound switch to the listener, as the menu does: a level
// opened straight from the command line has not been through the menu.

#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

class Ambience : public tw::Component {
public:
    std::string weather;
    std::string clip;
    float volume = 0.35f;

    // The clip the level plays: `clip`, else by `weather`, else by the ground.
    std::string chosenClip() const;

    void onStart() override;
    void onDisable() override;
    static void describe(tw::Describe<Ambience>& d);

private:
    tw::Ref<tw::AudioSource> source;
};
