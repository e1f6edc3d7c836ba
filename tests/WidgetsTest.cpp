// The widgets' rules the game relies on: change lists fire only on a change, toggles of a group
// are exclusive, sliders and fills stay in range, and a button that is not interactable (or not
// active) ignores taps.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/Widgets.h"
#include "tests/TestWorld.h"

namespace {

using tw::Button;
using tw::EventBinding;
using tw::Image;
using tw::SceneObject;
using tw::Slider;
using tw::Toggle;

// A change list entry that records which toggle fired and what it read at that moment.
EventBinding record(std::function<void()> fn) {
    EventBinding b;
    // The callbacks hold the test's locals by reference, while the widgets live in the fixture's
    // world, which outlives the test body. Nothing may fire them after the body returns.
    b.action = std::move(fn);
    return b;
}

class WidgetsTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so objects made in one are not seen by the
    // next. Input is static state outside it, and the test that presses keys resets it itself.
    TestWorld world;
};

TEST_F(WidgetsTest, AToggleFiresItsChangeListOnlyWhenItsValueChanges) {
    SceneObject* check = world.make("Check");
    auto* t = world.make("Audio")->addComponent<Toggle>();
    t->checkmark = check;
    std::vector<bool> seen;
    t->onChange.push_back(record([&] { seen.push_back(t->isOn()); }));

    // A new toggle is off, so this sets the value it already has and must stay silent; of the two
    // calls with true below, only the first is a change.
    t->setIsOn(false);
    EXPECT_TRUE(seen.empty());
    t->setIsOn(true);
    t->setIsOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    EXPECT_TRUE(check->activeSelf());
    t->click();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(check->activeSelf());
    // Skips the change list but still updates the checkmark, so what is drawn keeps up with the
    // value.
    t->setIsOnWithoutNotify(true);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(check->activeSelf());

    t->interactable = false;
    t->click();
    EXPECT_TRUE(t->isOn());
    t->interactable = true;
    // click() checks the object's active state as well as `interactable`, so a handler calling it
    // directly cannot flip a hidden toggle.
    t->object().setActive(false);
    t->click();
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WidgetsTest, TogglesOfOneGroupAreExclusive) {
    SceneObject* group = world.make("Modes");
    SceneObject* otherGroup = world.make("Other");
    std::vector<Toggle*> toggles;
    std::vector<std::string> fired;
    for (const char* name : {"Buttons", "Accel", "Str"}) {
        auto* t = world.make(name, group)->addComponent<Toggle>();
        // Membership comes from this pointer. The outsider points at another object and the loner
        // at none; both are switched on before the group is used and must still be on at the end.
        t->group = group;
        toggles.push_back(t);
    }
    auto* outsider = world.make("Outsider")->addComponent<Toggle>();
    outsider->group = otherGroup;
    outsider->setIsOn(true);
    auto* loner = world.make("Loner")->addComponent<Toggle>();
    loner->setIsOn(true);
    auto onCount = [&] {
        int n = 0;
        for (Toggle* t : toggles)
            n += t->isOn();
        return n;
    };
    for (Toggle* t : toggles)
        t->onChange.push_back(record([&, t] {
            // Records the name and the value read during the call, so the expected lists check the
            // order of events as well as their number.
            fired.push_back(t->object().name + (t->isOn() ? " on" : " off"));
            // Whoever listens sees the group as it ends up: never two on at once.
            EXPECT_LE(onCount(), 1);
        }));

    toggles[0]->setIsOn(true);
    EXPECT_EQ(fired, (std::vector<std::string>{"Buttons on"}));
    fired.clear();
    // Buttons is on at this point, so one call gives two events: the old member goes off first,
    // then the new one comes on. The other order would let a listener see two on at once.
    toggles[2]->setIsOn(true);
    EXPECT_EQ(fired, (std::vector<std::string>{"Buttons off", "Str on"}));
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[2]->isOn());
    fired.clear();
    toggles[2]->setIsOn(false); // a group may end up with none on
    EXPECT_EQ(fired, (std::vector<std::string>{"Str off"}));
    EXPECT_EQ(onCount(), 0);
    EXPECT_TRUE(outsider->isOn());
    EXPECT_TRUE(loner->isOn());

    // An inactive member is still turned off, so the group holds when it comes back.
    toggles[1]->setIsOn(true);
    // Switched off while it is on, so turning on toggles[0] has to reach a member that is not
    // active.
    toggles[1]->object().setActive(false);
    toggles[0]->setIsOn(true);
    EXPECT_FALSE(toggles[1]->isOn());
}

