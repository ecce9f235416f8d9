// The buffers ffmpeg rendered through libva for one picture, in their order,
// as mpeg2_jpeg_pictures/make_pictures.py captured them: each buffer as
// three 32-bit words (VA buffer type, elements, bytes) and its bytes.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct CapturedBuffer {
    uint32_t type, elements;
    std::vector<uint8_t> bytes;
};

// Empty when the file cannot be read.
inline std::vector<CapturedBuffer> capturedPicture(const char* name) {
    const std::string path = std::string(VANTA_SOURCE_DIR) + "/tests/Linux/video/va/mpeg2_jpeg_pictures/" + name;
    std::vector<CapturedBuffer> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint32_t head[3];
    while (fread(head, sizeof head, 1, f) == 1) {
        CapturedBuffer b{head[0], head[1], std::vector<uint8_t>(head[2])};
        if (head[2] != 0 && fread(b.bytes.data(), head[2], 1, f) != 1) break;
        out.push_back(std::move(b));
    }
    fclose(f);
    return out;
}

// The first buffer of a type, copied into a VA structure (zero-filled when
// the buffer is shorter); false when the picture has none.
template <class T>
bool capturedBuffer(const std::vector<CapturedBuffer>& buffers, uint32_t type, T* out) {
    for (const CapturedBuffer& b : buffers)
        if (b.type == type) {
            *out = T{};
            memcpy(out, b.bytes.data(), b.bytes.size() < sizeof(T) ? b.bytes.size() : sizeof(T));
            return true;
        }
    return false;
}
