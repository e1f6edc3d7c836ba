// Scenario tests of the menu scene as it ships: start-up from the saved state (and the first-run
// seeding), the panels and settings, the garage (browsing, buying, painting, the turning stage),
// the level list and the start of a level behind the loading bar, the splash and erasing the save.
//
// Every case loads the real menu through the scene manager, seeds the in-memory store first where
// it needs saved values, and then plays it the way a player does: taps on the scene's buttons and
// toggles, or MainMenu's operations where no control reaches the case. The store commits at the
// end of each frame, but reading it gives the in-memory values at once.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frontend/FormatSecondsScript.h"
#include "frontend/MainMenu.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Calendar.h"
#include "platform/system/Quality.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "state/Keys.h"
#include "state/PrefsX.h"
#include "tests/TestWorld.h"

namespace tw {
static void PrintTo(const Color& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
} // namespace tw

namespace {

using tw::Color;
using Value = tw::PreferenceStore::Value;
using Entries = std::map<std::string, Value>;

constexpr float kFrame = 1.0f / 60.0f;

// The three trucks of the garage, in truck-index order.
const char* const kTrucks[] = {"Stage/VehicleRoot/Pickup", "Stage/VehicleRoot/Ranger", "Stage/VehicleRoot/Hauler"};
constexpr int32_t kRangerPrice = 25000;

const Color kStarUnlit{0.25f, 0.25f, 0.25f, 1};
const Color kSelected{1, 1, 1, 1}, kOpen{0.3f, 0.3f, 0.3f, 1}, kLocked{1, 0.5f, 0.5f, 1};
const Color kDefaultSmoke{0.8f, 0.8f, 0.8f, 0.2f};

std::string show(const Entries& entries) {
    std::ostringstream out;
    for (const auto& [key, value] : entries) {
        out << key << "=";
        std::visit([&](const auto& v) { out << v; }, value);
        out << (std::holds_alternative<float>(value) ? "f " : " ");
    }
    return out.str();
}

testing::AssertionResult sameColor(Color actual, Color expected, float tolerance = 1e-5f) {
    if (std::fabs(actual.r - expected.r) <= tolerance && std::fabs(actual.g - expected.g) <= tolerance &&
        std::fabs(actual.b - expected.b) <= tolerance && std::fabs(actual.a - expected.a) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(actual) << " is not "
                                       << testing::PrintToString(expected);
}

// What a fresh install holds after the menu's start-up and first frame, and nothing else.
// The daily reward's first check offers the first day's reward and dates it today.
const tw::CalendarDate kMenuToday{2026, 3, 14};
Entries firstRunKeys() {
    return {
        {"BoughtVehicle0", int32_t{1}},
        {"ControlMode", std::string("Str")},
        {"CurrentLevelNumber", int32_t{0}},
        {"CurrentVehicle", int32_t{0}},
        {"GameScore", int32_t{0}},
        {"QualitySettings", int32_t{1}},
        {"Sensitivity", 1.0f},
        {"PlayeOldDate", std::string("2026-03-14")},
        {"PlayGameCount", int32_t{1}},
        {"DailyRewardPending", int32_t{1}},
    };
}

// The menu scene, live, in a world of its own. The process-wide values the menu sets (quality,
// listener, touches) are put back when it goes, so one case cannot leak into the next.
class MenuScene {
public:
    MenuScene() : previousRoot(tw::Assets::root()), previousQuality(tw::Quality::level()) {
        tw::Assets::setRoot(sourceAssets());
        std::string error;
        // A fresh library each time: materials are process-wide and keep what the last case painted.
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) ADD_FAILURE() << error;
        if (!manager.loadBuildList(tw::Assets::path("build.json"), error)) ADD_FAILURE() << error;
        tw::Input::reset();
        tw::AudioListener::setVolume(1);
        tw::AudioListener::setPaused(false);
        tw::Calendar::setToday(kMenuToday);
    }
    ~MenuScene() {
        tw::Calendar::setToday(std::nullopt);
        if (pointerOn) world.engine.removeSubsystem(&ui);
        tw::Input::reset();
        tw::AudioListener::setVolume(1);
        tw::AudioListener::setPaused(false);
        tw::Quality::setLevel(previousQuality);
        tw::Quality::clearExpensiveChanges();
        tw::Assets::setRoot(previousRoot);
    }
    MenuScene(const MenuScene&) = delete;
    MenuScene& operator=(const MenuScene&) = delete;

    tw::PreferenceStore& store() { return world.store; }

    // Opens the menu (build index 0) as the game does at launch; its start-up runs here.
    void open() {
        std::string error;
        if (!manager.openNow(0, error)) throw std::runtime_error("the menu does not open: " + error);
    }
    void frames(int n) { world.frames(n, kFrame); }
    void seconds(double s) { frames(static_cast<int>(std::lround(s / kFrame))); }

    // The object at `path` from the scene root; a missing one fails the case (never a null).
    tw::SceneObject& at(std::string_view path) {
        tw::SceneObject* o = world.scene().findByPath(path);
        if (!o) throw std::runtime_error("no object " + std::string(path) + " in the scene");
        return *o;
    }
    template <class T> T& get(std::string_view path) {
        T* c = at(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + std::string(path));
        return *c;
    }
    MainMenu& menu() { return get<MainMenu>("Menu"); }
    bool has(std::string_view path) { return world.scene().findByPath(path) != nullptr; }
    bool active(std::string_view path) { return at(path).activeSelf(); }
    // A tap as the pointer would give it: false when nothing took it (hidden, disabled).
    bool tap(std::string_view path) { return tw::EventSystem::instance().tap(at(path)); }
    // From here on the pointer reaches the menu as it does in the game: through the UI's
    // hit-testing, so whatever is in front at a point takes a tap there.
    void usePointer() {
        if (pointerOn) return;
        tw::Input::setScreenSize({1280, 720}); // the canvas's own size: canvas units are pixels
        world.engine.addSubsystem(&ui);
        pointerOn = true;
    }
    // A finger's tap at the middle of `path`'s rectangle: down in one frame, up in the next.
    void pointerTap(std::string_view path) {
        tw::UiRect r = get<tw::RectTransform>(path).canvasRect();
        tw::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
        tw::Input::beginFrame();
        tw::Input::pointerDown(at);
        frames(1);
        tw::Input::beginFrame();
        tw::Input::pointerUp(at);
        frames(1);
        tw::Input::beginFrame();
    }
    // Taps that must land, as a player's path through the menu.
    void press(std::string_view path) {
        if (!tap(path)) throw std::runtime_error("the tap on " + std::string(path) + " was not taken");
    }
    static tw::Material& material(const std::string& name) {
        tw::Material* m = tw::MaterialLibrary::instance().find(name);
        if (!m) throw std::runtime_error("no material " + name);
        return *m;
    }
    // Opens the menu and goes to the garage, a frame on: the pickup on the stage, its paint to choose.
    void openGarage() {
        open();
        press("Canvas/Title/GarageButton");
        frames(1);
    }
    // Which of the garage's colour palettes are shown: "none", "wheels", "smoke" or "both".
    std::string palettesShown() {
        const bool wheels = active("Canvas/Garage/Customize/WheelPalette");
        const bool smoke = active("Canvas/Garage/Customize/SmokePalette");
        return wheels && smoke ? "both" : wheels ? "wheels" : smoke ? "smoke" : "none";
    }
    // Index of the one truck on the stage, -1 when none or more than one is shown.
    int shownTruck() {
        int shown = -1, count = 0;
        for (int i = 0; i < 3; ++i)
            if (active(kTrucks[i])) shown = i, ++count;
        return count == 1 ? shown : -1;
    }

    TestWorld world;
    tw::SceneManager manager{world.engine};

private:
    tw::UiRenderer ui;
    bool pointerOn = false;
    std::string previousRoot;
    int previousQuality;
};

class MainMenuTest : public testing::Test {
protected:
    MenuScene m;
};

// ---- Start-up and first run

TEST_F(MainMenuTest, FreshInstallSeedsExactlyTheFirstRunKeysAndUndoesWhatALevelLeftBehind) {
    // A level left the game paused and silent.
    tw::Time::setScale(0);
    tw::AudioListener::setPaused(true);
    m.world.engine.targetFrameRate = 60;

    m.open();
    EXPECT_EQ(tw::Time::scale(), 1.0f);
    EXPECT_FALSE(tw::AudioListener::paused());
    EXPECT_EQ(m.world.engine.targetFrameRate, 500);

    m.frames(1);
    EXPECT_EQ(m.store().entries(), firstRunKeys()) << show(m.store().entries());

    // What the player sees: the title, the first truck, Low quality, the steering wheel.
    EXPECT_TRUE(m.active("Canvas/Title"));
    for (const char* panel : {"Canvas/Garage", "Canvas/LevelList", "Canvas/SnowList", "Canvas/ModeSelect",
                              "Canvas/Settings", "Canvas/EnoughMoney", "Canvas/Loading"})
        EXPECT_FALSE(m.active(panel)) << panel;
    EXPECT_TRUE(m.active("Canvas/Splash"));
    EXPECT_EQ(m.shownTruck(), 0);
    EXPECT_EQ(m.get<tw::Text>("Canvas/Balance/Amount").text, "0");
    EXPECT_TRUE(m.active("Canvas/Settings/LowButton/Check"));
    EXPECT_TRUE(m.get<tw::Toggle>("Canvas/Settings/StrToggle").isOn());
    EXPECT_EQ(m.get<tw::Slider>("Canvas/Settings/Sensitivity").value(), 1.0f);
    EXPECT_EQ(tw::AudioListener::volume(), 1.0f);

    // Idling on the title (splash closing included) writes nothing more.
    m.seconds(6);
    EXPECT_EQ(m.store().entries(), firstRunKeys()) << show(m.store().entries());
}

TEST(MainMenuStartUp, StoredQualitySelectsOneMarkAndAppliesTheLevelOrLeavesEverything) {
    const char* const marks[] = {"Canvas/Settings/LowButton/Check", "Canvas/Settings/MedButton/Check",
                                 "Canvas/Settings/HighButton/Check", "Canvas/Settings/UltraButton/Check"};
    struct Case {
        int32_t stored;
        int mark; // index into marks; -1: none shown
        int32_t storedAfter;
        int level; // the platform's level afterwards (2 was in force before the menu started)
    };
    const Case cases[] = {
        {0, 0, 1, 1}, {1, 0, 1, 1},  {2, 1, 2, 2},  {3, 2, 3, 3},
        {4, 3, 4, 4}, {5, -1, 5, 2}, {7, -1, 7, 2}, {-1, -1, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("QualitySettings " + std::to_string(c.stored));
        MenuScene m;
        tw::Quality::setLevel(2);
        tw::Quality::clearExpensiveChanges();
        m.store().setInt(Keys::QualitySettings, c.stored);
        m.open();
        m.frames(1);

        EXPECT_EQ(m.store().getInt(Keys::QualitySettings), c.storedAfter);
        EXPECT_EQ(tw::Quality::level(), c.level);
        EXPECT_EQ(tw::Quality::expensiveChangesPending(), c.mark >= 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.active(marks[i]), i == c.mark) << marks[i];
        // With no mark chosen the scene's own stays the one the next choice hides.
        const char* expectedActive = c.mark >= 0 ? marks[c.mark] : marks[0];
        EXPECT_EQ(m.menu().menuGUI.activecheck.get(), &m.at(expectedActive));
    }
}

TEST(MainMenuStartUp, StoredSteeringModeTurnsOnItsToggleAndAnEmptyOneBecomesTheWheel) {
    struct Case {
        const char* stored;
        bool str, buttons, accel; // toggles afterwards
        const char* storedAfter;
    };
    const Case cases[] = {
        {"", true, false, false, "Str"},
        {"Str", true, false, false, "Str"},
        {"Buttons", false, true, false, "Buttons"},
        {"Accel", false, false, true, "Accel"},
        // An unknown mode changes no toggle (the scene's wheel stays on) and is kept as it is.
        {"Tilt", true, false, false, "Tilt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ControlMode \"") + c.stored + "\"");
        MenuScene m;
        if (*c.stored) m.store().setString(Keys::ControlMode, c.stored);
        m.open();
        m.frames(1);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/StrToggle").isOn(), c.str);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/ButtonsToggle").isOn(), c.buttons);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/AccelToggle").isOn(), c.accel);
        EXPECT_EQ(m.store().getString(Keys::ControlMode), c.storedAfter);
    }
}

