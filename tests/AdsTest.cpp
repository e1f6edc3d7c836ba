// The adverts as the game uses them: the orchestrator's cadence and banner, the rewarded video's
// payout, failures of the provider, events delivered frames later on the game thread, and a
// full-screen advert that takes every tap and outlives the scene it was asked for in.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/ads/AdService.h"
#include "platform/ads/RewardedAd.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/SteeringWheel.h"
#include "services/AdsManager.h"
#include "services/GetFreeCash.h"
#include "services/TopBanner.h"
#include "state/Keys.h"

using tw::SceneObject;
using tw::ScriptedAds;
using tw::Vec2;

namespace {

constexpr float kDt = 1.0f / 60.0f;
// Where the full-screen advert's close button sits on a 1280x720 screen (top right).
constexpr Vec2 kClose{1180, 668};

// A scene with the four advert components wired as the menu has them, served by a scripted
// provider, with the UI's dispatch running after the adverts as in the game.
struct AdScene {
    TestWorld world;
    tw::UiRenderer ui;
    std::unique_ptr<tw::AdService> ads;
    AdsManager* manager = nullptr;
    AdsGecis* gecis = nullptr;
    BannerReklam* banner = nullptr;
    odulluReklam* video = nullptr;

    explicit AdScene(ScriptedAds::Script script) {
        tw::Input::reset();
        tw::Input::setScreenSize({1280, 720});
        ads = std::make_unique<tw::AdService>(world.engine, std::make_unique<ScriptedAds>(script));
        world.engine.addSubsystem(&ui);
        SceneObject* o = world.make("Ads");
        gecis = o->addComponent<AdsGecis>();
        gecis->id_Android = "inter-unit";
        banner = o->addComponent<BannerReklam>();
        banner->idAndroid = "banner-unit";
        video = o->addComponent<odulluReklam>();
        video->id = "video-unit";
        manager = o->addComponent<AdsManager>();
        manager->adsGecis = gecis;
        manager->odulluReklam = video;
        manager->bannerReklam = banner;
        // Start-up requests, then their answers.
        frames(1 + script.loadFrames + script.eventFrames);
    }
    ~AdScene() {
        world.engine.removeSubsystem(&ui);
        ads.reset();
        tw::EventSystem::instance().setModal(nullptr);
        tw::Input::reset();
    }
    // Each frame starts a new frame of input, as the game's input stage does.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame([] {});
    }
    template <class F> void frame(F feed) {
        tw::Input::beginFrame();
        feed();
        world.frames(1, kDt);
    }
    void tap(Vec2 at) {
        frame([&] { tw::Input::pointerDown(at); });
        frame([&] { tw::Input::pointerUp(at); });
    }
    int32_t cash() { return world.store.getInt(Keys::GameScore); }
    SceneObject* overlay() { return world.scene().findByPath(tw::AdService::kFullScreenName); }
};

ScriptedAds::Script served(bool fill = true, bool showFails = false) {
    ScriptedAds::Script s;
    s.fill = fill;
    s.showFails = showFails;
    s.closeDelay = 0.5f;
    s.videoLength = 1;
    return s;
}

} // namespace

TEST(AdsManagerTest, OneCallInNineShowsTheInterstitialAndTheBannerComesBackOnTheNext) {
    const std::set<int> slots{1, 10, 19};
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "interstitials loaded" : "no interstitial ever loads");
        AdScene a(served(loaded));
        ASSERT_EQ(a.gecis->inter->isLoaded(), loaded);
        ASSERT_EQ(a.banner->banner->isVisible(), loaded);
        for (int call = 1; call <= 19; ++call) {
            const bool slot = slots.count(call) > 0;
            a.manager->ShowInterstitial();
            EXPECT_EQ(a.manager->adscount, call);
            EXPECT_EQ(a.ads->fullScreenShowing(), loaded && slot) << "call " << call;
            EXPECT_EQ(a.banner->isShowed, !slot) << "call " << call;
            EXPECT_EQ(a.banner->banner->isVisible(), loaded && !slot) << "call " << call;
            if (a.ads->fullScreenShowing()) {
                // Closing it asks for a new one, which is there for the next slot.
                a.ads->closeFullScreen();
                a.frames(3);
                EXPECT_TRUE(a.gecis->inter->isLoaded()) << "call " << call;
            }
        }
    }
}

