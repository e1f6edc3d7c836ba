/*
 * Runs the race HUD from countdown to results, and the way out of the scene. Each frame onFrame
 * takes a fresh CarReadings, steps the countdown, draws the gauges and then either scores drifts
 * or, once gameFinished is set, hands over to finishRace. AIVehicle reaches this object through
 * the static manage, reads gameStarted and sets the finish, wrong-way and brake flags. Prizes,
 * stars and best times go to the preference store. Restart and menu share one path: leave, two
 * chained routines, and updateLoadingBar, which lets the new scene activate.
 */
#include "race/GameUI.h"

#include <algorithm>
#include <cmath>

#include "frontend/FormatSecondsScript.h"
#include "mission/AIControl.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/ui/RectTransform.h"
#include "race/AIVehicle.h"
#include "race/VehicleCamera.h"
#include "race/VehicleControl.h"
#include "state/Keys.h"

namespace {

tw::PreferenceStore& prefs() { return tw::Engine::current().prefs(); }

// A null reference is passed over here and in the helpers below, so a scene may leave a label or
// picture out.
void setText(const tw::Ref<tw::Text>& t, const std::string& s) {
    if (tw::Text* text = t.get()) text->text = s;
}

void setColor(const tw::Ref<tw::Text>& t, tw::Color c) {
    if (tw::Text* text = t.get()) text->color = c;
}

// Switches the whole object the component sits on, not just the component.
template <class C> void showObject(const tw::Ref<C>& c, bool active) {
    if (C* comp = c.get()) comp->object().setActive(active);
}

template <class C> void setRotation(const tw::Ref<C>& c, float clockwiseDegrees) {
    if (C* comp = c.get())
        if (auto* rt = comp->object().template getComponent<tw::RectTransform>()) rt->rotation = clockwiseDegrees;
}

// Lands on the target itself once within one step, which is what lets callers compare a timer with
// 0 exactly: from 0.01 with a step of 0.02 the result is 0, not -0.01.
float moveTowards(float from, float to, float step) {
    if (std::fabs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

void whiten(const tw::Ref<tw::Image>& i) {
    if (tw::Image* img = i.get()) img->color = tw::Color::white();
}

constexpr tw::Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

} // namespace

// ---- Creation

void GameUI::onCreate() {
    manage = tw::Ref<GameUI>(this);
    // A row for this scene's build index replaces the star times given in the results panel; with
    // no such row those stay. If two rows match, the later one wins.
    for (const TrackStars& t : trackStars)
        if (t.buildIndex == buildIndex()) {
            auto& stars = panels.gameFinish.stars;
            stars.Star1Time = t.Star1Time;
            stars.Star2Time = t.Star2Time;
            stars.Star3Time = t.Star3Time;
        }
    // PauseGame may have left both of these stopped. leave restores the time scale but not the
    // listener, so the scene being entered has to un-pause it.
    tw::AudioListener::setPaused(false);
    tw::Time::setScale(1);
    // Zero stands for no best time yet, here and in finishRace.
    float best = prefs().getFloat(Keys::BestTime(buildIndex()));
    if (best != 0.0f) setText(panels.gamePlay.bestTime, "Best: " + FormatSeconds(best));
    // Both settings are stored inverted, 0 for on and 1 for off, as DisableAudio and DisableMusic
    // write them.
    bool audioOn = prefs().getInt(Keys::AudioActive) == 0, musicOn = prefs().getInt(Keys::MusicActive) == 0;
    // Set without notifying, since showing the stored choice is not a change made by the player.
    if (auto* t = panels.gamePuased.audioToggle.get()) t->setIsOnWithoutNotify(audioOn);
    if (auto* t = panels.gamePuased.musicToggle.get()) t->setIsOnWithoutNotify(musicOn);
    tw::AudioListener::setVolume(audioOn ? 1.0f : 0.0f);
    if (auto* m = sounds.music.get()) m->mute = !musicOn;
}

void GameUI::onDestroy() {
    // Clears the reference only while it still points here, so an old HUD destroyed after a new
    // one has registered does not wipe the new one out.
    if (manage.get() == this) manage = tw::Ref<GameUI>();
}

void GameUI::onStart() {
    AIControl* level = AIControl::manage.get();
    // In other control modes the touch panels stay as the scene set them.
    if (!level || level->controlMode != AIControl::ControlMode::Mobile) return;
    std::string mode = prefs().getString(Keys::ControlMode);
    // The race has no steering wheel: a player who drives the missions by the wheel ("Str", the
    // menu's first-run choice) races on the buttons rather than with no controls at all.
    bool buttons = mode.empty() || mode == "Buttons" || mode == "Str";
    tw::setActive(panels.gamePlay.buttonsUI, buttons);
    tw::setActive(panels.gamePlay.accelUI, mode == "Accel");
}

int GameUI::buildIndex() const { return tw::Engine::current().scene().buildIndex(); }

std::string GameUI::FormatSeconds(float elapsed) { return FormatSecondsScript::FormatSeconds(elapsed); }

// The level factor is divided as a float, so tracks below index 5 still pay something, and the
// fraction of the result is dropped. Build index 10 with two stars gives 10 / 5 * 2000 = 4000.
// Star counts outside 0 to 3 are clamped to stay inside the table.
int32_t GameUI::prizeFor(int buildIndex, int stars) {
    static constexpr float kFactor[4] = {1000, 1500, 2000, 3000};
    float level = static_cast<float>(buildIndex);
    float prize = (level / 5.0f) * kFactor[std::clamp(stars, 0, 3)];
    return static_cast<int32_t>(prize);
}

// Returns false with no player car. A car without an AIVehicle still gives its gear, speed and
// revs; lap times and place then keep the caller's defaults.
bool GameUI::readCurrentVehicle(CarReadings& r) {
    VehicleControl* v = AIControl::CurrentVehicle.get();
    if (!v) return false;
    r.currentGear = v->currentGear;
    r.speed = v->speed;
    r.motorRPM = v->motorRPM;
    r.powerShift = v->powerShift;
    if (AIVehicle* lap = v->object().getComponent<AIVehicle>()) {
        r.playerCurrentTime = lap->playerCurrentTime;
        r.playerBestTime = lap->playerBestTime;
        r.place = AIVehicle::playerPlace();
        r.cars = static_cast<int32_t>(v->object().scene().findObjectsOfType<AIVehicle>().size());
    }
    return true;
}

// ---- Every frame

void GameUI::onFrame() {
    float dt = tw::Time::delta();
    // Readings start from defaults every frame and are cleared again when the read fails, so
    // neither an old nor a half-filled reading reaches the HUD. readPlayerCar, when set, takes the
    // place of the built-in reader.
    car = CarReadings{};
    if (!(readPlayerCar ? readPlayerCar : readCurrentVehicle)(car)) car = CarReadings{};

    StartingGameTimer(dt);
    ShowCarUI();
    updateLoadingBar(dt);

    // The penalty is kept apart from the lap time; it counts only in finishRace, where it tightens
    // the star limits.
    if (carPenalty) {
        penaltyTime += dt;
        setColor(panels.gamePlay.penaltyText, kRed);
    } else {
        setColor(panels.gamePlay.penaltyText, tw::Color::white());
    }

    showObject(panels.gamePlay.wrongWay, carWrongWay);
    if (auto* b = panels.gamePlay.brakeWarning.get()) b->color = {1, 1, 1, carBrakeWarning ? 1.0f : 0.2f};

    setText(panels.gamePlay.currentTime, "Time: " + FormatSeconds(car.playerCurrentTime));
    // The stored record is shown, not the car's own best, so this label changes only once
    // finishRace has saved a better time.
    setText(panels.gamePlay.bestTime, "Best: " + FormatSeconds(prefs().getFloat(Keys::BestTime(buildIndex()))));
    setText(panels.gamePlay.penaltyText, "Penalty: " + FormatSeconds(penaltyTime));
    setText(panels.gamePlay.driftCoins, "Drift Coins: " + std::to_string(totalDriftCoins));
    // Place 0 means there is no ranking to show, and the label keeps its text.
    if (car.place > 0) setText(panels.gamePlay.placeText, std::to_string(car.place) + "/" + std::to_string(car.cars));

    if (!gameFinished && !carWrongWay) {
        driftScoring(dt);
    } else {
        // Emptying the wheel also forfeits a drift not yet paid: driftScoring banks the pending
        // coins only if it finds the wheel full.
        driftAmount = 0;
        if (auto* w = panels.gamePlay.driftWheel.get()) w->setFillAmount(0);
        setRotation(panels.gamePlay.driftWheel, 0);
        setText(panels.gamePlay.driftText, "");
        showObject(panels.gamePlay.driftXText, false);
        tw::SceneObject* results = panels.gameFinish.root.get();
        // The results panel being active is the mark that finishRace has run. Switching that panel
        // off while gameFinished is set would save the results and pay the prize a second time.
        if (gameFinished && !(results && results->activeSelf())) finishRace();
    }
}

// Each time startTimer runs out, one step of the count is shown and the timer is set to 1 again.
// With startCont at 3 the label goes 3, 2, 1, START, a second apart; the race starts with START,
// and the label is hidden about a second later.
void GameUI::StartingGameTimer(float dt) {
    tw::Text* label = panels.gameStart.startTimeUI.get();
    if (gameStarted && startTimer == 0) {
        if (label) label->object().setActive(false);
        return;
    }
    startTimer = moveTowards(startTimer, 0, dt);
    if (startTimer > 0) {
        // Shrinks the label towards size 1 by a share of the remaining distance, capped at the
        // whole of it so a long frame cannot overshoot. At size 200 and a 0.02 s frame: 200 - 199
        // * 0.04 = 192.04, floored to 192.
        if (label) label->fontSize = std::floor(label->fontSize + (1 - label->fontSize) * std::min(2 * dt, 1.0f));
        return;
    }
    if (gameStarted) return; // the label shrank its last frame; the next one hides it
    startTimer = 1;
    if (label) label->fontSize = 200;
    // The sounds play from a source on the label's own object. Without a label or source the count
    // still runs, silently.
    tw::AudioSource* source = label ? label->object().getComponent<tw::AudioSource>() : nullptr;
    if (startCont > 0) {
        if (source) {
            source->clip = sounds.countDown;
            source->pitch = 1;
            source->play();
        }
        if (label) label->text = std::to_string(startCont);
    } else if (startCont == 0) {
        // From here AIVehicle adds up lap time and watches for computer cars that are stuck.
        gameStarted = true;
        if (source) {
            source->clip = sounds.countStart;
            source->pitch = sounds.countStartPitch;
            source->play();
        }
        if (label) label->text = "START";
    } else if (label) {
        label->text = "";
    }
    --startCont;
}

void GameUI::ShowCarUI() {
    gearst = car.currentGear;
    // Clamped before the cast because converting a float outside the integer's range is undefined
    // behaviour. The fraction is cut off, not rounded.
    setText(carUI.speedText, std::to_string(static_cast<int64_t>(std::clamp(car.speed, -1e9f, 1e9f))));
    // Speed decides before gear: at 1 or below the display is N even with first gear engaged. R is
    // what remains, gear 0 or lower while moving faster than 1.
    if (gearst > 0 && car.speed > 1) {
        setColor(carUI.GearText, kGreen);
        setText(carUI.GearText, std::to_string(gearst));
    } else if (car.speed <= 1) {
        setColor(carUI.GearText, tw::Color::white());
        setText(carUI.GearText, "N");
    } else {
        setColor(carUI.GearText, kRed);
        setText(carUI.GearText, "R");
    }
    // One degree for every 20 rpm: 0 rpm gives -175, 3500 gives 0, and from 5300 upwards the
    // needle rests at 90.
    thisAngle = std::clamp(car.motorRPM / 20 - 175, -180.0f, 90.0f);
    // The needle turns counter-clockwise by the angle; our rectangles turn clockwise.
    setRotation(carUI.tachometerNeedle, thisAngle);
    if (tw::Image* bar = carUI.barShiftGUI.get()) {
        // The bar is a left-anchored fill: the same picture as scaling it sideways from its left edge.
        bar->object().transform.localScale = {car.powerShift / 100, 1, 1};
        bar->setFillAmount(car.powerShift / 100);
    }
}

// Points above 100 are a pending drift, recalculated each frame while driftAmount stays over 100.
// They reach totalDriftCoins only after it has dropped to 100 or less.
void GameUI::driftScoring(float dt) {
    auto& play = panels.gamePlay;
    if (timerDrift == 0)
        canDrift = true;
    else
        timerDrift = moveTowards(timerDrift, 0, dt);

    tw::Image* wheel = play.driftWheel.get();
    if (driftAmount > 100) {
        earnCoins = driftAmount - 100;
        timerDrift = 1;
        if (wheel) {
            wheel->setFillAmount(1);
            // The wheel spins at 500 degrees a second, wrapped so the angle does not grow without
            // end.
            if (auto* rt = wheel->object().getComponent<tw::RectTransform>())
                rt->rotation = std::fmod(rt->rotation + 500 * dt, 360.0f);
        }
        setText(play.driftText, std::to_string(earnCoins));
        showObject(play.driftXText, true);
        tw::Text* x = play.driftXText.get();
        std::string shown = x ? x->text : "";
        // The label climbs one step at a time; the pay follows the points at once.
        if (earnCoins > 300) {
            if (shown == "2X") setText(play.driftXText, "3X");
            totalEarnCoins = 3 * earnCoins;
        } else if (earnCoins > 150) {
            if (shown == "1X") setText(play.driftXText, "2X");
            totalEarnCoins = 2 * earnCoins;
        } else {
            setText(play.driftXText, "1X");
            totalEarnCoins = earnCoins;
        }
    } else if (canDrift) {
        // A full wheel marks a drift still to be paid, so banking needs the wheel image. The
        // pending coins must be zeroed here: at exactly 100 points the line below fills the wheel
        // again, and the next frame would otherwise pay them twice.
        if (wheel && wheel->fillAmount() == 1) {
            totalDriftCoins += totalEarnCoins;
            earnCoins = totalEarnCoins = 0;
        }
        if (wheel) wheel->setFillAmount(static_cast<float>(driftAmount) / 100);
        setRotation(play.driftWheel, 0);
        setText(play.driftText, "");
        showObject(play.driftXText, false);
    }
}

// Works from the readings onFrame took this frame. The preferences are written as it goes, so it
// must run once per race.
void GameUI::finishRace() {
    auto& fin = panels.gameFinish;
    const int n = buildIndex();
    // AIVehicle zeroes playerCurrentTime in the same call that ends the race, so the finished lap
    // has to be read from playerBestTime.
    float t = car.playerBestTime;
    setText(fin.yourTime, "Current: " + FormatSeconds(t));
    setText(fin.penaltyTime, "Penalty: " + FormatSeconds(penaltyTime));

    const std::string bestKey = Keys::BestTime(n);
    float stored = prefs().getFloat(bestKey);
    if (t < stored || stored == 0.0f) {
        prefs().setFloat(bestKey, t);
        setText(fin.bestTime, "Best: " + FormatSeconds(t));
    } else {
        setText(fin.bestTime, "Best: " + FormatSeconds(stored));
    }

    const StarClass& s = fin.stars;
    // The penalty is taken off each limit rather than added to the time shown. With Star3Time 60
    // and a penalty of 5, a lap of 54 earns three stars and 55 does not. The strictest limit is
    // tested first, so the times should fall from Star1Time to Star3Time.
    starsEarned = t < s.Star3Time - penaltyTime   ? 3
                  : t < s.Star2Time - penaltyTime ? 2
                  : t < s.Star1Time - penaltyTime ? 1
                                                  : 0;
    // Stars light up cumulatively; those not earned keep the colour the scene gave them.
    if (starsEarned >= 1) whiten(s.Star1);
    if (starsEarned >= 2) whiten(s.Star2);
    if (starsEarned >= 3) whiten(s.Star3);
    // A slower run shows its own stars but never takes away stars already earned.
    const std::string starKey = Keys::LevelStar(n);
    if (starsEarned > prefs().getInt(starKey)) prefs().setInt(starKey, starsEarned);
    // Paid for this run's stars on every finish, whether or not the stored star count rose.
    racePrize = prizeFor(n, starsEarned);

    totalPrize = racePrize + totalDriftCoins;
    setText(fin.racePrize, "Track: " + std::to_string(racePrize));
    setText(fin.driftPrize, "Drift Coins: " + std::to_string(totalDriftCoins));
    setText(fin.totalPrize, "Total: " + std::to_string(totalPrize));
    if (car.place > 0) setText(fin.placeText, "Place: " + std::to_string(car.place) + "/" + std::to_string(car.cars));

    tw::setActive(panels.gamePlay.root, false);
    tw::setActive(panels.gamePuased.root, false);
    tw::setActive(fin.root, true);

    // The balance saturates rather than wrapping round to a debt.
    int64_t score = static_cast<int64_t>(prefs().getInt(Keys::GameScore)) + totalPrize;
    // The sum is made in 64 bits so that it cannot overflow before the clamp: 2147483000 plus 2000
    // is stored as 2147483647.
    prefs().setInt(Keys::GameScore, static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX)));
    // The unlocked level only rises: with 3 stored, finishing track 2 leaves 3 and finishing track
    // 4 stores 4.
    if (prefs().getInt(Keys::CurrentLevelUnlocked) <= n) prefs().setInt(Keys::CurrentLevelUnlocked, n);
}

