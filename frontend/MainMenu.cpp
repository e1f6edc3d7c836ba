/*
 * Runs the front end: settings, truck garage, level list and the start of a level, with the
 * preference store as the record they share. onCreate restores the saved choices in a fixed order,
 * because later steps read what earlier ones set; after that, operations that change a setting
 * write it back at once. onFrame redraws the garage from the current truck, moves the two progress
 * bars and turns the stage. A level start passes from StartGame through two routines to a scene
 * load, which updateLoadingBar lets activate; abandonStart brings the menu back if the load cannot
 * go on.
 */
#include "frontend/MainMenu.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "frontend/FormatSecondsScript.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Camera.h"
#include "platform/system/Quality.h"
#include "platform/ui/EventSystem.h"
#include "state/Keys.h"
#include "state/PrefsX.h"
#include "state/SavedQuality.h"

using tw::Color;
using tw::SceneObject;

using tw::setActive;

namespace {

tw::PreferenceStore& prefs() { return tw::Engine::current().prefs(); }

template <class T> void setObjectActive(const tw::Ref<T>& c, bool active) {
    if (T* t = c.get()) t->object().setActive(active);
}

// A missing object counts as inactive. ActiveCurrentColor relies on that: a palette that was never
// opened must not receive a colour.
template <class T> bool objectActive(const tw::Ref<T>& c) {
    T* t = c.get();
    return t && t->object().activeSelf();
}

void setToggle(const tw::Ref<tw::Toggle>& t, bool on) {
    if (tw::Toggle* toggle = t.get()) toggle->setIsOn(on);
}

// Build index of the first set's last level: the snow set opens once it is done.
constexpr int32_t kLastMudLevel = 5;

// A colour whose four components are all (nearly) zero counts as no colour saved.
bool noColourSaved(Color c) { return c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a < 9.9999994e-11f; }

} // namespace

// ---- Start-up

