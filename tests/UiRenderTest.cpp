// The UI on screen: the canvas mapping, hit-testing front to back, presses, taps, slider moves and
// drags from pointer input, and the pictures widgets draw (fills, tints, sprites, text), checked
// by the colours of regions. Drawing tests skip when no GL context can be made here.

#include <algorithm>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/system/Quality.h"
#include "platform/ui/DragHandler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Font.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"

using tw::Color;
using tw::Image;
using tw::SceneObject;
using tw::Vec2;

namespace {

tw::EventBinding record(std::function<void()> fn) {
    tw::EventBinding b;
    b.action = std::move(fn);
    return b;
}

// Logs the drag events it gets, with the deltas added up.
class DragLog : public tw::Component, public tw::DragHandler {
public:
    std::vector<std::string> events;
    Vec2 total;
    void onBeginDrag(const tw::DragEvent&) override { events.push_back("begin"); }
    void onDrag(const tw::DragEvent& e) override {
        events.push_back("drag");
        total = total + e.delta;
    }
    void onEndDrag(const tw::DragEvent&) override { events.push_back("end"); }
};

} // namespace

class UiRenderTest : public testing::Test {
protected:
    TestWorld world;
    tw::UiRenderer ui;
    SceneObject* canvasObject = nullptr;

    void SetUp() override {
        tw::Input::reset();
        tw::Input::setScreenSize({1280, 720});
        world.engine.addSubsystem(&ui);
        canvasObject = world.make("Canvas");
        canvasObject->addComponent<tw::Canvas>();
    }
    void TearDown() override {
        world.engine.removeSubsystem(&ui);
        tw::Input::reset();
    }

    // A widget at (x, y) of size (w, h) in canvas units, bottom-left corner, with an Image.
    SceneObject* box(const std::string& name, float x, float y, float w, float h, SceneObject* parent = nullptr,
                     Color color = Color::white()) {
        SceneObject* o = world.make(name, parent ? parent : canvasObject);
        auto* rt = o->addComponent<tw::RectTransform>();
        rt->anchor = {0, 0};
        rt->pivot = {0, 0};
        rt->offset = {x, y}; // from the parent's bottom-left corner
        rt->size = {w, h};
        o->addComponent<Image>()->color = color;
        return o;
    }
    tw::Button* button(const std::string& name, float x, float y, float w, float h, int* clicks) {
        SceneObject* o = box(name, x, y, w, h);
        auto* b = o->addComponent<tw::Button>();
        if (clicks) b->onClick.push_back(record([clicks] { ++*clicks; }));
        return b;
    }
    // One frame with the pointer events `feed` makes, as the runner would: edges cleared first.
    template <class F> void frame(F feed) {
        tw::Input::beginFrame();
        feed();
        world.frames(1);
    }
    void tap(Vec2 at) {
        frame([&] { tw::Input::pointerDown(at); });
        frame([&] { tw::Input::pointerUp(at); });
    }
};

