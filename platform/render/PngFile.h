#pragma once
// Screenshots as PNG files. Pixels are RGBA, 8 bits a channel, rows bottom-up as GL reads them.

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

// Writes the picture fully opaque (a screenshot shows what the screen shows). False with `error`
// set when the file cannot be written.
bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);
// Reads a PNG into RGBA rows bottom-up; false when it is not a readable PNG.
bool readPng(const std::string& file, int& width, int& height, std::vector<uint8_t>& rgba);

} // namespace tw
