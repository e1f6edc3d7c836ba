#pragma once
// Who serves the adverts: whether a load fills and how long it takes, whether a show goes ahead,
// how long a full-screen advert keeps the screen, and what each advert says. The advert service
// does the rest the same way for every provider (the frame, the events, the drawing, the taps).

#include <string>

#include "platform/ads/AdTypes.h"
#include "platform/core/Color.h"

namespace tw {

// What an advert shows: a headline, a line under it and its colour.
struct AdContent {
    std::string title, body;
    Color accent{0.95f, 0.6f, 0.1f, 1};
};

class AdProvider {
public:
    virtual ~AdProvider() = default;
    virtual std::string name() const = 0;

    // Frames from a load request to its answer (at least 1: never inside the request).
    virtual int loadFrames(AdKind) const { return 1; }
    // Whether a load fills; false with the reason in `why`.
    virtual bool fills(AdKind, std::string& /*why*/) { return true; }
    // Whether a loaded advert can be shown now; false with the reason in `why`.
    virtual bool canShow(AdKind, std::string& /*why*/) { return true; }
    // Frames between something happening (a show, the end of a video, a close) and its event.
    virtual int eventFrames() const { return 0; }
    // Seconds (of real time: a paused game still counts them) before an interstitial can be closed.
    virtual float closeDelay() const { return 3; }
    // Seconds a rewarded video plays before it has earned its reward.
    virtual float videoLength() const { return 10; }
    // Seconds after which a full-screen advert closes itself; negative: only the player closes it.
    virtual float autoClose(AdKind) const { return -1; }
    // What the `serial`-th advert of this kind says.
    virtual AdContent content(AdKind kind, uint64_t serial) const = 0;
};

} // namespace tw