void MainMenu::onCreate() {
    // 1. The splash.
    startRoutine(LoadLMenuAsync());

    // 2. Undo whatever a level left behind.
    tw::AudioListener::setPaused(false);
    tw::Time::setScale(1);
    tw::Engine::current().targetFrameRate = 500;

    // 3. Vibration.
    setToggle(menuGUI.vibrateToggle, prefs().getInt(Keys::VibrationActive) == 0);

    // 4. The title panel.
    CurrentPanel(0);

    // 5. Quality; 0 is shown (and saved) as Low, values outside 0..4 leave the platform's default.
    if (auto level = savedQualityLevel(prefs().getInt(Keys::QualitySettings))) {
        // The mark is recorded before the call because QualitySetting switches the recorded one
        // off and then its own on. Here both are the same object, which therefore ends lit.
        menuGUI.activecheck = qualityMark(*level);
        QualitySetting(*level);
    }

    // 6. Sensitivity; 0.0 counts as never set.
    float sensitivity = prefs().getFloat(Keys::Sensitivity);
    if (sensitivity == 0.0f) {
        if (auto* s = menuGUI.sensitivity.get()) s->setValue(1);
        prefs().setFloat(Keys::Sensitivity, 1.0f);
    } else if (auto* s = menuGUI.sensitivity.get()) {
        s->setValue(sensitivity);
    }

    // 7. Steering toggle.
    std::string mode = prefs().getString(Keys::ControlMode);
    if (mode.empty() || mode == "Str")
        setToggle(menuGUI.StrMode, true);
    else if (mode == "Buttons")
        setToggle(menuGUI.ButtonMode, true);
    else if (mode == "Accel")
        setToggle(menuGUI.AccelMode, true);

    // 8-10. Level progress.
    currentLevelNumber = prefs().getInt(Keys::CurrentLevelNumber);
    // The stored number is the highest open index: 2 opens entries 0, 1 and 2. The loop only
    // opens, so entries past it keep the locked flag from the scene. Comparing in 64 bits keeps a
    // negative number negative, and then nothing is opened.
    int32_t unlocked = prefs().getInt(Keys::CurrentLevelUnlocked);
    for (size_t j = 0; j < levelSetting.size() && static_cast<int64_t>(j) <= unlocked; ++j)
        levelSetting[j].locked = false;
    int32_t unlocked2 = prefs().getInt(Keys::CurrentLevelUnlocked2);
    for (size_t j = 0; j < levelSetting2.size() && static_cast<int64_t>(j) <= unlocked2; ++j)
        levelSetting2[j].locked = false;
    // The snow levels are started through entries of the first list (the ones whose button is also
    // a snow entry's), but their progress is kept in the snow key, so those entries open by a rule
    // of their own: the first once the mud set is done (a new player meets the small prizes before
    // the snow set's large ones), each next one once the snow level before it (build index j for
    // list entry j) is done.
    for (size_t k = 0; k < levelSetting2.size(); ++k) {
        tw::Button* snowButton = levelSetting2[k].panel.get();
        if (!snowButton) continue;
        // Entries are matched by their button, not by position. The flag is assigned outright, so
        // it replaces what the mud loop above decided: if entry 6 carries the button of snow entry
        // 1, it opens only with a snow progress of 6 or more, however far the mud set has come.
        for (size_t j = 0; j < levelSetting.size(); ++j)
            if (levelSetting[j].panel.get() == snowButton)
                levelSetting[j].locked = !(k == 0 ? unlocked >= kLastMudLevel : static_cast<int64_t>(j) <= unlocked2);
    }
    // Closing comes after all the opening above, so a closed level stays locked whatever the
    // progress says; and it comes before currentLevel, which paints the buttons from these flags.
    lockClosedLevels();
    currentLevel(currentLevelNumber);

    // 11-12. First-run seeding.
    if (prefs().getString(Keys::ControlMode).empty()) prefs().setString(Keys::ControlMode, "Str");
    // Written at each start, and before the truck loop below reads the owned flags, so the first
    // truck is owned even on an empty store.
    prefs().setInt(Keys::BoughtVehicle(0), 1);

    // 13-14. Sound and music.
    bool audioOn = prefs().getInt(Keys::AudioActive) == 0;
    // In the store 0 means on and 1 means off. The sound setting drives the listener's volume
    // while the music setting mutes only the music source, so neither overwrites the other.
    setToggle(menuGUI.audio, audioOn);
    tw::AudioListener::setVolume(audioOn ? 1.0f : 0.0f);
    bool musicOn = prefs().getInt(Keys::MusicActive) == 0;
    setToggle(menuGUI.music, musicOn);
    if (auto* m = menuMusic.get()) m->mute = !musicOn;

    // 15. The truck the player drives.
    currentVehicleNumber = prefs().getInt(Keys::CurrentVehicle);
    if (!truckAt(currentVehicleNumber)) {
        // A stored index that names no truck (a shorter list, a damaged store) would leave the
        // stage empty and the level without a truck: fall back to the first, always owned.
        currentVehicleNumber = 0;
    }
    currentVehicle = truckAt(currentVehicleNumber);

    // 16. Colours, owned flags and the balance.
    for (size_t i = 0; i < vehicleSetting.size(); ++i) {
        VehicleSetting& v = vehicleSetting[i];
        int index = static_cast<int>(i);
        Color wheels = PrefsX::GetColor(Keys::VehicleWheelsColor(index));
        if (v.ringMat) v.ringMat->setColor("_DiffuseColor", noColourSaved(wheels) ? Color::white() : wheels);
        Color smoke = PrefsX::GetColor(Keys::VehicleSmokeColor(index));
        if (v.smokeMat)
            v.smokeMat->setColor("_TintColor", noColourSaved(smoke) ? Color{0.8f, 0.8f, 0.8f, 0.2f} : smoke);
        // The balance is settled once an owned truck is met. A stored 0 is taken as no balance
        // yet, so the starting gameScore becomes the balance. With several owned trucks the later
        // rounds simply read back what the first one stored.
        if (prefs().getInt(Keys::BoughtVehicle(index)) == 1) {
            v.Bought = true;
            int32_t stored = prefs().getInt(Keys::GameScore);
            if (stored != 0)
                gameScore = stored;
            else
                prefs().setInt(Keys::GameScore, gameScore);
        }
        if (index == currentVehicleNumber) {
            setActive(v.vehicle, true);
            currentVehicle = &v;
        } else {
            setActive(v.vehicle, false);
        }
    }
}

// ---- Panels and settings

void MainMenu::CurrentPanel(int32_t current) {
    // The number arrives as a plain integer. One that matches no case below changes no panel,
    // though it is still kept as activePanel and the truck is still restored.
    activePanel = static_cast<Panels>(current);
    // Changing panel drops a truck that was only being looked at. updateGarageDisplay stores the
    // shown truck only when it is owned, so a player who drives truck 1 and browses to an unowned
    // truck 3 gets truck 1 back here.
    int32_t stored = prefs().getInt(Keys::CurrentVehicle);
    if (currentVehicleNumber != stored && truckAt(stored)) {
        currentVehicleNumber = stored;
        showOnly(stored);
    }
    MenuPanels& p = menuPanels;
    // Each case switches only the panels it names and the rest stay as they were, so a new panel
    // has to be added to the cases that must hide it.
    switch (activePanel) {
    case Panels::MainMenu:
        setActive(p.MainMenu, true);
        setActive(p.SelectVehicle, false);
        setActive(p.SelectLevel, false);
        setObjectActive(menuGUI.wheelColor, true);
        break;
    case Panels::SelectVehicle:
        setActive(p.MainMenu, false);
        setActive(p.SelectVehicle, true);
        setActive(p.SelectLevel, false);
        setActive(p.SelectMod, false);
        break;
    case Panels::selectMod:
        setActive(p.MainMenu, false);
        setActive(p.SelectVehicle, false);
        setActive(p.SelectLevel, false);
        setActive(p.SelectLevelsnow, false);
        setActive(p.SelectMod, true);
        break;
    case Panels::Settings:
        setActive(p.MainMenu, false);
        setActive(p.SelectVehicle, false);
        setActive(p.SelectLevel, false);
        break;
    case Panels::SelectLevel:
        setActive(p.MainMenu, false);
        setActive(p.SelectMod, false);
        setActive(p.SelectVehicle, false);
        setActive(p.SelectLevel, true);
        break;
    case Panels::SelectLevelsnow:
        setActive(p.MainMenu, false);
        setActive(p.SelectMod, false);
        setActive(p.SelectVehicle, false);
        setActive(p.SelectLevelsnow, true);
        break;
    default: break;
    }
}

