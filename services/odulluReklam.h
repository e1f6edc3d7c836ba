#pragma once
// Owns the rewarded video and pays for it: each video watched to the end adds `odulsayı` to the
// cash balance. A fresh video is loaded before the first frame and after every close.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ads/RewardedAd.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

class GetFreeCash;

class odulluReklam : public tw::Component {
public:
    std::unique_ptr<tw::RewardedAd> rewardedAd;
    // The video's advert unit; scene data.
    std::string id;
    // A copy of `id` made before the first frame; nothing reads it.
    std::string adUnitId;
    // The free-cash panel beside this; kept for the scene, not used here.
    tw::Ref<GetFreeCash> getcahs;
    // Cash paid per video watched to the end.
    int32_t odulsayı = 2500;

    void onStart() override;

    // A new rewarded video for the unit, its six events handled, loading.
    void RequestAds();
    // Shows the video if it has loaded; nothing otherwise.
    void ShowAd();

    void HandleRewardedAdLoaded(const tw::Ad& sender, const tw::AdEventArgs& args);
    void HandleRewardedAdFailedToLoad(const tw::Ad& sender, const tw::AdError& args);
    void HandleRewardedAdOpening(const tw::Ad& sender, const tw::AdEventArgs& args);
    void HandleRewardedAdFailedToShow(const tw::Ad& sender, const tw::AdError& args);
    void HandleUserEarnedReward(const tw::Ad& sender, const tw::AdReward& args);
    void HandleRewardedAdClosed(const tw::Ad& sender, const tw::AdEventArgs& args);

    static void describe(tw::Describe<odulluReklam>& d);
};