TEST(AdsManagerTest, TheDirectShowHidesTheBannerAndLeavesTheCountAlone) {
    struct Case {
        const char* name;
        bool loaded, withBanner;
    };
    for (const Case& c :
         {Case{"loaded", true, true}, Case{"not loaded", false, true}, Case{"no banner", true, false}}) {
        SCOPED_TRACE(c.name);
        AdScene a(served(c.loaded));
        if (!c.withBanner) a.manager->bannerReklam = nullptr;
        a.manager->ShowInterstitial(); // slot 1
        a.ads->closeFullScreen();
        a.frames(3);
        a.manager->ShowBanner();
        a.manager->DirectGecisShow();
        EXPECT_EQ(a.manager->adscount, 1);
        EXPECT_EQ(a.ads->fullScreenShowing(), c.loaded);
        if (c.withBanner) {
            EXPECT_FALSE(a.banner->isShowed);
            EXPECT_FALSE(a.banner->banner->isVisible());
        } else {
            EXPECT_TRUE(a.banner->isShowed); // nobody touched it
        }
    }
}

// Scene data drives both banner components by their own operation names: the request shows the
// banner, the hide and show buttons take it off and back, and neither takes the other's show name.
TEST(BannerTest, EachBannerAnswersToItsOwnOperationNames) {
    struct Case {
        const char *type, *show, *otherShow;
    };
    for (const Case& c :
         {Case{"BannerReklam", "showBanner", "showBannerr"}, Case{"BannerRaklam2", "showBannerr", "showBanner"}}) {
        SCOPED_TRACE(c.type);
        const std::string type = c.type;
        auto button = [&](const char* name, const std::string& op) {
            return tw::Json{
                {"name", name},
                {"components", {{{"type", "Button"}, {"onClick", {{{"target", "@Ads"}, {"call", type + "." + op}}}}}}}};
        };
        tw::Json doc = {{"objects",
                         {{{"name", "Ads"}, {"components", {{{"type", type}, {"idAndroid", "banner-unit"}}}}},
                          button("Hide", "hideBanner"),
                          button("Show", c.show),
                          button("Again", "RequestBanner")}}};
        TestWorld world;
        tw::AdService ads(world.engine, std::make_unique<ScriptedAds>(served()));
        std::vector<std::string> errors;
        auto scene = tw::SceneBuilder::buildScene(doc, "banner.json", "banner", 0, errors);
        ASSERT_TRUE(errors.empty()) << errors.front();
        world.engine.replaceScene(std::move(scene));
        world.frames(3);
        SceneObject* o = world.scene().findByPath("Ads");
        ASSERT_NE(o, nullptr);
        auto* banner = o->getComponent<TopBanner>();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(tw::typeNameOf(typeid(*banner)), type);
        ASSERT_NE(banner->banner, nullptr);
        EXPECT_EQ(banner->banner->unitId(), "banner-unit");
        EXPECT_TRUE(banner->isShowed);
        EXPECT_TRUE(banner->banner->isVisible());

        auto click = [&](const char* path) { world.scene().findByPath(path)->getComponent<tw::Button>()->click(); };
        click("Hide");
        EXPECT_FALSE(banner->isShowed);
        EXPECT_FALSE(banner->banner->isVisible());
        click("Show");
        EXPECT_TRUE(banner->isShowed);
        EXPECT_TRUE(banner->banner->isVisible());
        // Asked for again: a new banner, loading, counted as shown at once.
        click("Hide");
        click("Again");
        EXPECT_TRUE(banner->isShowed);
        world.frames(3);
        EXPECT_TRUE(banner->banner->isVisible());

        errors.clear();
        tw::Json wrong = {
            {"objects", {{{"name", "Ads"}, {"components", {{{"type", type}}}}}, button("Show", c.otherShow)}}};
        tw::SceneBuilder::buildScene(wrong, "banner.json", "banner", 0, errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(type + " has no operation " + c.otherShow), std::string::npos) << errors[0];
    }
}

