// The race HUD: time text, drift scoring and banking, the prize and star tables, what the finish
// stores (best time, stars, progress, cash), the countdown, the gauges, and leaving once.

#include <gtest/gtest.h>

#include <memory>

#include "mission/AIControl.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/RectTransform.h"
#include "race/GameUI.h"
#include "state/Keys.h"
#include "tests/TestWorld.h"

using tw::SceneObject;

namespace {

// A race scene of a given build index with a HUD wired to every label it writes, and a stand-in
// for the player's car whose readings the test sets.
struct Race {
    // These raw pointers are borrowed from the objects and components made through `world`, so
    // nothing here deletes them and they must not be used once the Race is gone.
    TestWorld world;
    GameUI* hud = nullptr;
    GameUI::CarReadings reading;
    SceneObject *start = nullptr, *play = nullptr, *pause = nullptr, *finish = nullptr, *buttons = nullptr,
                *accel = nullptr;
    tw::Text *countdown = nullptr, *driftText = nullptr, *driftX = nullptr, *gear = nullptr, *speed = nullptr;
    tw::Text *yourTime = nullptr, *best = nullptr, *track = nullptr, *drift = nullptr, *total = nullptr;
    tw::Image *wheel = nullptr, *needle = nullptr, *wrongWay = nullptr, *star[3] = {};

    tw::Text* text(const char* name, SceneObject* parent) { return world.make(name, parent)->addComponent<tw::Text>(); }

    // Builds the objects first, then the HUD, then fills in the HUD's references, all before any
    // frame runs. The three limits are lap times in seconds, loosest first: with the defaults, 80
    // s earns one star and 59 s earns three.
    explicit Race(int buildIndex, float star1 = 90, float star2 = 70, float star3 = 60) {
        // The numbered scene goes in before any object is made. Its build index is the level the
        // finish tests then look up in the store and the prize table.
        world.engine.replaceScene(std::make_unique<tw::Scene>("race", buildIndex));
        SceneObject* canvas = world.make("Canvas");
        start = world.make("Start", canvas);
        play = world.make("Play", canvas);
        pause = world.make("Pause", canvas);
        finish = world.make("Finish", canvas);
        pause->setActive(false);
        finish->setActive(false);
        buttons = world.make("Buttons", play);
        accel = world.make("Accel", play);
        // Both control sets start switched off, so finding one active after a frame shows that the
        // HUD turned it on.
        buttons->setActive(false);
        accel->setActive(false);
        countdown = text("Count", start);
        countdown->object().addComponent<tw::AudioSource>();
        driftText = text("Drift", play);
        driftX = text("X", play);
        gear = text("Gear", play);
        speed = text("Speed", play);
        yourTime = text("Yours", finish);
        best = text("Best", finish);
        track = text("Track", finish);
        drift = text("DriftPrize", finish);
        total = text("Total", finish);
        auto image = [&](const char* name, SceneObject* parent) {
            SceneObject* o = world.make(name, parent);
            // The needle's angle is read back from this component in the gauge test, so the images
            // need it as well as the Image.
            o->addComponent<tw::RectTransform>();
            return o->addComponent<tw::Image>();
        };
        wheel = image("Wheel", play);
        needle = image("Needle", play);
        wrongWay = image("WrongWay", play);
        for (int i = 0; i < 3; ++i) {
            star[i] = image("Star", finish);
            // Grey to begin with, so that whiteStars() counts just the stars the HUD has turned
            // white.
            star[i]->color = {0.3f, 0.3f, 0.3f, 1};
        }

        hud = canvas->addComponent<GameUI>();
        {
            GameUI& g = *hud;
            auto& p = g.panels;
            p.gameStart.root = start;
            p.gameStart.startTimeUI = countdown;
            p.gamePlay.root = play;
            p.gamePlay.buttonsUI = buttons;
            p.gamePlay.accelUI = accel;
            p.gamePlay.driftWheel = wheel;
            p.gamePlay.wrongWay = wrongWay;
            p.gamePlay.driftText = driftText;
            p.gamePlay.driftXText = driftX;
            p.gamePuased.root = pause;
            p.gameFinish.root = finish;
            p.gameFinish.yourTime = yourTime;
            p.gameFinish.bestTime = best;
            p.gameFinish.racePrize = track;
            p.gameFinish.driftPrize = drift;
            p.gameFinish.totalPrize = total;
            // Filled by position: the three limits in seconds, then the three images in the same
            // order.
            p.gameFinish.stars = {star1, star2, star3, star[0], star[1], star[2]};
            g.carUI.tachometerNeedle = needle;
            g.carUI.GearText = gear;
            g.carUI.speedText = speed;
        }
        // The hook is static and captures `this`, so it belongs to one Race at a time: making a
        // second while the first lives would feed both HUDs from the second's `reading`. The
        // readings are copied out at the moment of the call, so a test sets them before it runs a
        // frame.
        GameUI::readPlayerCar = [this](GameUI::CarReadings& r) {
            r = reading;
            return true;
        };
    }
    // The hook holds a pointer to this Race and would dangle after it. A destructor's body runs
    // before the members are destroyed, so the hook is cleared while `world` still exists.
    ~Race() { GameUI::readPlayerCar = nullptr; }

