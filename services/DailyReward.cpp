/*
 * Works out from a stored date which reward button is due, and pays its amount when Reward() is
 * called. dailyCheck() compares today with that date and passes a button index to offer(), which
 * enables the button and stores a pending mark; Reward() pays and clears the mark. Date, streak
 * count, pending mark and balance live in the preference store, so they outlast this component.
 * Separately, onStart() starts CheckInternet(), which goes on to CheckDate() if the probe
 * succeeds; neither affects the streak.
 */
#include "services/DailyReward.h"

#include <algorithm>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Settings.h"
#include "platform/log/Log.h"
#include "platform/net/WebRequest.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/system/Calendar.h"
#include "platform/ui/EventSystem.h"
#include "state/Keys.h"

namespace {

tw::PreferenceStore& prefs() { return tw::Engine::current().prefs(); }

// A world-clock reply is a few hundred bytes; anything much larger is not one.
tw::WebOptions serviceOptions() {
    tw::WebOptions o;
    o.timeoutMs = 10000;
    o.maxReplyBytes = 16 * 1024;
    return o;
}

// Ends with the opening quote of the value, so the date begins right after the match. A reply with
// a space after the colon does not match.
constexpr const char* kSeparator = "currentDateTime\":\"";

} // namespace

void DailyReward::onStart() {
    if (url.empty()) url = tw::Settings::instance().text("daily.probe_url");
    if (urlDate.empty()) urlDate = tw::Settings::instance().text("daily.clock_url");
    dailyCheck();
    startRoutine(CheckInternet());
}

void DailyReward::onFrame() {
    // The marker follows the flag every frame, so other methods only need to set ishavereward.
    if (tw::SceneObject* marker = rewardCheck.get()) marker->setActive(ishavereward);
}

void DailyReward::offer(int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rewardButton.size()) return;
    if (tw::Button* b = rewardButton[static_cast<std::size_t>(index)].get()) b->interactable = true;
    // Stored one-based so that 0 can mean nothing is pending: button 0 is kept as 1.
    prefs().setInt(Keys::DailyRewardPending, index + 1);
}

void DailyReward::dailyCheck() {
    const std::string stored = prefs().getString(Keys::PlayeOldDate);
    tw::Log::info("eskı" + stored);
    const tw::CalendarDate today = tw::Calendar::today();
    const std::string todayText = tw::Calendar::format(today);
    std::optional<tw::CalendarDate> last = tw::Calendar::parse(stored);
    if (!stored.empty() && !last)
        tw::Log::info("Daily reward: the stored date \"" + stored + "\" is unreadable; starting again");

    // A missing date and an unreadable one both start the streak at button 0.
    if (!last) {
        ishavereward = true;
        tw::Log::info("Fİrst Game");
        tw::Log::info("First Reward");
        offer(0);
        prefs().setString(Keys::PlayeOldDate, todayText);
        prefs().setInt(Keys::PlayGameCount, 1);
        return;
    }
    // Counts calendar days, not elapsed hours: from 23:59 to 00:01 the next day is 1.
    const int64_t days = tw::Calendar::dayNumber(today) - tw::Calendar::dayNumber(*last);
    // Negative when the device's date has moved back; the stored date is then kept, so no new
    // reward comes until today passes it.
    if (days <= 0) {
        // Nothing new today; a reward offered earlier today and not collected is still waiting.
        const int32_t pending = prefs().getInt(Keys::DailyRewardPending);
        // The mark is one-based, hence <= here: with eight buttons, 8 is valid and becomes index
        // 7.
        if (pending > 0 && static_cast<std::size_t>(pending) <= rewardButton.size()) {
            ishavereward = true;
            offer(pending - 1);
        }
        return;
    }
    if (days >= 2) {
        prefs().setInt(Keys::PlayGameCount, 1);
        offer(0);
        prefs().setString(Keys::PlayeOldDate, todayText);
        tw::Log::info("fazla");
        return;
    }
    ishavereward = true;
    const int32_t count = prefs().getInt(Keys::PlayGameCount);
    // The count doubles as the index of the next button: a stored 3 offers button 3, the fourth,
    // and becomes 4. At 7 it stays put, so each further day of the streak offers button 7 again.
    if (count >= 1 && count <= 7) {
        offer(count);
        if (count < 7) prefs().setInt(Keys::PlayGameCount, count + 1);
    }
    tw::Log::info("OtherDays");
    prefs().setString(Keys::PlayeOldDate, todayText);
}

