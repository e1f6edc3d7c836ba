/*
 * Hands describeBanner() this banner's own show operation, registered as showBanner.
 */
#include "services/BannerReklam.h"

void BannerReklam::describe(tw::Describe<BannerReklam>& d) {
    describeBanner(d, "showBanner", &BannerReklam::showBanner);
}