TEST(MainMenuStartUp, StoredSensitivityAndSoundSwitchesAreShownAndKept) {
    struct Case {
        float sensitivity;
        int32_t audio, music, vibration; // stored "disabled" flags
        float slider, sensitivityAfter;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0, 1.0f, 1.0f}, // 0.0 counts as never set
        {0.35f, 1, 1, 1, 0.35f, 0.35f},
        {1.7f, 1, 0, 1, 1.7f, 1.7f},
        {0.5f, 0, 1, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Sensitivity " + std::to_string(c.sensitivity) + ", flags " + std::to_string(c.audio) +
                     std::to_string(c.music) + std::to_string(c.vibration));
        MenuScene m;
        m.store().setFloat(Keys::Sensitivity, c.sensitivity);
        m.store().setInt(Keys::AudioActive, c.audio);
        m.store().setInt(Keys::MusicActive, c.music);
        m.store().setInt(Keys::VibrationActive, c.vibration);
        tw::AudioListener::setVolume(0.5f); // neither value, so the menu's own setting shows
        m.open();
        m.frames(1);

        EXPECT_FLOAT_EQ(m.get<tw::Slider>("Canvas/Settings/Sensitivity").value(), c.slider);
        EXPECT_FLOAT_EQ(m.store().getFloat(Keys::Sensitivity), c.sensitivityAfter);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/AudioToggle").isOn(), c.audio == 0);
        EXPECT_EQ(tw::AudioListener::volume(), c.audio == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/MusicToggle").isOn(), c.music == 0);
        EXPECT_EQ(m.get<tw::AudioSource>("MenuMusic").mute, c.music != 0);
        EXPECT_EQ(m.get<tw::Toggle>("Canvas/Settings/VibrateToggle").isOn(), c.vibration == 0);
        // Setting the widgets fires their bindings, which write back what was just read.
        EXPECT_EQ(m.store().getInt(Keys::AudioActive), c.audio);
        EXPECT_EQ(m.store().getInt(Keys::MusicActive), c.music);
        EXPECT_EQ(m.store().getInt(Keys::VibrationActive), c.vibration);
    }
}

TEST(MainMenuStartUp, StoredColoursPaintTheTrucksAndMissingOrZeroOnesGiveTheDefaults) {
    MenuScene m;
    // Whatever a level or an earlier visit left on the materials.
    for (const char* ring : {"RingPickup", "RingRanger", "RingHauler"})
        MenuScene::material(ring).setColor("_DiffuseColor", {0.5f, 0, 0, 1});
    for (const char* smoke : {"SmokePickup", "SmokeRanger", "SmokeHauler"})
        MenuScene::material(smoke).setColor("_TintColor", {0, 0.5f, 0, 1});
    const Color ranger{0.2f, 0.4f, 0.6f, 0.9f}, haulerSmoke{0.1f, 0.9f, 0.1f, 0.2f};
    ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleWheelsColor(1), ranger));
    ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleWheelsColor(2), Color{0, 0, 0, 0}));    // all zero: none saved
    ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleSmokeColor(0), Color{1e-6f, 0, 0, 0})); // nearly zero: none
    ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleSmokeColor(2), haulerSmoke));
    m.open();

    EXPECT_TRUE(sameColor(MenuScene::material("RingPickup").getColor("_DiffuseColor"), Color::white()));
    EXPECT_TRUE(sameColor(MenuScene::material("RingRanger").getColor("_DiffuseColor"), ranger));
    EXPECT_TRUE(sameColor(MenuScene::material("RingHauler").getColor("_DiffuseColor"), Color::white()));
    EXPECT_TRUE(sameColor(MenuScene::material("SmokePickup").getColor("_TintColor"), kDefaultSmoke));
    EXPECT_TRUE(sameColor(MenuScene::material("SmokeRanger").getColor("_TintColor"), kDefaultSmoke));
    EXPECT_TRUE(sameColor(MenuScene::material("SmokeHauler").getColor("_TintColor"), haulerSmoke));
    // Ring materials read one colour under both names, so the restored colour is also what the
    // palette's name reads: a picked colour still shows after a restart.
    EXPECT_TRUE(sameColor(MenuScene::material("RingRanger").getColor("_Color"), ranger));
}