// Each video watched to the end pays the game's own amount once; a video closed early pays
// nothing; after every close a new video loads.
TEST(RewardedVideoTest, PaysPerVideoWatchedToTheEndAndNothingForOneClosedEarly) {
    struct Case {
        const char* name;
        std::vector<float> watched; // seconds before the close button is tapped
        int32_t paid;
    };
    const std::vector<Case> cases{
        {"two videos to the end", {1.2f, 1.2f}, 2 * 2500},
        {"closed early", {0.5f}, 0},
        {"one early, one to the end", {0.5f, 1.2f}, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdScene a(served());
        for (float seconds : c.watched) {
            ASSERT_TRUE(a.video->rewardedAd->isLoaded());
            a.manager->ShowRewardedVideo();
            ASSERT_TRUE(a.ads->fullScreenShowing());
            a.frames(static_cast<int>(std::ceil(seconds / kDt)));
            a.tap(kClose);
            EXPECT_FALSE(a.ads->fullScreenShowing());
            a.frames(3);
        }
        EXPECT_EQ(a.cash(), c.paid);
        EXPECT_TRUE(a.video->rewardedAd->isLoaded());
    }
}

TEST(RewardedVideoTest, ABalanceAtTheTopStaysThereRatherThanWrapping) {
    AdScene a(served());
    a.world.store.setInt(Keys::GameScore, 2147483000);
    a.manager->ShowRewardedVideo();
    a.frames(70);
    a.ads->closeFullScreen();
    a.frames(2);
    EXPECT_EQ(a.cash(), 2147483647);
}

TEST(RewardedVideoTest, NoFillAndAFailedShowPayNothingAndSaySo) {
    struct Case {
        const char* name;
        bool fill, showFails;
        const char* logged;
    };
    for (const Case& c :
         {Case{"no fill", false, false, "HandleRewardedAdFailedToLoad event received with message: "},
          Case{"show fails", true, true, "HandleRewardedAdFailedToShow event received with message: show failed"}}) {
        SCOPED_TRACE(c.name);
        tw::Log::Capture log;
        AdScene a(served(c.fill, c.showFails));
        a.manager->ShowRewardedVideo();
        a.video->ShowAd();
        a.gecis->Show(); // unchecked: the provider refuses it
        a.frames(80);
        EXPECT_FALSE(a.ads->fullScreenShowing());
        EXPECT_EQ(a.overlay(), nullptr);
        EXPECT_EQ(a.cash(), 0);
        EXPECT_TRUE(log.contains(c.logged));
    }
}

// Loads, shows and their events come the given number of frames later, at the advert stage,
// never inside the call that caused them.
TEST(AdEventTest, EventsComeTheScriptedNumberOfFramesLater) {
    ScriptedAds::Script s = served();
    s.loadFrames = 4;
    s.eventFrames = 3;
    s.videoLength = 0.5f;
    AdScene a(s);
    std::vector<std::pair<std::string, uint64_t>> seen;
    tw::RewardedAd ad("probe");
    auto note = [&](const char* what) {
        return [&seen, what](const tw::Ad&, const auto&) { seen.push_back({what, tw::Time::frameCount()}); };
    };
    ad.onAdLoaded.subscribe(note("loaded"));
    ad.onAdOpening.subscribe(note("opening"));
    ad.onUserEarnedReward.subscribe(note("earned"));
    ad.onAdClosed.subscribe(note("closed"));
    const uint64_t asked = tw::Time::frameCount();
    ad.loadAd({});
    EXPECT_TRUE(seen.empty());
    a.frames(3);
    EXPECT_TRUE(seen.empty());
    a.frames(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("loaded"), asked + 4));
    const uint64_t shown = tw::Time::frameCount();
    ad.show();
    a.frames(40);
    a.ads->closeFullScreen();
    const uint64_t closed = tw::Time::frameCount();
    a.frames(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], std::make_pair(std::string("opening"), shown + 3));
    EXPECT_EQ(seen[2].first, "earned");
    EXPECT_EQ(seen[3], std::make_pair(std::string("closed"), closed + 3));
}