TEST_F(UiRenderTest, TheCanvasFitsInsideTheScreenCentred) {
    struct Case {
        Vec2 screen;
        float scale, offsetX, offsetY;
    };
    for (Case c : {Case{{1280, 720}, 1, 0, 0}, Case{{2560, 1440}, 2, 0, 0}, Case{{1920, 720}, 1, 320, 0},
                   Case{{1280, 1024}, 1, 0, 152}, Case{{640, 720}, 0.5f, 0, 180}, Case{{0, 0}, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
        auto m = tw::UiRenderer::Mapping::forScreen(c.screen);
        EXPECT_FLOAT_EQ(m.scale, c.scale);
        EXPECT_FLOAT_EQ(m.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(m.offsetY, c.offsetY);
        if (m.scale > 0) {
            Vec2 back = m.toCanvas(m.toScreen({100, 200}));
            EXPECT_NEAR(back.x, 100, 1e-3f);
            EXPECT_NEAR(back.y, 200, 1e-3f);
        }
    }
}

TEST_F(UiRenderTest, HitTestingPicksTheFrontMostRaycastTarget) {
    SceneObject* back = box("Back", 100, 100, 200, 200);
    SceneObject* front = box("Front", 150, 150, 200, 200);
    Vec2 screen{1280, 720};
    EXPECT_EQ(ui.hitTest({200, 200}, screen), front); // both there: the later sibling is on top
    EXPECT_EQ(ui.hitTest({120, 120}, screen), back);
    EXPECT_EQ(ui.hitTest({500, 500}, screen), nullptr);

    // A picture on top that takes no taps lets them through.
    SceneObject* glass = box("Glass", 0, 0, 1280, 720);
    glass->getComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(ui.hitTest({200, 200}, screen), front);
    // Inactive objects and disabled images are not there.
    front->setActive(false);
    EXPECT_EQ(ui.hitTest({200, 200}, screen), back);
    back->getComponent<Image>()->setEnabled(false);
    EXPECT_EQ(ui.hitTest({200, 200}, screen), nullptr);

    // A canvas of a higher order is in front even when it comes first in the scene.
    SceneObject* overlay = world.make("Overlay");
    overlay->addComponent<tw::Canvas>()->order = 5;
    world.scene().roots(); // (order, not position, decides)
    SceneObject* cover = box("Cover", 0, 0, 400, 400, nullptr);
    cover->setParent(overlay, false);
    SceneObject* under = box("Under", 0, 0, 400, 400);
    EXPECT_EQ(ui.hitTest({10, 10}, screen), cover);
    overlay->getComponent<tw::Canvas>()->order = -5;
    EXPECT_EQ(ui.hitTest({10, 10}, screen), under);

    // Screens of other sizes hit the same widget at the same place of the picture.
    EXPECT_EQ(ui.hitTest({20, 20}, {2560, 1440}), under);
    EXPECT_EQ(ui.hitTest({320 + 10, 10}, {1920, 720}), under);
    EXPECT_EQ(ui.hitTest({300, 10}, {1920, 720}), nullptr); // the bar beside the canvas
}

TEST_F(UiRenderTest, APressAndLiftOnTheSameButtonIsOneTap) {
    int clicks = 0, presses = 0, releases = 0;
    auto* b = button("Play", 100, 100, 200, 80, &clicks);
    b->onPress.push_back(record([&] { ++presses; }));
    b->onRelease.push_back(record([&] { ++releases; }));
    frame([] { tw::Input::pointerDown({150, 130}); });
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ui.pointerOverUi());
    frame([] { tw::Input::pointerMove({160, 140}); });
    frame([] { tw::Input::pointerUp({160, 140}); });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(tw::EventSystem::instance().selected(), &b->object());
    // Nothing more on the frames after.
    frame([] {});
    frame([] {});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ui.pointerOverUi());

    // Down and up between two frames still taps.
    frame([] {
        tw::Input::pointerDown({150, 130});
        tw::Input::pointerUp({150, 130});
    });
    EXPECT_EQ(clicks, 2);

    // Held on another widget, then let go and a quick click on the button, all before one frame
    // ran (a slow frame): the click still lands, a frame later.
    box("Pedal", 600, 100, 100, 100);
    frame([] { tw::Input::pointerDown({650, 150}); });
    frame([] {
        tw::Input::pointerUp({650, 150});
        tw::Input::pointerDown({150, 130});
        tw::Input::pointerUp({150, 130});
    });
    frame([] {});
    EXPECT_EQ(clicks, 3);
}

// A held button that goes away under the finger or the key (the horn when the pause panel or the
// finish panel replaces the driving controls), or whose finger or key the input forgets (the
// window lost focus), sees its release then, once: the lift that comes later releases nothing.
TEST_F(UiRenderTest, AHeldButtonThatGoesAwaySeesItsReleaseOnce) {
    enum class Hold { Finger, Key };
    enum class Away { PanelHidden, ButtonDisabled, NotInteractable, InputLost };
    for (Hold hold : {Hold::Finger, Hold::Key})
        for (Away away : {Away::PanelHidden, Away::ButtonDisabled, Away::NotInteractable, Away::InputLost}) {
            SCOPED_TRACE(testing::Message() << "hold " << int(hold) << " away " << int(away));
            SceneObject* panel = box("Controls", 0, 0, 1280, 720);
            panel->getComponent<Image>()->raycastTarget = false;
            SceneObject* o = box("Horn", 100, 100, 200, 80, panel);
            auto* b = o->addComponent<tw::Button>();
            o->addComponent<tw::KeyShortcut>()->key = "H";
            int presses = 0, releases = 0;
            b->onPress.push_back(record([&] { ++presses; }));
            b->onRelease.push_back(record([&] { ++releases; }));

            frame([&] { hold == Hold::Finger ? tw::Input::pointerDown({150, 130}) : tw::Input::setKey("H", true); });
            frame([] {});
            ASSERT_EQ(presses, 1);
            EXPECT_EQ(releases, 0);

            if (away == Away::PanelHidden) panel->setActive(false);
            if (away == Away::ButtonDisabled) b->setEnabled(false);
            if (away == Away::NotInteractable) b->interactable = false;
            if (away == Away::InputLost) tw::Input::reset(); // the window lost focus
            frame([] {});
            EXPECT_EQ(releases, 1);

            frame([&] { hold == Hold::Finger ? tw::Input::pointerUp({150, 130}) : tw::Input::setKey("H", false); });
            frame([] {});
            EXPECT_EQ(releases, 1);
            EXPECT_EQ(presses, 1);
            panel->destroy();
            frame([] {});
        }
}

// The game's click answers the press of every button and toggle, wherever it is, and nothing
// else: not a locked button, not a picture, not the lift.
TEST_F(UiRenderTest, EveryPressOfAButtonOrToggleGivesThePressFeedbackOnce) {
    int fed = 0;
    tw::widgetPressFeedback = [&] { ++fed; };
    struct Case {
        const char* name;
        std::function<void(SceneObject&)> make;
        int feedback;
    };
    const Case cases[] = {
        {"button", [](SceneObject& o) { o.addComponent<tw::Button>(); }, 1},
        {"toggle", [](SceneObject& o) { o.addComponent<tw::Toggle>(); }, 1},
        {"locked button", [](SceneObject& o) { o.addComponent<tw::Button>()->interactable = false; }, 0},
        {"disabled toggle", [](SceneObject& o) { o.addComponent<tw::Toggle>()->setEnabled(false); }, 0},
        {"picture", [](SceneObject&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = box(c.name, 100, 100, 200, 80);
        c.make(*o);
        fed = 0;
        frame([] { tw::Input::pointerDown({150, 130}); });
        EXPECT_EQ(fed, c.feedback);
        frame([] { tw::Input::pointerUp({150, 130}); });
        EXPECT_EQ(fed, c.feedback);
        o->destroy();
        frame([] {});
    }
    tw::widgetPressFeedback = nullptr;
}

TEST_F(UiRenderTest, LiftingAwayFromTheButtonIsNoTap) {
    int a = 0, b = 0, releases = 0;
    auto* first = button("A", 100, 100, 100, 100, &a);
    button("B", 400, 100, 100, 100, &b);
    first->onRelease.push_back(record([&] { ++releases; }));
    frame([] { tw::Input::pointerDown({150, 150}); });
    frame([] { tw::Input::pointerMove({450, 150}); });
    frame([] { tw::Input::pointerUp({450, 150}); });
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(releases, 1); // the pedal is let go wherever the finger lifts
}

TEST_F(UiRenderTest, AWidgetInFrontTakesThePointerEvenWhenItDoesNothing) {
    int behind = 0, disabledClicks = 0;
    button("Behind", 100, 100, 200, 200, &behind);
    auto* off = button("Off", 100, 100, 200, 200, &disabledClicks);
    off->interactable = false;
    tap({150, 150});
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(disabledClicks, 0);
    // A plain panel in front blocks too, and tells the world the pointer is the UI's.
    off->object().setActive(false);
    box("Panel", 0, 0, 1280, 720);
    frame([] { tw::Input::pointerDown({150, 150}); });
    EXPECT_TRUE(ui.pointerOverUi());
    frame([] { tw::Input::pointerUp({150, 150}); });
    EXPECT_EQ(behind, 0);
    // Over nothing the pointer belongs to the world.
    world.scene().findByPath("Canvas/Panel")->setActive(false);
    frame([] { tw::Input::pointerDown({900, 600}); });
    EXPECT_FALSE(ui.pointerOverUi());
}

TEST_F(UiRenderTest, TapsFlipToggles) {
    SceneObject* o = box("Music", 100, 100, 60, 60);
    auto* t = o->addComponent<tw::Toggle>();
    tap({120, 120});
    EXPECT_TRUE(t->isOn());
    tap({120, 120});
    EXPECT_FALSE(t->isOn());
}

TEST_F(UiRenderTest, ADragBeginsMovesAndEndsInOrder) {
    SceneObject* area = box("Stage", 0, 0, 1280, 720);
    auto* log = area->addComponent<DragLog>();
    // A child picture of the drag area starts the drag as well.
    box("Logo", 500, 300, 100, 100, area);
    frame([] { tw::Input::pointerDown({550, 350}); });
    EXPECT_TRUE(log->events.empty()); // a press alone is no drag
    frame([] { tw::Input::pointerMove({551, 350}); });
    EXPECT_TRUE(log->events.empty()); // nor a tremble below the threshold
    frame([] { tw::Input::pointerMove({580, 360}); });
    frame([] { tw::Input::pointerMove({600, 340}); });
    frame([] { tw::Input::pointerUp({610, 340}); });
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "drag", "drag", "drag", "end"}));
    // The deltas add up to the whole movement from the press.
    EXPECT_NEAR(log->total.x, 60, 1e-3f);
    EXPECT_NEAR(log->total.y, -10, 1e-3f);
    // A touch that vanishes (input reset) still ends its drag.
    log->events.clear();
    frame([] { tw::Input::pointerDown({100, 100}); });
    frame([] { tw::Input::pointerMove({200, 100}); });
    tw::Input::reset();
    frame([] {});
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "drag", "end"}));
}