TEST(MainMenuStartUp, StoredTruckIsShownWhenItNamesOneAndTheFirstOtherwise) {
    struct Case {
        int32_t stored;
        int shown;
    };
    // 7 and -1 name no truck of the garage (a shorter list, a damaged store).
    const Case cases[] = {{0, 0}, {2, 2}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("CurrentVehicle " + std::to_string(c.stored));
        MenuScene m;
        m.store().setInt(Keys::BoughtVehicle(2), 1);
        m.store().setInt(Keys::CurrentVehicle, c.stored);
        m.open();
        m.frames(1);
        EXPECT_EQ(m.shownTruck(), c.shown);
        EXPECT_EQ(m.menu().currentVehicleNumber, c.shown);
        EXPECT_EQ(m.menu().currentVehicle, &m.menu().vehicleSetting.at(static_cast<size_t>(c.shown)));
        EXPECT_EQ(m.store().getInt(Keys::CurrentVehicle), c.shown);
    }
}

TEST_F(MainMenuTest, TheBalanceIsReadOnceAtStartAndShownEveryFrame) {
    m.store().setInt(Keys::GameScore, 1234);
    m.open();
    EXPECT_EQ(m.menu().gameScore, 1234);
    m.frames(1);
    EXPECT_EQ(m.get<tw::Text>("Canvas/Balance/Amount").text, "1234");
    // A reward paid while the menu is up shows on the next frame.
    m.store().setInt(Keys::GameScore, 1500);
    m.frames(1);
    EXPECT_EQ(m.get<tw::Text>("Canvas/Balance/Amount").text, "1500");
    EXPECT_EQ(m.menu().gameScore, 1234);
}

TEST_F(MainMenuTest, TheSplashClosesAfterFourSecondsWithItsBarAtFourFifths) {
    m.open();
    auto& bar = m.get<tw::Image>("Canvas/Splash/SplashBar");
    m.seconds(3.9);
    EXPECT_TRUE(m.active("Canvas/Splash"));
    EXPECT_FALSE(m.menu().loadingEnter.isLoaded);
    EXPECT_NEAR(bar.fillAmount(), 0.78f, 0.01f);
    m.seconds(0.2);
    EXPECT_FALSE(m.active("Canvas/Splash"));
    EXPECT_TRUE(m.menu().loadingEnter.isLoaded);
    EXPECT_NEAR(bar.fillAmount(), 0.8f, 0.01f);
    float closed = bar.fillAmount();
    m.seconds(1);
    EXPECT_EQ(bar.fillAmount(), closed);
}

// ---- Panels and settings

TEST_F(MainMenuTest, PanelSwitchingTurnsOnlyTheNamedPanelsOnAndOff) {
    m.open();
    // Panel order of the expectations: title, garage, level list, snow list, mode choice,
    // settings, not-enough-cash notice. '+' on, '-' off, '.' as it was.
    const char* const panels[] = {"Canvas/Title",      "Canvas/Garage",   "Canvas/LevelList",  "Canvas/SnowList",
                                  "Canvas/ModeSelect", "Canvas/Settings", "Canvas/EnoughMoney"};
    struct Case {
        int32_t value;
        const char* effect;
    };
    const Case cases[] = {
        {0, "+--...."}, {1, "-+-.-.."}, {2, "----+.."}, {3, "---...."},
        {4, "--+.-.."}, {5, "--.+-.."}, {9, "......."}, {-1, "......."},
    };
    for (const Case& c : cases) {
        for (bool before : {false, true}) {
            SCOPED_TRACE("CurrentPanel(" + std::to_string(c.value) + ") with every panel " +
                         (before ? "shown" : "hidden"));
            for (const char* p : panels)
                m.at(p).setActive(before);
            m.at("Canvas/Garage/Customize/WheelPalette").setActive(false);
            m.menu().CurrentPanel(c.value);
            EXPECT_EQ(static_cast<int32_t>(m.menu().activePanel), c.value);
            for (int i = 0; i < 7; ++i) {
                bool expected = c.effect[i] == '+' || (c.effect[i] == '.' && before);
                EXPECT_EQ(m.active(panels[i]), expected) << panels[i];
            }
            // Back on the title the wheel palette is shown again, ready for the garage.
            EXPECT_EQ(m.active("Canvas/Garage/Customize/WheelPalette"), c.value == 0);
        }
    }
}

TEST_F(MainMenuTest, SettingsAreOpenedAndClosedByTheirButtonsAndCurrentPanelLeavesThemAlone) {
    m.open();
    m.press("Canvas/Title/SettingsButton");
    EXPECT_TRUE(m.active("Canvas/Settings"));
    EXPECT_FALSE(m.active("Canvas/Title"));
    EXPECT_EQ(m.menu().activePanel, MainMenu::Panels::Settings);
    m.menu().CurrentPanel(3);
    EXPECT_TRUE(m.active("Canvas/Settings"));

    m.press("Canvas/Settings/CloseButton");
    EXPECT_FALSE(m.active("Canvas/Settings"));
    EXPECT_TRUE(m.active("Canvas/Title"));
    m.menu().CurrentPanel(3);
    EXPECT_FALSE(m.active("Canvas/Settings"));
    EXPECT_FALSE(m.active("Canvas/Title"));
}

TEST_F(MainMenuTest, LeavingTheGarageOnAnUnownedTruckBringsBackTheStoredOne) {
    m.store().setInt(Keys::BoughtVehicle(2), 1);
    m.store().setInt(Keys::CurrentVehicle, 2);
    m.open();
    m.frames(1);
    EXPECT_EQ(m.shownTruck(), 2);

    m.press("Canvas/Title/GarageButton");
    m.press("Canvas/Garage/PreviousButton"); // the Ranger, not owned
    m.frames(1);
    EXPECT_EQ(m.shownTruck(), 1);
    EXPECT_EQ(m.store().getInt(Keys::CurrentVehicle), 2);
    m.press("Canvas/Garage/BackButton");
    EXPECT_EQ(m.menu().currentVehicleNumber, 2);
    EXPECT_EQ(m.shownTruck(), 2);
    EXPECT_EQ(m.menu().currentVehicle, &m.menu().vehicleSetting.at(2));

    // An unknown panel changes no panel but still records itself and restores the truck.
    m.press("Canvas/Title/GarageButton");
    m.press("Canvas/Garage/PreviousButton");
    m.menu().CurrentPanel(9);
    EXPECT_EQ(static_cast<int32_t>(m.menu().activePanel), 9);
    EXPECT_EQ(m.menu().currentVehicleNumber, 2);
    EXPECT_EQ(m.shownTruck(), 2);
    EXPECT_TRUE(m.active("Canvas/Garage"));
}

