/*
 * Runs adverts from request to closing, on top of a provider that decides fills, delays and texts.
 * Calls from the game change state at once but only queue their events; `input`, run once a frame,
 * then updates the banners, advances the full-screen advert and raises the events that are due.
 * Adverts are held through weak references to their cores, so the game may destroy one at any
 * point and its queued events lapse. At most one full-screen advert exists, in `screen`, which
 * keeps its own clock and content and so outlives both the advert object and a scene change.
 */
#include "platform/ads/AdService.h"

// Sections: plumbing; loads and shows; events; banners; the full-screen advert.

#include <algorithm>
#include <cmath>

#include "platform/ads/BannerView.h"
#include "platform/ads/InterstitialAd.h"
#include "platform/ads/RewardedAd.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace tw {

namespace {

// The service most recently constructed; the destructor clears it only if it still points to the
// one being destroyed.
AdService* active = nullptr;

// The events full-screen kinds share, raised on whichever kind `a` is. Nothing may read `a` after
// the raise: a handler may have replaced it.
void raiseOpening(Ad& a) {
    // The kind tells which class the advert really is, which is what makes the casts valid. A
    // banner matches neither branch and raises nothing.
    if (a.kind() == AdKind::Interstitial)
        static_cast<InterstitialAd&>(a).onAdOpening.raise(a, {});
    else if (a.kind() == AdKind::Rewarded)
        static_cast<RewardedAd&>(a).onAdOpening.raise(a, {});
}
void raiseFailedToShow(Ad& a, const AdError& e) {
    if (a.kind() == AdKind::Interstitial)
        static_cast<InterstitialAd&>(a).onAdFailedToShow.raise(a, e);
    else if (a.kind() == AdKind::Rewarded)
        static_cast<RewardedAd&>(a).onAdFailedToShow.raise(a, e);
}
void raiseClosed(Ad& a) {
    if (a.kind() == AdKind::Interstitial)
        static_cast<InterstitialAd&>(a).onAdClosed.raise(a, {});
    else if (a.kind() == AdKind::Rewarded)
        static_cast<RewardedAd&>(a).onAdClosed.raise(a, {});
}

// The enum's value is the index into `serials`, so each kind numbers its adverts separately.
int kindIndex(AdKind k) { return static_cast<int>(k); }

// UI building blocks for the overlays, in canvas units.
SceneObject* box(Scene& scene, const char* name, SceneObject* parent, Vec2 anchor, Vec2 pivot, Vec2 offset, Vec2 size) {
    SceneObject* o = scene.createObject(name, parent);
    auto* rt = o->addComponent<RectTransform>();
    rt->anchor = anchor;
    rt->pivot = pivot;
    rt->offset = offset;
    rt->size = size;
    return o;
}
Image* paint(SceneObject* o, Color c, const char* sprite = "", bool takesTaps = false) {
    auto* img = o->addComponent<Image>();
    img->color = c;
    img->sprite = sprite;
    img->raycastTarget = takesTaps;
    return img;
}
Text* write(SceneObject* o, std::string text, float size, Color c = Color::white(), int align = 0) {
    auto* t = o->addComponent<Text>();
    t->text = std::move(text);
    t->fontSize = size;
    t->color = c;
    t->align = align;
    return t;
}
// Scales the colour but keeps the alpha, so a darker part stays as opaque as the rest.
Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

} // namespace

// ---- Plumbing

AdService::AdService(Engine& e, std::unique_ptr<AdProvider> provider) : engine(e), served(std::move(provider)) {
    active = this;
    engine.addSubsystem(this);
    Log::info("adverts: " + served->name() + " provider");
}

AdService::~AdService() {
    engine.removeSubsystem(this);
    // `buildScreen` made the overlay modal; that hold has to end with the service that would have
    // closed it.
    if (screen) EventSystem::instance().setModal(nullptr);
    if (active == this) active = nullptr;
}

AdService* AdService::currentOrNull() { return active; }

void AdService::input() {
    // The count moves first and the events come last. A load made at frame 100 with a one-frame
    // delay is due at 101, while an event posted by `runScreen` with no delay still goes out in
    // this same call.
    ++frame;
    drawBanners();
    runScreen();
    raiseDue();
}

// ---- Loads and shows