TEST_F(UiRenderTest, ASliderFollowsThePointerAndItsFillFollowsTheSlider) {
    SceneObject* o = box("Sensitivity", 200, 100, 400, 40);
    auto* slider = o->addComponent<tw::Slider>();
    slider->setRange(0, 10);
    SceneObject* fill = box("Fill", 0, 0, 400, 40, o);
    fill->getComponent<Image>()->fillMethod = Image::Fill::Horizontal;
    fill->getComponent<Image>()->raycastTarget = false;
    frame([] { tw::Input::pointerDown({300, 120}); }); // a quarter along
    EXPECT_NEAR(slider->value(), 2.5f, 1e-4f);
    frame([] { tw::Input::pointerMove({500, 120}); });
    EXPECT_NEAR(slider->value(), 7.5f, 1e-4f);
    frame([] { tw::Input::pointerMove({900, 120}); }); // past the end
    EXPECT_NEAR(slider->value(), 10, 1e-4f);
    frame([] { tw::Input::pointerUp({900, 120}); });
    slider->setValue(4);
    tw::UiDrawList list;
    ui.build({1280, 720}, list);
    EXPECT_NEAR(fill->getComponent<Image>()->fillAmount(), 0.4f, 1e-5f);
}

TEST_F(UiRenderTest, WidgetsDrawInHierarchyOrderImageBeforeText) {
    SceneObject* panel = box("Panel", 0, 0, 640, 360);
    panel->addComponent<tw::Text>()->text = "Hi";
    box("Child", 10, 10, 50, 50, panel);
    SceneObject* hidden = box("Hidden", 0, 0, 50, 50);
    hidden->setActive(false);
    tw::UiDrawList list;
    ui.build({1280, 720}, list);
    // Panel's quad, its two letters, then the child's quad; nothing of the hidden one.
    ASSERT_EQ(list.vertices.size(), size_t(6 * 4));
    ASSERT_EQ(list.batches.size(), 3u);
    EXPECT_EQ(list.batches[0].count, 6u);
    EXPECT_NE(list.batches[1].texture, list.batches[0].texture);
    EXPECT_EQ(list.batches[1].count, 12u);
    EXPECT_EQ(list.batches[2].count, 6u);
    EXPECT_FLOAT_EQ(list.vertices.back().x, 10); // the child's quad, from its parent's corner
}

