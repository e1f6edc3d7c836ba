#pragma once
// The store links of the menu: rate this game, the maker's other games, a sibling game.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class Networking : public tw::Component {
public:
    static constexpr const char* kRateAddress = "https://play.google.com/store/apps/details?id=com.tarnwick.offroad";
    static constexpr const char* kMoreAddress = "https://play.google.com/store/apps/dev?id=tarnwick.games";
    static constexpr const char* kSiblingAddress =
        "https://play.google.com/store/apps/details?id=com.tarnwick.snowrace";

    void Rate();
    void More();
    void QorADS();
    static void describe(tw::Describe<Networking>& d);
};