TEST_F(MainMenuTest, SettingsControlsStoreWhatThePlayerChooses) {
    m.store().setInt(Keys::QualitySettings, 1);
    m.open();
    m.frames(1);
    m.press("Canvas/Title/SettingsButton");

    // Sound and music are switched off and on again; vibration off.
    m.press("Canvas/Settings/AudioToggle");
    EXPECT_EQ(tw::AudioListener::volume(), 0.0f);
    EXPECT_EQ(m.store().getInt(Keys::AudioActive), 1);
    m.press("Canvas/Settings/AudioToggle");
    EXPECT_EQ(tw::AudioListener::volume(), 1.0f);
    EXPECT_EQ(m.store().getInt(Keys::AudioActive), 0);
    m.press("Canvas/Settings/MusicToggle");
    EXPECT_TRUE(m.get<tw::AudioSource>("MenuMusic").mute);
    EXPECT_EQ(m.store().getInt(Keys::MusicActive), 1);
    m.press("Canvas/Settings/MusicToggle");
    EXPECT_FALSE(m.get<tw::AudioSource>("MenuMusic").mute);
    EXPECT_EQ(m.store().getInt(Keys::MusicActive), 0);
    m.press("Canvas/Settings/VibrateToggle");
    EXPECT_EQ(m.store().getInt(Keys::VibrationActive), 1);

    // The steering toggles are exclusive; the one turned off writes nothing.
    struct Step {
        const char* toggle;
        const char* mode;
    };
    const Step steps[] = {{"ButtonsToggle", "Buttons"}, {"AccelToggle", "Accel"}, {"StrToggle", "Str"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.toggle);
        m.press(std::string("Canvas/Settings/") + s.toggle);
        EXPECT_EQ(m.store().getString(Keys::ControlMode), s.mode);
        for (const char* t : {"ButtonsToggle", "AccelToggle", "StrToggle"})
            EXPECT_EQ(m.get<tw::Toggle>(std::string("Canvas/Settings/") + t).isOn(), std::string(t) == s.toggle) << t;
    }

    // A drag of the slider stores its value.
    m.get<tw::Slider>("Canvas/Settings/Sensitivity").setValue(0.6f);
    EXPECT_FLOAT_EQ(m.store().getFloat(Keys::Sensitivity), 0.6f);

    // High while Low is stored moves the mark and stores 3; an unknown level does nothing at all.
    m.press("Canvas/Settings/HighButton");
    EXPECT_EQ(m.store().getInt(Keys::QualitySettings), 3);
    EXPECT_EQ(tw::Quality::level(), 3);
    EXPECT_FALSE(m.active("Canvas/Settings/LowButton/Check"));
    EXPECT_TRUE(m.active("Canvas/Settings/HighButton/Check"));
    EXPECT_EQ(m.menu().menuGUI.activecheck.get(), &m.at("Canvas/Settings/HighButton/Check"));
    m.menu().QualitySetting(9);
    EXPECT_EQ(m.store().getInt(Keys::QualitySettings), 3);
    EXPECT_EQ(tw::Quality::level(), 3);
    EXPECT_TRUE(m.active("Canvas/Settings/HighButton/Check"));
    m.press("Canvas/Settings/MedButton");
    EXPECT_FALSE(m.active("Canvas/Settings/HighButton/Check"));
    EXPECT_TRUE(m.active("Canvas/Settings/MedButton/Check"));
    EXPECT_EQ(m.store().getInt(Keys::QualitySettings), 2);

    EXPECT_FALSE(m.world.engine.quitRequested());
    m.press("Canvas/Settings/ExitButton");
    EXPECT_TRUE(m.world.engine.quitRequested());
}

TEST_F(MainMenuTest, EraseSaveAsksFirstThenEmptiesTheStoreAndTheRestartedMenuSeedsAndRepaints) {
    // A player well into the game, trucks painted.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleWheelsColor(i), Color{0.9f, 0.1f, 0.1f, 1}));
        ASSERT_TRUE(PrefsX::SetColor(Keys::VehicleSmokeColor(i), Color{0.1f, 0.1f, 0.9f, 0.2f}));
    }
    m.store().setInt(Keys::GameScore, 5000);
    m.store().setInt(Keys::BoughtVehicle(1), 1);
    m.store().setInt(Keys::CurrentVehicle, 1);
    m.store().setInt(Keys::CurrentLevelUnlocked, 4);
    m.store().setInt(Keys::CurrentLevelNumber, 3);
    m.store().setInt(Keys::QualitySettings, 4);
    m.store().setInt(Keys::AudioActive, 1);
    m.store().setString(Keys::ControlMode, "Accel");
    m.store().setFloat(Keys::Sensitivity, 0.5f);
    m.open();
    m.frames(1);
    ASSERT_TRUE(sameColor(MenuScene::material("RingRanger").getColor("_DiffuseColor"), Color{0.9f, 0.1f, 0.1f, 1}));
    ASSERT_EQ(m.shownTruck(), 1);
    m.seconds(4.5); // the splash has closed; the restarted menu shows it again
    ASSERT_FALSE(m.active("Canvas/Splash"));

    // The erase button only asks; keeping the save closes the question and changes nothing.
    m.press("Canvas/Title/SettingsButton");
    const Entries saved = m.store().entries();
    m.press("Canvas/Settings/EraseButton");
    EXPECT_TRUE(m.active("Canvas/Settings/ConfirmErase"));
    m.frames(1);
    EXPECT_EQ(m.store().entries(), saved) << show(m.store().entries());
    // While it asks, it covers the settings: the exit button beside the erase button is out of reach.
    m.usePointer();
    m.pointerTap("Canvas/Settings/ExitButton");
    EXPECT_FALSE(m.world.engine.quitRequested());
    m.pointerTap("Canvas/Settings/ConfirmErase/NoButton");
    EXPECT_FALSE(m.active("Canvas/Settings/ConfirmErase"));
    EXPECT_TRUE(m.active("Canvas/Settings"));
    EXPECT_EQ(m.store().entries(), saved) << show(m.store().entries());

    m.press("Canvas/Settings/EraseButton");
    m.press("Canvas/Settings/ConfirmErase/YesButton");
    EXPECT_TRUE(m.store().entries().empty()) << show(m.store().entries());
    EXPECT_EQ(m.menu().currentVehicleNumber, 0);
    for (const char* ring : {"RingPickup", "RingRanger", "RingHauler"})
        EXPECT_TRUE(sameColor(MenuScene::material(ring).getColor("_Color"), Color{0.7f, 0.7f, 0.7f, 1})) << ring;

    // The reload happens after the frame; the new menu starts as on a fresh install.
    m.frames(1);
    ASSERT_TRUE(m.active("Canvas/Splash"));
    m.frames(1);
    EXPECT_EQ(m.store().entries(), firstRunKeys()) << show(m.store().entries());
    for (const char* ring : {"RingPickup", "RingRanger", "RingHauler"})
        EXPECT_TRUE(sameColor(MenuScene::material(ring).getColor("_DiffuseColor"), Color::white())) << ring;
    for (const char* smoke : {"SmokePickup", "SmokeRanger", "SmokeHauler"})
        EXPECT_TRUE(sameColor(MenuScene::material(smoke).getColor("_TintColor"), kDefaultSmoke)) << smoke;
    EXPECT_EQ(m.shownTruck(), 0);
    EXPECT_EQ(tw::AudioListener::volume(), 1.0f);
    EXPECT_TRUE(m.active("Canvas/Title"));
}

// ---- Garage