TEST_F(WidgetsTest, ASliderStaysInItsRangeAndFiresOnlyOnAChange) {
    auto* s = world.make("Sensitivity")->addComponent<Slider>();
    int changes = 0;
    s->onChange.push_back(record([&] { ++changes; }));
    s->setRange(0.5f, 2);
    EXPECT_EQ(s->value(), 0.5f); // pulled into the range, without a change event
    EXPECT_EQ(changes, 0);

    struct Case {
        float set, value;
        // A running total over all rows, not a count for each row, so the rows depend on their
        // order.
        int changes;
    };
    // The comparison is made after clamping: 9 becomes 2 and counts as the second change, then 3
    // also becomes 2 and counts as none. Infinity clamps to the maximum like any large number,
    // while NaN leaves the value at 2 and fires nothing.
    const Case cases[] = {
        {1.5f, 1.5f, 1},
        {1.5f, 1.5f, 1},
        {9, 2, 2},
        {3, 2, 2},
        {-4, 0.5f, 3},
        {std::numeric_limits<float>::infinity(), 2, 4},
        {std::numeric_limits<float>::quiet_NaN(), 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        s->setValue(c.set);
        EXPECT_EQ(s->value(), c.value);
        EXPECT_EQ(changes, c.changes);
    }
    // Halfway between 0.5 and 2 is 0.5 + 0.5 * 1.5 = 1.25. This is the fifth change; the call
    // without notify below must not add a sixth.
    s->setNormalized(0.5f);
    EXPECT_FLOAT_EQ(s->value(), 1.25f);
    EXPECT_FLOAT_EQ(s->normalized(), 0.5f);
    s->setValueWithoutNotify(0.75f);
    EXPECT_EQ(s->value(), 0.75f);
    EXPECT_EQ(changes, 5);

    s->setRange(3, 1); // a reversed range collapses to its minimum
    EXPECT_EQ(s->minValue(), 3);
    EXPECT_EQ(s->maxValue(), 3);
    EXPECT_EQ(s->value(), 3);
    // The range now has no width, so the share of it is defined as 0 instead of coming from a
    // division by zero.
    EXPECT_EQ(s->normalized(), 0);
}

// The limits hold for values read from scene data too, not only for those set in code: 25 in 0 to
// 10 starts at 10, the reversed range 4 to 1 collapses to 4 and takes the value with it, and a
// fill of 3 starts at 1.
TEST_F(WidgetsTest, ASliderFromSceneDataStartsInItsRange) {
    std::vector<std::string> errors;
    auto scene = tw::SceneBuilder::buildScene(tw::Json::parse(R"({"objects": [
            {"name": "High", "components": [{"type": "Slider", "minValue": 0, "maxValue": 10, "value": 25}]},
            {"name": "Bad", "components": [{"type": "Slider", "minValue": 4, "maxValue": 1, "value": 0}]},
            {"name": "Full", "components": [{"type": "Image", "fillAmount": 3}]}]})"),
                                              "widgets.json", "widgets", 0, errors);
    ASSERT_TRUE(scene) << errors.front();
    // The scene is moved into the engine here, so the lookups below go through world.scene().
    world.engine.replaceScene(std::move(scene));
    auto* high = world.scene().findByPath("High")->getComponent<Slider>();
    auto* bad = world.scene().findByPath("Bad")->getComponent<Slider>();
    EXPECT_EQ(high->value(), 10);
    EXPECT_EQ(bad->minValue(), 4);
    EXPECT_EQ(bad->maxValue(), 4);
    EXPECT_EQ(bad->value(), 4);
    EXPECT_EQ(world.scene().findByPath("Full")->getComponent<Image>()->fillAmount(), 1);
}