    // A finish after a lap of `lap` seconds.
    void finishIn(float lap) {
        // The lap has to be in the readings before the flag is raised and the frame runs, since
        // the finish is worked out in that one frame.
        reading.playerBestTime = lap;
        hud->gameFinished = true;
        world.frames(1);
    }
    int whiteStars() const {
        int n = 0;
        for (auto* s : star)
            n += s->color == tw::Color::white();
        return n;
    }
};

} // namespace

// The values sit where rounding would show: 59.999 would round up to 01:00.00 and 83.456 to
// 01:23.46, but the digits past the hundredths are dropped.
TEST(GameUI, FormatSecondsTruncatesToHundredths) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{0, "00:00.00"}, {59.999f, "00:59.99"}, {60, "01:00.00"}, {83.456f, "01:23.45"}};
    for (const auto& c : cases)
        EXPECT_EQ(GameUI::FormatSeconds(c.seconds), c.text) << c.seconds;
}

// A drift is shown while it runs and banked, at its multiplier, once its cool-down has passed.
TEST(GameUI, DriftCountersShowAndBankAtTheirMultiplier) {
    // The first 100 of the counter earn nothing and the rest is multiplied by the band: 101 gives
    // 1 x 1, 251 gives 151 x 2 = 302, and 401 gives 301 x 3 = 903. At exactly 100 there is no
    // drift yet.
    struct Case {
        int counter;
        const char* shown;
        const char* label;
        int banked;
    } cases[] = {{100, "", "", 0}, {101, "1", "1X", 1}, {251, "151", "2X", 302}, {401, "301", "3X", 903}};
    for (const auto& c : cases) {
        Race r(6);
        // Past the first second's cool-down, so drifting counts.
        r.world.frames(70);
        ASSERT_TRUE(r.hud->canDrift);
        // The label climbs one step a frame, as the points rise through each band.
        for (int counter : {101, 151 + 100, 301 + 100})
            if (counter < c.counter) {
                // For 401 this plays 101 and then 251 before the value under test; for 251 it
                // plays 101 alone, and for 100 and 101 nothing.
                r.hud->driftAmount = counter;
                r.world.frames(1);
            }
        r.hud->driftAmount = c.counter;
        r.world.frames(1);
        EXPECT_EQ(r.driftText->text, c.shown) << c.counter;
        if (c.counter > 100) {
            EXPECT_EQ(r.driftX->text, c.label) << c.counter;
            EXPECT_TRUE(r.driftX->object().activeSelf());
        } else {
            EXPECT_FLOAT_EQ(r.wheel->fillAmount(), 1.0f) << "the gauge fills in proportion below a drift";
        }
        // The slide stops (the car clears its counter and the drift flag); the bank waits out
        // the cool-down.
        r.hud->driftAmount = 0;
        r.hud->canDrift = false;
        // Checked on both sides of the cool-down: after 30 frames nothing may be banked, and after
        // 70 in all the whole sum must be.
        r.world.frames(30);
        EXPECT_EQ(r.hud->totalDriftCoins, 0) << c.counter;
        r.world.frames(40);
        EXPECT_EQ(r.hud->totalDriftCoins, c.banked) << c.counter;
        EXPECT_EQ(r.driftText->text, "");
    }
}

TEST(GameUI, AJumpPastThreeHundredPaysTripleButTheLabelClimbsOneStep) {
    Race r(6);
    r.world.frames(70);
    r.hud->driftAmount = 101;
    r.world.frames(1);
    // From the first band straight into the third within one frame. The label still reads 1X on
    // that frame, while the pay already uses the triple rate: (450 - 100) x 3 = 1050. The drift is
    // still running, so the sum is looked for in totalEarnCoins and not in the banked total.
    r.hud->driftAmount = 450;
    r.world.frames(1);
    EXPECT_EQ(r.driftX->text, "1X");
    EXPECT_EQ(r.hud->totalEarnCoins, 3 * 350);
}

