/*
 * Writes and reads PNG pictures through the stb libraries, whose function bodies the
 * IMPLEMENTATION macros place in this source file; defining them in a second one would clash at
 * link time. PNG stores the top row first, so both functions reverse the rows, and a picture
 * written and read back keeps its orientation.
 */
#include "platform/render/PngFile.h"

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace tw {

bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
    size_t row = size_t(width) * 4;
    // The sign tests come first because a negative width makes `row` huge.
    if (width <= 0 || height <= 0 || rgba.size() < row * size_t(height)) {
        error = file + ": no picture to write";
        return false;
    }
    std::vector<uint8_t> flipped(row * size_t(height));
    for (int y = 0; y < height; ++y) {
        // With a height of 3, row 0 of the file comes from row 2 of the picture.
        const uint8_t* src = rgba.data() + row * size_t(height - 1 - y);
        uint8_t* dst = flipped.data() + row * size_t(y);
        for (size_t i = 0; i < row; i += 4) {
            dst[i] = src[i], dst[i + 1] = src[i + 1], dst[i + 2] = src[i + 2], dst[i + 3] = 255;
        }
    }
    if (!stbi_write_png(file.c_str(), width, height, 4, flipped.data(), static_cast<int>(row))) {
        error = file + ": cannot be written";
        return false;
    }
    return true;
}

bool readPng(const std::string& file, int& width, int& height, std::vector<uint8_t>& rgba) {
    int channels = 0;
    // The 4 asks for RGBA whatever the file holds; `channels` receives the file's own count.
    unsigned char* data = stbi_load(file.c_str(), &width, &height, &channels, 4);
    if (!data) return false;
    size_t row = size_t(width) * 4;
    rgba.resize(row * size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy(data + row * size_t(height - 1 - y), data + row * size_t(height - y), rgba.data() + row * size_t(y));
    stbi_image_free(data);
    return true;
}

} // namespace tw