// ---- Pause, sound, leaving

void GameUI::PauseGame() {
    // Once leave has begun, neither pausing nor resuming may touch the time scale or the panels
    // under the running load.
    if (gameRest) return;
    gamePaused = true;
    tw::AudioListener::setPaused(true);
    tw::setActive(panels.gamePuased.root, true);
    tw::setActive(panels.gameStart.root, false);
    tw::setActive(panels.gamePlay.root, false);
    tw::Time::setScale(0);
}

void GameUI::ResumeGame() {
    if (gameRest) return;
    gamePaused = false;
    tw::AudioListener::setPaused(false);
    // Sound switched back on in the pause panel takes effect here, since DisableAudio only stores
    // that choice.
    tw::AudioListener::setVolume(prefs().getInt(Keys::AudioActive) == 0 ? 1.0f : 0.0f);
    tw::setActive(panels.gamePuased.root, false);
    tw::setActive(panels.gameStart.root, true);
    tw::setActive(panels.gamePlay.root, true);
    tw::Time::setScale(1);
}

// Despite the name it handles both directions. Switching off silences the listener at once;
// switching on writes the preference and leaves the volume for ResumeGame.
void GameUI::DisableAudio(tw::Toggle* toggle) {
    if (!toggle) return;
    if (!toggle->isOn()) tw::AudioListener::setVolume(0);
    prefs().setInt(Keys::AudioActive, toggle->isOn() ? 0 : 1);
}