TEST_F(UiRenderTest, ATurnedRectangleTurnsItsOwnPictureButNotItsChildrenOrItsHitArea) {
    // 200 x 100 at (100, 100): a quarter turn about its centre (200, 150) stands it upright.
    SceneObject* wheel = box("Wheel", 100, 100, 200, 100);
    wheel->getComponent<tw::RectTransform>()->rotation = 90;
    box("Child", 0, 0, 10, 10, wheel);
    tw::UiDrawList list;
    ui.build({1280, 720}, list);
    ASSERT_EQ(list.vertices.size(), 12u);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (size_t i = 0; i < 6; ++i) {
        x0 = std::min(x0, list.vertices[i].x), x1 = std::max(x1, list.vertices[i].x);
        y0 = std::min(y0, list.vertices[i].y), y1 = std::max(y1, list.vertices[i].y);
    }
    EXPECT_NEAR(x0, 150, 1e-3f);
    EXPECT_NEAR(x1, 250, 1e-3f);
    EXPECT_NEAR(y0, 50, 1e-3f);
    EXPECT_NEAR(y1, 250, 1e-3f);
    EXPECT_FLOAT_EQ(list.vertices.back().x, 100); // the child is laid out unturned
    int clicks = 0;
    wheel->addComponent<tw::Button>()->onClick.push_back(record([&] { ++clicks; }));
    tap({290, 110}); // inside the unturned rectangle, outside the turned picture
    EXPECT_EQ(clicks, 1);
}

