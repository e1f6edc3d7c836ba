#pragma once
// Layout of a UI object inside its parent's rectangle, in canvas units (the canvas is 1280x720
// units, scaled to the window). The rectangle is anchored at a point of the parent (0..1 each
// way), offset from it, with a size; `stretch` makes it fill the parent less `inset` on each side.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0; // origin bottom-left
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

class RectTransform : public Component {
public:
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset;
    Vec2 size{100, 100};
    bool stretch = false;
    float inset = 0;
    // Degrees clockwise about the rectangle's centre: turns what this object draws (not its
    // children, not the area that takes touches), e.g. a steering wheel's picture.
    float rotation = 0;

    // The rectangle in canvas units given the parent's.
    UiRect resolve(const UiRect& parent) const;
    // The rectangle in canvas units, walking up to the canvas.
    UiRect canvasRect() const;

    static void describe(Describe<RectTransform>& d);
};

} // namespace tw
