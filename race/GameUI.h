#pragma once
// The race HUD: countdown, lap and drift display, results. This is the part of it the race cars
// read and write each step (the flow flags and the drift, penalty and warning inputs); the
// panels, gauges and results grow on it.

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/describe/Describe.h"

class GameUI : public tw::Component {
public:
    struct GamePlay {
        // The on-screen driving buttons and the tilt-steering controls.
        tw::Ref<tw::SceneObject> buttonsUI;
        tw::Ref<tw::SceneObject> accelUI;
        static void describe(tw::Describe<GamePlay>& d) {
            d.field("buttonsUI", &GamePlay::buttonsUI);
            d.field("accelUI", &GamePlay::accelUI);
        }
    };
    struct Panels {
        GamePlay gamePlay;
        static void describe(tw::Describe<Panels>& d) { d.field("gamePlay", &Panels::gamePlay); }
    };

    // The HUD of the running race.
    static inline tw::Ref<GameUI> manage;

    Panels panels;

    // Drift counting: allowed, and the running counter (raised by the player's car while it
    // slides).
    bool canDrift = false;
    int driftAmount = 0;
    float penaltyTime = 0;
    bool gameStarted = false;
    bool gamePaused = false;
    bool gameFinished = false;
    // Set by the race car logic: off the track, going the wrong way, a braking node ahead.
    bool carPenalty = false;
    bool carWrongWay = false;
    bool carBrakeWarning = false;

    void onCreate() override { manage = this; }
    static void describe(tw::Describe<GameUI>& d) { d.field("panels", &GameUI::panels); }
};
