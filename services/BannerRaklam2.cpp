/*
 * Hands describeBanner() this banner's own show operation, registered as showBannerr.
 */
#include "services/BannerRaklam2.h"

void BannerRaklam2::describe(tw::Describe<BannerRaklam2>& d) {
    describeBanner(d, "showBannerr", &BannerRaklam2::showBannerr);
}
