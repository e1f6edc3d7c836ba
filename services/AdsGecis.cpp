/*
 * Keeps one interstitial at a time: Request() builds it and starts loading, Show() presents it,
 * and its closing event leads back to Request().
 */
#include "services/AdsGecis.h"

#include "platform/log/Log.h"

void AdsGecis::Request() {
    inter = std::make_unique<tw::InterstitialAd>(id_Android);
    // The subscription belongs to this interstitial, so each replacement is subscribed afresh.
    inter->onAdClosed.subscribe([this](const tw::Ad& s, const tw::AdEventArgs& a) { InterstitialClosed(s, a); });
    inter->loadAd(tw::AdRequest{});
    tw::Log::info("ADSSSS" + id_Android);
}

void AdsGecis::Show() {
    if (inter) inter->show();
}

// Replaces the interstitial that raised this: the sender is gone once Request() returns.
void AdsGecis::InterstitialClosed(const tw::Ad&, const tw::AdEventArgs&) { Request(); }

void AdsGecis::describe(tw::Describe<AdsGecis>& d) {
    d.field("id_Android", &AdsGecis::id_Android);
    d.op("Request", &AdsGecis::Request);
    d.op("Show", &AdsGecis::Show);
}
