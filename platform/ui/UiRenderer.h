#pragma once
// The UI on screen: lays canvases out on the window, builds what they draw, and turns pointer
// input into presses, taps, slider moves and drags.
//
//   Mapping        the 1280x720 canvas scaled to fit inside the screen, centred
//   build()        canvases in ascending order; inside one, hierarchy order: an object's Image,
//                  then its Text, then its children
//   hitTest()      the reverse of that order: the front-most raycast image under a point
//   input()        stage 2, after the runner and scripts have filled Input: per touch, a press on
//                  the widget under it, a tap when it lifts over the same widget, slider values,
//                  and begin/drag/end for DragHandler components
//
// No GL here: the Renderer draws the list build() fills, so headless runs dispatch input the same.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiDrawList.h"

namespace tw {

class SceneObject;
class Component;
class Slider;
struct Sprite;

class UiRenderer : public Subsystem {
public:
    // Canvas units to screen pixels: scaled by the smaller of width / 1280 and height / 720 and
    // centred, so the whole canvas is always visible (bars at the sides of a wider screen).
    struct Mapping {
        float scale = 1, offsetX = 0, offsetY = 0;
        static Mapping forScreen(Vec2 screen);
        Vec2 toScreen(Vec2 c) const { return {offsetX + c.x * scale, offsetY + c.y * scale}; }
        Vec2 toCanvas(Vec2 s) const {
            return scale > 0 ? Vec2{(s.x - offsetX) / scale, (s.y - offsetY) / scale} : Vec2{};
        }
    };

    // The draw list for a screen of `screen` pixels (also updates slider fills).
    void build(Vec2 screen, UiDrawList& out);
    // The front-most active raycast image under a screen point (pixels, origin bottom-left), or null.
    SceneObject* hitTest(Vec2 point, Vec2 screen);
    // Whether a raycast image drawn after `o` and its children lies over the centre of `o` (a
    // panel opened on top of a button): a tap there would not reach it, so neither may its key.
    bool covered(SceneObject& o);

    void input() override;
    void sceneClosing(Scene& scene) override;
    // Whether touch `touchId` belongs to the UI this frame: it went down on a raycast image (until
    // it lifts), or, not pressed, it is over one. World input (camera drags, steering by touch)
    // leaves such a touch alone. A press on a drag surface that leaves its taps to the world
    // belongs to the UI only once it has become a drag. Every touch belongs to the UI while a
    // modal layer is up (EventSystem::setModal); hit-tests and covered() then see only that layer.
    bool pointerOverUi(int touchId = 0) const;

    // Movement in pixels before a press on a drag handler becomes a drag.
    float dragThreshold = 3;
    // How a pressed control is drawn: its colour times this, its rectangle scaled by this about
    // its centre.
    static constexpr Color kPressedTint{0.62f, 0.62f, 0.62f, 1};
    static constexpr float kPressedScale = 0.92f;

private:
    struct Entry {
        SceneObject* object;
        UiRect rect; // canvas units
    };
    struct Press {
        int id = 0;
        bool onUi = false;
        Ref<SceneObject> pressed;   // the Button, Toggle or Slider object under the press
        Ref<Component> dragHandler; // a component that is also a DragHandler
        bool dragging = false;
        bool worldTap = false; // went down on a drag surface that leaves taps to the world
        Vec2 downAt, last;
        bool seenThisFrame = false;
        bool ended = false; // lifted this frame; forgotten at the next input stage
    };

    void collectCanvases();
    void walk(SceneObject& o, const UiRect& parent, bool forDrawing, UiDrawList* out, const Mapping& m);
    void drawImage(SceneObject& o, const UiRect& r, UiDrawList& out, const Mapping& m);
    // Whether a finger is down on this Button now.
    bool heldDown(const SceneObject& o) const;

    void drawText(SceneObject& o, const UiRect& r, UiDrawList& out, const Mapping& m);
    void begin(Press& p, Vec2 at, Vec2 screen);
    void move(Press& p, Vec2 at, Vec2 screen);
    void end(Press& p, Vec2 at, Vec2 screen);
    void slide(Slider& s, Vec2 at, Vec2 screen);

    std::vector<SceneObject*> canvases;
    std::vector<Entry> targets; // raycast images in draw order (reused between calls)
    // covered(): the object asked about, its rect, and how many targets came up to its end.
    SceneObject* probe = nullptr;
    std::optional<UiRect> probeRect;
    size_t probeEnd = 0;
    std::vector<Press> presses;
    std::u32string decoded;                            // text being laid out
    std::vector<std::pair<size_t, size_t>> lineRanges; // its lines, [begin, end) of decoded
};

} // namespace tw