TEST(GameUI, ADriftCutShortByWrongWayIsNotBanked) {
    Race r(6);
    r.world.frames(70);
    r.hud->driftAmount = 251;
    r.world.frames(1);
    r.hud->carWrongWay = true;
    r.world.frames(1);
    EXPECT_TRUE(r.wrongWay->object().activeSelf());
    EXPECT_EQ(r.hud->driftAmount, 0);
    r.hud->carWrongWay = false;
    // Well past the 70 frames after which the banking test sees its coins. Had the drift survived,
    // its 151 points at double would have shown up as 302.
    r.world.frames(120);
    EXPECT_FALSE(r.wrongWay->object().activeSelf());
    EXPECT_EQ(r.hud->totalDriftCoins, 0);
}

TEST(GameUI, PrizeTableInSinglePrecision) {
    // Three stars pay 600 per build index, two stars two thirds of that, one star half and none a
    // third. Index 13 should then give 7800 and 3900, but the single-precision product lands just
    // under and is truncated, hence 7799 and 3899. Changing the arithmetic to double or rounding
    // it would break these rows.
    struct Case {
        int buildIndex, stars, prize;
    } cases[] = {{5, 3, 3000},  {10, 3, 6000}, {7, 3, 4200}, {13, 3, 7799},
                 {13, 1, 3899}, {6, 2, 2400},  {6, 0, 1200}, {0, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GameUI::prizeFor(c.buildIndex, c.stars), c.prize) << c.buildIndex;
}

// The limits are 90, 70 and 60 s less the penalty.
TEST(GameUI, StarsAgainstTheLimitsLessThePenalty) {
    // A penalty tightens all three limits: with 2 s they become 88, 68 and 58, so a lap of 59
    // drops from three stars to two. With 0.2 s the loosest limit is 89.8, which 89.9 just misses.
    struct Case {
        float lap, penalty;
        int stars;
    } cases[] = {{59, 0, 3}, {59, 2, 2}, {65, 0, 2}, {80, 0, 1}, {89.9f, 0.2f, 0}, {95, 0, 0}};
    for (const auto& c : cases) {
        Race r(6);
        // Set before the finish, because the stars are settled in the frame that finishIn() runs.
        r.hud->penaltyTime = c.penalty;
        r.finishIn(c.lap);
        EXPECT_EQ(r.hud->starsEarned, c.stars) << c.lap << " with " << c.penalty;
        EXPECT_EQ(r.whiteStars(), c.stars) << c.lap;
        EXPECT_EQ(r.hud->racePrize, GameUI::prizeFor(6, c.stars));
    }
}

TEST(GameUI, TheFinishStoresBestTimeStarsProgressAndCashOnce) {
    Race r(6);
    r.world.store.setInt(Keys::GameScore, 500);
    r.world.store.setInt(Keys::CurrentLevelUnlocked, 5);
    r.world.frames(70);
    r.hud->driftAmount = 251;
    r.world.frames(1);
    r.hud->driftAmount = 0;
    r.hud->canDrift = false;
    r.world.frames(70);
    ASSERT_EQ(r.hud->totalDriftCoins, 302);
    r.finishIn(65);
    // The finished flag stays up through these extra frames, so a payout repeated per frame would
    // push the cash above 3202.
    r.world.frames(10);
    EXPECT_TRUE(r.finish->activeSelf());
    EXPECT_FALSE(r.play->activeSelf());
    EXPECT_EQ(r.track->text, "Track: 2400");
    EXPECT_EQ(r.drift->text, "Drift Coins: 302");
    EXPECT_EQ(r.total->text, "Total: 2702");
    EXPECT_EQ(r.yourTime->text, "Current: 01:05.00");
    EXPECT_EQ(r.world.store.getInt(Keys::GameScore), 500 + 2702);
    EXPECT_FLOAT_EQ(r.world.store.getFloat(Keys::BestTime(6)), 65);
    EXPECT_EQ(r.world.store.getInt(Keys::LevelStar(6)), 2);
    // Finishing level 6 with 5 stored moves the progress on by one.
    EXPECT_EQ(r.world.store.getInt(Keys::CurrentLevelUnlocked), 6);
}

// A slower run shows its own result but keeps the stored best time, the stars and the progress.
TEST(GameUI, ASlowerRunKeepsBestTimeStarsAndProgress) {
    // Everything stored beforehand beats this run: 55 s against 80, three stars against one, and
    // level 8 against 7.
    Race r(7);
    r.world.store.setFloat(Keys::BestTime(7), 55);
    r.world.store.setInt(Keys::LevelStar(7), 3);
    r.world.store.setInt(Keys::CurrentLevelUnlocked, 8);
    r.finishIn(80);
    EXPECT_EQ(r.whiteStars(), 1);
    EXPECT_EQ(r.best->text, "Best: 00:55.00");
    EXPECT_FLOAT_EQ(r.world.store.getFloat(Keys::BestTime(7)), 55);
    EXPECT_EQ(r.world.store.getInt(Keys::LevelStar(7)), 3);
    EXPECT_EQ(r.world.store.getInt(Keys::CurrentLevelUnlocked), 8);
}

TEST(GameUI, CountdownShowsThreeTwoOneThenStartsWithStart) {
    Race r(6);
    // The frame counts add up, so the label is looked at after 30, 65, 125, 185 and 245 frames, a
    // little way into each stage and not on its edge.
    struct Step {
        int frames;
        const char* shown;
        bool started;
    } steps[] = {{30, "", false}, {35, "3", false}, {60, "2", false}, {60, "1", false}, {60, "START", true}};
    for (const auto& s : steps) {
        r.world.frames(s.frames);
        EXPECT_EQ(r.countdown->text, s.shown) << s.shown;
        EXPECT_EQ(r.hud->gameStarted, s.started) << s.shown;
    }
    r.world.frames(70);
    EXPECT_FALSE(r.countdown->object().activeSelf());
}

TEST(GameUI, PauseHoldsTheCountdownAndTime) {
    Race r(6);
    r.world.frames(65);
    r.hud->PauseGame();
    EXPECT_EQ(tw::Time::scale(), 0);
    EXPECT_TRUE(r.pause->activeSelf());
    EXPECT_FALSE(r.play->activeSelf());
    // Without the pause, 300 more frames would carry the countdown past START, which the countdown
    // test sees by frame 245. The label must still read 3.
    r.world.frames(300);
    EXPECT_EQ(r.countdown->text, "3");
    r.hud->ResumeGame();
    EXPECT_EQ(tw::Time::scale(), 1);
    EXPECT_FALSE(r.pause->activeSelf());
    EXPECT_TRUE(r.play->activeSelf());
}

TEST(GameUI, GaugesFollowTheCar) {
    // The needle rests at -175 and turns 0.05 degrees per rpm: 3000 rpm gives -175 + 150 = -25. By
    // that rule 8000 rpm would reach 225, but the needle stops at 90. The speed text drops the
    // fraction, so 80.7 shows as 80.
    struct Case {
        int gear;
        float speed, rpm;
        const char* shown;
        tw::Color colour;
        float needle;
    } cases[] = {{2, 80.7f, 3000, "2", {0, 1, 0, 1}, -25},
                 {1, 0.5f, 0, "N", tw::Color::white(), -175},
                 {-1, 12, 8000, "R", {1, 0, 0, 1}, 90}};
    for (const auto& c : cases) {
        Race r(6);
        r.reading.currentGear = c.gear;
        r.reading.speed = c.speed;
        r.reading.motorRPM = c.rpm;
        r.world.frames(1);
        EXPECT_EQ(r.gear->text, c.shown);
        EXPECT_EQ(r.gear->color, c.colour) << c.shown;
        EXPECT_EQ(r.speed->text, std::to_string(static_cast<int>(c.speed)));
        EXPECT_FLOAT_EQ(r.needle->object().getComponent<tw::RectTransform>()->rotation, c.needle);
    }
}

// The menu's first-run choice is the steering wheel, which the race does not have: it gets the
// buttons rather than no controls.
TEST(GameUI, ControlModePicksTheOnScreenControls) {
    struct Case {
        const char* mode;
        bool buttons, accel;
    } cases[] = {{"", true, false},
                 {"Buttons", true, false},
                 {"Str", true, false},
                 {"Accel", false, true},
                 {"Other", false, false}};
    for (const auto& c : cases) {
        Race r(6);
        // The mode and the mobile control setting are both in place before the first frame, after
        // which the panels are checked.
        r.world.store.setString(Keys::ControlMode, c.mode);
        SceneObject* level = r.world.make("Level");
        level->addComponent<AIControl>()->controlMode = AIControl::ControlMode::Mobile;
        r.world.frames(1);
        EXPECT_EQ(r.buttons->activeSelf(), c.buttons) << c.mode;
        EXPECT_EQ(r.accel->activeSelf(), c.accel) << c.mode;
    }
}

TEST(GameUI, RestartTwiceStartsOneLeaving) {
    Race r(6);
    r.hud->RestartGame();
    EXPECT_TRUE(r.hud->gameRest);
    EXPECT_EQ(r.hud->currentLevelNumber, 6);
    // No frame runs between these calls, so RestartGame() itself has to mark the race as being
    // left. After that, MainMenu() must not change the level number and PauseGame() must not
    // pause.
    r.hud->MainMenu();
    EXPECT_EQ(r.hud->currentLevelNumber, 6);
    r.hud->PauseGame();
    EXPECT_FALSE(r.hud->gamePaused);
}
