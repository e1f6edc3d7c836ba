#pragma once
// The banner the advert orchestrator drives (hidden around its interstitials).

#include "services/TopBanner.h"

class BannerReklam : public TopBanner {
public:
    void showBanner() { show(); }

    static void describe(tw::Describe<BannerReklam>& d);
};
