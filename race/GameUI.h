#pragma once
// The race HUD and flow: the start countdown, lap and best time, penalty, wrong-way and brake
// signs, drift scoring with its multiplier, the car's gauges, pause with the sound switches,
// restart and menu through a faded background load, and the results panel that pays the prize and
// keeps the best time, the stars and the progress.
//
// Sections: scene references (the panel records), state, the player's car as read each frame,
// operations, the per-frame steps.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/render/Animator.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Widgets.h"

class GameUI : public tw::Component {
public:
    // ---- Scene references
    struct GameStart {
        tw::Ref<tw::SceneObject> root;
        // The countdown label; its object carries the audio source the beeps play on.
        tw::Ref<tw::Text> startTimeUI;
        tw::Ref<tw::SceneObject> loading;
        tw::Ref<tw::Image> loadingBar;
        tw::Ref<tw::Animator> FadeBackGround;
        static void describe(tw::Describe<GameStart>& d);
    };
    struct GamePlay {
        tw::Ref<tw::SceneObject> root;
        tw::Ref<tw::SceneObject> buttonsUI, accelUI;
        tw::Ref<tw::Image> wrongWay, driftWheel, brakeWarning;
        tw::Ref<tw::Text> currentTime, bestTime;
        tw::Ref<tw::Text> driftCoins, driftText, driftXText;
        tw::Ref<tw::Text> penaltyText;
        // "2/6": the player's place among the cars.
        tw::Ref<tw::Text> placeText;
        static void describe(tw::Describe<GamePlay>& d);
    };
    struct GamePuased {
        tw::Ref<tw::SceneObject> root;
        tw::Ref<tw::Toggle> audioToggle, musicToggle;
        static void describe(tw::Describe<GamePuased>& d);
    };
    struct StarClass {
        // Seconds, set per track: a lap under StarNTime earns N stars.
        float Star1Time = 0, Star2Time = 0, Star3Time = 0;
        tw::Ref<tw::Image> Star1, Star2, Star3;
        static void describe(tw::Describe<StarClass>& d);
    };
    struct GameFinish {
        tw::Ref<tw::SceneObject> root;
        tw::Ref<tw::Text> yourTime, penaltyTime, bestTime, racePrize, driftPrize, totalPrize;
        tw::Ref<tw::Text> placeText;
        StarClass stars;
        static void describe(tw::Describe<GameFinish>& d);
    };
    struct Panels {
        GameStart gameStart;
        GamePlay gamePlay;
        GamePuased gamePuased;
        GameFinish gameFinish;
        static void describe(tw::Describe<Panels>& d);
    };
    struct CarUI {
        tw::Ref<tw::Image> tachometerNeedle, barShiftGUI;
        tw::Ref<tw::Text> speedText, GearText;
        static void describe(tw::Describe<CarUI>& d);
    };
    struct Sounds {
        tw::Ref<tw::AudioSource> music;
        // Clip names: each countdown number, and the start.
        std::string countDown = "beep", countStart = "beep";
        // The start is the countdown's beep an octave up unless it has a clip of its own.
        float countStartPitch = 2;
        static void describe(tw::Describe<Sounds>& d);
    };

    // The star limits of each track (the HUD template is shared): the row of the running scene's
    // build index is copied into the results panel's limits on creation.
    struct TrackStars {
        int32_t buildIndex = 0;
        float Star1Time = 0, Star2Time = 0, Star3Time = 0;
        static void describe(tw::Describe<TrackStars>& d);
    };
    std::vector<TrackStars> trackStars;

    Panels panels;
    CarUI carUI;
    Sounds sounds;

    // ---- State
    static inline tw::Ref<GameUI> manage;
    int32_t totalDriftCoins = 0;
    int32_t earnCoins = 0;
    int32_t totalEarnCoins = 0;
    bool canDrift = false;
    // Raised by the car while it slides with canDrift set; cleared with canDrift when it stops.
    int32_t driftAmount = 0;
    float penaltyTime = 0;
    bool gameStarted = false;
    bool gamePaused = false;
    bool gameRest = false;
    // Set by the player's car when it completes its first lap.
    bool gameFinished = false;
    int32_t racePrize = 0, totalPrize = 0;
    int32_t currentLevelNumber = 0;
    float menuLoadTime = 0;
    std::shared_ptr<tw::SceneLoad> sceneLoadingOperation;
    float timerDrift = 1;
    bool carPenalty = false, carWrongWay = false, carBrakeWarning = false;
    int32_t gearst = 0;
    float thisAngle = -150;
    float startTimer = 1;
    int32_t startCont = 3;
    // Stars of this run (the results show these; the store keeps the best).
    int32_t starsEarned = 0;

    // ---- The player's car, as the HUD reads it each frame
    struct CarReadings {
        int32_t currentGear = 0;
        float speed = 0, motorRPM = 0, powerShift = 0;
        // Seconds of the running lap, and the best lap (0: none yet).
        float playerCurrentTime = 0, playerBestTime = 0;
        // 1-based place among `cars` cars; 0 when not known.
        int32_t place = 0, cars = 0;
    };
    // Fills the readings of the player's car; false when there is none (the HUD then shows a car
    // at rest). Unset, the HUD reads AIControl.CurrentVehicle; tests put a stand-in here.
    static inline std::function<bool(CarReadings&)> readPlayerCar;
    static bool readCurrentVehicle(CarReadings& r);
    CarReadings car;

    // ---- Operations
    void PauseGame();
    void ResumeGame();
    void RestartGame();
    void MainMenu();
    void DisableAudio(tw::Toggle* toggle);
    // The HUD's camera button: the next view of the race camera.
    void CameraSwitch();
    void DisableMusic(tw::Toggle* toggle);
    static std::string FormatSeconds(float elapsed);
    // The track prize for a finish with `stars` stars on the track of build index `buildIndex`,
    // in single precision as the payout is reckoned (7799 for three stars on index 13).
    static int32_t prizeFor(int buildIndex, int stars);

    tw::Routine LoadLevelGame(float waitTime);
    tw::Routine LoadLevelAsync();

    void onCreate() override;
    void onDestroy() override;
    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<GameUI>& d);

    // ---- The per-frame steps (public for tests)
    void StartingGameTimer(float dt);
    void ShowCarUI();
    void driftScoring(float dt);
    void finishRace();

private:
    void updateLoadingBar(float dt);
    void leave(int buildIndex);
    void abandonLoad(const std::string& why);
    int buildIndex() const;
};
