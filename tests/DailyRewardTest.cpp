// The daily reward: the streak over the days between checks, the reward paid once, the reward
// waiting in the store across a scene change, and the probe and world-clock fetch against real
// loopback servers (down, malformed, oversized, late).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/Settings.h"
#include "platform/core/Assets.h"
#include "platform/core/Settings.h"
#include "platform/log/Log.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Calendar.h"
#include "platform/ui/EventSystem.h"
#include "services/DailyReward.h"
#include "state/Keys.h"
#include "tests/LoopbackServer.h"
#include "tests/TestWorld.h"

using tw::Calendar;
using tw::CalendarDate;

namespace {

// The fixtures hand this date to the calendar before any check runs. The "2026-12-25" expected of
// the stored date is this day in its stored form, so the two change together.
const CalendarDate kToday{2026, 12, 25};

// Counting goes through the day number, so month and year ends need no care: -1 gives 2026-12-24
// and 7 gives 2027-01-01.
std::string daysFromToday(int days) {
    return Calendar::format(Calendar::fromDayNumber(Calendar::dayNumber(kToday) + days));
}

// A DailyReward with its eight buttons, panel and marker, built in code; today is fixed.
struct RewardWorld {
    TestWorld world;
    DailyReward* daily = nullptr;
    // In day order, so index i is the object "Day" i + 1; daily->rewardButton holds the same
    // pointers.
    std::vector<tw::Button*> buttons;
    tw::SceneObject* marker = nullptr;
    tw::SceneObject* panel = nullptr;

    // Construction only wires the objects up. The first check comes with the first frame, which
    // leaves a test room to write the stored date, count and coins beforehand.
    explicit RewardWorld(const std::string& probe, const std::string& clock = "") {
        Calendar::setToday(kToday);
        tw::SceneObject* o = world.make("Daily");
        daily = o->addComponent<DailyReward>();
        daily->url = probe;
        daily->urlDate = clock;
        marker = world.make("Marker");
        panel = world.make("Panel");
        panel->setActive(false);
        daily->rewardCheck = marker;
        daily->dailyPanel = panel;
        for (int i = 0; i < 8; ++i) {
            auto* b = world.make("Day" + std::to_string(i + 1))->addComponent<tw::Button>();
            // All start off, so a button found usable later was turned on by the component under
            // test.
            b->interactable = false;
            tw::EventBinding pay;
            // Pointer and index are captured by value, because the binding is called long after
            // this loop iteration has ended.
            pay.action = [d = daily, i] { d->Reward(i); };
            b->onClick.push_back(pay);
            buttons.push_back(b);
            daily->rewardButton.push_back(b);
            // Index 0 pays 100 and index 7 pays 800; the balances expected below follow from this.
            daily->rewardCoin.push_back(100 * (i + 1));
        }
    }
    // The fixed day is shared by the whole process, so it is lifted here or it would reach later
    // tests that ask for the device's own date.
    ~RewardWorld() { Calendar::setToday(std::nullopt); }
    tw::PreferenceStore& store() { return world.store; }
    // Index of the one usable button, -1 when none, -2 when more than one.
    int usable() const {
        int found = -1;
        for (int i = 0; i < 8; ++i)
            if (buttons[i]->interactable) found = found == -1 ? i : -2;
        // Only -1 gives way to an index. With buttons 2, 4 and 6 on, found goes 2, -2, -2, so a
        // third one cannot hide the clash.
        return found;
    }
};

} // namespace

