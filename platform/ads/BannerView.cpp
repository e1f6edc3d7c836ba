#include "platform/ads/BannerView.h"

#include "platform/ads/AdService.h"

namespace tw {

BannerView::BannerView(std::string unitId, AdSize size, AdPosition position)
    : Ad(AdKind::Banner, std::move(unitId)), bannerSize(size), place(position) {}

// Takes effect on screen at once: a banner hidden for a full-screen advert is gone in the same frame.
void BannerView::show() {
    core->wanted = true;
    if (AdService* s = AdService::currentOrNull()) s->bannerChanged(*this);
}

void BannerView::hide() {
    core->wanted = false;
    if (AdService* s = AdService::currentOrNull()) s->bannerChanged(*this);
}

bool BannerView::isVisible() const { return core->wanted && core->state == State::Loaded; }

} // namespace tw