void MainMenu::SettingActive(bool active) { setActive(menuPanels.Settings, active); }

void MainMenu::ClickExitButton() { tw::Engine::current().requestQuit(); }

tw::Ref<SceneObject> MainMenu::qualityMark(int level) const {
    switch (level) {
    case 1: return menuGUI.checkLow;
    case 2: return menuGUI.checkMed;
    case 3: return menuGUI.checkHigh;
    case 4: return menuGUI.checkUltra;
    default: return nullptr;
    }
}

void MainMenu::QualitySetting(int32_t quality) {
    auto level = savedQualityLevel(quality);
    if (!level) return;
    tw::Ref<SceneObject> mark = qualityMark(*level);
    prefs().setInt(Keys::QualitySettings, quality);
    tw::Quality::setLevel(quality, true);
    // The old mark goes off before the new one comes on. In the other order, choosing the level
    // already chosen would leave no mark lit.
    setActive(menuGUI.activecheck, false);
    setActive(mark, true);
    menuGUI.activecheck = mark;
}

void MainMenu::EditSensitivity() {
    if (auto* s = menuGUI.sensitivity.get()) prefs().setFloat(Keys::Sensitivity, s->value());
}

// The stored number runs opposite to the toggle, on being 0 and off 1, which is how onCreate reads
// it back. The music and vibration handlers keep the same rule.
void MainMenu::DisableAudioButton(tw::Toggle* toggle) {
    if (!toggle) return;
    tw::AudioListener::setVolume(toggle->isOn() ? 1.0f : 0.0f);
    prefs().setInt(Keys::AudioActive, toggle->isOn() ? 0 : 1);
}

void MainMenu::DisableMusicButton(tw::Toggle* toggle) {
    if (!toggle) return;
    if (auto* m = menuMusic.get()) m->mute = !toggle->isOn();
    prefs().setInt(Keys::MusicActive, toggle->isOn() ? 0 : 1);
}

void MainMenu::DisableVibration(tw::Toggle* toggle) {
    if (toggle) prefs().setInt(Keys::VibrationActive, toggle->isOn() ? 0 : 1);
}

// A toggle that goes off writes nothing. When one mode replaces another, only the toggle coming on
// names the new mode, so the order in which the two report does not matter. This holds for all
// three mode handlers.
void MainMenu::ControlModeButtons(tw::Toggle* toggle) {
    if (toggle && toggle->isOn()) prefs().setString(Keys::ControlMode, "Buttons");
}

void MainMenu::ControlModeAccel(tw::Toggle* toggle) {
    if (toggle && toggle->isOn()) prefs().setString(Keys::ControlMode, "Accel");
}

void MainMenu::ControlModeStr(tw::Toggle* toggle) {
    if (toggle && toggle->isOn()) prefs().setString(Keys::ControlMode, "Str");
}

void MainMenu::EraseSave() {
    prefs().deleteAll();
    // If a frame still runs before the scene changes, updateGarageDisplay stores
    // currentVehicleNumber again when that truck is owned; 0 keeps the old choice from coming back
    // into the emptied store.
    currentVehicleNumber = 0;
    if (auto* sm = tw::SceneManager::current()) sm->loadScene(0);
    for (tw::Material* m : allRestMaterials)
        if (m) m->setColor("_Color", {0.7f, 0.7f, 0.7f, 1});
}

// ---- Garage

MainMenu::VehicleSetting* MainMenu::truckAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= vehicleSetting.size()) return nullptr;
    return &vehicleSetting[static_cast<size_t>(index)];
}

void MainMenu::showOnly(int32_t index) {
    for (size_t i = 0; i < vehicleSetting.size(); ++i)
        setActive(vehicleSetting[i].vehicle, static_cast<int32_t>(i) == index);
    if (VehicleSetting* v = truckAt(index)) currentVehicle = v;
}