TEST_F(MainMenuTest, BrowsingWrapsBothWaysAndShowsOneTruckWithItsRatings) {
    m.open();
    m.press("Canvas/Title/GarageButton");
    struct Step {
        const char* button;
        int truck;
        const char* name;
        const char* price;
        float speed, braking, power;
    };
    const Step steps[] = {
        {"NextButton", 1, "RANGER 4X4", "COST: 25000", 0.70f, 0.75f, 0.65f},
        {"NextButton", 2, "HAULER 6X6", "COST: 90000", 0.45f, 0.90f, 0.85f},
        {"NextButton", 0, "PICKUP", "BOUGHT", 0.80f, 0.60f, 0.40f},              // last to first
        {"PreviousButton", 2, "HAULER 6X6", "COST: 90000", 0.45f, 0.90f, 0.85f}, // first to last
        {"PreviousButton", 1, "RANGER 4X4", "COST: 25000", 0.70f, 0.75f, 0.65f},
        {"PreviousButton", 0, "PICKUP", "BOUGHT", 0.80f, 0.60f, 0.40f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to truck " + std::to_string(s.truck));
        m.press(std::string("Canvas/Garage/") + s.button);
        EXPECT_EQ(m.menu().currentVehicleNumber, s.truck);
        EXPECT_EQ(m.shownTruck(), s.truck);
        m.frames(1);
        EXPECT_EQ(m.get<tw::Text>("Canvas/Garage/VehicleName").text, s.name);
        EXPECT_EQ(m.get<tw::Text>("Canvas/Garage/VehiclePrice").text, s.price);
        EXPECT_FLOAT_EQ(m.get<tw::Slider>("Canvas/Garage/SpeedBar").value(), s.speed);
        EXPECT_FLOAT_EQ(m.get<tw::Slider>("Canvas/Garage/BrakingBar").value(), s.braking);
        EXPECT_FLOAT_EQ(m.get<tw::Slider>("Canvas/Garage/PowerBar").value(), s.power);
        bool owned = s.truck == 0;
        EXPECT_EQ(m.active("Canvas/Garage/Customize"), owned);
        EXPECT_EQ(m.active("Canvas/Garage/Buy"), !owned);
        // Only an owned truck becomes the one the player drives.
        EXPECT_EQ(m.store().getInt(Keys::CurrentVehicle), 0);
    }
}

TEST(MainMenuGarage, APurchaseNeedsTheFullPriceAndLeavesAtLeastOne) {
    struct Case {
        int32_t balance;
        bool buys;
        int32_t balanceAfter;
    };
    const Case cases[] = {
        {kRangerPrice, true, 1}, // exactly the price: 1, never 0
        {kRangerPrice + 1, true, 1},
        {kRangerPrice + 2, true, 2},
        {100000, true, 100000 - kRangerPrice},
        {kRangerPrice - 1, false, kRangerPrice - 1},
        {0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("balance " + std::to_string(c.balance));
        MenuScene m;
        m.store().setInt(Keys::GameScore, c.balance);
        m.open();
        m.press("Canvas/Title/GarageButton");
        m.press("Canvas/Garage/NextButton");
        m.frames(1);
        Entries before = m.store().entries();
        m.press("Canvas/Garage/Buy/BuyButton");

        if (c.buys) {
            EXPECT_FALSE(m.active("Canvas/EnoughMoney"));
            EXPECT_EQ(m.store().getInt(Keys::GameScore), c.balanceAfter);
            EXPECT_EQ(m.store().getInt(Keys::BoughtVehicle(1)), 1);
            EXPECT_TRUE(m.menu().vehicleSetting.at(1).Bought);
            // The truck becomes the one driven on the next frame's display step.
            EXPECT_EQ(m.store().getInt(Keys::CurrentVehicle), 0);
            m.frames(1);
            EXPECT_EQ(m.store().getInt(Keys::CurrentVehicle), 1);
            EXPECT_EQ(m.get<tw::Text>("Canvas/Garage/VehiclePrice").text, "BOUGHT");
            EXPECT_EQ(m.get<tw::Text>("Canvas/Balance/Amount").text, std::to_string(c.balanceAfter));
            EXPECT_TRUE(m.active("Canvas/Garage/Customize"));
            EXPECT_FALSE(m.active("Canvas/Garage/Buy"));
        } else {
            EXPECT_TRUE(m.active("Canvas/EnoughMoney"));
            EXPECT_FALSE(m.menu().vehicleSetting.at(1).Bought);
            m.frames(1);
            EXPECT_EQ(m.store().entries(), before) << show(m.store().entries());
            EXPECT_EQ(m.get<tw::Text>("Canvas/Garage/VehiclePrice").text, "COST: 25000");
            m.press("Canvas/EnoughMoney/OkButton");
            EXPECT_FALSE(m.active("Canvas/EnoughMoney"));
        }
    }
}

TEST_F(MainMenuTest, BuyingAnOwnedTruckShowsTheNoticeAndChargesNothing) {
    m.store().setInt(Keys::GameScore, 50000);
    m.open();
    m.frames(1);
    Entries before = m.store().entries();
    m.menu().BuyVehicle(); // the pickup, owned from the start
    EXPECT_TRUE(m.active("Canvas/EnoughMoney"));
    EXPECT_EQ(m.store().entries(), before) << show(m.store().entries());
}

TEST_F(MainMenuTest, APurchaseAndItsPaintSurviveARestartOfTheMenu) {
    m.store().setInt(Keys::GameScore, 30000);
    m.open();
    m.press("Canvas/Title/GarageButton");
    m.press("Canvas/Garage/NextButton");
    m.frames(1);
    m.press("Canvas/Garage/Buy/BuyButton");
    m.frames(1);
    m.press("Canvas/Garage/Customize/WheelColorButton");
    m.press("Canvas/Garage/Customize/WheelPalette/Swatch5");
    m.press("Canvas/Garage/Customize/SmokeColorButton");
    m.press("Canvas/Garage/Customize/SmokePalette/Swatch6");
    m.frames(1);

    ASSERT_TRUE(m.manager.loadScene(0));
    m.frames(2);
    EXPECT_EQ(m.shownTruck(), 1);
    EXPECT_TRUE(m.menu().vehicleSetting.at(1).Bought);
    EXPECT_EQ(m.store().getInt(Keys::GameScore), 5000);
    EXPECT_EQ(m.menu().gameScore, 5000);
    EXPECT_TRUE(sameColor(MenuScene::material("RingRanger").getColor("_DiffuseColor"), Color{0.2f, 0.75f, 0.2f, 1}));
    EXPECT_TRUE(sameColor(MenuScene::material("SmokeRanger").getColor("_TintColor"), Color{0.4f, 0.8f, 1, 0.2f}));
    EXPECT_TRUE(sameColor(MenuScene::material("RingPickup").getColor("_DiffuseColor"), Color::white()));
}

TEST_F(MainMenuTest, SwatchesPaintThroughTheShownPaletteOnly) {
    m.openGarage();
    tw::Material& ring = MenuScene::material("RingPickup");
    tw::Material& smoke = MenuScene::material("SmokePickup");

    // No palette shown: a swatch only becomes the picked colour.
    m.press("Canvas/Garage/Customize/CloseColorsButton");
    EXPECT_EQ(m.palettesShown(), "none");
    EXPECT_FALSE(m.tap("Canvas/Garage/Customize/WheelPalette/Swatch2")); // hidden swatches take no tap
    Entries before = m.store().entries();
    Color ringBefore = ring.getColor("_Color"), smokeBefore = smoke.getColor("_TintColor");
    m.menu().ActiveCurrentColor(&m.get<tw::Image>("Canvas/Garage/Customize/WheelPalette/Swatch2"));
    EXPECT_TRUE(sameColor(m.menu().mainColor, Color{0.85f, 0.1f, 0.1f, 1}));
    EXPECT_EQ(ring.getColor("_Color"), ringBefore);
    EXPECT_EQ(smoke.getColor("_TintColor"), smokeBefore);
    EXPECT_EQ(m.store().entries(), before) << show(m.store().entries());

    // Wheel palette: the ring takes the swatch's colour, alpha included.
    m.press("Canvas/Garage/Customize/WheelColorButton");
    EXPECT_EQ(m.palettesShown(), "wheels");
    m.get<tw::Image>("Canvas/Garage/Customize/WheelPalette/Swatch3").color = {0.95f, 0.55f, 0.1f, 0.5f};
    m.press("Canvas/Garage/Customize/WheelPalette/Swatch3");
    const Color wheels{0.95f, 0.55f, 0.1f, 0.5f};
    EXPECT_TRUE(sameColor(ring.getColor("_Color"), wheels));
    EXPECT_TRUE(sameColor(PrefsX::GetColor(Keys::VehicleWheelsColor(0)), wheels));
    EXPECT_EQ(smoke.getColor("_TintColor"), smokeBefore);
    EXPECT_FALSE(m.store().hasKey(Keys::VehicleSmokeColor(0)));

    // Smoke palette: the smoke always gets alpha 0.2, whatever the swatch's.
    m.press("Canvas/Garage/Customize/SmokeColorButton");
    EXPECT_EQ(m.palettesShown(), "smoke");
    for (float alpha : {1.0f, 0.6f, 0.0f}) {
        SCOPED_TRACE("swatch alpha " + std::to_string(alpha));
        m.get<tw::Image>("Canvas/Garage/Customize/SmokePalette/Swatch2").color = {1, 0.3f, 0.3f, alpha};
        m.press("Canvas/Garage/Customize/SmokePalette/Swatch2");
        EXPECT_TRUE(sameColor(m.menu().mainColor, Color{1, 0.3f, 0.3f, alpha}));
        EXPECT_TRUE(sameColor(smoke.getColor("_TintColor"), Color{1, 0.3f, 0.3f, 0.2f}));
        EXPECT_TRUE(sameColor(PrefsX::GetColor(Keys::VehicleSmokeColor(0)), Color{1, 0.3f, 0.3f, 0.2f}));
        EXPECT_TRUE(sameColor(ring.getColor("_Color"), wheels));
    }

    // Browsing hides the wheel palette but leaves the smoke one.
    m.at("Canvas/Garage/Customize/WheelPalette").setActive(true);
    m.press("Canvas/Garage/NextButton");
    EXPECT_EQ(m.palettesShown(), "smoke");
    m.press("Canvas/Garage/PreviousButton");
    m.frames(1);
    m.press("Canvas/Garage/Customize/CloseColorsButton");
    EXPECT_EQ(m.palettesShown(), "none");
}

TEST_F(MainMenuTest, RandomPaintClosesThePalettesStaysInRangeAndIsStored) {
    m.openGarage();
    tw::Material& ring = MenuScene::material("RingPickup");
    tw::Material& smoke = MenuScene::material("SmokePickup");
    m.press("Canvas/Garage/Customize/SmokeColorButton");
    m.press("Canvas/Garage/Customize/RandomButton");
    EXPECT_EQ(m.palettesShown(), "none");

    bool aboveOne = false;
    for (int i = 0; i < 300; ++i) {
        if (i > 0) m.menu().RandomColor();
        Color r = ring.getColor("_Color"), s = smoke.getColor("_TintColor");
        for (float v : {r.r, r.g, r.b, s.r, s.g, s.b}) {
            ASSERT_GE(v, 0.0f) << "draw " << i;
            ASSERT_LE(v, 1.1f) << "draw " << i;
            aboveOne = aboveOne || v > 1.0f;
        }
        ASSERT_EQ(r.a, 1.0f) << "draw " << i;
        ASSERT_EQ(s.a, 0.2f) << "draw " << i;
        ASSERT_EQ(PrefsX::GetColor(Keys::VehicleWheelsColor(0)), r) << "draw " << i;
        ASSERT_EQ(PrefsX::GetColor(Keys::VehicleSmokeColor(0)), s) << "draw " << i;
    }
    EXPECT_TRUE(aboveOne) << "no component above 1 in 1800 draws from 0..1.1";
}

TEST_F(MainMenuTest, TheStageTurnsSlowlyAndADragSpinsItAndZoomsIn) {
    m.open();
    tw::Camera& camera = m.get<tw::Camera>("Menu/Camera");
    ASSERT_EQ(tw::Camera::main(), &camera);
    tw::Vec3 centre = m.at("Stage/VehicleRoot").transform.position();
    auto distance = [&] {
        tw::Vec3 d = camera.object().transform.position() - centre;
        return std::sqrt(d.x * d.x + d.z * d.z);
    };
    float radius = distance();
    tw::Vec3 start = camera.object().transform.position();

    // Nobody touching: 5 x 0.02 = 0.1 degrees a frame, the field of view back at 60.
    camera.fieldOfView = 55;
    m.seconds(8);
    EXPECT_NEAR(m.menu().x, 0.1f, 1e-3f);
    EXPECT_NEAR(camera.fieldOfView, 60.0f, 0.1f);
    EXPECT_NEAR(distance(), radius, 1e-3f);
    float moved =
        std::hypot(camera.object().transform.position().x - start.x, camera.object().transform.position().z - start.z);
    EXPECT_GT(moved, 0.1f);

    // One finger dragging 5 px a frame (the runner would give that delta every frame): the
    // clamp makes it 2, so 10 degrees a frame, and the camera closes in on 50.
    tw::Input::pointerDown({600, 300});
    tw::Input::beginFrame();
    tw::Input::pointerMove({605, 300});
    m.seconds(8);
    EXPECT_NEAR(m.menu().x, 10.0f, 0.01f);
    EXPECT_NEAR(camera.fieldOfView, 50.0f, 0.1f);
    EXPECT_NEAR(distance(), radius, 1e-3f);

    // The same drag over the level list does not spin the stage.
    m.menu().CurrentPanel(4);
    m.seconds(8);
    EXPECT_NEAR(m.menu().x, 0.1f, 1e-3f);
    EXPECT_NEAR(camera.fieldOfView, 60.0f, 0.1f);

    // Over the snow list it does; a finger held still keeps the spin and the zoom as they are.
    m.menu().CurrentPanel(5);
    m.seconds(5);
    EXPECT_NEAR(m.menu().x, 10.0f, 0.01f);
    tw::Input::beginFrame(); // stationary from here on
    float x = m.menu().x, fov = camera.fieldOfView;
    m.seconds(1);
    EXPECT_EQ(m.menu().x, x);
    EXPECT_EQ(camera.fieldOfView, fov);
}

// ---- Level lists and loading

TEST_F(MainMenuTest, TheLevelListOpensUpToTheStoredProgress) {
    m.store().setInt(Keys::CurrentLevelUnlocked, 3);
    m.open();
    m.frames(1);
    for (int j = 0; j < 8; ++j) {
        SCOPED_TRACE("entry " + std::to_string(j));
        std::string entry = "Canvas/LevelList/Level" + std::to_string(j + 1);
        bool open = j <= 3;
        EXPECT_EQ(m.menu().levelSetting.at(static_cast<size_t>(j)).locked, !open);
        EXPECT_EQ(m.get<tw::Button>(entry).interactable, open);
        EXPECT_EQ(m.active(entry + "/Lock"), !open);
        EXPECT_EQ(m.get<tw::Image>(entry).color, j == 0 ? kSelected : open ? kOpen : kLocked);
    }
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 0);

    // Through the buttons: the chosen entry is selected and stored, the old one drawn open.
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/NormalButton");
    EXPECT_TRUE(m.active("Canvas/LevelList"));
    m.press("Canvas/LevelList/Level3");
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 2);
    EXPECT_EQ(m.menu().currentLevelNumber, 2);
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level3").color, kSelected);
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level1").color, kOpen);
    EXPECT_FALSE(m.tap("Canvas/LevelList/Level5")); // padlocked
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 2);
}

