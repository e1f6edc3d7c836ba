#pragma once
// A standard banner at the top of the screen for one advert unit, which scene data names and
// drives by operations. Requested before the first frame; it counts as shown from the moment its
// load is asked for. The game places two under their own component names (the one the advert
// orchestrator drives and a second, on its own); they differ only in what their show operation
// is called, which each gives to describeBanner.

#include <memory>
#include <string>

#include "platform/ads/BannerView.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class TopBanner : public tw::Component {
public:
    std::unique_ptr<tw::BannerView> banner;
    // The banner's advert unit; scene data.
    std::string idAndroid;
    // Whether the banner is meant to be on screen (the game's own record).
    bool isShowed = false;

    void onStart() override;

    // A new standard banner at the top for the unit, loading.
    void RequestBanner();
    void hideBanner();

protected:
    void show();

    // The unit field and the request and hide operations, with `showName` bound to `showOp`.
    template <class T> static void describeBanner(tw::Describe<T>& d, const char* showName, void (T::*showOp)()) {
        d.field("idAndroid", &T::idAndroid);
        d.op("RequestBanner", &T::RequestBanner);
        d.op(showName, showOp);
        d.op("hideBanner", &T::hideBanner);
    }
};