void AdService::load(Ad& ad) {
    // The state is Loading from here until the answer is raised, so loading an advert again makes
    // it unshowable in the meantime.
    Ad::Core& core = *ad.core;
    core.state = Ad::State::Loading;
    core.serial = serials[kindIndex(core.kind)]++;
    if (core.kind == AdKind::Banner) {
        auto it =
            std::find_if(banners.begin(), banners.end(), [&](const Banner& b) { return b.core.lock() == ad.core; });
        // A banner keeps one record however often it is loaded; the core's identity finds it. Size
        // and position are read only when the record is made.
        if (it == banners.end()) {
            auto& view = static_cast<BannerView&>(ad);
            banners.push_back({ad.core, view.size(), view.position() == AdPosition::Top, {}, {}});
            it = banners.end() - 1;
        }
        // A new load shows a new advert.
        it->content = served->content(AdKind::Banner, core.serial);
        // Only the old picture goes here. `drawBanners` sees the empty root and builds the new one
        // once the load has been answered.
        if (SceneObject* old = it->root.get()) old->destroy();
    }
    std::string why;
    // The provider decides now and only the answer waits. The delay is raised to at least one
    // frame, so a provider returning 0 still cannot answer in the frame of the request.
    bool fill = served->fills(core.kind, why);
    post(core, std::max(served->loadFrames(core.kind), 1), [fill, why](Ad& a) {
        // The state is set before the raise, so handlers see the new state and nothing touches the
        // advert after a handler may have destroyed it.
        if (fill) {
            a.core->state = Ad::State::Loaded;
            a.onAdLoaded.raise(a, {});
        } else {
            a.core->state = Ad::State::FailedToLoad;
            a.onAdFailedToLoad.raise(a, {why});
        }
    });
}

void AdService::show(Ad& ad) {
    Ad::Core& core = *ad.core;
    std::string why;
    if (screen)
        why = "another advert is on screen";
    else if (core.state != Ad::State::Loaded)
        why = "not loaded";
    else if (!served->canShow(core.kind, why) && why.empty())
        why = "show failed";
    // A non-empty reason is what marks a refusal, which is why a provider that refuses without
    // giving one gets a stock text above.
    if (!why.empty()) {
        // A loaded advert that is refused is spent and needs a new load. One that is still
        // loading, or already showing, keeps its state.
        if (core.state == Ad::State::Loaded) core.state = Ad::State::FailedToShow;
        post(core, served->eventFrames(), [why](Ad& a) { raiseFailedToShow(a, {why}); });
        return;
    }
    core.state = Ad::State::Showing;
    screen.emplace();
    screen->core = ad.core;
    screen->kind = core.kind;
    // Copied into the screen record, so the overlay can be rebuilt with the same text even after
    // the advert object is destroyed.
    screen->content = served->content(core.kind, core.serial);
    buildScreen(*screen);
    post(core, served->eventFrames(), [](Ad& a) { raiseOpening(a); });
}

// ---- Events

void AdService::post(Ad::Core& core, int frames, std::function<void(Ad&)> raise) {
    // The queue needs a weak reference, which only the owner's shared pointer can supply. An
    // advert whose owner has gone gets no event at all.
    std::shared_ptr<Ad::Core> owner = core.owner ? core.owner->core : nullptr;
    if (!owner) return;
    pending.push_back({frame + static_cast<uint64_t>(std::max(frames, 0)), owner, std::move(raise)});
}

void AdService::raiseDue() {
    if (pending.empty()) return;
    // Taken out first: a handler may load or show again, which posts new events.
    due.clear();
    // Moves the due events out in the order they were posted and leaves the others in place. An
    // event posted by a handler lands in `pending` and waits for the next frame even with a delay
    // of 0.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->due <= frame) {
            due.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& p : due) {
        // The advert may have gone since (its scene closed, or an earlier handler replaced it).
        std::shared_ptr<Ad::Core> core = p.target.lock();
        if (!core || !core->owner) continue;
        Engine::guarded(nullptr, "advert event", [&] { p.raise(*core->owner); });
    }
    due.clear();
}

// ---- Banners

void AdService::bannerChanged(Ad& ad) {
    // Applies a show or hide at once to a banner that already has its picture; one without a
    // picture is left to `drawBanners`.
    for (Banner& b : banners)
        if (b.core.lock() == ad.core)
            if (SceneObject* root = b.root.get())
                root->setActive(ad.core->wanted && ad.core->state == Ad::State::Loaded);
}

void AdService::drawBanners() {
    for (auto it = banners.begin(); it != banners.end();) {
        std::shared_ptr<Ad::Core> core = it->core.lock();
        // Either the core itself or just its owner may be gone; both mean the game dropped the
        // advert, so picture and record go together.
        if (!core || !core->owner) {
            if (SceneObject* root = it->root.get()) root->destroy();
            it = banners.erase(it);
            continue;
        }
        bool visible = core->wanted && core->state == Ad::State::Loaded;
        // The root is empty before the first showing, after a reload, and after a scene change
        // destroyed the old picture; each case ends in a rebuild in the current scene.
        if (visible && !it->root) buildBanner(*it);
        if (SceneObject* root = it->root.get(); root && root->activeSelf() != visible) root->setActive(visible);
        ++it;
    }
}

