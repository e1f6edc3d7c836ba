#pragma once
// The plain values the advert layer passes about: requests, event arguments, sizes and places.

#include <string>

namespace tw {

enum class AdKind { Banner, Interstitial, Rewarded };

// What a load asks for. Our adverts are not targeted: a request carries no keywords, extras or
// test devices, so it is empty.
struct AdRequest {};

// Arguments of the events that carry nothing.
struct AdEventArgs {};

// Why a load or a show failed, as the provider words it.
struct AdError {
    std::string message;
};

// What a rewarded advert says the player earned. The game pays its own amount; this is for the log.
struct AdReward {
    std::string type;
    int amount = 0;
};

// A banner's size in canvas units; the standard banner is 320 x 50.
struct AdSize {
    float width = 320, height = 50;
    static constexpr AdSize banner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

} // namespace tw