void DailyReward::Reward(int32_t count) {
    if (count < 0 || static_cast<std::size_t>(count) >= rewardCoin.size()) return;
    // Summed wide and kept within the stored int's range: a balance near the top must not wrap.
    const int64_t sum = int64_t{prefs().getInt(Keys::GameScore)} + rewardCoin[static_cast<std::size_t>(count)];
    // For example, 2147483600 plus 100 is stored as 2147483647.
    const int32_t balance = static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    prefs().setInt(Keys::GameScore, balance);
    tw::Log::info(std::to_string(balance));
    if (tw::SceneObject* pressed = tw::EventSystem::instance().selected())
        if (tw::Button* b = pressed->getComponent<tw::Button>()) b->interactable = false;
    // The button of this reward too: a key or a script may press it without selecting it, and a
    // paid reward must not be paid again.
    if (static_cast<std::size_t>(count) < rewardButton.size())
        if (tw::Button* b = rewardButton[static_cast<std::size_t>(count)].get()) b->interactable = false;
    ishavereward = false;
    // Without this, a later dailyCheck() on the same day would find the mark and enable the paid
    // button again.
    prefs().setInt(Keys::DailyRewardPending, 0);
}

void DailyReward::dailyPanelOpen() {
    // Checked again here so that a day change while the menu stays open is noticed.
    dailyCheck();
    if (tw::SceneObject* p = dailyPanel.get()) p->setActive(true);
}

void DailyReward::dailyPanelClose() {
    if (tw::SceneObject* p = dailyPanel.get()) p->setActive(false);
}

tw::Routine DailyReward::CheckInternet() {
    ++onlineChecks;
    tw::WebRequest probe = tw::WebRequest::get(url, serviceOptions());
    // The request lives in the coroutine's frame, so the reference captured here stays valid
    // across the wait.
    co_await tw::until([&probe] { return probe.done(); });
    if (!probe.networkError()) {
        tw::Log::info("Success Internet");
        startRoutine(CheckDate());
    }
    --onlineChecks;
}

std::string DailyReward::dateOf(const std::string& reply) {
    const std::size_t at = reply.find(kSeparator);
    if (at == std::string::npos) return {};
    const std::string rest = reply.substr(at + std::char_traits<char>::length(kSeparator));
    // Only the length is checked, not that the characters form a date; a value of
    // 2024-05-01T08:30Z gives 2024-05-01.
    if (rest.size() < 10) return {};
    return rest.substr(0, 10);
}

tw::Routine DailyReward::CheckDate() {
    ++onlineChecks;
    tw::WebRequest clock = tw::WebRequest::get(urlDate, serviceOptions());
    co_await tw::until([&clock] { return clock.done(); });
    if (!clock.networkError()) {
        std::string date = dateOf(clock.body());
        // A reply without the date is ignored, and so is its log line.
        if (date.empty()) {
            // This early exit skips the decrement at the end, and without its own
            // onlineCheckRunning() would stay true.
            --onlineChecks;
            co_return;
        }
        sDate = date;
    }
    // After a network error this logs whatever sDate held before.
    tw::Log::info(sDate);
    --onlineChecks;
}

void DailyReward::describe(tw::Describe<DailyReward>& d) {
    d.field("dailyPanel", &DailyReward::dailyPanel);
    d.field("rewardCheck", &DailyReward::rewardCheck);
    d.field("ishavereward", &DailyReward::ishavereward);
    d.field("url", &DailyReward::url);
    d.field("urlDate", &DailyReward::urlDate);
    d.field("sDate", &DailyReward::sDate);
    d.field("dailyButton", &DailyReward::dailyButton);
    d.field("rewardCoin", &DailyReward::rewardCoin);
    d.field("rewardButton", &DailyReward::rewardButton);

    d.op("dailyCheck", &DailyReward::dailyCheck);
    d.op("Reward", &DailyReward::Reward);
    d.op("dailyPanelOpen", &DailyReward::dailyPanelOpen);
    d.op("dailyPanelClose", &DailyReward::dailyPanelClose);
}
