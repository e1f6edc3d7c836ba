/*
 * Turns a TrueType file into glyph atlases, one per whole pixel size, and UTF-8 text into the code
 * points to look up in them. standard loads the font's bytes; atlas serves sizes from the atlases
 * map and fills it on demand. A size that bakedSize returns unchanged is rasterised by bake, and
 * another is scaled from its baked step. A scaled atlas has its own measures but points to the
 * step for its picture, so the step must outlive it.
 */
#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "platform/core/Assets.h"
#include "platform/log/Log.h"

namespace tw {

namespace {
// What the game's text needs: ASCII, Latin-1 and the Turkish letters beyond it.
const char32_t kExtra[] = {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F};
} // namespace

const Glyph& FontAtlas::glyph(char32_t c) const {
    // Static, so the returned reference stays valid even for an atlas with neither the character
    // nor '?'.
    static const Glyph none;
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    it = glyphs.find(U'?');
    return it != glyphs.end() ? it->second : none;
}

// A plain sum of advances, without kerning; a missing character counts with the width of its
// substitute.
float FontAtlas::width(std::u32string_view line) const {
    float w = 0;
    for (char32_t c : line)
        w += glyph(c).advance;
    return w;
}

Font& Font::standard() {
    static Font font;
    if (!font.tried) {
        // Set before loading, so a missing font is searched for and warned about once, not on each
        // call.
        font.tried = true;
        if (!font.load(Assets::path("fonts/DejaVuSans.ttf")) &&
            !font.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            Log::warning("no DejaVuSans.ttf in the assets or the system: text will not be drawn");
    }
    return font;
}

bool Font::load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Used here to check the bytes; bake sets up its own from data. A file that fails leaves the
    // font loaded before in place.
    stbtt_fontinfo info;
    if (bytes.empty() || stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) == 0)
        return false;
    data = std::move(bytes);
    return true;
}

// Small sizes are baked exactly and larger ones share steps about 12% apart, which limits how many
// pictures are made.
int Font::bakedSize(int pixelSize) {
    if (pixelSize <= kExactUpTo) return pixelSize;
    if (pixelSize >= kLargestBaked) return kLargestBaked;
    // Steps kExactUpTo * 2^(k/6): the nearest one by ratio.
    const double k = std::round(6 * std::log2(static_cast<double>(pixelSize) / kExactUpTo));
    // A size 1.3 times kExactUpTo gives k = round(2.27) = 2, so the step is 2^(2/6), about 1.26
    // times kExactUpTo.
    const int step = static_cast<int>(std::lround(kExactUpTo * std::exp2(k / 6)));
    // Rounding to the nearest step can pass the largest baked size, so the result is held within
    // the limits.
    return std::clamp(step, kExactUpTo, kLargestBaked);
}

const FontAtlas* Font::atlas(float pixelSize) {
    if (!loaded()) return nullptr;
    // Limited before rounding: a NaN or huge size from code gets the nearest atlas, not a bad cast.
    float limited = pixelSize >= 4 ? std::min(pixelSize, 256.0f) : 4.0f;
    // The whole size is the map's key: 19.6 and 20.4 both use the atlas for 20.
    int px = static_cast<int>(std::lround(limited));
    if (auto it = atlases.find(px); it != atlases.end()) return it->second.get();
    const int bakedPx = bakedSize(px);
    if (bakedPx == px) return bake(px);

    // The step's glyphs, scaled to this size, drawn from the step's picture.
    auto found = atlases.find(bakedPx);
    // The step may already be there, baked for its own size or for another size that shares it.
    const FontAtlas* step = found != atlases.end() ? found->second.get() : bake(bakedPx);
    auto a = std::make_unique<FontAtlas>();
    const float f = static_cast<float>(px) / static_cast<float>(bakedPx);
    a->pixelSize = px;
    a->ascent = step->ascent * f, a->descent = step->descent * f, a->lineHeight = step->lineHeight * f;
    a->baked = step;
    for (const auto& [c, g] : step->glyphs) {
        // Positions and advance are scaled, but the s and t coordinates are copied as they are,
        // being fractions of the step's texture.
        Glyph scaled = g;
        scaled.x0 *= f, scaled.x1 *= f, scaled.y0 *= f, scaled.y1 *= f, scaled.advance *= f;
        a->glyphs.emplace(c, scaled);
    }
    FontAtlas* raw = a.get();
    atlases[px] = std::move(a);
    return raw;
}