void AdService::buildBanner(Banner& b) {
    Scene& scene = engine.scene();
    SceneObject* root = scene.createObject(kBannerName);
    root->addComponent<Canvas>()->order = kBannerOrder;
    const float w = b.size.width, h = b.size.height;
    // The banner takes taps on itself (a tap on an advert is the advert's), none beside it.
    SceneObject* panel =
        box(scene, "Panel", root, {0.5f, b.top ? 1.0f : 0.0f}, {0.5f, b.top ? 1.0f : 0.0f}, {0, 0}, {w, h});
    paint(panel, {0.07f, 0.08f, 0.1f, 0.94f}, "white", true);
    paint(box(scene, "Stripe", panel, {0, 0.5f}, {0, 0.5f}, {0, 0}, {10, h}), b.content.accent, "white");
    // For a banner 320 wide the text is 260 wide and centred 8 to the left, so it ends at 122 from
    // the middle, clear of the tag that starts at 130.
    write(box(scene, "Line", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {-8, 0}, {w - 60, h}), b.content.title, 17);
    SceneObject* tag = box(scene, "Tag", panel, {1, 1}, {1, 1}, {-4, -4}, {26, 16});
    paint(tag, b.content.accent, "white");
    write(tag, "AD", 12, {0.05f, 0.05f, 0.05f, 1});
    b.root = root;
}

// ---- The full-screen advert

float AdService::videoSecondsLeft() const {
    if (!screen || screen->kind != AdKind::Rewarded) return 0;
    // A 10-second video that has been up for 4 seconds has 6 left; the value stays at 0 after the
    // end.
    return std::max(0.0f, served->videoLength() - screen->seconds);
}

void AdService::closeFullScreen() {
    if (!screen) return;
    // The overlay, the modal hold and the record are all cleared before the event is posted, so a
    // closed handler can show another advert straight away.
    if (SceneObject* root = screen->root.get()) root->destroy();
    EventSystem::instance().setModal(nullptr);
    // Taken before the reset, which discards the reference. If the advert was destroyed meanwhile,
    // the overlay still closes and no event follows.
    std::shared_ptr<Ad::Core> core = screen->core.lock();
    screen.reset();
    if (!core) return;
    core->state = Ad::State::Closed;
    post(*core, served->eventFrames(), [](Ad& a) { raiseClosed(a); });
}

void AdService::runScreen() {
    if (!screen) return;
    // A scene change took the overlay with the old scene's objects: the advert is still up.
    if (!screen->root) buildScreen(*screen);
    screen->seconds += Time::unscaledDelta();
    // The flag lets the reward be posted once per showing. It is posted ahead of any close below,
    // so with equal delays the reward event is raised before the closed one.
    if (screen->kind == AdKind::Rewarded && !screen->earned && screen->seconds >= served->videoLength()) {
        screen->earned = true;
        if (std::shared_ptr<Ad::Core> core = screen->core.lock())
            post(*core, served->eventFrames(), [](Ad& a) {
                static_cast<RewardedAd&>(a).onUserEarnedReward.raise(a, {"reward", 1});
            });
    }
    float autoClose = served->autoClose(screen->kind);
    // A negative time means no automatic close. The return is needed because closing empties
    // `screen`, which the update below would use.
    if (autoClose >= 0 && screen->seconds >= autoClose) {
        closeFullScreen();
        return;
    }
    updateScreen(*screen);
}

