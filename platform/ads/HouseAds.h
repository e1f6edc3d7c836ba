#pragma once
// The offline provider: our own adverts for the game's modes and trucks, always filled, drawn by
// our own UI. Needs no network, so the game plays the same anywhere.

#include "platform/ads/AdProvider.h"

namespace tw {

class HouseAds : public AdProvider {
public:
    std::string name() const override { return "house"; }
    AdContent content(AdKind kind, uint64_t serial) const override;
};

} // namespace tw
