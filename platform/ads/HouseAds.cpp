#include "platform/ads/HouseAds.h"

#include <array>

namespace tw {

namespace {

// The rotation of what the house adverts promote: the race mode, the snow set, the heavy truck,
// the paint shop. Banners are one line; full-screen adverts a headline and a line under it.
struct Pitch {
    const char* banner;
    const char* title;
    const char* body;
    Color accent;
};

const std::array<Pitch, 4> kPitches{{
    {"RACE MODE: timed laps, drift coins",
     "RACE MODE",
     "Three tracks, timed laps and drift coins. Pick it from PLAY.",
     {0.92f, 0.22f, 0.16f, 1}},
    {"SNOW SET: five winter missions",
     "THE SNOW SET",
     "Five winter missions on ice and deep snow. Finish the mud set to open it.",
     {0.45f, 0.7f, 0.95f, 1}},
    {"THE HAULER 6x6: climbs anything",
     "THE HAULER 6x6",
     "Six wheels and a winch: it climbs what the others cannot. In the garage now.",
     {0.95f, 0.62f, 0.1f, 1}},
    {"PAINT SHOP: your wheels, your smoke",
     "PAINT SHOP",
     "Colour your wheel rings and your exhaust smoke in the garage.",
     {0.35f, 0.8f, 0.35f, 1}},
}};

} // namespace

AdContent HouseAds::content(AdKind kind, uint64_t serial) const {
    const Pitch& p = kPitches[serial % kPitches.size()];
    switch (kind) {
    case AdKind::Banner: return {p.banner, "", p.accent};
    case AdKind::Interstitial: return {p.title, p.body, p.accent};
    case AdKind::Rewarded: break;
    }
    return {"FREE CASH", "Watch the video to the end to earn your reward.", {0.3f, 0.85f, 0.35f, 1}};
}

} // namespace tw
