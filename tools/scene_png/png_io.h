// Reading and writing 8-bit RGBA pictures as PNG files (libpng), for the
// programs that show the stack's results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenepng {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// False with a message in *why when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture, std::string* why);
// False with a message in *why when the file is not an 8-bit PNG it can read.
bool readPng(const std::string& path, Picture* picture, std::string* why);

}  // namespace scenepng
