#include "services/BannerRaklam2.h"

void BannerRaklam2::onStart() {
    isShowed = false;
    RequestBanner();
}

void BannerRaklam2::RequestBanner() {
    banner = std::make_unique<tw::BannerView>(idAndroid, tw::AdSize::banner(), tw::AdPosition::Top);
    banner->loadAd(tw::AdRequest{});
    isShowed = true;
}

void BannerRaklam2::showBannerr() {
    if (banner) banner->show();
    isShowed = true;
}

void BannerRaklam2::hideBanner() {
    if (banner) banner->hide();
    isShowed = false;
}

void BannerRaklam2::describe(tw::Describe<BannerRaklam2>& d) {
    d.field("idAndroid", &BannerRaklam2::idAndroid);
    d.op("RequestBanner", &BannerRaklam2::RequestBanner);
    d.op("showBannerr", &BannerRaklam2::showBannerr);
    d.op("hideBanner", &BannerRaklam2::hideBanner);
}
