// The decode engine of the video cores, fed a JPEG picture the way the
// JPEG decode device hands it over: the descriptor with its quantisation
// tables and Huffman trees (built by the device's own tree builder) in one
// allocation, the scan in the bitstream allocation, and a submission on
// engine 7 that writes the kind register, puts the scan's, the Huffman
// area's and the output surface's addresses into the descriptor by memory
// writes, fetches the scan and starts the engine. The picture must come
// out as libjpeg-turbo decodes the original file, and each broken word
// must stop the picture, leave the surface as it was, name the word and
// count a fault on the context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_vpp.h"
#include "tests/platform/kinterface_fixture.h"

namespace {

constexpr uint32_t kWidth = 48, kHeight = 32;  // 3 x 2 MCUs of 4:2:0
constexpr uint32_t kQuantOffset = 256, kHuffmanOffset = 1024, kTargetBytes = 65536;

// A 4:2:0 JPEG file of a gradient, written by libjpeg-turbo (its standard
// tables, quality 75, optionally with restart markers).
std::vector<uint8_t> encodeFile(uint32_t restartRows) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.restart_in_rows = int(restartRows);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(kWidth * 3);
    while (c.next_scanline < kHeight) {
        const uint32_t y = c.next_scanline;
        for (uint32_t x = 0; x < kWidth; ++x) {
            row[3 * x] = uint8_t(x * 5);
            row[3 * x + 1] = uint8_t(y * 7);
            row[3 * x + 2] = uint8_t((x ^ y) * 3);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> file(out, out + size);
    free(out);
    jpeg_destroy_compress(&c);
    return file;
}

// What the front end takes out of a file: the tables, the restart
// interval and the scan's entropy-coded bytes.
struct Parsed {
    uint8_t quant[4][64] = {};  // zig-zag order
    uint32_t quantTables = 0;
    struct Table {
        uint8_t bits[16] = {};
        uint8_t values[256] = {};
        uint32_t count = 0;
        bool present = false;
    } dc[2], ac[2];
    uint32_t restart = 0;
    uint8_t selectors[3] = {};  // quantisation table (bits 0-1), DC (2-3), AC (4-5)
    std::vector<uint8_t> scan;
};

Parsed parse(const std::vector<uint8_t>& f) {
    Parsed p;
    size_t at = 2;
    while (at + 4 <= f.size()) {
        const uint8_t m = f[at + 1];
        const size_t len = size_t(f[at + 2]) << 8 | f[at + 3];
        const uint8_t* d = &f[at + 4];
        if (m == 0xDB) {
            for (size_t k = 0; k + 65 <= len - 2; k += 65) {
                std::memcpy(p.quant[d[k] & 3], d + k + 1, 64);
                p.quantTables = std::max(p.quantTables, uint32_t(d[k] & 3) + 1);
            }
        } else if (m == 0xC4) {
            for (size_t k = 0; k < len - 2;) {
                Parsed::Table& t = (d[k] >> 4) ? p.ac[d[k] & 1] : p.dc[d[k] & 1];
                std::memcpy(t.bits, d + k + 1, 16);
                t.count = 0;
                for (uint8_t b : t.bits) t.count += b;
                std::memcpy(t.values, d + k + 17, t.count);
                t.present = true;
                k += 17 + t.count;
            }
        } else if (m == 0xDD) {
            p.restart = uint32_t(d[0]) << 8 | d[1];
        } else if (m == 0xC0) {
            for (uint32_t c = 0; c < 3; ++c) p.selectors[c] = d[6 + 3 * c + 2] & 3;
        } else if (m == 0xDA) {
            for (uint32_t c = 0; c < 3; ++c)
                p.selectors[c] |= uint8_t((d[2 + 2 * c] >> 4) << 2 | (d[2 + 2 * c] & 15) << 4);
            // The scan runs to the end of the file (its EOI included, as
            // ffmpeg hands it over).
            p.scan.assign(f.begin() + long(at + 2 + len), f.end());
            break;
        }
        at += 2 + len;
    }
    return p;
}

// The planes libjpeg-turbo decodes the file into (raw, integer IDCT).
std::vector<uint8_t> referencePlanes(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4);
    std::vector<JSAMPROW> ry(16), ru(8), rv(8);
    JSAMPARRAY planes[3] = {ry.data(), ru.data(), rv.data()};
    while (d.output_scanline < d.output_height) {
        const uint32_t top = d.output_scanline;
        for (uint32_t k = 0; k < 16; ++k) ry[k] = &y[(top + k) * kWidth];
        for (uint32_t k = 0; k < 8; ++k) ru[k] = &u[(top / 2 + k) * kWidth / 2], rv[k] = &v[(top / 2 + k) * kWidth / 2];
        jpeg_read_raw_data(&d, planes, 16);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    y.insert(y.end(), u.begin(), u.end());
    y.insert(y.end(), v.begin(), v.end());
    return y;
}

// Where the front end places step k of a table's zig-zag order: step k of
// the up-right diagonal scan.
constexpr uint8_t kQuantPlace[64] = {0,  8,  1,  16, 9,  2,  24, 17, 10, 3,  32, 25, 18, 11, 4,  40,
                                     33, 26, 19, 12, 5,  48, 41, 34, 27, 20, 13, 6,  56, 49, 42, 35,
                                     28, 21, 14, 7,  57, 50, 43, 36, 29, 22, 15, 58, 51, 44, 37, 30,
                                     23, 59, 52, 45, 38, 31, 60, 53, 46, 39, 61, 54, 47, 62, 55, 63};

class VideoDecodeTest : public KinterfaceTest {
protected:
    uint32_t videoContext = 0;
    uint32_t descriptor = 0, bitstream = 0, target = 0;

    void SetUp() override {
        KinterfaceTest::SetUp();
        QV_CREATE_CONTEXT cc{device, 7, 0};
        ASSERT_EQ(ki->qvCreateContext(fd, &cc), 0);
        videoContext = cc.context;
        descriptor = allocate(6144);
        bitstream = allocate(65536);
        target = allocate(kTargetBytes);
    }
    void TearDown() override {
        QV_DESTROY_CONTEXT dc{device, videoContext};
        ki->qvDestroyContext(fd, &dc);
        KinterfaceTest::TearDown();
    }
    uint8_t* memory(uint32_t handle) {
        uint64_t size = 0;
        return static_cast<uint8_t*>(simGpuAllocationMemory(handle, &size));
    }

    // The descriptor as the JPEG decode device writes it (address words
    // left to the memory writes).
    void writeDescriptor(const Parsed& p) {
        uint32_t* d = reinterpret_cast<uint32_t*>(memory(descriptor));
        std::memset(d, 0, 6144);
        d[0] = (kWidth / 16 - 1) | (kHeight / 16 - 1) << 16;
        d[1] = 3 << 4 | 1 << 8;                        // three components, one scan
        d[2] = 0 | 5 << 4 | (p.quantTables - 1) << 8;  // 4:2:0, six blocks
        d[5] = 63 << 8;
        uint32_t dcSel = 0, acSel = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            dcSel |= uint32_t((p.selectors[c] >> 2) & 3) << (2 * c);
            acSel |= uint32_t((p.selectors[c] >> 4) & 3) << (2 * c);
        }
        d[6] = dcSel;
        d[7] = acSel;
        d[12] = uint32_t(p.scan.size()) + 5;
        d[20] = 0x34000000u | 1u << 3 | uint32_t(p.selectors[2] & 3) << 18 | uint32_t(p.selectors[1] & 3) << 20 |
                uint32_t(p.selectors[0] & 3) << 22;
        d[22] = (kWidth - 1) | (kHeight - 1) << 16;
        d[24] = 2 | 2 << 4;
        d[32] = p.restart ? p.restart : 0xFFFF;
        auto* bytes = reinterpret_cast<uint8_t*>(d);
        for (uint32_t t = 0; t < p.quantTables; ++t)
            for (uint32_t k = 0; k < 64; ++k) bytes[kQuantOffset + 64 * t + kQuantPlace[k]] = p.quant[t][k];
        // The trees: DC tables, then AC tables, packed at dword boundaries.
        auto* area = reinterpret_cast<uint16_t*>(bytes + kHuffmanOffset);
        uint32_t used = 0;
        const Parsed::Table* tables[4] = {&p.dc[0], &p.dc[1], &p.ac[0], &p.ac[1]};
        for (uint32_t k = 0; k < 4; ++k) {
            if (!tables[k]->present) continue;
            uint32_t size = 0;
            ASSERT_TRUE(vpmi9_JpegBuildHuffmanTree(tables[k]->bits, tables[k]->values, tables[k]->count, used,
                                                   area + 2 * used, 1024 - 2 * used, &size));
            d[16 + k] = used * 4;
            used += size;
        }
        d[23] = (used * 4 + 31) / 32 * 32;
        std::memcpy(memory(bitstream), p.scan.data(), p.scan.size());
    }

    // The submission; `change` breaks a word of it before it is sent.
    SimGpuSubmission decode(uint32_t fetchBytes, const std::function<void(std::vector<uint32_t>&)>& change = {}) {
        std::vector<uint32_t> w = {0x40000004, 0, 0, 0, 9};  // unit 0 registers 0-3, the kind 9
        struct Address {
            uint32_t slot, handle, offset;
        };
        const Address writes[3] = {{10, bitstream, 0}, {14, descriptor, kHuffmanOffset}, {34, target, 0}};
        std::vector<std::pair<size_t, std::pair<uint32_t, uint32_t>>> patches;
        for (const Address& a : writes) {
            patches.push_back({w.size() + 1, {descriptor, a.slot * 4}});
            patches.push_back({w.size() + 3, {a.handle, a.offset}});
            w.insert(w.end(), {0x80000064, 0, 0, 0, 0});
        }
        patches.push_back({w.size() + 1, {bitstream, 0}});
        w.insert(w.end(), {0xE0600000, 0, 0, fetchBytes});
        patches.push_back({w.size() + 1, {descriptor, 0}});
        patches.push_back({w.size() + 5, {descriptor, 0}});
        w.insert(w.end(), {0x70000036, 0, 0, 0, 0, 0, 0});
        if (change) change(w);
        Batch b(w);
        for (const auto& [word, where] : patches) b.patch(b.use(where.first), uint32_t(4 * word), where.second);
        EXPECT_EQ(ki->qvRender(fd, b.record(videoContext)), 0);
        SimGpuSubmission s{};
        simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s);
        return s;
    }