// A button under a finger, and an image marked pressed (a pedal held by a key), draw darker and a
// little smaller about their centres; let go, they draw as before.
TEST_F(UiRenderTest, PressedControlsDrawDarkerAndSmaller) {
    button("Horn", 100, 100, 200, 100, nullptr);
    SceneObject* pedal = box("Pedal", 600, 100, 100, 200);
    auto drawn = [&](size_t quad, float& width, float& red) {
        tw::UiDrawList list;
        ui.build({1280, 720}, list);
        float x0 = 1e9f, x1 = -1e9f;
        for (size_t i = quad * 6; i < quad * 6 + 6 && i < list.vertices.size(); ++i)
            x0 = std::min(x0, list.vertices[i].x), x1 = std::max(x1, list.vertices[i].x);
        width = x1 - x0;
        red = quad * 6 < list.vertices.size() ? list.vertices[quad * 6].color.r : -1;
    };
    struct Case {
        const char* what;
        std::function<void()> feed;
        bool pedalPressed;
        bool hornDown, pedalDown;
    };
    const Case cases[] = {
        {"at rest", [] {}, false, false, false},
        {"finger on the horn",
         [] {
             tw::Input::pointerDown({150, 130});
         },
         false, true, false},
        {"finger lifted",
         [] {
             tw::Input::pointerUp({150, 130});
         },
         false, false, false},
        {"pedal held by a key", [] {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pedal->getComponent<Image>()->pressed = c.pedalPressed;
        frame(c.feed);
        float hornWidth = 0, hornRed = 0, pedalWidth = 0, pedalRed = 0;
        drawn(0, hornWidth, hornRed);
        drawn(1, pedalWidth, pedalRed);
        EXPECT_NEAR(hornWidth, c.hornDown ? 200 * tw::UiRenderer::kPressedScale : 200, 1e-3f);
        EXPECT_NEAR(hornRed, c.hornDown ? tw::UiRenderer::kPressedTint.r : 1, 1e-3f);
        EXPECT_NEAR(pedalWidth, c.pedalDown ? 100 * tw::UiRenderer::kPressedScale : 100, 1e-3f);
        EXPECT_NEAR(pedalRed, c.pedalDown ? tw::UiRenderer::kPressedTint.r : 1, 1e-3f);
    }
}

TEST(FontTest, TextDecodesUtf8AndMeasuresBySize) {
    EXPECT_EQ(tw::Font::decodeUtf8("Aş€"), (std::u32string{U'A', 0x015F, 0x20AC}));
    // Broken or cut-off sequences read as '?', never past the end.
    EXPECT_EQ(tw::Font::decodeUtf8("a\xC3"), (std::u32string{U'a', U'?'}));
    EXPECT_EQ(tw::Font::decodeUtf8("\xFF"
                                   "b"),
              (std::u32string{U'?', U'b'}));
    EXPECT_EQ(tw::Font::decodeUtf8("\xE2\x82"), (std::u32string{U'?', U'?'}));
    auto& font = tw::Font::standard();
    if (!font.loaded()) GTEST_SKIP() << "DejaVu Sans is not installed";
    const tw::FontAtlas* small = font.atlas(14);
    const tw::FontAtlas* large = font.atlas(28);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(font.atlas(14.2f), small); // one atlas per whole pixel size
    float w14 = small->width(U"BOUGHT"), w28 = large->width(U"BOUGHT");
    EXPECT_GT(w14, 0);
    EXPECT_NEAR(w28 / w14, 2.0f, 0.15f);
    EXPECT_GT(small->glyph(0x0130).advance, 0);                          // Turkish capital dotted I is baked
    EXPECT_EQ(small->glyph(0x4E2D).advance, small->glyph(U'?').advance); // others show as '?'
}

TEST(FontTest, LargeSizesDrawFromSharedStepsScaledToTheirSize) {
    auto& font = tw::Font::standard();
    if (!font.loaded()) GTEST_SKIP() << "DejaVu Sans is not installed";
    // Every size a shrinking label passes (the countdown's 200 px down to nothing).
    const tw::FontAtlas* ref = font.atlas(20);
    ASSERT_TRUE(ref);
    const float refWidth = ref->width(U"BOUGHT 0123") / 20, refLine = ref->lineHeight / 20;
    std::set<const tw::UiTexture*> largePictures;
    for (int px = 4; px <= 256; ++px) {
        SCOPED_TRACE("size " + std::to_string(px));
        const tw::FontAtlas* a = font.atlas(static_cast<float>(px));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->pixelSize, px);
        const tw::UiTexture& picture = a->image();
        // Small sizes keep pictures of their own; larger ones share a step's.
        if (px <= tw::Font::kExactUpTo) {
            EXPECT_EQ(&picture, &a->texture);
        } else {
            largePictures.insert(&picture);
        }
        EXPECT_EQ(&picture, &font.atlas(static_cast<float>(tw::Font::bakedSize(px)))->image());
        // Whatever picture it draws from, text measures as its own size.
        EXPECT_NEAR(a->width(U"BOUGHT 0123") / static_cast<float>(px), refWidth, refWidth * 0.1f);
        EXPECT_NEAR(a->lineHeight / static_cast<float>(px), refLine, refLine * 0.05f);
        // The picture is as tall as its glyphs and every glyph lies inside it.
        ASSERT_GT(picture.width, 0);
        EXPECT_LE(picture.height, picture.width);
        EXPECT_EQ(picture.pixels.size(), size_t(picture.width) * size_t(picture.height));
        for (char32_t c : {U'B', U'0', U'8', U'g', char32_t(0x015F)}) {
            const tw::Glyph& g = a->glyph(c);
            EXPECT_GT(g.x1, g.x0);
            for (float t : {g.t0, g.t1, g.s0, g.s1}) {
                EXPECT_GE(t, 0);
                EXPECT_LE(t, 1);
            }
        }
    }
    EXPECT_LE(largePictures.size(), 10u); // 48 px and the steps from 54 to 136 px
}

// ---- Drawing

class UiDrawTest : public UiRenderTest {
protected:
    static constexpr int kWidth = 640, kHeight = 360; // half the canvas: one pixel is two units
    const Color ink{1, 0.5f, 0, 1};
    std::unique_ptr<tw::Renderer> renderer;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;

    void SetUp() override {
        std::string error;
        if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
        UiRenderTest::SetUp();
        renderer = std::make_unique<tw::Renderer>(kWidth, kHeight, &ui);
        ASSERT_TRUE(renderer->ok()) << renderer->error();
    }
    void TearDown() override {
        renderer.reset();
        UiRenderTest::TearDown();
    }
    void draw() {
        renderer->drawFrame();
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    }
    // Whether the canvas point (units) shows `c` (no cameras: the background is black).
    bool shows(float cx, float cy, Color c, int tolerance = 16) const {
        int x = std::clamp(int(cx / 2), 0, width - 1), y = std::clamp(int(cy / 2), 0, height - 1);
        size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return std::abs(pixels[i] - int(c.r * 255)) <= tolerance &&
               std::abs(pixels[i + 1] - int(c.g * 255)) <= tolerance &&
               std::abs(pixels[i + 2] - int(c.b * 255)) <= tolerance;
    }
    bool blank(float cx, float cy) const { return shows(cx, cy, Color::black(), 8); }
};

TEST_F(UiDrawTest, AHorizontalFillOfAHalfColoursTheLeftHalfOnly) {
    SceneObject* bar = box("Bar", 200, 200, 400, 100, nullptr, ink);
    bar->getComponent<Image>()->fillMethod = Image::Fill::Horizontal;
    bar->getComponent<Image>()->setFillAmount(0.5f);
    draw();
    EXPECT_TRUE(shows(220, 250, ink));
    EXPECT_TRUE(shows(380, 250, ink));
    EXPECT_TRUE(blank(420, 250));
    EXPECT_TRUE(blank(580, 250));
    // On a rounded sprite too (its nine slices cut at the same place).
    bar->getComponent<Image>()->sprite = "rounded";
    draw();
    EXPECT_TRUE(shows(300, 250, ink));
    EXPECT_TRUE(blank(420, 250));
    bar->getComponent<Image>()->setFillAmount(0);
    draw();
    EXPECT_TRUE(blank(300, 250));
}

TEST_F(UiDrawTest, ARadialFillGoesClockwiseFromTheTop) {
    SceneObject* dial = box("Dial", 400, 100, 400, 400, nullptr, ink);
    auto* img = dial->getComponent<Image>();
    img->fillMethod = Image::Fill::Radial;
    // Sample points in the four quadrants round the centre (600, 300).
    const Vec2 topRight{700, 400}, bottomRight{700, 200}, bottomLeft{500, 200}, topLeft{500, 400};
    struct Case {
        float fill;
        bool tr, br, bl, tl;
    };
    for (Case c : {Case{0.25f, true, false, false, false}, Case{0.5f, true, true, false, false},
                   Case{0.75f, true, true, true, false}, Case{1.0f, true, true, true, true}}) {
        SCOPED_TRACE("fill " + std::to_string(c.fill));
        img->setFillAmount(c.fill);
        draw();
        EXPECT_EQ(shows(topRight.x, topRight.y, ink), c.tr);
        EXPECT_EQ(shows(bottomRight.x, bottomRight.y, ink), c.br);
        EXPECT_EQ(shows(bottomLeft.x, bottomLeft.y, ink), c.bl);
        EXPECT_EQ(shows(topLeft.x, topLeft.y, ink), c.tl);
    }
    // An eighth reaches the top-right corner and no further.
    img->setFillAmount(0.125f);
    draw();
    EXPECT_TRUE(shows(620, 480, ink));
    EXPECT_TRUE(blank(780, 320));
}

TEST_F(UiDrawTest, ADisabledButtonIsTinted) {
    auto* b = button("Buy", 100, 100, 200, 100, nullptr);
    b->object().getComponent<Image>()->color = {1, 1, 1, 1};
    b->disabledTint = {0.5f, 0.25f, 1, 1};
    draw();
    EXPECT_TRUE(shows(200, 150, {1, 1, 1, 1}));
    b->interactable = false;
    draw();
    EXPECT_TRUE(shows(200, 150, {0.5f, 0.25f, 1, 1}));
}

TEST_F(UiDrawTest, SpritesShapeTheirImages) {
    SceneObject* dot = box("Dot", 100, 100, 200, 200, nullptr, ink);
    dot->getComponent<Image>()->sprite = "circle";
    SceneObject* lock = box("Lock", 400, 100, 200, 200, nullptr, ink);
    lock->getComponent<Image>()->sprite = "padlock";
    SceneObject* star = box("Star", 700, 100, 200, 200, nullptr, ink);
    star->getComponent<Image>()->sprite = "star";
    SceneObject* odd = box("Odd", 1000, 100, 200, 200, nullptr, ink);
    odd->getComponent<Image>()->sprite = "no-such-picture";
    draw();
    EXPECT_TRUE(shows(200, 200, ink));
    EXPECT_TRUE(blank(110, 110));       // a circle leaves its corners empty
    EXPECT_TRUE(shows(460, 130, ink));  // the padlock's body
    EXPECT_TRUE(blank(500, 168));       // its keyhole
    EXPECT_TRUE(blank(500, 250));       // inside its shackle
    EXPECT_TRUE(shows(449, 226, ink));  // the shackle's side
    EXPECT_TRUE(shows(800, 285, ink));  // the star's top point
    EXPECT_TRUE(blank(730, 280));       // between two points
    EXPECT_TRUE(shows(1010, 110, ink)); // an unknown picture is a plain rectangle
}

TEST_F(UiDrawTest, TextDrawsInsideItsRectangleAsAligned) {
    if (!tw::Font::standard().loaded()) GTEST_SKIP() << "DejaVu Sans is not installed";
    SceneObject* o = world.make("Label", canvasObject);
    auto* rt = o->addComponent<tw::RectTransform>();
    rt->anchor = rt->pivot = {0, 0};
    rt->offset = {200, 300};
    rt->size = {600, 80};
    auto* text = o->addComponent<tw::Text>();
    text->text = "COST: 2500";
    text->fontSize = 40;
    text->color = {1, 1, 1, 1};
    // Ink columns of the picture, in canvas units.
    auto inkSpan = [&](float& left, float& right, float& bottom, float& top) {
        left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] > 128) {
                    left = std::min(left, x * 2.0f), right = std::max(right, x * 2.0f);
                    bottom = std::min(bottom, y * 2.0f), top = std::max(top, y * 2.0f);
                }
    };
    float l, r, b, t;
    for (int align : {-1, 0, 1}) {
        SCOPED_TRACE("align " + std::to_string(align));
        text->align = align;
        draw();
        inkSpan(l, r, b, t);
        ASSERT_LT(l, r) << "no text drawn";
        EXPECT_GE(l, 200 - 2);
        EXPECT_LE(r, 800 + 2);
        EXPECT_GE(b, 300 - 2);
        EXPECT_LE(t, 380 + 2);
        float middle = (l + r) / 2;
        if (align < 0) {
            EXPECT_LT(l, 215);
        } else if (align == 0) {
            EXPECT_NEAR(middle, 500, 12);
        } else {
            EXPECT_GT(r, 785);
        }
    }
    // Long text wraps onto more lines inside the width.
    text->align = 0;
    text->text = "NOT ENOUGH CASH TO BUY THIS TRUCK YET";
    rt->size = {300, 200};
    rt->offset = {200, 200};
    draw();
    inkSpan(l, r, b, t);
    EXPECT_GE(l, 200 - 2);
    EXPECT_LE(r, 500 + 2);
    EXPECT_GT(t - b, 80); // several lines tall
}