void MainMenu::stepVehicle(int step) {
    setObjectActive(menuGUI.wheelColor, false);
    if (vehicleSetting.empty()) return;
    // The floating-point remainder wraps both ways: -1 becomes the last truck.
    float count = static_cast<float>(vehicleSetting.size());
    // With 3 trucks, stepping back from 0 gives t = -1: floor(-1/3) is -1, so -1 + 3 = 2, the last
    // one. Stepping on from 2 gives 3 - 3 = 0.
    float t = static_cast<float>(currentVehicleNumber + step);
    float wrapped = std::clamp(t - std::floor(t / count) * count, 0.0f, count);
    int32_t index = static_cast<int32_t>(wrapped);
    // The clamp admits count itself, which is one past the last index; that value goes back to the
    // first truck.
    if (index >= static_cast<int32_t>(vehicleSetting.size())) index = 0;
    currentVehicleNumber = index;
    showOnly(index);
}

void MainMenu::NextVehicle() { stepVehicle(+1); }
void MainMenu::PreviousVehicle() { stepVehicle(-1); }

void MainMenu::BuyVehicle() {
    int32_t balance = prefs().getInt(Keys::GameScore);
    VehicleSetting* t = truckAt(currentVehicleNumber);
    if (!t) return;
    // An owned truck leaves by the same way as too small a balance, so nothing is charged twice.
    if (balance < t->price || t->Bought) {
        setActive(menuPanels.EnoughMoney, true);
        return;
    }
    prefs().setInt(Keys::BoughtVehicle(currentVehicleNumber), 1);
    // Taken in 64 bits so the difference cannot overflow. The floor of 1 applied below matters
    // because onCreate reads a stored 0 as no balance yet and would hand out the starting amount
    // again: 500 spent from 500 leaves 1.
    int64_t left = static_cast<int64_t>(balance) - t->price;
    // Never less than 1 after a purchase.
    prefs().setInt(Keys::GameScore, left <= 1 ? 1 : static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)));
    // From the next frame updateGarageDisplay sees the flag, swaps the buying controls for the
    // customising ones and stores the truck as the chosen one.
    t->Bought = true;
}

// The open palette is also the record of what a swatch will paint, so opening this one hides the
// smoke palette.
void MainMenu::ActiveWheelColor(tw::Image* palette) {
    if (!palette) return;
    palette->object().setActive(true);
    menuGUI.wheelColor = palette;
    setObjectActive(menuGUI.smokeColor, false);
}

void MainMenu::ActiveSmokeColor(tw::Image* palette) {
    if (!palette) return;
    palette->object().setActive(true);
    menuGUI.smokeColor = palette;
    setObjectActive(menuGUI.wheelColor, false);
}

void MainMenu::OutCustomizeVehicle() {
    setObjectActive(menuGUI.wheelColor, false);
    setObjectActive(menuGUI.smokeColor, false);
}

void MainMenu::ActiveCurrentColor(tw::Image* swatch) {
    if (!swatch) return;
    mainColor = swatch->color;
    VehicleSetting* t = truckAt(currentVehicleNumber);
    // The wheel palette is asked first, so it wins if both are active. The colour is stored even
    // when the truck has no material to paint.
    if (objectActive(menuGUI.wheelColor)) {
        if (t && t->ringMat) t->ringMat->setColor("_Color", mainColor);
        PrefsX::SetColor(Keys::VehicleWheelsColor(currentVehicleNumber), mainColor);
    } else if (objectActive(menuGUI.smokeColor)) {
        // Smoke gets an alpha of 0.2 whatever the swatch's own. For black smoke the sum in
        // noColourSaved is then 0.04, well above its limit, so onCreate still takes the colour as
        // saved.
        Color smoke{mainColor.r, mainColor.g, mainColor.b, 0.2f};
        if (t && t->smokeMat) t->smokeMat->setColor("_TintColor", smoke);
        PrefsX::SetColor(Keys::VehicleSmokeColor(currentVehicleNumber), smoke);
    }
}

void MainMenu::RandomColor() {
    setObjectActive(menuGUI.wheelColor, false);
    setObjectActive(menuGUI.smokeColor, false);
    VehicleSetting* t = truckAt(currentVehicleNumber);
    float r = tw::Random::range(0, 1.1f), g = tw::Random::range(0, 1.1f), b = tw::Random::range(0, 1.1f);
    if (t && t->ringMat) t->ringMat->setColor("_Color", {r, g, b, 1});
    float sr = tw::Random::range(0, 1.1f), sg = tw::Random::range(0, 1.1f), sb = tw::Random::range(0, 1.1f);
    if (t && t->smokeMat) t->smokeMat->setColor("_TintColor", {sr, sg, sb, 0.2f});
    if (!t) return;
    // Read back from the material, so what is stored is what the material holds; a truck without
    // the material keeps its stored colour.
    if (t->ringMat) PrefsX::SetColor(Keys::VehicleWheelsColor(currentVehicleNumber), t->ringMat->getColor("_Color"));
    if (t->smokeMat)
        PrefsX::SetColor(Keys::VehicleSmokeColor(currentVehicleNumber), t->smokeMat->getColor("_TintColor"));
}