TEST_F(MainMenuTest, TheSelectedEntryIsDrawnSelectedEvenWhenLocked) {
    m.store().setInt(Keys::CurrentLevelNumber, 6);
    m.open();
    EXPECT_EQ(m.menu().currentLevelNumber, 6);
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level7").color, kSelected);
    EXPECT_TRUE(m.get<tw::Button>("Canvas/LevelList/Level7").interactable);
    EXPECT_FALSE(m.active("Canvas/LevelList/Level7/Lock"));
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level1").color, kOpen);
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level2").color, kLocked);
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 6);
}

TEST_F(MainMenuTest, AnIndexOutsideTheListSelectsNothingAndStoresNothing) {
    m.store().setInt(Keys::CurrentLevelUnlocked, 3);
    m.store().setInt(Keys::CurrentLevelNumber, 2);
    m.open();
    m.frames(1);
    const int32_t size = static_cast<int32_t>(m.menu().levelSetting.size());
    for (int32_t index : {size, size + 86, -1}) {
        SCOPED_TRACE("currentLevel(" + std::to_string(index) + ")");
        m.menu().currentLevel(index);
        EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 2);
        EXPECT_EQ(m.menu().currentLevelNumber, 2);
        for (int j = 0; j < 8; ++j)
            EXPECT_NE(m.get<tw::Image>("Canvas/LevelList/Level" + std::to_string(j + 1)).color, kSelected) << j;
    }
}

TEST(MainMenuLevelList, AStoredIndexBeyondTheListIsKeptAsItIs) {
    MenuScene m;
    m.store().setInt(Keys::CurrentLevelNumber, 40);
    m.open();
    m.frames(1);
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 40);
    EXPECT_EQ(m.menu().currentLevelNumber, 40);
    EXPECT_EQ(m.get<tw::Image>("Canvas/LevelList/Level1").color, kOpen);
}

