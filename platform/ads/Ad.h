#pragma once
// An advert object as the game holds it: one unit id, loaded with a request, shown, and reporting
// what happens through its events. BannerView, InterstitialAd and RewardedAd are its three kinds.
//
// The work is the current AdService's: a load is answered some frames later, a full-screen advert
// takes the screen until the player closes it, and every event is raised on the game thread at the
// service's stage of the frame. Destroying an advert withdraws its events that have not been raised
// yet (a scene change drops the old scene's adverts); a full-screen advert already on screen stays
// there until it is closed, as a phone's would. Without a service (tools, tests that have none) an
// advert never loads.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdTypes.h"

namespace tw {

class Ad {
public:
    enum class State { Idle, Loading, Loaded, FailedToLoad, Showing, FailedToShow, Closed };

    virtual ~Ad();
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;

    AdKind kind() const { return core->kind; }
    const std::string& unitId() const { return core->unitId; }
    State state() const { return core->state; }
    bool isLoaded() const { return core->state == State::Loaded; }

    // Asks the provider for an advert. Answered by onAdLoaded or onAdFailedToLoad, later.
    void loadAd(const AdRequest& request);

    AdEvent<AdEventArgs> onAdLoaded;
    AdEvent<AdError> onAdFailedToLoad;

    // What the service keeps of an advert: it holds it weakly, so a destroyed advert reads as gone.
    struct Core {
        Ad* owner = nullptr;
        AdKind kind = AdKind::Banner;
        std::string unitId;
        State state = State::Idle;
        bool wanted = true; // a banner: shown once loaded, until hidden
        uint64_t serial = 0;
    };

protected:
    Ad(AdKind kind, std::string unitId);
    // Full-screen kinds: takes the screen when loaded; onAdFailedToShow otherwise.
    void showFullScreen();

private:
    friend class AdService;
    friend class BannerView;
    std::shared_ptr<Core> core;
};

} // namespace tw