// ---- Level lists and loading

void MainMenu::currentLevel(int32_t current) {
    // Goes over the whole list so that the former choice is repainted too. The selection is tested
    // before the lock, so the chosen entry is drawn as open whatever its flag; StartGame checks
    // for closed levels itself.
    for (size_t j = 0; j < levelSetting.size(); ++j) {
        LevelSetting& e = levelSetting[j];
        tw::Button* button = e.panel.get();
        tw::Image* look = button ? button->object().getComponent<tw::Image>() : nullptr;
        int32_t index = static_cast<int32_t>(j);
        if (index == current) {
            currentLevelNumber = current;
            if (look) look->color = {1, 1, 1, 1};
            if (button) button->interactable = true;
            setObjectActive(e.lockImage, false);
            prefs().setInt(Keys::CurrentLevelNumber, current);
        } else if (e.locked) {
            if (look) look->color = {1, 0.5f, 0.5f, 1};
            if (button) button->interactable = false;
            setObjectActive(e.lockImage, true);
        } else {
            if (look) look->color = {0.3f, 0.3f, 0.3f, 1};
            if (button) button->interactable = true;
            setObjectActive(e.lockImage, false);
        }
        // The keys count from 1 where the list counts from 0: entry 0 reads the results of level
        // 1. A best time of 0 means none was recorded, and then the stars are not looked at
        // either.
        float best = prefs().getFloat(Keys::BestTime(index + 1));
        if (e.bestTime && best != 0.0f) {
            int32_t stars = prefs().getInt(Keys::LevelStar(index + 1));
            if (stars >= 1 && stars <= 3) {
                if (e.stars.Star1) e.stars.Star1->color = Color::white();
                if (stars >= 2 && e.stars.Star2) e.stars.Star2->color = Color::white();
                if (stars >= 3 && e.stars.Star3) e.stars.Star3->color = Color::white();
            }
            e.bestTime->text = "BEST : " + FormatSecondsScript::FormatSeconds(best);
        }
    }
}

std::optional<int32_t> MainMenu::levelBuildIndex() const {
    if (currentLevelNumber < 0 || static_cast<size_t>(currentLevelNumber) >= levelSetting.size()) return std::nullopt;
    return currentLevelNumber + 1;
}

void MainMenu::lockClosedLevels() {
    // closedLevels holds build indices, one higher than the list position.
    for (size_t j = 0; j < levelSetting.size(); ++j)
        if (isClosed(static_cast<int32_t>(j) + 1)) levelSetting[j].locked = true;
}

bool MainMenu::isClosed(int32_t buildIndex) const {
    return std::find(closedLevels.begin(), closedLevels.end(), buildIndex) != closedLevels.end();
}

tw::Image* MainMenu::fadeImage() const {
    tw::Animator* fade = FadeBackGround.get();
    return fade ? fade->object().getComponent<tw::Image>() : nullptr;
}

void MainMenu::StartGame() {
    // Stays set until abandonStart clears it, so a second tap during the fade or the load starts
    // nothing.
    if (startingGame) return;
    // A selection that names no entry of the list (an older or damaged save) has no level to load:
    // the menu stays as it is rather than fade into a loading panel that never ends.
    if (!levelBuildIndex()) {
        tw::Log::warning("MainMenu: no level " + std::to_string(currentLevelNumber) +
                         " in the level list; choose a level to start");
        return;
    }
    if (isClosed(*levelBuildIndex())) {
        tw::Log::warning("MainMenu: level " + std::to_string(currentLevelNumber) + " is not open yet");
        return;
    }
    if (auto* a = FadeBackGround.get()) a->setBool("FadeOut", true);
    // From here the fade, and then the loading panel, cover the menu: a tap on a level entry
    // behind them would change the level being started.
    if (tw::Image* fade = fadeImage()) fade->raycastTarget = true;
    // LoadLevelGame begins with a wait, so no part of it can reach abandonStart before the flag
    // below is set.
    startRoutine(LoadLevelGame(1.5f));
    startingGame = true;
}

// The fade gets waitTime seconds before the loading panel appears; LoadLevelAsync then waits 4 s
// more, so with 1.5 the scene load begins about 5.5 s after the tap.
tw::Routine MainMenu::LoadLevelGame(float waitTime) {
    co_await tw::waitSeconds(waitTime);
    setActive(menuGUI.loading, true);
    startRoutine(LoadLevelAsync());
}