TEST_F(MainMenuTest, EntriesWithABestTimeShowItsStarsAndTime) {
    // Entry j reads the keys of build index j + 1.
    struct Case {
        int entry;
        float best;
        int32_t stars;
        const char* lit; // Star1..Star3, '1' white
        const char* text;
    };
    const Case cases[] = {
        {0, 0.0f, 3, "000", ""}, // no time: neither stars nor text
        {1, 75.5f, 2, "110", "BEST : 01:15.50"},
        {2, 75.5f, 5, "000", "BEST : 01:15.50"},
        {3, 42.25f, 1, "100", "BEST : 00:42.25"},
        {4, 3600.0f, 3, "111", "BEST : 60:00.00"},
        {5, 12.0f, 0, "000", "BEST : 00:12.00"},
        {6, 9.5f, -1, "000", "BEST : 00:09.50"},
    };
    for (const Case& c : cases) {
        m.store().setFloat(Keys::BestTime(c.entry + 1), c.best);
        m.store().setInt(Keys::LevelStar(c.entry + 1), c.stars);
    }
    // The menu's own build index has no entry: a value there must not show on entry 0.
    m.store().setFloat(Keys::BestTime(0), 99.0f);
    m.store().setInt(Keys::LevelStar(0), 3);
    m.open();
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        std::string entry = "Canvas/LevelList/Level" + std::to_string(c.entry + 1);
        EXPECT_EQ(m.get<tw::Text>(entry + "/Best").text, c.text);
        for (int s = 0; s < 3; ++s) {
            std::string star = entry + "/Stars/Star" + std::to_string(s + 1);
            EXPECT_EQ(m.get<tw::Image>(star).color, c.lit[s] == '1' ? Color::white() : kStarUnlit) << star;
        }
    }
    EXPECT_EQ(m.get<tw::Text>("Canvas/LevelList/Level8/Best").text, "");
}

TEST_F(MainMenuTest, StartingALevelFadesWaitsAndLoadsItsSceneOnce) {
    m.store().setInt(Keys::CurrentLevelUnlocked, 3);
    m.open();
    m.frames(1);
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/NormalButton");
    m.press("Canvas/LevelList/Level3");

    m.press("Canvas/LevelList/StartButton");
    const double started = tw::Time::sinceStart();
    EXPECT_TRUE(m.menu().startingGame);
    EXPECT_TRUE(m.get<tw::Animator>("Canvas/Fade").getBool("FadeOut"));
    m.seconds(0.5);
    const size_t routines = m.world.engine.routineCount();
    m.press("Canvas/LevelList/StartButton"); // a second tap during the fade starts nothing
    EXPECT_EQ(m.world.engine.routineCount(), routines);

    m.seconds(0.95);
    EXPECT_FALSE(m.active("Canvas/Loading"));
    m.seconds(0.1);
    EXPECT_TRUE(m.active("Canvas/Loading"));

    // Four seconds after the loading panel the background load begins, not yet allowed to
    // activate; the bar allows it from the next frame on.
    while (!m.menu().sceneLoadingOperation && tw::Time::sinceStart() - started < 10)
        m.frames(1);
    std::shared_ptr<tw::SceneLoad> load = m.menu().sceneLoadingOperation;
    ASSERT_NE(load, nullptr);
    EXPECT_NEAR(tw::Time::sinceStart() - started, 5.5, 0.04);
    EXPECT_EQ(load->buildIndex(), 3);
    EXPECT_FALSE(load->allowSceneActivation);

    // The switch comes in the deferred stage of a frame once the bar lets the scene activate.
    for (int i = 0; i < 3000 && m.world.scene().buildIndex() == 0; ++i) {
        m.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(m.world.scene().buildIndex(), 3);
    EXPECT_EQ(m.world.scene().name(), "mud3");
    EXPECT_FALSE(m.has("Menu"));
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 2);

    // Nothing else was started: the level stays.
    m.seconds(3);
    EXPECT_EQ(m.world.scene().buildIndex(), 3);
}

TEST_F(MainMenuTest, TheSplashTheFadeAndTheLoadingPanelCatchTapsMeantForWhatTheyCover) {
    m.store().setInt(Keys::CurrentLevelUnlocked, 3);
    m.usePointer();
    m.open();
    // The splash covers the title: its garage button takes nothing until the splash has gone.
    m.pointerTap("Canvas/Title/GarageButton");
    EXPECT_TRUE(m.active("Canvas/Splash"));
    EXPECT_FALSE(m.active("Canvas/Garage"));
    m.seconds(4.5);
    m.pointerTap("Canvas/Title/GarageButton");
    EXPECT_TRUE(m.active("Canvas/Garage"));

    m.press("Canvas/Garage/BackButton");
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/NormalButton");
    m.pointerTap("Canvas/LevelList/Level3");
    ASSERT_EQ(m.menu().currentLevelNumber, 2);
    m.press("Canvas/LevelList/StartButton");
    // Behind the fade and then the loading panel the list is still there, its first entry open.
    struct Moment {
        const char* what;
        double after; // seconds since the last moment
        bool loadingShown;
    };
    for (const Moment& at : {Moment{"the fade", 0.5, false}, Moment{"the loading panel", 1.5, true}}) {
        SCOPED_TRACE(at.what);
        m.seconds(at.after);
        ASSERT_EQ(m.active("Canvas/Loading"), at.loadingShown);
        m.pointerTap("Canvas/LevelList/Level1");
        m.pointerTap("Canvas/LevelList/BackButton");
        EXPECT_EQ(m.menu().currentLevelNumber, 2);
        EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 2);
        EXPECT_TRUE(m.active("Canvas/LevelList"));
    }
    // The level chosen is the one that loads.
    for (int i = 0; i < 600 && !m.menu().sceneLoadingOperation; ++i)
        m.frames(1);
    ASSERT_NE(m.menu().sceneLoadingOperation, nullptr);
    EXPECT_EQ(m.menu().sceneLoadingOperation->buildIndex(), 3);
}

TEST(MainMenuLevelList, StartingALevelThatIsNotInTheListLeavesTheMenuAsItWasAndSaysWhy) {
    // Stored selections no entry has: past the end of the thirteen, before the start, and the
    // ends of the range (one past the largest would not be a number).
    for (int32_t stored : {13, 40, -1, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE("stored CurrentLevelNumber " + std::to_string(stored));
        MenuScene m;
        m.store().setInt(Keys::CurrentLevelNumber, stored);
        m.open();
        m.seconds(4.5);
        m.press("Canvas/Title/PlayButton");
        m.press("Canvas/ModeSelect/NormalButton");
        tw::Log::Capture log;
        m.press("Canvas/LevelList/StartButton");
        EXPECT_TRUE(log.contains("MainMenu: no level " + std::to_string(stored) +
                                 " in the level list; choose a level to start"))
            << (log.lines().empty() ? "nothing logged" : log.lines().front());
        EXPECT_FALSE(m.menu().startingGame);
        EXPECT_FALSE(m.get<tw::Animator>("Canvas/Fade").getBool("FadeOut"));
        m.seconds(6);
        EXPECT_FALSE(m.active("Canvas/Loading"));
        EXPECT_EQ(m.menu().sceneLoadingOperation, nullptr);
        EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), stored);
        // Choosing an entry starts it.
        m.press("Canvas/LevelList/Level1");
        m.press("Canvas/LevelList/StartButton");
        EXPECT_TRUE(m.menu().startingGame);
    }
}