void GameUI::DisableMusic(tw::Toggle* toggle) {
    if (!toggle) return;
    // Music is muted on its own source, so unlike the general sound it follows the toggle both
    // ways at once.
    if (auto* m = sounds.music.get()) m->mute = !toggle->isOn();
    prefs().setInt(Keys::MusicActive, toggle->isOn() ? 0 : 1);
}

void GameUI::CameraSwitch() {
    if (VehicleCamera* c = VehicleCamera::manage.get()) c->CameraSwitch();
}

void GameUI::RestartGame() { leave(buildIndex()); }
void GameUI::MainMenu() { leave(0); }

void GameUI::leave(int index) {
    if (gameRest) return;
    // When leaving from the pause panel the scale is 0; game time has to run again for the steps
    // that follow.
    tw::Time::setScale(1);
    if (auto* a = panels.gameStart.FadeBackGround.get()) a->setBool("FadeOut", true);
    // Stored before the routine starts because LoadLevelAsync reads it only after both waits, 1.5
    // s and then 0.4 s.
    currentLevelNumber = index;
    startRoutine(LoadLevelGame(1.5f));
    // Blocks a second press from starting another load; only abandonLoad clears it.
    gameRest = true;
}

tw::Routine GameUI::LoadLevelGame(float waitTime) {
    co_await tw::waitSeconds(waitTime);
    tw::setActive(panels.gameStart.loading, true);
    startRoutine(LoadLevelAsync());
}

