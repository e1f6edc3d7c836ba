#pragma once
// A banner advert of a given size at the top or bottom of the screen, drawn over the game. It
// shows once loaded unless hidden; hide() and show() may come before the load is answered.

#include "platform/ads/Ad.h"

namespace tw {

class BannerView : public Ad {
public:
    BannerView(std::string unitId, AdSize size = AdSize::banner(), AdPosition position = AdPosition::Top);

    void show();
    void hide();
    // On screen now: loaded and not hidden.
    bool isVisible() const;

    AdSize size() const { return bannerSize; }
    AdPosition position() const { return place; }

private:
    AdSize bannerSize;
    AdPosition place;
};

} // namespace tw
