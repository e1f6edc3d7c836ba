#pragma once
// A second banner, on its own: the scene's controls drive it; nothing else refers to it.
// Requested before the first frame; it counts as shown from the moment its load is asked for.

#include <memory>
#include <string>

#include "platform/ads/BannerView.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class BannerRaklam2 : public tw::Component {
public:
    std::unique_ptr<tw::BannerView> banner;
    // The banner's advert unit; scene data.
    std::string idAndroid;
    // Whether the banner is meant to be on screen (the game's own record).
    bool isShowed = false;

    void onStart() override;

    // A new standard banner at the top for the unit, loading.
    void RequestBanner();
    void showBannerr();
    void hideBanner();

    static void describe(tw::Describe<BannerRaklam2>& d);
};
