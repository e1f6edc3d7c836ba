#pragma once
// What the UI draws in one frame, as plain data: triangles in screen pixels (origin bottom-left)
// with colours and coordinates into alpha-mask textures. Built without GL by UiRenderer, drawn by
// the Renderer, so headless runs can build (and tests can inspect) the UI without a context.

#include <cstdint>
#include <vector>

#include "platform/core/Color.h"

namespace tw {

// A single-channel coverage image (sprites, font atlases). Rows run upwards from v = 0, so texture
// coordinate t is row / height. `revision` changes whenever the pixels do.
struct UiTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint64_t revision = 0;
};

struct UiVertex {
    float x, y; // screen pixels
    float u, v;
    Color color;
};

struct UiBatch {
    const UiTexture* texture = nullptr;
    uint32_t first = 0, count = 0; // vertices, three per triangle
};

class UiDrawList {
public:
    std::vector<UiVertex> vertices;
    std::vector<UiBatch> batches;

    void clear() {
        vertices.clear();
        batches.clear();
    }
    void triangle(const UiTexture* texture, const UiVertex& a, const UiVertex& b, const UiVertex& c) {
        if (batches.empty() || batches.back().texture != texture)
            batches.push_back({texture, static_cast<uint32_t>(vertices.size()), 0});
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        batches.back().count += 3;
    }
    // An axis-aligned quad: (x0, y0)-(x1, y1) in pixels, (u0, v0)-(u1, v1) on the texture.
    void quad(const UiTexture* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              Color c) {
        UiVertex a{x0, y0, u0, v0, c}, b{x1, y0, u1, v0, c}, d{x1, y1, u1, v1, c}, e{x0, y1, u0, v1, c};
        triangle(texture, a, b, d);
        triangle(texture, a, d, e);
    }
};

} // namespace tw
