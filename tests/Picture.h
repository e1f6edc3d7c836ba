#pragma once
// A screenshot as tests read it: pixels addressed from the top-left corner, counts and means over
// boxes, for loose checks of what a region shows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
    int r, g, b;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    // Pixels from the top-left corner, as any image viewer shows them (the rows come bottom-up).
    Rgb at(int x, int y) const {
        size_t i = (static_cast<size_t>(height - 1 - y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // How many pixels of the box (x, y, w, h) pass `test`.
    int count(int x, int y, int w, int h, const std::function<bool(Rgb)>& test) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += test(at(i, j)) ? 1 : 0;
        return n;
    }
    Rgb mean(int x, int y, int w, int h) const {
        long r = 0, g = 0, b = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                Rgb p = at(i, j);
                r += p.r, g += p.g, b += p.b;
            }
        long n = static_cast<long>(w) * h;
        return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
    }
};
