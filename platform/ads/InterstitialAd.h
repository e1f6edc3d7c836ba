#pragma once
// A full-screen advert between two moments of play, closed by the player after a short wait.

#include "platform/ads/Ad.h"

namespace tw {

class InterstitialAd : public Ad {
public:
    explicit InterstitialAd(std::string unitId) : Ad(AdKind::Interstitial, std::move(unitId)) {}

    // Takes the screen if loaded (onAdOpening, then onAdClosed when the player closes it); else
    // onAdFailedToShow.
    void show() { showFullScreen(); }

    AdEvent<AdEventArgs> onAdOpening;
    AdEvent<AdError> onAdFailedToShow;
    AdEvent<AdEventArgs> onAdClosed;
};

} // namespace tw
