#pragma once
// Owns the interstitial: loads one before the first frame and a fresh one each time the player
// closes one. The orchestrator (AdsManager) decides when it is shown.

#include <memory>
#include <string>

#include "platform/ads/InterstitialAd.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AdsGecis : public tw::Component {
public:
    std::unique_ptr<tw::InterstitialAd> inter;
    // The interstitial's advert unit; scene data.
    std::string id_Android;

    void onStart() override { Request(); }

    // A new interstitial for the unit, loading.
    void Request();
    // Shows the current interstitial without asking whether it has loaded (the advert layer
    // reports a show of an unloaded one as failed, and nothing handles that).
    void Show();
    void InterstitialClosed(const tw::Ad& sender, const tw::AdEventArgs& args);

    static void describe(tw::Describe<AdsGecis>& d);
};
