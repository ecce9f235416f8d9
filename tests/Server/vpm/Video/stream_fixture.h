// Real streams for the decode devices: the files of streams/ (made by
// Debian's ffmpeg, the commands in streams/make_streams.sh), ffmpeg's
// software decode of each as one MD5 a picture in output order, the units
// of a stream between its start codes, a reader of their header fields, and
// the MD5 of a picture the engine wrote into an NV12 surface, taken over
// its planes as ffmpeg's framemd5 takes them (yuv420p).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/common/qv_md5.h"
#include "platform/kinterface/sim_gpu.h"

namespace vpmtest {

inline std::string streamPath(const std::string& name) { return std::string(VPM_TEST_STREAM_DIR) + "/" + name; }

// The bytes of a stream of streams/; empty (and a test failure) when it is
// missing.
inline std::vector<uint8_t> readStream(const std::string& name) {
    std::ifstream in(streamPath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << "no stream " << streamPath(name);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The MD5s of ffmpeg's software decode of the stream (its ".framemd5"
// file: the last field of each line that is not a comment).
inline std::vector<std::string> softwareDecodeMd5s(const std::string& name) {
    std::ifstream in(streamPath(name + ".framemd5"));
    EXPECT_TRUE(in.good()) << "no software decode of " << name;
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        std::string md5 = line.substr(comma + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        out.push_back(md5);
    }
    return out;
}

// A unit of a stream: from its start code to the next one. In H.264 and
// HEVC a zero byte before the three-byte code belongs to the unit that
// follows (a four-byte start code); in MPEG-2 and MPEG-4 part 2 the zero
// bytes before a start code are the stuffing of the unit they end.
struct StreamUnit {
    size_t at = 0;     // byte of the stream the start code begins at
    size_t bytes = 0;  // start code and payload
    size_t code = 0;   // bytes of the start code
    const uint8_t* payload(const std::vector<uint8_t>& s) const { return s.data() + at + code; }
    size_t payloadBytes() const { return bytes - code; }
};

inline std::vector<StreamUnit> streamUnits(const std::vector<uint8_t>& s, bool zeroByteLeads = true) {
    std::vector<StreamUnit> out;
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        StreamUnit u;
        u.at = zeroByteLeads && i > 0 && s[i - 1] == 0 ? i - 1 : i;
        u.code = i + 3 - u.at;
        if (!out.empty()) out.back().bytes = u.at - out.back().at;
        out.push_back(u);
        i += 2;
    }
    if (!out.empty()) out.back().bytes = s.size() - out.back().at;
    return out;
}

// A payload's bits, the emulation prevention bytes (00 00 03) taken out
// when asked (H.264 and HEVC units).
class StreamBits {
public:
    StreamBits(const uint8_t* p, size_t n, bool emulationPrevention) {
        for (size_t i = 0, zeros = 0; i < n; ++i) {
            if (emulationPrevention && zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = p[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(p[i]);
        }
    }
    uint32_t u(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++pos_) {
            if (pos_ / 8 >= bytes_.size()) {
                over = true;
                return v;
            }
            v = v << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        }
        return v;
    }
    bool flag() { return u(1) != 0; }
    uint32_t ue() {
        uint32_t zeros = 0;
        while (!over && u(1) == 0 && zeros < 32) ++zeros;
        return zeros >= 32 ? 0 : (1u << zeros) - 1 + u(zeros);
    }
    int32_t se() {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    // More than the trailing bits (a one, then zeros) is left.
    bool moreData() const {
        size_t last = bytes_.size() * 8;
        while (last > 0 && !((bytes_[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1)) --last;
        return last > 0 && pos_ < last - 1;
    }
    size_t position() const { return pos_; }

    bool over = false;

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// The MD5 of a width x height picture of an NV12 surface the engine wrote
// (luma rows of `pitch` bytes, `rows` of them before the chroma; or in the
// video tiles of a picture of `rows` coded rows), over its planes in the
// order of yuv420p: the luma, then U, then V.
inline std::string nv12PictureMd5(const uint8_t* surface, uint32_t width, uint32_t height, uint32_t codedWidth,
                                  uint32_t rows, bool tiled) {
    const uint64_t pitch = (uint64_t(codedWidth) + 255) / 256 * 256;
    auto at = [&](uint32_t x, uint32_t y, bool chroma) {
        if (tiled) return simGpuVideoNv12TiledOffset(x, y, chroma, codedWidth, rows);
        return (chroma ? uint64_t(rows) + y : y) * pitch + x;
    };
    std::vector<uint8_t> planes;
    planes.reserve(size_t(width) * height * 3 / 2);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) planes.push_back(surface[at(x, y, false)]);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t y = 0; y < height / 2; ++y)
            for (uint32_t x = 0; x < width / 2; ++x) planes.push_back(surface[at(2 * x + c, y, true)]);
    MD5_CTX md5;
    md5_init(&md5);
    md5_update(&md5, planes.data(), uint32_t(planes.size()));
    uint8_t digest[16];
    md5_final(&md5, digest);
    char text[33];
    for (uint32_t i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

}  // namespace vpmtest
