#pragma once
// The daily reward of the menu: eight reward buttons, one per day of a streak of play days. Each
// day that continues the streak makes the next button usable; pressing it pays that button's
// amount. A missed day starts again at the first button. The streak follows the device's local
// calendar; the world-clock date fetched at start is only written to the debug log.
//
// A reward offered and not yet collected is kept in the store ("DailyRewardPending") until it is
// paid, so leaving the menu before pressing the button does not lose it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/ui/Widgets.h"

class DailyReward : public tw::Component {
public:
    tw::Ref<tw::SceneObject> dailyPanel;
    // Shown while a reward waits to be collected.
    tw::Ref<tw::SceneObject> rewardCheck;
    bool ishavereward = false;
    // Connectivity probe and world-clock service; empty takes the settings "daily.probe_url" and
    // "daily.clock_url".
    std::string url;
    std::string urlDate;
    // First 10 characters (the date) of the world clock's "currentDateTime", or empty.
    std::string sDate;
    tw::Ref<tw::Button> dailyButton;
    // Cash per reward button, indexed like rewardButton.
    std::vector<int32_t> rewardCoin;
    std::vector<tw::Ref<tw::Button>> rewardButton;

    void onStart() override;
    void onFrame() override;

    // Evaluates the streak against today (start, and opening the panel).
    void dailyCheck();
    // Pays entry `count` of rewardCoin (a reward button, passing its own index).
    void Reward(int32_t count);
    void dailyPanelOpen();
    void dailyPanelClose();
    tw::Routine CheckInternet();
    tw::Routine CheckDate();

    // The probe or the date fetch is still under way.
    bool onlineCheckRunning() const { return onlineChecks > 0; }

    // The date part of a world-clock reply, or empty when the reply has none.
    static std::string dateOf(const std::string& reply);

    static void describe(tw::Describe<DailyReward>& d);

private:
    void offer(int32_t index);
    int onlineChecks = 0;
};