// While a full-screen advert is up, no tap, press or held finger (a pedal, the steering wheel)
// reaches the game behind it; its close button shows only after the wait; afterwards the game
// takes taps again.
TEST(AdOverlayTest, AFullScreenAdvertTakesEveryTapUntilItIsClosed) {
    AdScene a(served());
    SceneObject* canvas = a.world.make("Canvas");
    canvas->addComponent<tw::Canvas>();
    auto area = [&](const char* name, float x) {
        SceneObject* o = a.world.make(name, canvas);
        auto* rt = o->addComponent<tw::RectTransform>();
        rt->anchor = rt->pivot = {0, 0};
        rt->offset = {x, 0};
        rt->size = {640, 720};
        o->addComponent<tw::Image>();
        return o;
    };
    SceneObject* behind = area("Behind", 640);
    int clicks = 0;
    behind->addComponent<tw::Button>()->onClick.push_back({"", "", {}, [&] { ++clicks; }});
    SceneObject* left = area("Pedal", 0);
    auto* pedal = left->addComponent<tw::HoldButton>();
    auto* wheel = left->addComponent<tw::SteeringWheel>();
    a.frames(1);

    a.tap({960, 360});
    ASSERT_EQ(clicks, 1);

    a.manager->DirectGecisShow();
    ASSERT_TRUE(a.ads->fullScreenShowing());
    a.tap({960, 360});
    a.tap(kClose); // the close button is not there yet
    EXPECT_TRUE(tw::EventSystem::instance().tap(*behind) == false);
    a.frame([] { tw::Input::pointerDown({300, 300}); });
    EXPECT_FALSE(pedal->held());
    wheel->value();
    EXPECT_FALSE(wheel->grabbed());
    EXPECT_TRUE(a.ui.pointerOverUi(tw::Input::touch(0).id));
    a.frame([] { tw::Input::pointerUp({300, 300}); });
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(a.ads->fullScreenShowing());

    a.frames(30);
    a.tap(kClose);
    EXPECT_FALSE(a.ads->fullScreenShowing());
    EXPECT_EQ(tw::EventSystem::instance().modal(), nullptr);
    a.tap({960, 360});
    EXPECT_EQ(clicks, 2);
}

// An advert asked for as a level is left stays on screen over the next scene until closed; the
// old scene's interstitial is gone, so its closed event goes nowhere.
TEST(AdOverlayTest, AFullScreenAdvertOutlivesTheSceneItWasShownIn) {
    AdScene a(served());
    a.manager->DirectGecisShow();
    ASSERT_NE(a.overlay(), nullptr);
    a.world.engine.replaceScene(std::make_unique<tw::Scene>("next"));
    a.frames(1);
    SceneObject* again = a.overlay();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tw::EventSystem::instance().modal(), again);
    a.frames(40);
    a.tap(kClose);
    a.frames(3);
    EXPECT_FALSE(a.ads->fullScreenShowing());
    EXPECT_EQ(a.overlay(), nullptr);
}

TEST(GetFreeCashTest, TheCollectButtonClosesThePanelAndPaysItsOwnAmount) {
    struct Case {
        const char* name;
        int32_t amount;
        int32_t after;
    };
    for (const Case& c : {Case{"amount left at 0", 0, 100}, Case{"scene amount", 750, 850}}) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        w.store.setInt(Keys::GameScore, 100);
        SceneObject* panel = w.make("Panel");
        auto* free = w.make("FreeCash")->addComponent<GetFreeCash>();
        free->getfreecashPanel = panel;
        free->odulsayı = c.amount;
        free->iswached = true;
        panel->setActive(false);
        w.frames(1);
        EXPECT_TRUE(panel->activeSelf()); // forced open
        free->GetButton();
        w.frames(2);
        EXPECT_FALSE(panel->activeSelf());
        EXPECT_EQ(w.store.getInt(Keys::GameScore), c.after);
    }
}

TEST(ScriptedAdsTest, ReadsItsScriptAndRefusesABadOne) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"", true}, Case{"load=3,fill=0,show=fail,events=2,video=1,close=0.5,auto=-1", true},
                          Case{"load=-1", false}, Case{"fill=maybe", false}, Case{"colour=red", false},
                          Case{"video=inf", false}, Case{"load", false}}) {
        SCOPED_TRACE(c.text);
        ScriptedAds::Script s;
        std::string why;
        EXPECT_EQ(ScriptedAds::parse(c.text, s, why), c.ok);
        EXPECT_EQ(why.empty(), c.ok);
    }
    ScriptedAds::Script s;
    std::string why;
    ASSERT_TRUE(ScriptedAds::parse("load=3,fill=0,show=fail,events=2", s, why));
    EXPECT_EQ(s.loadFrames, 3);
    EXPECT_FALSE(s.fill);
    EXPECT_TRUE(s.showFails);
    EXPECT_EQ(s.eventFrames, 2);
}
