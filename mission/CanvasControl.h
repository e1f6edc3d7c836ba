#pragma once
// The mission HUD: driving controls, pause, the park button, the finish panel with the prize, the
// horn, and the ways out of a level (main menu, next, restart). Runs the mission clock.

#include <cstdint>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/ui/Widgets.h"
#include "services/AdsManager.h"

class CanvasControl : public tw::Component {
public:
    tw::Ref<tw::Text> TimePrice;
    tw::Ref<tw::Text> ToplamDolar;
    tw::Ref<tw::Text> MissionPara;
    tw::Ref<tw::SceneObject> ControlPanel;
    tw::Ref<tw::SceneObject> StopPanel;
    tw::Ref<tw::SceneObject> FinishPanel;
    tw::Ref<tw::SceneObject> ParkButton;
    tw::Ref<tw::SceneObject> AltControlPanel;
    tw::Ref<tw::AudioSource> audiosource;
    // The horn clip kept beside the source; the source plays whatever clip it holds.
    std::string hornSound;
    tw::Ref<tw::Text> TimeText;
    // The mission clock (s); survives a scene change and is reset by the next level's start.
    static inline float currentTime = 0;
    float StartTime = 180;
    int32_t TotalDolar = 0;
    // Setting this makes the HUD pay out on its next frame.
    static inline bool _isFinished = false;
    // Asked for a full-screen advert before leaving or resuming; none is asked for without it.
    tw::Ref<AdsManager> adsManager;

    // The time bonus is the sum of two draws from this table.
    static constexpr int32_t kTimeBonus[5] = {200, 250, 500, 600, 750};
    // The mission reward per build index.
    static constexpr int32_t kRewardPerLevel = 6000;

    void onStart() override;
    void onFrame() override;

    void FillFinishValues();
    void Horn();
    void StopHorn();
    void MainMenu();
    void Restart();
    void NextOpen();
    void StopButton();
    void ResumeButton();
    void ParkEtsinMi();
    void ParkEtmeDursun();
    void CloseALtPanel();

    // Whether the clock runs (true while driving).
    bool clockRunning() const { return isStopped; }

    static void describe(tw::Describe<CanvasControl>& d);

private:
    void requestAdvert();
    // True means the clock runs; the name reads the other way, and the pause flips it.
    bool isStopped = true;
    // Between StopButton and ResumeButton; and whether the park button comes back on resume.
    bool paused = false;
    bool parkOnResume = false;
};