TEST(DailyReward, StreakFollowsTheDaysSinceTheLastCheck) {
    struct Case {
        const char* name;
        std::optional<int> lastCheck; // days from today; nullopt: never checked
        int32_t count;
        int usable; // button made usable, -1 none
        int32_t countAfter;
        bool marker;
        bool datedToday;
    };
    std::vector<Case> cases = {
        {"first run", std::nullopt, 0, 0, 1, true, true}, {"clock set back a day", -(-1), 3, -1, 3, false, false},
        {"same day", 0, 3, -1, 3, false, false},          {"a day missed", -2, 5, 0, 1, false, true},
        {"next day, count 8", -1, 8, -1, 8, true, true},
    };
    // The old count is the index offered, and the count then rises but stops at 7: count 3 offers
    // index 3 and becomes 4, while count 7 offers the last button and stays 7.
    for (int32_t c = 1; c <= 7; ++c)
        cases.push_back({"next day", -1, c, c, c < 7 ? c + 1 : 7, true, true});
    // Later than today (the clock went back) counts as the same day.
    cases[1].lastCheck = 1;

    for (const Case& c : cases) {
        // Seven rows share the name "next day", so the count is needed to tell which one failed.
        SCOPED_TRACE(std::string(c.name) + ", count " + std::to_string(c.count));
        // Gives the probe an address that does not answer, so the results rest on the stored
        // values alone. Declared before the world, it also outlives it.
        testnet::ClosedPort offline;
        RewardWorld w(offline.url("/"));
        const std::string before = c.lastCheck ? daysFromToday(*c.lastCheck) : "";
        // The first run leaves both keys unwritten, so that row covers a store that has never held
        // them.
        if (c.lastCheck) w.store().setString(Keys::PlayeOldDate, before);
        if (c.count) w.store().setInt(Keys::PlayGameCount, c.count);
        w.world.frames(1);
        EXPECT_EQ(w.usable(), c.usable);
        EXPECT_EQ(w.store().getInt(Keys::PlayGameCount), c.countAfter);
        EXPECT_EQ(w.marker->activeSelf(), c.marker);
        // With the clock set back, the later date 2026-12-26 must stay: storing today instead
        // would let the next day count as new again.
        EXPECT_EQ(w.store().getString(Keys::PlayeOldDate), c.datedToday ? "2026-12-25" : before);
    }
}

TEST(DailyReward, DatesAreStoredInOneFormAndReadBackExactly) {
    EXPECT_EQ(Calendar::format({2026, 3, 4}), "2026-03-04");
    // A year's end, a leap day and a date from the previous century.
    for (CalendarDate d : {CalendarDate{2026, 12, 31}, CalendarDate{2024, 2, 29}, CalendarDate{1999, 1, 1}})
        EXPECT_EQ(Calendar::parse(Calendar::format(d)), d);
    EXPECT_EQ(Calendar::dayNumber({2027, 1, 1}) - Calendar::dayNumber({2026, 12, 31}), 1);
    // Two days, not one, since 2024-02-29 lies between them.
    EXPECT_EQ(Calendar::dayNumber({2024, 3, 1}) - Calendar::dayNumber({2024, 2, 28}), 2);
    // Today's own form is what the device's clock gives, read back unchanged.
    const CalendarDate today = Calendar::today();
    EXPECT_EQ(Calendar::parse(Calendar::format(today)), today);
    // Parsing has to refuse these rather than repair them: other layouts, days and months that do
    // not exist, a month of one digit, a trailing space and a letter among the digits.
    for (const char* bad : {"", "12/25/2026 00:00:00", "25.12.2026", "2026-02-30", "2026-13-01", "2026-1-01",
                            "2026-01-01 ", "2026-0a-01"})
        EXPECT_FALSE(Calendar::parse(bad)) << bad;
}

TEST(DailyReward, AnUnreadableStoredDateStartsTheStreakAgain) {
    testnet::ClosedPort offline;
    RewardWorld w(offline.url("/"));
    // This is yesterday in another layout. Had it been read, count 4 would have offered index 4
    // and become 5; index 0 and count 1 show that it was not.
    w.store().setString(Keys::PlayeOldDate, "12/24/2026 00:00:00");
    w.store().setInt(Keys::PlayGameCount, 4);
    w.world.frames(1);
    EXPECT_EQ(w.usable(), 0);
    EXPECT_EQ(w.store().getInt(Keys::PlayGameCount), 1);
    EXPECT_EQ(w.store().getString(Keys::PlayeOldDate), "2026-12-25");
}

