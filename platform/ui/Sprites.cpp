#include "platform/ui/Sprites.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Math.h"

namespace tw {

namespace {

constexpr int kAtlas = 256, kCell = 64;

bool insideCircle(float x, float y) { return (x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) <= 0.49f * 0.49f; }

bool insideRounded(float x, float y) {
    // Radius a quarter of the sprite: the nine-slice border is exactly the corner.
    const float r = 0.25f;
    float dx = std::max(std::abs(x - 0.5f) - (0.5f - r), 0.0f), dy = std::max(std::abs(y - 0.5f) - (0.5f - r), 0.0f);
    return dx * dx + dy * dy <= r * r;
}

bool insideStar(float x, float y) {
    // Five points, the first straight up; inside when the point is inside the star polygon.
    float px = x - 0.5f, py = y - 0.5f;
    const float outer = 0.49f, inner = 0.2f;
    Vec2 poly[10];
    for (int i = 0; i < 10; ++i) {
        float a = kPi / 2 + i * kPi / 5;
        float r = i % 2 ? inner : outer;
        poly[i] = {r * std::cos(a), r * std::sin(a)};
    }
    bool in = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((poly[i].y > py) != (poly[j].y > py) &&
            px < (poly[j].x - poly[i].x) * (py - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    }
    return in;
}

bool insidePadlock(float x, float y) {
    // Body: a rounded block on the lower part; shackle: a half ring above it; keyhole cut out.
    auto box = [](float x, float y, float x0, float y0, float x1, float y1, float r) {
        float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    bool body = box(x, y, 0.14f, 0.04f, 0.86f, 0.56f, 0.07f);
    float dx = x - 0.5f, dy = y - 0.6f, d = std::sqrt(dx * dx + dy * dy);
    bool ring = d <= 0.3f && d >= 0.19f && y >= 0.6f;
    bool legs = y >= 0.5f && y < 0.6f && std::abs(dx) >= 0.19f && std::abs(dx) <= 0.3f;
    float kx = x - 0.5f, ky = y - 0.34f;
    bool keyhole = kx * kx + ky * ky <= 0.075f * 0.075f || (std::abs(kx) <= 0.03f && y >= 0.14f && y <= 0.34f);
    return (body && !keyhole) || ring || legs;
}

bool insideWheel(float x, float y) {
    // A steering wheel seen from the seat: rim, hub, spokes to the left, right and bottom, and a
    // tab inside the rim at the top so a turned wheel reads as turned.
    float dx = x - 0.5f, dy = y - 0.5f, d = std::sqrt(dx * dx + dy * dy);
    bool rim = d <= 0.49f && d >= 0.38f;
    bool hub = d <= 0.12f;
    bool spokes = d < 0.4f && ((std::abs(dy) <= 0.045f) || (dy < 0 && std::abs(dx) <= 0.045f));
    bool tab = dy > 0 && d >= 0.3f && d <= 0.49f && std::abs(dx) <= 0.06f;
    return rim || hub || spokes || tab;
}

bool insideArrow(float x, float y) {
    // Pointing right: a triangle over the whole cell's height.
    return x >= 0.12f && x <= 0.88f && std::abs(y - 0.5f) <= 0.45f * (0.88f - x) / 0.76f;
}

} // namespace

Sprites& Sprites::instance() {
    static Sprites sprites;
    return sprites;
}

Sprites::Sprites() {
    texture.width = texture.height = kAtlas;
    texture.pixels.assign(size_t(kAtlas) * kAtlas, 0);
    texture.revision = 1;
    // 4x4 samples per pixel for smooth edges.
    auto paint = [&](int cellX, int cellY, bool (*inside)(float, float), Sprite& out) {
        int x0 = cellX * kCell, y0 = cellY * kCell;
        for (int y = 1; y < kCell - 1; ++y)
            for (int x = 1; x < kCell - 1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // One texel of padding all round keeps filtering from bleeding between cells.
                        float fx = (x - 1 + (sx + 0.5f) / 4) / (kCell - 2),
                              fy = (y - 1 + (sy + 0.5f) / 4) / (kCell - 2);
                        hits += inside(fx, fy);
                    }
                texture.pixels[size_t(y0 + y) * kAtlas + size_t(x0 + x)] = static_cast<uint8_t>(hits * 255 / 16);
            }
        out.u0 = (x0 + 1.0f) / kAtlas, out.v0 = (y0 + 1.0f) / kAtlas;
        out.u1 = (x0 + kCell - 1.0f) / kAtlas, out.v1 = (y0 + kCell - 1.0f) / kAtlas;
    };
    paint(0, 0, insideCircle, circle);
    paint(1, 0, insideStar, star);
    paint(2, 0, insidePadlock, padlock);
    paint(3, 0, insideRounded, rounded);
    paint(1, 1, insideWheel, wheel);
    paint(2, 1, insideArrow, arrow);
    rounded.border = 0.25f;
    rounded.borderUnits = 14;
    // A solid block; its centre texel is sampled for plain rectangles.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture.pixels[size_t(kCell + y) * kAtlas + size_t(x)] = 255;
    plain.u0 = plain.u1 = 4.0f / kAtlas;
    plain.v0 = plain.v1 = (kCell + 4.0f) / kAtlas;
}

const Sprite* Sprites::find(const std::string& name) const {
    if (name == "circle") return &circle;
    if (name == "star") return &star;
    if (name == "padlock") return &padlock;
    if (name == "rounded") return &rounded;
    if (name == "white") return &plain;
    if (name == "wheel") return &wheel;
    if (name == "arrow") return &arrow;
    return nullptr;
}

} // namespace tw
