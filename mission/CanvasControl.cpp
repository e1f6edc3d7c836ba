#include "mission/CanvasControl.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/scene/SceneManager.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "state/Keys.h"

namespace {

tw::PreferenceStore& prefs() { return tw::Engine::current().prefs(); }

void setText(const tw::Ref<tw::Text>& t, int64_t value) {
    if (tw::Text* text = t.get()) text->text = std::to_string(value);
}

int buildIndex() { return tw::Engine::current().scene().buildIndex(); }

void load(int index) {
    if (auto* sm = tw::SceneManager::current()) sm->loadScene(index);
}

} // namespace

void CanvasControl::onStart() {
    tw::Time::setScale(1);
    currentTime = 0;
    _isFinished = false;
}

void CanvasControl::onFrame() {
    if (isStopped) currentTime += tw::Time::delta();
    if (_isFinished) FillFinishValues();
}

void CanvasControl::FillFinishValues() {
    tw::setActive(ParkButton, false);
    tw::setActive(ControlPanel, false);
    tw::setActive(FinishPanel, true);

    int level = buildIndex();
    int64_t reward = static_cast<int64_t>(level) * kRewardPerLevel;
    int first = tw::Random::rangeInt(0, 5), second = tw::Random::rangeInt(0, 5);
    int64_t bonus = kTimeBonus[first] + kTimeBonus[second];
    setText(TimePrice, bonus);
    setText(MissionPara, reward);
    setText(ToplamDolar, reward + bonus);

    // The balance saturates rather than wrapping round to a debt.
    int64_t total = bonus + reward + prefs().getInt(Keys::GameScore);
    TotalDolar = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    tw::Log::info(std::to_string(TotalDolar));
    prefs().setInt(Keys::GameScore, TotalDolar);

    const char* key = level <= 5 ? Keys::CurrentLevelUnlocked : Keys::CurrentLevelUnlocked2;
    if (prefs().getInt(key) <= level) prefs().setInt(key, level);
    _isFinished = false;
}

void CanvasControl::Horn() {
    if (auto* a = audiosource.get()) a->play();
}

void CanvasControl::StopHorn() {
    if (auto* a = audiosource.get()) a->stop();
}

// Before anything else in the ways out of a level and the resume: a full-screen advert if one has
// loaded.
void CanvasControl::requestAdvert() {
    if (AdsManager* ads = adsManager.get()) ads->DirectGecisShow();
}

void CanvasControl::MainMenu() {
    requestAdvert();
    tw::Time::setScale(1);
    load(0);
}

void CanvasControl::Restart() {
    requestAdvert();
    load(buildIndex());
    tw::Time::setScale(1);
}

void CanvasControl::NextOpen() {
    requestAdvert();
    load(0);
    tw::Time::setScale(1);
}

void CanvasControl::StopButton() {
    // The pause shows its panel alone: the park button goes with the driving controls (else it
    // stays tappable beside the pause panel and parks a paused game), and comes back on resume
    // if the truck still stands in the zone.
    if (!paused) parkOnResume = ParkButton && ParkButton->activeSelf();
    paused = true;
    tw::setActive(ControlPanel, false);
    tw::setActive(ParkButton, false);
    tw::setActive(StopPanel, true);
    isStopped = !isStopped;
    tw::Time::setScale(0);
}

void CanvasControl::ResumeButton() {
    requestAdvert();
    tw::setActive(ControlPanel, true);
    tw::setActive(StopPanel, false);
    if (paused && parkOnResume) tw::setActive(ParkButton, true);
    paused = false;
    parkOnResume = false;
    isStopped = !isStopped;
    tw::Time::setScale(1);
}

// While paused the zone's word is kept for the resume; once the finish panel is up the mission
// is over and the button stays hidden (a truck rolling back into the zone must not pay again).
void CanvasControl::ParkEtsinMi() {
    if (paused)
        parkOnResume = true;
    else if (!(FinishPanel && FinishPanel->activeSelf()))
        tw::setActive(ParkButton, true);
}

void CanvasControl::ParkEtmeDursun() {
    parkOnResume = false;
    tw::setActive(ParkButton, false);
}

void CanvasControl::CloseALtPanel() { tw::setActive(AltControlPanel, tw::CameraSwitcher::activeIndex() != 1); }

void CanvasControl::describe(tw::Describe<CanvasControl>& d) {
    d.field("TimePrice", &CanvasControl::TimePrice);
    d.field("ToplamDolar", &CanvasControl::ToplamDolar);
    d.field("MissionPara", &CanvasControl::MissionPara);
    d.field("ControlPanel", &CanvasControl::ControlPanel);
    d.field("StopPanel", &CanvasControl::StopPanel);
    d.field("FinishPanel", &CanvasControl::FinishPanel);
    d.field("ParkButton", &CanvasControl::ParkButton);
    d.field("AltControlPanel", &CanvasControl::AltControlPanel);
    d.field("audiosource", &CanvasControl::audiosource);
    d.field("hornSound", &CanvasControl::hornSound);
    d.field("TimeText", &CanvasControl::TimeText);
    d.field("StartTime", &CanvasControl::StartTime);
    d.field("TotalDolar", &CanvasControl::TotalDolar);
    d.field("adsManager", &CanvasControl::adsManager);
    d.op("FillFinishValues", &CanvasControl::FillFinishValues);
    d.op("Horn", &CanvasControl::Horn);
    d.op("StopHorn", &CanvasControl::StopHorn);
    d.op("MainMenu", &CanvasControl::MainMenu);
    d.op("Restart", &CanvasControl::Restart);
    d.op("NextOpen", &CanvasControl::NextOpen);
    d.op("StopButton", &CanvasControl::StopButton);
    d.op("ResumeButton", &CanvasControl::ResumeButton);
    d.op("ParkEtsinMi", &CanvasControl::ParkEtsinMi);
    d.op("ParkEtmeDursun", &CanvasControl::ParkEtmeDursun);
    d.op("CloseALtPanel", &CanvasControl::CloseALtPanel);
}