TEST(DailyReward, ARewardPaysOnceAndTheWaitingOneIsKeptUntilPaid) {
    testnet::ClosedPort offline;
    {
        RewardWorld w(offline.url("/"));
        w.store().setString(Keys::PlayeOldDate, daysFromToday(-1));
        w.store().setInt(Keys::PlayGameCount, 2);
        w.store().setInt(Keys::GameScore, 50);
        w.world.frames(1);
        ASSERT_EQ(w.usable(), 2);
        // The pending value is the index plus one, 3 for index 2, which leaves 0 to mean that
        // nothing waits.
        EXPECT_EQ(w.store().getInt(Keys::DailyRewardPending), 3);
        // Opening the panel checks again: the same day, nothing changes.
        w.daily->dailyPanelOpen();
        EXPECT_TRUE(w.panel->activeSelf());
        EXPECT_EQ(w.usable(), 2);
        EXPECT_EQ(w.store().getInt(Keys::PlayGameCount), 3);
        // Left without collecting (the world goes, as the menu does on a scene change).
    }
    {
        // The date, count, pending reward and coins that the first block ended with are written in
        // by hand, as a return on the same day would find them.
        RewardWorld w(offline.url("/"));
        w.store().setString(Keys::PlayeOldDate, daysFromToday(0));
        w.store().setInt(Keys::PlayGameCount, 3);
        w.store().setInt(Keys::DailyRewardPending, 3);
        w.store().setInt(Keys::GameScore, 50);
        w.world.frames(1);
        // A check on the same day offers nothing by itself, so this button can only come from the
        // pending 3.
        EXPECT_EQ(w.usable(), 2);
        EXPECT_TRUE(w.marker->activeSelf());
        tw::EventSystem::instance().tap(w.buttons[2]->object());
        // 50 held plus 300 for index 2.
        EXPECT_EQ(w.store().getInt(Keys::GameScore), 350);
        EXPECT_EQ(w.usable(), -1);
        EXPECT_EQ(w.store().getInt(Keys::DailyRewardPending), 0);
        w.world.frames(1);
        EXPECT_FALSE(w.marker->activeSelf());
        // A second press of the same button pays nothing.
        tw::EventSystem::instance().tap(w.buttons[2]->object());
        w.daily->Reward(2); // a key bound to it calls it directly: the button is off now, it stays off
        EXPECT_EQ(w.usable(), -1);
        // A balance near the top of its range stops there instead of wrapping round.
        w.store().setInt(Keys::GameScore, std::numeric_limits<int32_t>::max() - 100);
        // Turned on by hand, as no check offers it here. It pays 600 with only 100 of room left,
        // so a plain sum would overflow.
        w.buttons[5]->interactable = true;
        tw::EventSystem::instance().tap(w.buttons[5]->object());
        EXPECT_EQ(w.store().getInt(Keys::GameScore), std::numeric_limits<int32_t>::max());
        // An index the scene has no entry for pays nothing.
        const int32_t score = w.store().getInt(Keys::GameScore);
        // 8 is one past the last of the eight entries and -1 lies before the first.
        w.daily->Reward(8);
        w.daily->Reward(-1);
        EXPECT_EQ(w.store().getInt(Keys::GameScore), score);
    }
}

// ---- the menu scene: the pending reward across leaving the menu

namespace {
// Opens scene 0 of the real build list, so paths, wiring and amounts come from the scene data and
// not from RewardWorld.
struct Menu {
    TestWorld world;
    // Built on the world's engine, so it has to be declared after the world, which also destroys
    // it first.
    tw::SceneManager manager{world.engine};
    // Read before the constructor body changes the root, so that the destructor can put it back.
    std::string previousRoot = tw::Assets::root();
    Menu() {
        Calendar::setToday(kToday);
        tw::Assets::setRoot(sourceAssets());
        std::string error;
        // The ASSERT macros return from the function and cannot be used in a constructor, so
        // failures are only recorded here.
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) ADD_FAILURE() << error;
        if (!manager.loadBuildList(tw::Assets::path("build.json"), error)) ADD_FAILURE() << error;
        if (!manager.openNow(0, error)) ADD_FAILURE() << error;
        world.frames(2);
    }
    ~Menu() {
        Calendar::setToday(std::nullopt);
        tw::Assets::setRoot(previousRoot);
    }
    // Throws with the path in the message, so a renamed object fails the test by name instead of
    // through a null pointer.
    tw::SceneObject& at(const std::string& path) {
        tw::SceneObject* o = world.scene().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Days count from 1 here, whereas RewardWorld counts its buttons from 0.
    bool usable(int day) {
        return at("Canvas/DailyPanel/Day" + std::to_string(day)).getComponent<tw::Button>()->interactable;
    }
    // The result tells whether the tap was taken; a button that is off gives false.
    bool tap(const std::string& path) { return tw::EventSystem::instance().tap(at(path)); }
    // Only the scene is loaded again; the world and its store stay, which is how a pending reward
    // gets across. A failed ASSERT leaves this function but not the test that called it.
    void reload() {
        ASSERT_TRUE(manager.loadScene(0));
        world.frames(2);
    }
};
} // namespace

