#pragma once
// The one door to the adverts for the rest of the game: the banner shown and hidden, a
// full-screen advert on one call in nine (the first, tenth, nineteenth... of this scene), one at
// once when a mission is left or resumed, and the rewarded video. The banner goes for every
// full-screen slot and comes back on the next call that is not one.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"
#include "services/AdsGecis.h"
#include "services/BannerReklam.h"
#include "services/odulluReklam.h"

class AdsManager : public tw::Component {
public:
    // Required: the interstitial and the rewarded video.
    tw::Ref<::AdsGecis> adsGecis;
    tw::Ref<::odulluReklam> odulluReklam;
    // Optional: without it every banner step is skipped.
    tw::Ref<::BannerReklam> bannerReklam;
    // ShowInterstitial calls made on this instance; a new scene starts a new count.
    int32_t adscount = 0;

    static constexpr int32_t kCadence = 9;

    void ShowBanner();
    void HideBanner();
    // The cadenced interstitial: shown on calls 1, 10, 19... when one has loaded (a slot without a
    // loaded one is lost, not moved on); the banner back on the others.
    void ShowInterstitial();
    void ShowRewardedVideo();
    // An interstitial now if one has loaded, the banner hidden either way; the count untouched.
    void DirectGecisShow();

    static void describe(tw::Describe<AdsManager>& d);

private:
    void hideBannerForScreen();
    void showLoadedInterstitial();
};
