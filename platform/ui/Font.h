#pragma once
// Text drawing data: DejaVu Sans baked by stb_truetype into atlases by pixel size (sizes are
// whole pixels, so text is crisp at every window size). Latin-1 and the Turkish letters are
// baked; any other character draws as '?'.
//
// Small sizes (up to kExactUpTo) each get a picture of their own. Larger ones share pictures
// baked at steps about 12 % apart (the largest at kLargestBaked): an atlas for such a size draws
// the nearest step's glyphs scaled by at most 7 % (more above the largest step), too little to
// soften text that large. So a label whose size sweeps (the race countdown shrinks from 200 px
// to nothing every second) does not bake, upload and keep a picture of up to 16 MB for every
// size it passes. A picture is as tall as its packed glyphs, not the next square.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiDrawList.h"

namespace tw {

struct Glyph {
    // Quad relative to the pen on the baseline, pixels, y up; texture rectangle; pen advance.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    float advance = 0;
};

struct FontAtlas {
    int pixelSize = 0;
    float ascent = 0, descent = 0, lineHeight = 0; // pixels; descent is negative
    UiTexture texture;                             // empty when the glyphs are another size's, scaled (see image())
    std::map<char32_t, Glyph> glyphs;
    // The picture the glyphs' texture rectangles point into.
    const UiTexture& image() const { return baked ? baked->texture : texture; }
    const FontAtlas* baked = nullptr; // the step whose picture this atlas scales, or null
    const Glyph& glyph(char32_t c) const;
    // Width of one line of text in pixels.
    float width(std::u32string_view line) const;
};

class Font {
public:
    // DejaVu Sans from the assets' fonts folder, or the system's copy; loaded on first use.
    static Font& standard();
    bool loaded() const { return !data.empty(); }
    // The atlas for a size in pixels (clamped to 4..256); null when no font could be read.
    const FontAtlas* atlas(float pixelSize);

    static constexpr int kExactUpTo = 48;     // px: every size up to here has its own picture
    static constexpr int kLargestBaked = 136; // px: larger sizes scale this step's picture
    // The size whose picture draws text of `pixelSize` (whole, 4..256) px.
    static int bakedSize(int pixelSize);

    static std::u32string decodeUtf8(std::string_view text);
    // The same into `out`, reusing its storage.
    static void decodeUtf8(std::string_view text, std::u32string& out);

private:
    Font() = default;
    bool load(const std::string& file);
    const FontAtlas* bake(int px);
    std::vector<unsigned char> data;
    bool tried = false;
    std::map<int, std::unique_ptr<FontAtlas>> atlases;
};

} // namespace tw
