#pragma once
// A second banner, on its own: the scene's controls drive it; nothing else refers to it.

#include "services/TopBanner.h"

class BannerRaklam2 : public TopBanner {
public:
    void showBannerr() { show(); }

    static void describe(tw::Describe<BannerRaklam2>& d);
};