    // The surface's planes: linear NV12 rows 256 bytes apart, or in the
    // video tiles.
    std::vector<uint8_t> surfacePlanes(bool tiled) {
        const uint8_t* t = memory(target);
        auto at = [&](uint32_t x, uint32_t row, bool chroma) {
            if (tiled) return t[simgpu::simVideoNv12Offset(x, row, chroma, kWidth, kHeight)];
            return t[(chroma ? kHeight + row : row) * 256 + x];
        };
        std::vector<uint8_t> y, u, v;
        for (uint32_t row = 0; row < kHeight; ++row)
            for (uint32_t x = 0; x < kWidth; ++x) y.push_back(at(x, row, false));
        for (uint32_t row = 0; row < kHeight / 2; ++row)
            for (uint32_t x = 0; x < kWidth; ++x) (x & 1 ? v : u).push_back(at(x, row, true));
        y.insert(y.end(), u.begin(), u.end());
        y.insert(y.end(), v.begin(), v.end());
        return y;
    }
    uint64_t faults() {
        QV_QUERY_INFO q{};
        q.type = QV_QUERY_CONTEXT_FAULTS;
        q.argument = videoContext;
        EXPECT_EQ(ki->qvQueryInfo(fd, &q), 0);
        return q.value;
    }
    std::string lastMessage() {
        const uint32_t n = simGpuExecutionMessageCount();
        if (n == 0) return "";
        char text[512];
        simGpuExecutionMessageAt(n - 1, text, sizeof text);
        return text;
    }
};

