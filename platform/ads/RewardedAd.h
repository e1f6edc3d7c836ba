#pragma once
// A full-screen video that earns the player a reward when watched to the end. Closed early, it
// raises onAdClosed without onUserEarnedReward.

#include "platform/ads/Ad.h"

namespace tw {

class RewardedAd : public Ad {
public:
    explicit RewardedAd(std::string unitId) : Ad(AdKind::Rewarded, std::move(unitId)) {}

    // Takes the screen if loaded (onAdOpening; onUserEarnedReward when the video has played to its
    // end; onAdClosed when the player closes it); else onAdFailedToShow.
    void show() { showFullScreen(); }

    AdEvent<AdEventArgs> onAdOpening;
    AdEvent<AdError> onAdFailedToShow;
    AdEvent<AdReward> onUserEarnedReward;
    AdEvent<AdEventArgs> onAdClosed;
};

} // namespace tw
