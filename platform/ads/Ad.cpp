#include "platform/ads/Ad.h"

#include "platform/ads/AdService.h"
#include "platform/log/Log.h"

namespace tw {

Ad::Ad(AdKind kind, std::string unitId) : core(std::make_shared<Core>()) {
    core->owner = this;
    core->kind = kind;
    core->unitId = std::move(unitId);
}

// The service holds the core weakly; with its owner gone its events are dropped and a banner's
// picture goes at the next frame.
Ad::~Ad() { core->owner = nullptr; }

void Ad::loadAd(const AdRequest&) {
    if (AdService* s = AdService::currentOrNull()) {
        s->load(*this);
        return;
    }
    static bool told = false;
    if (!told) Log::info("adverts: no advert service in this run; adverts stay unloaded");
    told = true;
}

void Ad::showFullScreen() {
    if (AdService* s = AdService::currentOrNull()) s->show(*this);
}

} // namespace tw
