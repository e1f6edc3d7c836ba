#pragma once
// The UI's pictures, drawn in code into one alpha-mask atlas: "circle", "star", "padlock",
// "rounded" (a rounded rectangle, stretched by its border so the corners keep their size),
// "wheel" (a steering wheel), "arrow" (pointing right; turn it for other ways) and "white"
// (plain, for rectangles). Images tint them with their colour.

#include <string>

#include "platform/ui/UiDrawList.h"

namespace tw {

struct Sprite {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // Nine-slice border as a fraction of the sprite (0: stretched as a whole) and its size on screen
    // in canvas units.
    float border = 0;
    float borderUnits = 0;
};

class Sprites {
public:
    static Sprites& instance();
    const UiTexture& atlas() const { return texture; }
    // The named sprite, or null when there is none by that name.
    const Sprite* find(const std::string& name) const;
    const Sprite& white() const { return plain; }

private:
    Sprites();
    UiTexture texture;
    Sprite plain, circle, star, padlock, rounded, wheel, arrow;
};

} // namespace tw
