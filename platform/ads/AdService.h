#pragma once
// The advert layer's frame work: one provider, the queue of advert events, the banners and the
// full-screen advert on screen. A subsystem at the input stage, before the UI's dispatch:
//
//   1. Banners: an advert gone takes its banner with it; a loaded, wanted one is drawn.
//   2. The full-screen advert: drawn over everything (built again in a new scene, so an advert
//      asked for as a level ends stays up over the menu), its clock run on real time, the
//      video's reward earned at its end; it holds the UI's modal layer, so it takes every tap.
//   3. Events whose frame has come are raised, each inside the callback guard.
//
// Events are raised here and nowhere else, so game handlers always run on the game thread at the
// same point of the frame, never inside the call (load, show) that caused them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/Ad.h"
#include "platform/ads/AdProvider.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"

namespace tw {

class SceneObject;
class Text;
class Image;

class AdService : public Subsystem {
public:
    // Plugs into `engine` at once; unplugs when destroyed (before the engine goes).
    AdService(Engine& engine, std::unique_ptr<AdProvider> provider);
    ~AdService() override;

    // The service adverts made now use; null when there is none.
    static AdService* currentOrNull();

    AdProvider& provider() { return *served; }

    void input() override;

    // Whether a full-screen advert is on screen, and its kind.
    bool fullScreenShowing() const { return screen.has_value(); }
    // Seconds left of the rewarded video on screen (0 when none or played out).
    float videoSecondsLeft() const;
    // Closes the full-screen advert as its close button does (tests; the back key).
    void closeFullScreen();

    // Canvas orders of what the adverts draw: above every canvas of the game.
    static constexpr int kBannerOrder = 1000000, kFullScreenOrder = 1000001;
    // Names of the objects the overlays are made of (scene dumps and tests look for them).
    static constexpr const char* kBannerName = "AdBanner";
    static constexpr const char* kFullScreenName = "AdFullScreen";

private:
    friend class Ad;
    friend class BannerView;
    void load(Ad& ad);
    void show(Ad& ad);
    void bannerChanged(Ad& ad);

    struct Pending {
        uint64_t due;
        std::weak_ptr<Ad::Core> target;
        std::function<void(Ad&)> raise;
    };
    void post(Ad::Core& core, int frames, std::function<void(Ad&)> raise);
    void raiseDue();

    struct Banner {
        std::weak_ptr<Ad::Core> core;
        AdSize size;
        bool top = true;
        AdContent content;
        Ref<SceneObject> root;
    };
    void drawBanners();
    void buildBanner(Banner& b);

    struct Screen {
        // Declared, so that the optional below may make one before this class is complete.
        Screen() {}
        std::weak_ptr<Ad::Core> core;
        AdKind kind = AdKind::Interstitial;
        AdContent content;
        float seconds = 0; // shown for, real time
        bool earned = false;
        Ref<SceneObject> root;
        Ref<Text> countdown;
        Ref<Image> progress;
        Ref<SceneObject> closeButton;
        Ref<Text> closeLabel;
    };
    void runScreen();
    void buildScreen(Screen& s);
    void updateScreen(Screen& s);

    Engine& engine;
    std::unique_ptr<AdProvider> served;
    uint64_t frame = 0;
    uint64_t serials[3] = {0, 0, 0};
    std::vector<Pending> pending;
    std::vector<Pending> due; // reused between frames
    std::vector<Banner> banners;
    std::optional<Screen> screen;
};

} // namespace tw