TEST_F(MainMenuTest, ALevelWhoseSceneCannotLoadTakesTheLoadingPanelAwayAndTheMenuStartsAnotherLevel) {
    m.open();
    // An entry past the end of the build list (a list longer than the scenes that ship).
    m.menu().levelSetting.push_back(m.menu().levelSetting.back());
    const int32_t last = static_cast<int32_t>(m.menu().levelSetting.size()) - 1;
    m.seconds(4.5);
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/NormalButton");
    m.menu().currentLevel(last);
    ASSERT_EQ(m.menu().currentLevelNumber, last);
    tw::Log::Capture log;
    m.press("Canvas/LevelList/StartButton");
    m.seconds(5.6);
    EXPECT_TRUE(log.contains("MainMenu: level " + std::to_string(last) + " not started: build index " +
                             std::to_string(last + 1) + " is not in the build list"))
        << (log.lines().empty() ? "nothing logged" : log.lines().back());
    EXPECT_FALSE(m.active("Canvas/Loading"));
    EXPECT_EQ(m.menu().sceneLoadingOperation, nullptr);
    EXPECT_FALSE(m.menu().startingGame);
    // The fade lifts and lets taps through again.
    m.seconds(1.5);
    EXPECT_EQ(m.get<tw::Image>("Canvas/Fade").color.a, 0.0f);
    m.usePointer();
    m.pointerTap("Canvas/LevelList/Level1");
    EXPECT_EQ(m.menu().currentLevelNumber, 0);
    m.press("Canvas/LevelList/StartButton");
    m.seconds(5.6);
    ASSERT_NE(m.menu().sceneLoadingOperation, nullptr);
    EXPECT_EQ(m.menu().sceneLoadingOperation->buildIndex(), 1);
}

TEST_F(MainMenuTest, SnowLevelsOpenAfterTheMudSetAndThenByTheirOwnProgress) {
    // Snow entry k is list entry 8 + k (build index 9 + k): the first opens once the fifth mud
    // level is done, each next one once the snow level before it (build index 8 + k) is.
    struct Case {
        int32_t mud, snow;
        const char* open; // Snow1..Snow5, '1' open
    };
    const Case cases[] = {
        {0, 0, "00000"}, // a fresh save: the 54,000 prize waits for the mud set
        {4, 0, "00000"}, {5, 0, "10000"},  {8, 0, "10000"},  {5, 8, "10000"},
        {5, 9, "11000"}, {8, 12, "11111"}, {0, 10, "01100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mud " + std::to_string(c.mud) + ", snow " + std::to_string(c.snow));
        m.store().setInt(Keys::CurrentLevelUnlocked, c.mud);
        m.store().setInt(Keys::CurrentLevelUnlocked2, c.snow);
        m.open();
        for (int k = 0; k < 5; ++k) {
            std::string entry = "Canvas/SnowList/Snow" + std::to_string(k + 1);
            bool open = c.open[k] == '1';
            EXPECT_EQ(m.get<tw::Button>(entry).interactable, open) << entry;
            EXPECT_EQ(m.active(entry + "/Lock"), !open) << entry;
            EXPECT_EQ(m.menu().levelSetting.at(static_cast<size_t>(8 + k)).locked, !open) << entry;
            // The second list's flags are computed as they stand: entries up to the stored value.
            EXPECT_EQ(m.menu().levelSetting2.at(static_cast<size_t>(k)).locked, k > c.snow) << entry;
        }
    }

    // A fresh save's first snow entry takes no tap.
    m.store().setInt(Keys::CurrentLevelUnlocked, 0);
    m.store().setInt(Keys::CurrentLevelUnlocked2, 0);
    m.open();
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/SnowButton");
    EXPECT_FALSE(m.tap("Canvas/SnowList/Snow1"));
    EXPECT_FALSE(m.menu().startingGame);

    // The mud set and the first snow level done: the second snow level starts from its entry.
    m.store().setInt(Keys::CurrentLevelUnlocked, 5);
    m.store().setInt(Keys::CurrentLevelUnlocked2, 9);
    m.open();
    m.frames(1);
    m.press("Canvas/Title/PlayButton");
    m.press("Canvas/ModeSelect/SnowButton");
    EXPECT_TRUE(m.active("Canvas/SnowList"));
    EXPECT_FALSE(m.tap("Canvas/SnowList/Snow3"));
    m.press("Canvas/SnowList/Snow2");
    EXPECT_EQ(m.store().getInt(Keys::CurrentLevelNumber), 9);
    EXPECT_TRUE(m.menu().startingGame);
    m.seconds(5.6);
    for (int i = 0; i < 3000 && m.world.scene().buildIndex() == 0; ++i) {
        m.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m.world.scene().buildIndex(), 10);
    EXPECT_EQ(m.world.scene().name(), "snow2");
}

// A level whose scene has no HUD yet could be entered and never left: its entry stays locked
// whatever the progress, and a stored selection of it starts nothing.
TEST_F(MainMenuTest, LevelsWithoutAWayOutStayLockedAndNeverStart) {
    m.store().setInt(Keys::CurrentLevelUnlocked, 13);
    m.store().setInt(Keys::CurrentLevelUnlocked2, 13);
    m.open();
    // As the progress left them, whatever the shipped list closes.
    for (auto& e : m.menu().levelSetting)
        e.locked = false;
    m.menu().closedLevels = {6, 8};
    m.menu().lockClosedLevels();
    m.menu().currentLevel(0);
    for (int j = 4; j < 8; ++j) {
        std::string entry = "Canvas/LevelList/Level" + std::to_string(j + 1);
        bool closed = j == 5 || j == 7;
        EXPECT_EQ(m.menu().levelSetting.at(static_cast<size_t>(j)).locked, closed) << entry;
        EXPECT_EQ(m.get<tw::Button>(entry).interactable, !closed) << entry;
        EXPECT_EQ(m.active(entry + "/Lock"), closed) << entry;
    }
    m.menu().currentLevel(5);
    m.menu().StartGame();
    EXPECT_FALSE(m.menu().startingGame);
    EXPECT_FALSE(m.get<tw::Animator>("Canvas/Fade").getBool("FadeOut"));
    m.menu().currentLevel(6);
    m.menu().StartGame();
    EXPECT_TRUE(m.menu().startingGame);
}

// The menu's list of closed levels is exactly the levels of its list that cannot be played
// through: a scene that places no HUD (nothing to finish, pause or leave by), or a race track
// without the player's car on its grid.
TEST(MainMenuLevelList, ClosedLevelsAreExactlyTheScenesThatCannotBePlayedThrough) {
    auto read = [](const std::string& file) {
        std::ifstream in(sourceAssets() + "/" + file);
        return nlohmann::json::parse(in);
    };
    auto named = [](const nlohmann::json& list, const std::string& name) -> const nlohmann::json* {
        for (const auto& o : list)
            if (o.value("name", "") == name) return &o;
        return nullptr;
    };
    nlohmann::json build = read("build.json"), menu = read("scenes/menu.json");
    const nlohmann::json& mainMenu = menu["objects"][0]["components"][0];
    ASSERT_EQ(mainMenu["type"], "MainMenu");
    std::vector<int> closed = mainMenu.value("closedLevels", std::vector<int>{});
    size_t entries = mainMenu["levelSetting"].size();
    ASSERT_LT(entries, build.size());
    for (size_t j = 0; j < entries; ++j) {
        int index = static_cast<int>(j) + 1;
        nlohmann::json scene = read(build[static_cast<size_t>(index)].get<std::string>());
        const nlohmann::json& objects = scene["objects"];
        const nlohmann::json* hud = named(objects, "HUD");
        std::string kind = hud ? hud->value("template", "") : "";
        bool playable = kind == "hud/Mission";
        if (kind == "hud/Race") {
            const nlohmann::json* cars = named(objects, "Cars");
            playable = cars && named(cars->value("children", nlohmann::json::array()), "Player");
        }
        bool isClosed = std::find(closed.begin(), closed.end(), index) != closed.end();
        EXPECT_NE(playable, isClosed) << "build index " << index;
    }
}

TEST(MainMenuTimeText, FormatSecondsGivesMinutesSecondsAndTruncatedHundredths) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {75.5f, "01:15.50"},  {3600.0f, "60:00.00"}, {0.999f, "00:00.99"}, {0.0f, "00:00.00"},
        {59.99f, "00:59.99"}, {60.0f, "01:00.00"},   {0.29f, "00:00.29"},  {6000.0f, "100:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSecondsScript::FormatSeconds(c.seconds), c.text) << c.seconds;
}

} // namespace