TEST(DailyRewardMenu, TheFirstDaysRewardSurvivesLeavingTheMenuAndIsPaidOnce) {
    Menu m;
    EXPECT_TRUE(m.at("Canvas/Title/DailyButton/Marker").activeSelf());
    EXPECT_TRUE(m.usable(1));
    // Left before collecting: back in the menu the same day, the reward still waits.
    m.reload();
    EXPECT_TRUE(m.at("Canvas/Title/DailyButton/Marker").activeSelf());
    ASSERT_TRUE(m.tap("Canvas/Title/DailyButton"));
    EXPECT_TRUE(m.at("Canvas/DailyPanel").activeSelf());
    ASSERT_TRUE(m.usable(1));
    for (int day = 2; day <= 8; ++day)
        EXPECT_FALSE(m.usable(day)) << day;
    ASSERT_TRUE(m.tap("Canvas/DailyPanel/Day1"));
    const int32_t paid = m.world.store.getInt(Keys::GameScore);
    // The scene's own amount for the first day, not the 100 that RewardWorld sets.
    EXPECT_EQ(paid, 500);
    EXPECT_FALSE(m.tap("Canvas/DailyPanel/Day1"));
    ASSERT_TRUE(m.tap("Canvas/DailyPanel/CloseButton"));
    EXPECT_FALSE(m.at("Canvas/DailyPanel").activeSelf());
    m.world.frames(1);
    EXPECT_FALSE(m.at("Canvas/Title/DailyButton/Marker").activeSelf());
    // Paid: leaving and coming back offers nothing more today.
    m.reload();
    EXPECT_FALSE(m.usable(1));
    EXPECT_FALSE(m.at("Canvas/Title/DailyButton/Marker").activeSelf());
    EXPECT_EQ(m.world.store.getInt(Keys::GameScore), paid);
}

// ---- the probe and the world clock

