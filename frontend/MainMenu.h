#pragma once
// The menu scene's one controller: start-up (restoring settings, progress and the garage from the
// saved state, seeding first-run values), the panels, the settings, the garage (browsing, buying,
// painting, the turning stage) and the level lists with the level start behind the loading bar.
//
// Sections of MainMenu.cpp: start-up; panels and settings; garage; level lists and loading;
// the per-frame steps.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/render/Animator.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Widgets.h"

class MainMenu : public tw::Component {
public:
    enum class Panels : int32_t {
        MainMenu = 0,
        SelectVehicle = 1,
        selectMod = 2,
        Settings = 3,
        SelectLevel = 4,
        SelectLevelsnow = 5,
    };

    struct MenuPanels {
        tw::Ref<tw::SceneObject> MainMenu, SelectVehicle, SelectLevel, SelectLevelsnow, EnoughMoney, Settings,
            SelectMod;
        static void describe(tw::Describe<MenuPanels>& d);
    };

    struct MenuGUI {
        tw::Ref<tw::Text> GameScore, VehicleName, VehiclePrice;
        tw::Ref<tw::Slider> VehicleSpeed, VehicleBraking, VehicleNitro;
        tw::Ref<tw::Slider> sensitivity;
        tw::Ref<tw::Toggle> audio, music, vibrateToggle;
        tw::Ref<tw::Toggle> ButtonMode, AccelMode, StrMode;
        tw::Ref<tw::Image> wheelColor, smokeColor;
        tw::Ref<tw::Image> loadingBar;
        tw::Ref<tw::SceneObject> loading;
        tw::Ref<tw::SceneObject> customizeVehicle, buyNewVehicle;
        tw::Ref<tw::SceneObject> checkLow, checkMed, checkHigh, checkUltra;
        tw::Ref<tw::SceneObject> activecheck;
        static void describe(tw::Describe<MenuGUI>& d);
    };

    // Display ratings of a truck; each bar shows value / 100.
    struct VehiclePower {
        float speed = 80;
        float braking = 1000;
        float nitro = 10;
        static void describe(tw::Describe<VehiclePower>& d);
    };

    struct VehicleSetting {
        std::string name = "Vehicle 1";
        int32_t price = 20000;
        tw::Ref<tw::SceneObject> vehicle;
        tw::Material* ringMat = nullptr;
        tw::Material* smokeMat = nullptr;
        VehiclePower vehiclePower;
        bool Bought = false;
        static void describe(tw::Describe<VehicleSetting>& d);
    };

    struct StarClass {
        tw::Ref<tw::Image> Star1, Star2, Star3;
        static void describe(tw::Describe<StarClass>& d);
    };

    struct LevelSetting {
        bool locked = true;
        tw::Ref<tw::Button> panel;
        tw::Ref<tw::Text> bestTime;
        tw::Ref<tw::Image> lockImage;
        StarClass stars;
        static void describe(tw::Describe<LevelSetting>& d);
    };

    struct EnterLoading {
        tw::Ref<tw::SceneObject> EnterPanel;
        tw::Ref<tw::Image> loadingImage;
        float loadCount = 0;
        float enterkatsayi = 20;
        bool isLoaded = false;
        static void describe(tw::Describe<EnterLoading>& d);
    };

    // Fields, in the order the menu declares them.
    int32_t gameScore = 0;
    float cameraRotateSpeed = 5;
    tw::Ref<tw::Animator> FadeBackGround;
    tw::Ref<tw::AudioSource> menuMusic;
    tw::Ref<tw::SceneObject> vehicleRoot;
    std::vector<tw::Material*> allRestMaterials;
    MenuPanels menuPanels;
    MenuGUI menuGUI;
    std::vector<VehicleSetting> vehicleSetting;
    std::vector<LevelSetting> levelSetting;
    std::vector<LevelSetting> levelSetting2;
    // Build indices of levels whose scene has no way out yet (no HUD to finish, pause or leave
    // by): their entries stay locked whatever the progress, and they are never started.
    std::vector<int32_t> closedLevels;
    // Locks the entries of closedLevels (start-up, after the progress has opened entries).
    void lockClosedLevels();
    EnterLoading loadingEnter;
    Panels activePanel = Panels::MainMenu;
    float x = 0;
    // The truck on the stage (an entry of vehicleSetting), or null.
    VehicleSetting* currentVehicle = nullptr;
    int32_t currentVehicleNumber = 0;
    int32_t currentLevelNumber = 0;
    tw::Color mainColor;
    bool startingGame = false;
    std::shared_ptr<tw::SceneLoad> sceneLoadingOperation;

    // Start-up and the per-frame steps.
    void onCreate() override;
    void onFrame() override;

    // Panels and settings (bound to the menu's buttons, toggles and slider).
    void CurrentPanel(int32_t current);
    void SettingActive(bool active);
    void ClickExitButton();
    void QualitySetting(int32_t quality);
    void EditSensitivity();
    void DisableAudioButton(tw::Toggle* toggle);
    void DisableMusicButton(tw::Toggle* toggle);
    void DisableVibration(tw::Toggle* toggle);
    void ControlModeButtons(tw::Toggle* toggle);
    void ControlModeAccel(tw::Toggle* toggle);
    void ControlModeStr(tw::Toggle* toggle);
    void EraseSave();

    // Garage.
    void NextVehicle();
    void PreviousVehicle();
    void BuyVehicle();
    void ActiveWheelColor(tw::Image* palette);
    void ActiveSmokeColor(tw::Image* palette);
    void OutCustomizeVehicle();
    void ActiveCurrentColor(tw::Image* swatch);
    void RandomColor();

    // Level lists and loading.
    void currentLevel(int32_t current);
    void StartGame();
    tw::Routine LoadLevelGame(float waitTime);
    tw::Routine LoadLevelAsync();
    tw::Routine LoadLMenuAsync();

    static void describe(tw::Describe<MainMenu>& d);

private:
    // The settings panel's check mark for a quality level (1 to 4); none for any other.
    tw::Ref<tw::SceneObject> qualityMark(int level) const;
    // The truck at `index`, or null when the list has none there.
    VehicleSetting* truckAt(int32_t index);
    // Shows only the truck at `index` on the stage.
    void showOnly(int32_t index);
    void stepVehicle(int step);
    // The build index of the selected level, or nothing when the selection names no entry of the
    // first list.
    std::optional<int32_t> levelBuildIndex() const;
    // The image the fade animates, or null.
    tw::Image* fadeImage() const;
    bool isClosed(int32_t buildIndex) const;
    // A level start that cannot go on: the loading panel and the fade go away, the menu takes taps
    // again and the start button works again; `why` goes to the log.
    void abandonStart(const std::string& why);
    void updateSplashBar(float dt);
    void updateLoadingBar(float dt);
    void updateGarageDisplay();
    void turnStage(float dt);
};