// Needs font data that load has accepted. If packing fails at every side tried, the atlas is still
// stored, with line measures but no glyphs, and later requests for this size get it back.
const FontAtlas* Font::bake(int px) {
    stbtt_fontinfo info;
    stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0));
    auto a = std::make_unique<FontAtlas>();
    a->pixelSize = px;
    float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    a->ascent = ascent * scale;
    a->descent = descent * scale;
    // descent is negative below the baseline, so subtracting it adds to the height.
    a->lineHeight = (ascent - descent + gap) * scale;

    std::vector<int> codepoints;
    // 127 to 159 are control codes and are left out here and in the next loop.
    for (int c = 32; c < 127; ++c)
        codepoints.push_back(c);
    for (int c = 160; c < 256; ++c)
        codepoints.push_back(c);
    for (char32_t c : kExtra)
        codepoints.push_back(static_cast<int>(c));
    // Runs parallel to codepoints: entry i describes character i, which the loop filling the
    // glyphs relies on.
    std::vector<stbtt_packedchar> packed(codepoints.size());

    // Grow the atlas until everything fits.
    for (int side = 128; side <= 4096; side *= 2) {
        std::vector<unsigned char> pixels(size_t(side) * side, 0);
        stbtt_pack_context pack;
        if (!stbtt_PackBegin(&pack, pixels.data(), side, side, 0, 1, nullptr)) break;
        stbtt_pack_range range{};
        range.font_size = static_cast<float>(px);
        range.array_of_unicode_codepoints = codepoints.data();
        range.num_chars = static_cast<int>(codepoints.size());
        range.chardata_for_range = packed.data();
        int ok = stbtt_PackFontRanges(&pack, data.data(), 0, &range, 1);
        stbtt_PackEnd(&pack);
        // Zero means at least one glyph did not fit; the next pass starts over with a blank
        // picture of twice the side.
        if (!ok) continue;
        // Only the rows the glyphs reached are kept (one more for the packing's padding).
        int height = 1;
        for (const stbtt_packedchar& p : packed)
            height = std::max(height, static_cast<int>(p.y1) + 1);
        height = std::min(height, side);
        // Rows are stored top first and the width stays at side, so cutting the end of the vector
        // drops just the unused bottom rows.
        pixels.resize(size_t(side) * size_t(height));
        pixels.shrink_to_fit();
        a->texture.width = side;
        a->texture.height = height;
        a->texture.pixels = std::move(pixels);
        a->texture.revision = 1;
        for (size_t i = 0; i < codepoints.size(); ++i) {
            const stbtt_packedchar& p = packed[i];
            Glyph g;
            // stb measures y downwards from the baseline; the UI's y goes up.
            g.x0 = p.xoff, g.x1 = p.xoff2;
            // Negating swaps the edges: offsets -10 and 2 become a top of 10 and a bottom of -2.
            g.y0 = -p.yoff2, g.y1 = -p.yoff;
            g.s0 = p.x0 / float(side), g.s1 = p.x1 / float(side);
            // t0 goes with the bottom edge y0, so it takes the larger row, p.y1. The divisor is
            // the trimmed height, not side.
            g.t0 = p.y1 / float(height), g.t1 = p.y0 / float(height);
            g.advance = p.xadvance;
            a->glyphs[static_cast<char32_t>(codepoints[i])] = g;
        }
        break;
    }
    FontAtlas* raw = a.get();
    atlases[px] = std::move(a);
    return raw;
}

std::u32string Font::decodeUtf8(std::string_view s) {
    std::u32string out;
    decodeUtf8(s, out);
    return out;
}

// Clears out but lets the caller reuse one buffer across calls.
void Font::decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many bytes follow; -1 marks a byte that cannot start
        // a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size()) {
            // A stray or cut-off byte: shown as '?', never read past the end.
            out.push_back(U'?');
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits. For C4 9F that is 4, and the loop makes (4 << 6) |
        // 0x1F = 0x11F.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            // A continuation byte has 10 as its top two bits.
            if ((cc >> 6) != 2) good = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!good) {
            out.push_back(U'?');
            // Skips just the lead byte, so the bytes after it are read afresh: C4 41 gives '?' and
            // then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
}

} // namespace tw