tw::Routine MainMenu::LoadLevelAsync() {
    co_await tw::waitSeconds(4);
    std::optional<int32_t> buildIndex = levelBuildIndex();
    tw::SceneManager* sm = tw::SceneManager::current();
    if (!buildIndex || !sm) {
        abandonStart(buildIndex ? "no scene manager" : "no such entry in the level list");
        co_return;
    }
    sceneLoadingOperation = sm->loadSceneAsync(*buildIndex);
    if (!sceneLoadingOperation) {
        abandonStart("build index " + std::to_string(*buildIndex) + " is not in the build list");
        co_return;
    }
    // Activation is held back here and released by updateLoadingBar, which runs from onFrame and
    // finds the load through sceneLoadingOperation.
    sceneLoadingOperation->allowSceneActivation = false;
    while (!(sceneLoadingOperation->isDone() && sceneLoadingOperation->progress() >= 0.9f)) {
        if (sceneLoadingOperation->failed()) {
            abandonStart("its scene did not load");
            co_return;
        }
        co_await tw::nextFrame();
    }
}

void MainMenu::abandonStart(const std::string& why) {
    tw::Log::warning("MainMenu: level " + std::to_string(currentLevelNumber) + " not started: " + why);
    // Dropping the load first stops updateLoadingBar, which would otherwise go on filling the bar
    // emptied below.
    sceneLoadingOperation.reset();
    setActive(menuGUI.loading, false);
    if (auto* bar = menuGUI.loadingBar.get()) bar->setFillAmount(0);
    if (auto* a = FadeBackGround.get()) a->setBool("FadeOut", false);
    if (tw::Image* fade = fadeImage()) fade->raycastTarget = false;
    startingGame = false;
}

tw::Routine MainMenu::LoadLMenuAsync() {
    // The splash lasts 4 s by the clock and waits for no load. Setting isLoaded also stops the bar
    // in updateSplashBar.
    co_await tw::waitSeconds(4);
    setActive(loadingEnter.EnterPanel, false);
    loadingEnter.isLoaded = true;
    co_await tw::nextFrame();
}

// ---- The per-frame steps

void MainMenu::onFrame() {
    float dt = tw::Time::delta();
    updateSplashBar(dt);
    updateLoadingBar(dt);
    updateGarageDisplay();
    turnStage(dt);
}

void MainMenu::updateSplashBar(float dt) {
    if (loadingEnter.isLoaded) return;
    // enterkatsayi is a rate per second on a scale of 100: at 25 the count reaches 100, a full
    // bar, in the 4 s the splash stays up.
    loadingEnter.loadCount += loadingEnter.enterkatsayi * dt;
    if (auto* bar = loadingEnter.loadingImage.get()) bar->setFillAmount(loadingEnter.loadCount / 100);
}

void MainMenu::updateLoadingBar(float dt) {
    tw::SceneLoad* op = sceneLoadingOperation.get();
    if (!op) return;
    tw::Image* bar = menuGUI.loadingBar.get();
    float p = op->progress();
    // The target runs 0.2 ahead of the real progress so that the bar can overtake it, which is the
    // condition tested below. Aimed at the progress itself, the bar would stop level with it and
    // activation would not be released.
    float target = p + 0.2f;
    float f = bar ? bar->fillAmount() : 0.0f;
    float step = 0.5f * dt;
    // The bar moves at 0.5 per second and lands on the target when it is within one step. At 0.895
    // with a dt of 0.02 the step is 0.01, giving 0.905, which passes a progress of 0.9.
    float fill = std::fabs(target - f) <= step ? target : (target >= f ? f + step : f - step);
    if (bar) {
        bar->setFillAmount(fill);
        f = bar->fillAmount();
    } else {
        f = std::clamp(fill, 0.0f, 1.0f);
    }
    if (f > op->progress()) op->allowSceneActivation = true;
}

void MainMenu::updateGarageDisplay() {
    VehicleSetting* t = truckAt(currentVehicleNumber);
    if (!t) return;
    if (auto* s = menuGUI.VehicleSpeed.get()) s->setValue(t->vehiclePower.speed / 100);
    if (auto* s = menuGUI.VehicleBraking.get()) s->setValue(t->vehiclePower.braking / 100);
    if (auto* s = menuGUI.VehicleNitro.get()) s->setValue(t->vehiclePower.nitro / 100);
    if (auto* text = menuGUI.GameScore.get()) text->text = std::to_string(prefs().getInt(Keys::GameScore));
    if (auto* name = menuGUI.VehicleName.get()) name->text = t->name;
    if (t->Bought) {
        setActive(menuGUI.customizeVehicle, true);
        setActive(menuGUI.buyNewVehicle, false);
        if (auto* price = menuGUI.VehiclePrice.get()) price->text = "BOUGHT";
        // Browsing alone is enough to choose an owned truck: whichever owned truck is shown gets
        // stored, and CurrentPanel later returns to it.
        prefs().setInt(Keys::CurrentVehicle, currentVehicleNumber);
    } else {
        setActive(menuGUI.customizeVehicle, false);
        setActive(menuGUI.buyNewVehicle, true);
        if (auto* price = menuGUI.VehiclePrice.get()) price->text = "COST: " + std::to_string(t->price);
    }
}