TEST_F(VideoDecodeTest, TheEngineDecodesTheScanIntoTheSurface) {
    for (uint32_t restartRows : {0u, 1u})
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(restartRows ? "restart markers" : "one interval") +
                         (compressed ? ", compressed surface" : ", linear surface"));
            const std::vector<uint8_t> file = encodeFile(restartRows);
            const Parsed p = parse(file);
            ASSERT_FALSE(p.scan.empty());
            ASSERT_EQ(bool(p.restart), restartRows != 0);
            writeDescriptor(p);
            if (compressed) reinterpret_cast<uint32_t*>(memory(descriptor))[13] |= 1u << 31;
            std::memset(memory(target), 0, kTargetBytes);
            const SimGpuSubmission s = decode(uint32_t(p.scan.size()) + 69);
            EXPECT_EQ(s.executionPartial, 0u) << lastMessage();
            EXPECT_EQ(surfacePlanes(compressed), referencePlanes(file));
            EXPECT_EQ(faults(), 0u);
        }
}

// Each broken word stops the picture with a message naming it.
TEST_F(VideoDecodeTest, ABrokenWordStopsThePictureAndNamesIt) {
    const std::vector<uint8_t> file = encodeFile(0);
    const Parsed p = parse(file);
    struct Case {
        const char* what;
        std::function<void(uint32_t*)> descriptor;  // breaks the descriptor
        uint32_t fetchBytes;                        // 0: the scan's own
        std::function<void(std::vector<uint32_t>&)> command;
        const char* named;
    };
    const Case cases[] = {
        {"a fetch past the allocation", nullptr, 65536 + 1, nullptr, "slice fetch 0"},
        {"a quantisation table that is not there", [](uint32_t* d) { d[20] |= 3u << 22; }, 0, nullptr,
         "picture word 20"},
        {"a tree outside the area", [](uint32_t* d) { d[18] = 4000; }, 0, nullptr, "picture word 18"},
        {"a scan longer than its allocation", [](uint32_t* d) { d[12] = 70000; }, 0, nullptr, "picture word 12"},
        {"a progressive picture", [](uint32_t* d) { d[1] |= 1; }, 0, nullptr, "picture word 1"},
        // 4x4 luma blocks make an MCU of 18 blocks: libjpeg-turbo refuses
        // the rebuilt stream.
        {"an MCU too large", [](uint32_t* d) { d[24] = 4 | 4 << 4; }, 0, nullptr, "the rebuilt stream was refused"},
        // The picture word, not the MCU grid, sizes the decoder's planes:
        // a picture past the grid is refused before it is decoded, and so
        // is a grid past the output surface.
        {"a picture past its MCU grid", [](uint32_t* d) { d[22] = 1023 | 1023u << 16; }, 0, nullptr, "picture word 22"},
        {"an MCU grid past the output surface",
         [](uint32_t* d) {
             d[0] = 255 | 255u << 16;
             d[22] = 4095 | 4095u << 16;
         },
         0, nullptr, "picture word 34"},
        {"no output surface address", nullptr, 0,
         [](std::vector<uint32_t>& w) { w[15] = 0x60000000; },  // the third memory write is no longer one
         "picture word 34"},
    };
    uint64_t expectedFaults = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDescriptor(p);
        if (c.descriptor) c.descriptor(reinterpret_cast<uint32_t*>(memory(descriptor)));
        std::memset(memory(target), 0x5A, kTargetBytes);
        const SimGpuSubmission s = decode(c.fetchBytes ? c.fetchBytes : uint32_t(p.scan.size()) + 69, c.command);
        EXPECT_EQ(s.executionPartial, 1u);
        EXPECT_NE(lastMessage().find(c.named), std::string::npos) << lastMessage();
        EXPECT_EQ(faults(), ++expectedFaults);
        const uint8_t* t = memory(target);
        EXPECT_EQ(std::count(t, t + kTargetBytes, 0x5A), long(kTargetBytes));  // the surface is unchanged
    }
}

}  // namespace