tw::Routine GameUI::LoadLevelAsync() {
    co_await tw::waitSeconds(0.4f);
    tw::SceneManager* sm = tw::SceneManager::current();
    // The result is null without a scene manager or for an index outside the build list, and the
    // two cases are told apart only for the log.
    sceneLoadingOperation = sm ? sm->loadSceneAsync(currentLevelNumber) : nullptr;
    if (!sceneLoadingOperation) {
        abandonLoad(sm ? "build index " + std::to_string(currentLevelNumber) + " is not in the build list"
                       : "no scene manager");
        co_return;
    }
    // The loaded scene is held back until updateLoadingBar releases it. This happens before the
    // routine first yields, so no frame sees the load without the hold.
    sceneLoadingOperation->allowSceneActivation = false;
    while (!(sceneLoadingOperation->isDone() && sceneLoadingOperation->progress() >= 0.9f)) {
        if (sceneLoadingOperation->failed()) {
            // abandonLoad drops the operation that the loop condition dereferences, so the routine
            // has to end right after it.
            abandonLoad("its scene did not load");
            co_return;
        }
        menuLoadTime += tw::Time::delta();
        co_await tw::nextFrame();
    }
}

// A load that cannot happen gives the player the race back (and its buttons) rather than a
// loading panel that never ends.
void GameUI::abandonLoad(const std::string& why) {
    tw::Log::warning("GameUI: scene " + std::to_string(currentLevelNumber) + " not loaded: " + why);
    // Dropping the operation also stops updateLoadingBar, which would otherwise go on moving the
    // bar.
    sceneLoadingOperation.reset();
    tw::setActive(panels.gameStart.loading, false);
    if (auto* a = panels.gameStart.FadeBackGround.get()) a->setBool("FadeOut", false);
    // Pause, resume, restart and menu all answer again from here.
    gameRest = false;
}