TEST_F(WidgetsTest, AButtonThatIsNotInteractableOrNotActiveIgnoresTaps) {
    SceneObject* panel = world.make("Panel");
    // The button sits under a panel so that the test can switch off a parent and leave the
    // button's own object as it was.
    SceneObject* o = world.make("Buy", panel);
    auto* b = o->addComponent<Button>();
    int clicks = 0;
    b->onClick.push_back(record([&] { ++clicks; }));
    auto& events = tw::EventSystem::instance();

    // tap() returns whether something took the tap, which is how the refused cases are told apart
    // from a click that merely had no effect.
    EXPECT_TRUE(events.tap(*o));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events.selected(), o);

    b->interactable = false;
    EXPECT_FALSE(events.tap(*o));
    b->click();
    EXPECT_EQ(clicks, 1);
    b->interactable = true;

    b->setEnabled(false);
    EXPECT_FALSE(events.tap(*o));
    b->setEnabled(true);
    // The button is enabled and interactable again, so only the inactive parent can be what stops
    // the tap and the direct click.
    panel->setActive(false);
    EXPECT_FALSE(events.tap(*o));
    b->click();
    EXPECT_EQ(clicks, 1);
    panel->setActive(true);
    EXPECT_TRUE(events.tap(*o));
    EXPECT_EQ(clicks, 2);

    // A tap on a toggle flips it; a tap on a plain object is taken by nothing.
    auto* t = world.make("Music")->addComponent<Toggle>();
    EXPECT_TRUE(events.tap(t->object()));
    EXPECT_TRUE(t->isOn());
    SceneObject* label = world.make("Label");
    EXPECT_FALSE(events.tap(*label));
    // Selection does not depend on the tap being taken: the plain label is selected although tap()
    // returned false. Once it is destroyed the selection reads as null, not as a pointer to a dead
    // object.
    EXPECT_EQ(events.selected(), label);
    label->destroy();
    EXPECT_EQ(events.selected(), nullptr);
}

TEST_F(WidgetsTest, AKeyShortcutWorksItsButtonOnlyAsATapWould) {
    SceneObject* o = world.make("Horn");
    auto* b = o->addComponent<Button>();
    o->addComponent<tw::KeyShortcut>()->key = "H";
    int clicks = 0, presses = 0, releases = 0;
    b->onClick.push_back(record([&] { ++clicks; }));
    b->onPress.push_back(record([&] { ++presses; }));
    b->onRelease.push_back(record([&] { ++releases; }));
    auto frameWithKey = [&](int down) { // 1 down, 0 up, -1 unchanged
        // The input frame begins first, then the key changes, then the world runs, so the shortcut
        // meets the change within that same frame. With -1 the key keeps its last state, which is
        // how a held key is played.
        tw::Input::beginFrame();
        if (down >= 0) tw::Input::setKey("H", down == 1);
        world.frames(1);
    };
    frameWithKey(1);
    frameWithKey(-1); // held: no second click
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 0);
    frameWithKey(0);
    EXPECT_EQ(releases, 1);

    b->interactable = false;
    // A full press and release while the button refuses input: neither count may move, so the
    // release does not fire on its own either.
    frameWithKey(1);
    frameWithKey(0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(releases, 1);
    // Key state is static and would otherwise carry over into later tests.
    tw::Input::reset();
}

TEST_F(WidgetsTest, AClickHandlerThatThrowsDoesNotStopTheOthers) {
    auto* b = world.make("Buy", world.make("Garage"))->addComponent<Button>();
    int after = 0;
    // The throwing handler is listed first, so `after` reaches 1 only if the exception is caught
    // around each handler and the list goes on.
    b->onClick.push_back(record([] { throw std::runtime_error("no money"); }));
    b->onClick.push_back(record([&] { ++after; }));
    tw::Log::Capture log;
    b->click();
    EXPECT_EQ(after, 1);
    // The failure is logged once, with the exception's text and the path of the button's object,
    // so the line tells which button it was. The assert guards the indexing below.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no money"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("Garage/Buy"), std::string::npos) << log.lines()[0];
}

TEST_F(WidgetsTest, AnImageFillStaysBetweenZeroAndOne) {
    auto* img = world.make("Bar")->addComponent<Image>();
    EXPECT_EQ(img->fillAmount(), 1);
    struct Case {
        float set, fill;
    };
    // Infinities clamp to the nearer end. NaN gives 0 here, unlike the slider, which keeps the
    // value it had.
    const Case cases[] = {
        {0.25f, 0.25f},
        {1.5f, 1},
        {-0.1f, 0},
        {std::numeric_limits<float>::infinity(), 1},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        img->setFillAmount(c.set);
        EXPECT_EQ(img->fillAmount(), c.fill);
    }
}

} // namespace
