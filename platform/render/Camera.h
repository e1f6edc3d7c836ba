#pragma once
// A camera: perspective with a vertical field of view, or orthographic with a half-height size.
// Cameras draw in ascending depth (tree order among equal depths), each over what came before.

#include <cstdint>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {

class Camera : public Component {
public:
    float fieldOfView = 60;
    bool orthographic = false;
    float orthographicSize = 5;
    float nearClip = 0.3f, farClip = 1000;
    float depth = 0;
    Color background{0.45f, 0.6f, 0.8f, 1};
    // Clear to the sky gradient (the shader globals' _SkyTopColor to _SkyHorizonColor) instead of
    // the background colour.
    bool sky = false;
    // Off: keep what earlier cameras drew and clear only depth (overlays, mirrors).
    bool clearColor = true;
    // Bit n set: objects on layer n are drawn.
    uint32_t cullingMask = 0xFFFFFFFFu;
    // Fraction of the window drawn, (x, y, w, h) with 0..1 each (mini-maps use a corner).
    float viewport[4] = {0, 0, 1, 1};

    // The camera the player sees: of the active, enabled cameras tagged "MainCamera", the one
    // drawn last over the whole window (the highest depth, the later in tree order among equals;
    // one drawing in a corner, a mini-map, only when no other is there). The sound listener
    // stands at it, and taps on the world are cast from it (screenPointToRay). Null when none.
    static Camera* main();

    Mat4 projection(float aspect) const;
    Mat4 view() const;
    // A ray from the camera through a screen point (pixels, origin bottom-left) of a screen of
    // the given size, the camera drawing in its viewport of it: origin and unit direction in
    // world space.
    void screenPointToRay(Vec2 point, Vec2 screen, Vec3& origin, Vec3& direction) const;

    static void describe(Describe<Camera>& d);
};

} // namespace tw
