/*
 * Creates the banner at start; show and hide then act on it and update the flag, even when no
 * banner exists.
 */
#include "services/TopBanner.h"

void TopBanner::onStart() {
    isShowed = false;
    RequestBanner();
}

void TopBanner::RequestBanner() {
    banner = std::make_unique<tw::BannerView>(idAndroid, tw::AdSize::banner(), tw::AdPosition::Top);
    banner->loadAd(tw::AdRequest{});
    isShowed = true;
}

void TopBanner::show() {
    if (banner) banner->show();
    isShowed = true;
}

void TopBanner::hideBanner() {
    if (banner) banner->hide();
    isShowed = false;
}