void MainMenu::turnStage(float dt) {
    tw::Camera* cam = tw::Camera::main();
    // A finger on a full-screen advert does not turn the stage behind it.
    if (tw::Input::touchCount() != 1 || activePanel == Panels::SelectLevel || tw::EventSystem::instance().modal()) {
        // x is the angle turned per frame. Without a single finger it eases toward the idle turn,
        // 0.02 times the speed; with a dt of 0.02 it closes 6% of the gap. The clamp keeps a frame
        // longer than a third of a second from overshooting.
        x = x + (cameraRotateSpeed * 0.02f - x) * tw::clamp01(3 * dt);
        if (cam) cam->fieldOfView = cam->fieldOfView + (60 - cam->fieldOfView) * tw::clamp01(dt);
    } else if (tw::Input::touch(0).phase == tw::Touch::Phase::Moved) {
        // Limited to 2 either way, which bounds the turn at 100 times the idle one.
        float dx = std::clamp(tw::Input::touch(0).deltaPosition.x, -2.0f, 2.0f);
        x = x + (cameraRotateSpeed * dx - x) * tw::clamp01(3 * dt);
        if (cam) {
            float f = std::clamp(cam->fieldOfView, 50.0f, 60.0f);
            cam->fieldOfView = f + (50 - f) * tw::clamp01(dt);
        }
    }
    // This component's own object circles the root; the root stays where it is. Without a root
    // nothing turns, though x is still updated.
    if (SceneObject* root = vehicleRoot.get())
        object().transform.rotateAround(root->transform.position(), tw::Vec3::up(), x);
}

// ---- Scene data

void MainMenu::MenuPanels::describe(tw::Describe<MenuPanels>& d) {
    // The quoted name is separate from the member: renaming the member leaves it unchanged, while
    // changing the name would part the field from data stored under the old one.
    d.field("MainMenu", &MenuPanels::MainMenu);
    d.field("SelectVehicle", &MenuPanels::SelectVehicle);
    d.field("SelectLevel", &MenuPanels::SelectLevel);
    d.field("SelectLevelsnow", &MenuPanels::SelectLevelsnow);
    d.field("EnoughMoney", &MenuPanels::EnoughMoney);
    d.field("Settings", &MenuPanels::Settings);
    d.field("SelectMod", &MenuPanels::SelectMod);
}

void MainMenu::MenuGUI::describe(tw::Describe<MenuGUI>& d) {
    d.field("GameScore", &MenuGUI::GameScore);
    d.field("VehicleName", &MenuGUI::VehicleName);
    d.field("VehiclePrice", &MenuGUI::VehiclePrice);
    d.field("VehicleSpeed", &MenuGUI::VehicleSpeed);
    d.field("VehicleBraking", &MenuGUI::VehicleBraking);
    d.field("VehicleNitro", &MenuGUI::VehicleNitro);
    d.field("sensitivity", &MenuGUI::sensitivity);
    d.field("audio", &MenuGUI::audio);
    d.field("music", &MenuGUI::music);
    d.field("vibrateToggle", &MenuGUI::vibrateToggle);
    d.field("ButtonMode", &MenuGUI::ButtonMode);
    d.field("AccelMode", &MenuGUI::AccelMode);
    d.field("StrMode", &MenuGUI::StrMode);
    d.field("wheelColor", &MenuGUI::wheelColor);
    d.field("smokeColor", &MenuGUI::smokeColor);
    d.field("loadingBar", &MenuGUI::loadingBar);
    d.field("loading", &MenuGUI::loading);
    d.field("customizeVehicle", &MenuGUI::customizeVehicle);
    d.field("buyNewVehicle", &MenuGUI::buyNewVehicle);
    d.field("checkLow", &MenuGUI::checkLow);
    d.field("checkMed", &MenuGUI::checkMed);
    d.field("checkHigh", &MenuGUI::checkHigh);
    d.field("checkUltra", &MenuGUI::checkUltra);
    d.field("activecheck", &MenuGUI::activecheck);
}

void MainMenu::VehiclePower::describe(tw::Describe<VehiclePower>& d) {
    d.field("speed", &VehiclePower::speed);
    d.field("braking", &VehiclePower::braking);
    d.field("nitro", &VehiclePower::nitro);
}