void GameUI::updateLoadingBar(float dt) {
    tw::SceneLoad* op = sceneLoadingOperation.get();
    if (!op) return;
    tw::Image* bar = panels.gameStart.loadingBar.get();
    float p = op->progress();
    float f = bar ? bar->fillAmount() : 0.0f;
    // The bar aims 0.2 ahead of the real progress, at half its length a second. Without that lead
    // it could never overtake the progress, and the test below would not release the scene. With
    // progress at 0.5 it heads for 0.7 and, starting empty, passes 0.5 after about a second.
    f = moveTowards(f, p + 0.2f, 0.5f * dt);
    if (bar) {
        bar->setFillAmount(f);
        // Read back so that the test uses the fill the image really holds.
        f = bar->fillAmount();
    } else {
        f = std::clamp(f, 0.0f, 1.0f);
    }
    if (f > op->progress()) op->allowSceneActivation = true;
}

// ---- Scene data

void GameUI::GameStart::describe(tw::Describe<GameStart>& d) {
    // Each string is the name its member goes by in the described data, so changing one here means
    // changing the data with it.
    d.field("root", &GameStart::root);
    d.field("startTimeUI", &GameStart::startTimeUI);
    d.field("loading", &GameStart::loading);
    d.field("loadingBar", &GameStart::loadingBar);
    d.field("FadeBackGround", &GameStart::FadeBackGround);
}