TEST(DailyReward, ProbeThenWorldClockAndEveryWayTheyFail) {
    testnet::LoopbackServer server;
    server.on("/probe", {204, ""});
    server.on("/probe-error", {500, "down for maintenance"});
    server.on(
        "/api/json/est/now",
        {200, R"({"$id":"1","currentDateTime":"2026-12-25T10:14-05:00","dayOfTheWeek":"Friday"})", "application/json"});
    server.on("/nodate", {200, R"({"utcOffset":"-05:00:00"})", "application/json"});
    // Seven characters, too few for a full date.
    server.on("/short", {200, R"({"currentDateTime":"2026-12"})", "application/json"});
    // The date stands at the front and is well formed, so only the size of the reply, over a
    // million characters, can keep it from being used.
    server.on("/huge", {200, "{\"currentDateTime\":\"2026-12-25\",\"pad\":\"" + std::string(1 << 20, 'p') + "\"}"});
    server.start();
    testnet::ClosedPort gone;

    struct Case {
        const char* name;
        std::string probe, clock;
        bool online; // "Success Internet" logged
        std::string sDate;
        // Whether the text in sDate shows up in the log. A clock request that fails outright still
        // logs the old value, while a reply without a usable date logs nothing of it.
        bool dateLogged;
    };
    // An error status still counts as online, since something answered. When the probe itself
    // fails, the clock's date is not taken even though the clock is being served.
    const Case cases[] = {
        {"both answer", server.url("/probe"), server.url("/api/json/est/now"), true, "2026-12-25", true},
        {"probe answers with an error status", server.url("/probe-error"), server.url("/api/json/est/now"), true,
         "2026-12-25", true},
        {"probe fails", gone.url("/probe"), server.url("/api/json/est/now"), false, "old", false},
        {"clock without the date", server.url("/probe"), server.url("/nodate"), true, "old", false},
        {"clock date cut short", server.url("/probe"), server.url("/short"), true, "old", false},
        {"clock reply too large", server.url("/probe"), server.url("/huge"), true, "old", true},
        {"clock gone", server.url("/probe"), gone.url("/api/json/est/now"), true, "old", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tw::Log::Capture log;
        RewardWorld w(c.probe, c.clock);
        // A value no reply contains, so an untouched field can be told from one that was written.
        w.daily->sDate = "old";
        w.world.frames(1);
        // The check ran before the first frame, whatever the network does.
        EXPECT_EQ(w.usable(), 0);
        // The condition runs a frame each time it is asked, so the world keeps moving while the
        // requests are out.
        ASSERT_TRUE(testnet::waitFor([&] {
            w.world.frames(1);
            return !w.daily->onlineCheckRunning();
        }));
        EXPECT_EQ(log.contains("Success Internet"), c.online);
        EXPECT_EQ(w.daily->sDate, c.sDate);
        EXPECT_EQ(log.contains(c.sDate), c.dateLogged);
    }
}

TEST(DailyReward, ALateWorldClockNeverHoldsUpTheMenu) {
    testnet::LoopbackServer server;
    server.on("/probe", {204, ""});
    // The last argument makes the server hold this reply until release() is called.
    server.on("/now", {200, R"({"currentDateTime":"2026-12-25T00:01-05:00"})", "application/json", true});
    server.start();
    RewardWorld w(server.url("/probe"), server.url("/now"));
    w.world.frames(1);
    // Two requests seen means the probe was answered and the clock's request has arrived, so the
    // frames that follow really run against a waiting reply.
    ASSERT_TRUE(testnet::waitFor([&] {
        w.world.frames(1);
        return server.seen().size() == 2;
    }));
    // The clock holds its reply: frames go on, the reward is on offer and can be collected.
    for (int i = 0; i < 20; ++i)
        w.world.frames(1);
    EXPECT_TRUE(w.daily->onlineCheckRunning());
    EXPECT_TRUE(w.marker->activeSelf());
    tw::EventSystem::instance().tap(w.buttons[0]->object());
    // The store began empty and index 0 pays 100, all while the clock is still silent.
    EXPECT_EQ(w.store().getInt(Keys::GameScore), 100);
    server.release();
    ASSERT_TRUE(testnet::waitFor([&] {
        w.world.frames(1);
        return !w.daily->onlineCheckRunning();
    }));
    EXPECT_EQ(w.daily->sDate, "2026-12-25");
}

TEST(DailyRewardMenu, WithoutANetworkTheLogSaysSoOnceAndTheRewardStillWorks) {
    testnet::ClosedPort offline;
    app::declareSettings();
    tw::Settings& settings = tw::Settings::instance();
    std::string why;
    // Set before the menu is built, so its very first check already goes to the closed port.
    ASSERT_TRUE(settings.set("daily.probe_url", offline.url("/"), why)) << why;
    // Opened outside the block, so one capture spans every visit; the single message is counted
    // over all of them.
    tw::Log::Capture log;
    {
        Menu m;
        for (int visit = 0; visit < 3; ++visit) {
            ASSERT_TRUE(testnet::waitFor([&] {
                m.world.frames(1);
                return !m.at("DailyReward").getComponent<DailyReward>()->onlineCheckRunning();
            }));
            // Further frames after the check has ended give a repeated message the chance to
            // appear.
            m.world.frames(30);
            EXPECT_TRUE(m.usable(1));
            m.reload();
        }
    }
    long told = std::count_if(log.lines().begin(), log.lines().end(),
                              [](const std::string& l) { return l.find("No network") != std::string::npos; });
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(log.contains("Success Internet"));
    // The settings are one shared instance, so the closed port's address must not stay behind for
    // later tests.
    ASSERT_TRUE(settings.set("daily.probe_url", "", why)) << why;
}