void MainMenu::VehicleSetting::describe(tw::Describe<VehicleSetting>& d) {
    d.field("name", &VehicleSetting::name);
    d.field("price", &VehicleSetting::price);
    d.field("vehicle", &VehicleSetting::vehicle);
    d.field("ringMat", &VehicleSetting::ringMat);
    d.field("smokeMat", &VehicleSetting::smokeMat);
    d.field("vehiclePower", &VehicleSetting::vehiclePower);
    // May already be true in the scene for a truck owned from the start; onCreate only sets it and
    // never clears it.
    d.field("Bought", &VehicleSetting::Bought);
}

void MainMenu::StarClass::describe(tw::Describe<StarClass>& d) {
    d.field("Star1", &StarClass::Star1);
    d.field("Star2", &StarClass::Star2);
    d.field("Star3", &StarClass::Star3);
}

void MainMenu::LevelSetting::describe(tw::Describe<LevelSetting>& d) {
    d.field("locked", &LevelSetting::locked);
    d.field("panel", &LevelSetting::panel);
    d.field("bestTime", &LevelSetting::bestTime);
    d.field("lockImage", &LevelSetting::lockImage);
    d.field("stars", &LevelSetting::stars);
}

void MainMenu::EnterLoading::describe(tw::Describe<EnterLoading>& d) {
    d.field("EnterPanel", &EnterLoading::EnterPanel);
    d.field("loadingImage", &EnterLoading::loadingImage);
    d.field("loadCount", &EnterLoading::loadCount);
    d.field("enterkatsayi", &EnterLoading::enterkatsayi);
    d.field("isLoaded", &EnterLoading::isLoaded);
}

// sceneLoadingOperation and currentVehicle are not registered: both are made while the menu runs
// and mean nothing in stored data.
void MainMenu::describe(tw::Describe<MainMenu>& d) {
    d.field("gameScore", &MainMenu::gameScore);
    d.field("cameraRotateSpeed", &MainMenu::cameraRotateSpeed);
    d.field("FadeBackGround", &MainMenu::FadeBackGround);
    d.field("menuMusic", &MainMenu::menuMusic);
    d.field("vehicleRoot", &MainMenu::vehicleRoot);
    d.field("allRestMaterials", &MainMenu::allRestMaterials);
    d.field("menuPanels", &MainMenu::menuPanels);
    d.field("menuGUI", &MainMenu::menuGUI);
    d.field("vehicleSetting", &MainMenu::vehicleSetting);
    d.field("levelSetting", &MainMenu::levelSetting);
    d.field("closedLevels", &MainMenu::closedLevels);
    d.field("levelSetting2", &MainMenu::levelSetting2);
    d.field("loadingEnter", &MainMenu::loadingEnter);
    d.field("activePanel", &MainMenu::activePanel);
    d.field("x", &MainMenu::x);
    d.field("currentVehicleNumber", &MainMenu::currentVehicleNumber);
    d.field("currentLevelNumber", &MainMenu::currentLevelNumber);
    d.field("mainColor", &MainMenu::mainColor);
    d.field("startingGame", &MainMenu::startingGame);

    d.op("CurrentPanel", &MainMenu::CurrentPanel);
    d.op("SettingActive", &MainMenu::SettingActive);
    d.op("ClickExitButton", &MainMenu::ClickExitButton);
    d.op("QualitySetting", &MainMenu::QualitySetting);
    d.op("EditSensitivity", &MainMenu::EditSensitivity);
    d.op("DisableAudioButton", &MainMenu::DisableAudioButton);
    d.op("DisableMusicButton", &MainMenu::DisableMusicButton);
    d.op("DisableVibration", &MainMenu::DisableVibration);
    d.op("ControlModeButtons", &MainMenu::ControlModeButtons);
    d.op("ControlModeAccel", &MainMenu::ControlModeAccel);
    d.op("ControlModeStr", &MainMenu::ControlModeStr);
    d.op("EraseSave", &MainMenu::EraseSave);
    d.op("NextVehicle", &MainMenu::NextVehicle);
    d.op("PreviousVehicle", &MainMenu::PreviousVehicle);
    d.op("BuyVehicle", &MainMenu::BuyVehicle);
    d.op("ActiveWheelColor", &MainMenu::ActiveWheelColor);
    d.op("ActiveSmokeColor", &MainMenu::ActiveSmokeColor);
    d.op("OutCustomizeVehicle", &MainMenu::OutCustomizeVehicle);
    d.op("ActiveCurrentColor", &MainMenu::ActiveCurrentColor);
    d.op("RandomColor", &MainMenu::RandomColor);
    d.op("currentLevel", &MainMenu::currentLevel);
    d.op("StartGame", &MainMenu::StartGame);
}