void GameUI::GamePlay::describe(tw::Describe<GamePlay>& d) {
    d.field("root", &GamePlay::root);
    d.field("buttonsUI", &GamePlay::buttonsUI);
    d.field("accelUI", &GamePlay::accelUI);
    d.field("wrongWay", &GamePlay::wrongWay);
    d.field("driftWheel", &GamePlay::driftWheel);
    d.field("brakeWarning", &GamePlay::brakeWarning);
    d.field("currentTime", &GamePlay::currentTime);
    d.field("bestTime", &GamePlay::bestTime);
    d.field("driftCoins", &GamePlay::driftCoins);
    d.field("driftText", &GamePlay::driftText);
    d.field("driftXText", &GamePlay::driftXText);
    d.field("penaltyText", &GamePlay::penaltyText);
    d.field("placeText", &GamePlay::placeText);
}

void GameUI::GamePuased::describe(tw::Describe<GamePuased>& d) {
    d.field("root", &GamePuased::root);
    d.field("audioToggle", &GamePuased::audioToggle);
    d.field("musicToggle", &GamePuased::musicToggle);
}

void GameUI::StarClass::describe(tw::Describe<StarClass>& d) {
    // These times are the fallback for a track without a row in trackStars.
    d.field("Star1Time", &StarClass::Star1Time);
    d.field("Star2Time", &StarClass::Star2Time);
    d.field("Star3Time", &StarClass::Star3Time);
    d.field("Star1", &StarClass::Star1);
    d.field("Star2", &StarClass::Star2);
    d.field("Star3", &StarClass::Star3);
}