// Used for the first showing and again after a scene change. It resets no clock or reward flag, so
// a rebuilt overlay carries on from the seconds already counted. All parts hang under one root, so
// destroying that removes the lot.
void AdService::buildScreen(Screen& s) {
    Scene& scene = engine.scene();
    SceneObject* root = scene.createObject(kFullScreenName);
    root->addComponent<Canvas>()->order = kFullScreenOrder;
    // The backdrop covers the whole canvas and beyond (a wider screen's side bars) and takes
    // every tap that misses the close button.
    SceneObject* back = scene.createObject("Backdrop", root);
    auto* rt = back->addComponent<RectTransform>();
    rt->stretch = true;
    rt->inset = -2000;
    paint(back, {0.03f, 0.035f, 0.045f, 0.97f}, "white", true);

    const Color accent = s.content.accent;
    const bool video = s.kind == AdKind::Rewarded;
    SceneObject* card = box(scene, "Card", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {900, 520});
    paint(card, {0.12f, 0.13f, 0.16f, 1}, "rounded");
    paint(box(scene, "Band", card, {0.5f, 1}, {0.5f, 1}, {0, 0}, {900, 12}), accent, "white");
    write(box(scene, "Title", card, {0.5f, 1}, {0.5f, 1}, {0, -40}, {820, 80}), s.content.title, 56, accent);
    write(box(scene, "Body", card, {0.5f, 1}, {0.5f, 1}, {0, -120}, {820, 50}), s.content.body, 24);

    // A truck in the advert's colour: body, cab, window, two wheels.
    SceneObject* truck = box(scene, "Truck", card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {360, 150});
    paint(box(scene, "Body", truck, {0.5f, 0}, {0.5f, 0}, {0, 40}, {340, 60}), accent, "rounded");
    paint(box(scene, "Cab", truck, {0.5f, 0}, {0.5f, 0}, {60, 95}, {140, 55}), shade(accent, 0.8f), "rounded");
    paint(box(scene, "Window", truck, {0.5f, 0}, {0.5f, 0}, {80, 105}, {80, 35}), {0.55f, 0.75f, 0.9f, 1}, "rounded");
    for (float x : {-105.0f, 105.0f}) {
        // The pivot is the wheel's centre: at height 40 with a size of 80 it rests on the truck
        // box's lower edge and overlaps the body, which starts at 40.
        SceneObject* wheel = box(scene, "Wheel", truck, {0.5f, 0}, {0.5f, 0.5f}, {x, 40}, {80, 80});
        paint(wheel, {0.08f, 0.08f, 0.08f, 1}, "circle");
        paint(box(scene, "Rim", wheel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {36, 36}), {0.7f, 0.7f, 0.72f, 1}, "circle");
    }

    // Under the truck: the video's countdown and its progress, or the interstitial's wait.
    SceneObject* count = box(scene, "Countdown", card, {0.5f, 0}, {0.5f, 0}, {0, 70}, {820, 60});
    s.countdown = write(count, "", video ? 40 : 24, video ? Color::white() : Color{0.75f, 0.75f, 0.75f, 1});
    if (video) {
        SceneObject* bar = box(scene, "Progress", card, {0.5f, 0}, {0.5f, 0}, {0, 40}, {700, 16});
        paint(bar, {0.25f, 0.26f, 0.3f, 1}, "white");
        SceneObject* fill = box(scene, "Fill", bar, {0, 0.5f}, {0, 0.5f}, {0, 0}, {700, 16});
        s.progress = paint(fill, accent, "white");
        s.progress->fillMethod = Image::Fill::Horizontal;
        s.progress->setFillAmount(0);
    }

    // The close button, top right of the screen: a video's from the start (closing it early
    // forfeits the reward), an interstitial's once its wait is over.
    SceneObject* close = box(scene, "Close", root, {1, 1}, {1, 1}, {-20, -20}, {160, 64});
    paint(close, {0.85f, 0.85f, 0.88f, 1}, "rounded", true);
    auto* button = close->addComponent<Button>();
    button->onClick.push_back({"", "", {}, [this] { closeFullScreen(); }});
    s.closeLabel = write(box(scene, "Label", close, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {160, 64}), "CLOSE", 24,
                         {0.08f, 0.08f, 0.1f, 1});
    s.closeButton = close;
    s.root = root;
    EventSystem::instance().setModal(root);
    // Fills in the texts straight away and hides an interstitial's close button before its wait
    // has begun to count.
    updateScreen(s);
}

void AdService::updateScreen(Screen& s) {
    Text* count = s.countdown.get();
    if (s.kind == AdKind::Rewarded) {
        float length = served->videoLength();
        // Rounded up for display: 3.2 seconds left reads as 4, so the count does not show 0 while
        // time remains.
        float left = std::max(0.0f, length - s.seconds);
        if (count)
            count->text = s.earned ? "REWARD EARNED" : "REWARD IN " + std::to_string(static_cast<int>(std::ceil(left)));
        // A video of no length counts as fully played, which avoids dividing by zero.
        if (Image* bar = s.progress.get()) bar->setFillAmount(length > 0 ? s.seconds / length : 1);
        if (Text* label = s.closeLabel.get()) label->text = s.earned ? "CLOSE" : "SKIP";
        return;
    }
    // With a delay of 3, after 1.4 seconds 1.6 remain and the text says 2; at 3 seconds the text
    // empties and the button appears.
    float left = std::max(0.0f, served->closeDelay() - s.seconds);
    if (count)
        count->text = left > 0 ? "You can close this in " + std::to_string(static_cast<int>(std::ceil(left))) : "";
    if (SceneObject* close = s.closeButton.get(); close && close->activeSelf() != (left <= 0))
        close->setActive(left <= 0);
}

} // namespace tw
