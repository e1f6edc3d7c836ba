/*
 * Passes advert calls on to the banner, interstitial and rewarded video components, checking each
 * reference before use. Both interstitial paths hide the banner and then share
 * showLoadedInterstitial(), but only ShowInterstitial() reads and advances the count.
 */
#include "services/AdsManager.h"

void AdsManager::ShowBanner() {
    if (::BannerReklam* b = bannerReklam.get()) b->showBanner();
}

void AdsManager::HideBanner() { hideBannerForScreen(); }

void AdsManager::hideBannerForScreen() {
    if (::BannerReklam* b = bannerReklam.get()) {
        if (b->banner) b->banner->hide();
        // ShowInterstitial() reads this flag to decide whether the banner has to be brought back.
        b->isShowed = false;
    }
}

void AdsManager::showLoadedInterstitial() {
    ::AdsGecis* g = adsGecis.get();
    if (g && g->inter && g->inter->isLoaded()) g->inter->show();
}

void AdsManager::ShowInterstitial() {
    // Tested before the count is raised: 0 % 9 is 0, so the first call is a slot, and a count of 9
    // makes the tenth one.
    if (adscount % kCadence == 0) {
        hideBannerForScreen();
        showLoadedInterstitial();
    } else if (::BannerReklam* b = bannerReklam.get(); b && !b->isShowed) {
        b->showBanner();
    }
    ++adscount;
}

void AdsManager::ShowRewardedVideo() {
    ::odulluReklam* r = odulluReklam.get();
    if (r && r->rewardedAd && r->rewardedAd->isLoaded()) r->rewardedAd->show();
}

void AdsManager::DirectGecisShow() {
    hideBannerForScreen();
    showLoadedInterstitial();
}

void AdsManager::describe(tw::Describe<AdsManager>& d) {
    d.field("adsGecis", &AdsManager::adsGecis);
    d.field("odulluReklam", &AdsManager::odulluReklam);
    d.field("bannerReklam", &AdsManager::bannerReklam);
    d.op("ShowBanner", &AdsManager::ShowBanner);
    d.op("HideBanner", &AdsManager::HideBanner);
    d.op("ShowInterstitial", &AdsManager::ShowInterstitial);
    d.op("ShowRewardedVideo", &AdsManager::ShowRewardedVideo);
    d.op("DirectGecisShow", &AdsManager::DirectGecisShow);
}