void GameUI::GameFinish::describe(tw::Describe<GameFinish>& d) {
    d.field("root", &GameFinish::root);
    d.field("yourTime", &GameFinish::yourTime);
    d.field("penaltyTime", &GameFinish::penaltyTime);
    d.field("bestTime", &GameFinish::bestTime);
    d.field("racePrize", &GameFinish::racePrize);
    d.field("driftPrize", &GameFinish::driftPrize);
    d.field("totalPrize", &GameFinish::totalPrize);
    d.field("placeText", &GameFinish::placeText);
    d.field("stars", &GameFinish::stars);
}

void GameUI::Panels::describe(tw::Describe<Panels>& d) {
    d.field("gameStart", &Panels::gameStart);
    d.field("gamePlay", &Panels::gamePlay);
    // The spelling is part of the name and has to match on both sides.
    d.field("gamePuased", &Panels::gamePuased);
    d.field("gameFinish", &Panels::gameFinish);
}

void GameUI::CarUI::describe(tw::Describe<CarUI>& d) {
    d.field("tachometerNeedle", &CarUI::tachometerNeedle);
    d.field("barShiftGUI", &CarUI::barShiftGUI);
    d.field("speedText", &CarUI::speedText);
    d.field("GearText", &CarUI::GearText);
}

void GameUI::Sounds::describe(tw::Describe<Sounds>& d) {
    d.field("music", &Sounds::music);
    d.field("countDown", &Sounds::countDown);
    d.field("countStart", &Sounds::countStart);
    // Applies to the start sound alone; the count sounds play at pitch 1.
    d.field("countStartPitch", &Sounds::countStartPitch);
}

void GameUI::TrackStars::describe(tw::Describe<TrackStars>& d) {
    // Compared with the scene's build index in onCreate to choose the row.
    d.field("buildIndex", &TrackStars::buildIndex);
    d.field("Star1Time", &TrackStars::Star1Time);
    d.field("Star2Time", &TrackStars::Star2Time);
    d.field("Star3Time", &TrackStars::Star3Time);
}

void GameUI::describe(tw::Describe<GameUI>& d) {
    d.field("trackStars", &GameUI::trackStars);
    d.field("panels", &GameUI::panels);
    d.field("carUI", &GameUI::carUI);
    d.field("sounds", &GameUI::sounds);
    // These three are working state as well as settings: the values given here are where the
    // countdown and drift timer begin, and the frame code then counts them down.
    d.field("timerDrift", &GameUI::timerDrift);
    d.field("startTimer", &GameUI::startTimer);
    d.field("startCont", &GameUI::startCont);
    // The operations below are offered by name, like the fields, so renaming a method leaves its
    // string to be kept as it is.
    d.op("PauseGame", &GameUI::PauseGame);
    d.op("ResumeGame", &GameUI::ResumeGame);
    d.op("RestartGame", &GameUI::RestartGame);
    d.op("MainMenu", &GameUI::MainMenu);
    d.op("DisableAudio", &GameUI::DisableAudio);
    d.op("DisableMusic", &GameUI::DisableMusic);
    d.op("CameraSwitch", &GameUI::CameraSwitch);
}
