#include "services/BannerReklam.h"

void BannerReklam::onStart() {
    isShowed = false;
    RequestBanner();
}

void BannerReklam::RequestBanner() {
    banner = std::make_unique<tw::BannerView>(idAndroid, tw::AdSize::banner(), tw::AdPosition::Top);
    banner->loadAd(tw::AdRequest{});
    isShowed = true;
}

void BannerReklam::showBanner() {
    if (banner) banner->show();
    isShowed = true;
}

void BannerReklam::hideBanner() {
    if (banner) banner->hide();
    isShowed = false;
}

void BannerReklam::describe(tw::Describe<BannerReklam>& d) {
    d.field("idAndroid", &BannerReklam::idAndroid);
    d.op("RequestBanner", &BannerReklam::RequestBanner);
    d.op("showBanner", &BannerReklam::showBanner);
    d.op("hideBanner", &BannerReklam::hideBanner);
}
