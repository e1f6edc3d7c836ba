/*
 * Keeps one rewarded video ready and turns its events into cash. Starting requests a video, ShowAd
 * plays it once loaded, the reward event adds to the saved balance, and the close event requests
 * the next one. The remaining handlers only log.
 */
#include "services/odulluReklam.h"

#include <algorithm>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "services/GetFreeCash.h"
#include "state/Keys.h"

void odulluReklam::onStart() {
    adUnitId = id;
    RequestAds();
}

void odulluReklam::RequestAds() {
    // Assigning destroys the video held before, so one at most is owned, and calling this while a
    // video is loaded discards it.
    rewardedAd = std::make_unique<tw::RewardedAd>(id);
    tw::RewardedAd& ad = *rewardedAd;
    ad.onAdLoaded.subscribe([this](const tw::Ad& s, const tw::AdEventArgs& a) { HandleRewardedAdLoaded(s, a); });
    ad.onAdFailedToLoad.subscribe(
        [this](const tw::Ad& s, const tw::AdError& a) { HandleRewardedAdFailedToLoad(s, a); });
    ad.onAdOpening.subscribe([this](const tw::Ad& s, const tw::AdEventArgs& a) { HandleRewardedAdOpening(s, a); });
    ad.onAdFailedToShow.subscribe(
        [this](const tw::Ad& s, const tw::AdError& a) { HandleRewardedAdFailedToShow(s, a); });
    ad.onUserEarnedReward.subscribe([this](const tw::Ad& s, const tw::AdReward& a) { HandleUserEarnedReward(s, a); });
    ad.onAdClosed.subscribe([this](const tw::Ad& s, const tw::AdEventArgs& a) { HandleRewardedAdClosed(s, a); });
    // Comes last so that every handler is already subscribed when the load raises its first event.
    ad.loadAd(tw::AdRequest{});
}

void odulluReklam::ShowAd() {
    // The request is not remembered: a press while the video is still loading has to be repeated
    // once it is ready.
    if (rewardedAd && rewardedAd->isLoaded()) rewardedAd->show();
}

void odulluReklam::HandleRewardedAdLoaded(const tw::Ad&, const tw::AdEventArgs&) {
    tw::Log::info("HandleRewardedAdLoaded event received");
}

void odulluReklam::HandleRewardedAdFailedToLoad(const tw::Ad&, const tw::AdError&) {
    tw::Log::info("HandleRewardedAdFailedToLoad event received with message: ");
}

void odulluReklam::HandleRewardedAdOpening(const tw::Ad&, const tw::AdEventArgs&) {
    tw::Log::info("HandleRewardedAdOpening event received");
}

void odulluReklam::HandleRewardedAdFailedToShow(const tw::Ad&, const tw::AdError& args) {
    tw::Log::info("HandleRewardedAdFailedToShow event received with message: " + args.message);
}

// The game's own amount, whatever the advert says it was worth. A balance near the top of the
// range stays at the top rather than wrapping round to a debt.
void odulluReklam::HandleUserEarnedReward(const tw::Ad&, const tw::AdReward&) {
    // The sum is formed in 64 bits so that it cannot overflow before the clamp. A balance of
    // 2147483000 plus 2500 gives 2147485500, which is stored as 2147483647.
    int64_t sum = static_cast<int64_t>(tw::Engine::current().prefs().getInt(Keys::GameScore)) + odulsayı;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    tw::Engine::current().prefs().setInt(Keys::GameScore, static_cast<int32_t>(sum));
    tw::Log::info("ODULLLL");
}

// Replaces the video that raised this: the sender is gone once RequestAds() returns.
void odulluReklam::HandleRewardedAdClosed(const tw::Ad&, const tw::AdEventArgs&) { RequestAds(); }

void odulluReklam::describe(tw::Describe<odulluReklam>& d) {
    d.field("id", &odulluReklam::id);
    d.field("getcahs", &odulluReklam::getcahs);
    d.field("odulsayı", &odulluReklam::odulsayı);
    d.op("RequestAds", &odulluReklam::RequestAds);
    d.op("ShowAd", &odulluReklam::ShowAd);
}
