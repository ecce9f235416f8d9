// The JPEG encode device through the device interface with hand-built
// pictures: the code words of the Huffman tables (the built-in Annex K
// codes and converted ones), the orientation change, the descriptor words
// of a picture, its one job, the pictures the device refuses, and the scan
// the simulated GPU codes from the descriptor, decoded by ffmpeg.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "decode_device_fixture.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/testsupport/test_support.h"

namespace {

constexpr VPM_GUID kJpegEncodeMode = {0x50af6dff, 0xc08b, 0x4fe2, {0x9d, 0x41, 0x63, 0x6f, 0x2c, 0xeb, 0x83, 0x73}};

void put32(uint8_t* r, uint32_t at, uint32_t v) { memcpy(r + at, &v, 4); }
uint32_t get32(const uint8_t* r, uint32_t at) {
    uint32_t v;
    memcpy(&v, r + at, 4);
    return v;
}

// A 4:2:0 picture of width x height samples: MCUs of 16 x 16, three
// components, six blocks an MCU, two quantisation tables.
struct Picture {
    uint8_t r[JPEGE_PICTURE_BYTES] = {};
    Picture(uint32_t width, uint32_t height) {
        put32(r, JPEGE_WIDTH, width - 1);
        put32(r, JPEGE_HEIGHT, height - 1);
        put32(r, JPEGE_MCU_COLUMNS, (width + 15) / 16 - 1);
        put32(r, JPEGE_MCU_ROWS, (height + 15) / 16 - 1);
        r[17] = 1;
        r[JPEGE_SCANS] = 1;
        r[JPEGE_COMPONENTS] = 3;
        r[JPEGE_BLOCKS_PER_MCU] = 6;
        r[JPEGE_QUANT_TABLES] = 2;
        const uint8_t blocks[6] = {0, 0, 0, 0, 1, 2};
        memcpy(r + JPEGE_BLOCK_COMPONENT, blocks, 6);
        r[JPEGE_COMPONENT_PARAM] = 0;
        r[JPEGE_COMPONENT_PARAM + 1] = r[JPEGE_COMPONENT_PARAM + 2] = 1;
    }
};

// One 274-byte table entry of a Huffman record.
void table(std::vector<uint8_t>& record, uint32_t t, std::vector<uint8_t> bits, std::vector<uint8_t> symbols) {
    uint8_t* e = record.data() + 274 * t;
    memcpy(e + 1, bits.data(), bits.size());
    memcpy(e + 17, symbols.data(), symbols.size());
}

TEST(JpegEncodeCodesTest, TheBuiltInTableHoldsTheAnnexKCodes) {
    uint32_t t[JPEGE_CODE_WORDS];
    vpmJpegEncBuiltInCodes(t);
    EXPECT_EQ(t[0], 2u << 16 | 0);       // luminance DC category 0: 00
    EXPECT_EQ(t[1], 3u << 16 | 2);       // category 1: 010
    EXPECT_EQ(t[11], 9u << 16 | 0x1FE);  // category 11: 111111110
    EXPECT_EQ(t[12], 0u);
    EXPECT_EQ(t[13], 0u);
    EXPECT_EQ(t[14], 4u << 16 | 0xA);                // EOB: 1010
    EXPECT_EQ(t[15], 11u << 16 | 0x7F9);             // ZRL: 11111111001
    EXPECT_EQ(t[16 + 0], 2u << 16 | 0);              // 0/1: 00
    EXPECT_EQ(t[16 * 3 + 0], 3u << 16 | 4);          // 0/3: 100
    EXPECT_EQ(t[16 * 10 + 15], 16u << 16 | 0xFFFE);  // 15/10, the last code
    EXPECT_EQ(t[176 + 0], 2u << 16 | 0);             // chrominance DC category 0: 00
    EXPECT_EQ(t[176 + 3], 3u << 16 | 6);             // category 3: 110
    EXPECT_EQ(t[176 + 14], 2u << 16 | 0);            // chrominance EOB: 00
    EXPECT_EQ(t[176 + 16], 2u << 16 | 1);            // 0/1: 01
}

TEST(JpegEncodeCodesTest, ConvertedTablesAndSymbolsOutsideTheEngineTable) {
    std::vector<uint8_t> record(JPEGE_HUFFMAN_RECORD_BYTES, 0);
    // DC table 0: one code of length 2, five of length 3, symbols 0..5.
    table(record, 0, {0, 1, 5}, {0, 1, 2, 3, 4, 5});
    // AC table 1: 0x21, EOB, ZRL, then symbols the engine's table has no
    // word for (size 0 with a run, size 11, DC category 200 in an AC table
    // stands for run 12 size 8, which has one).
    table(record, 3, {0, 3, 0, 4}, {0x21, 0x00, 0xF0, 0x10, 0x3B, 0xC8, 0xCB});
    // DC table 1: a category above 11.
    table(record, 1, {1}, {200});
    std::vector<uint32_t> t(JPEGE_CODE_WORDS + 16, 0xEEEEEEEE);
    vpmJpegEncBuildHuffmanCodes(record.data(), t.data());
    EXPECT_EQ(t[0], 2u << 16 | 0);
    for (uint32_t s = 1; s <= 5; ++s) EXPECT_EQ(t[s], 3u << 16 | (s + 1)) << s;
    EXPECT_EQ(t[6], 0xEEEEEEEEu) << "words no symbol writes keep their content";
    EXPECT_EQ(t[176 + 16 * 1 + 2], 2u << 16 | 0);  // 0x21 at 16 x size + run
    EXPECT_EQ(t[176 + 14], 2u << 16 | 1);
    EXPECT_EQ(t[176 + 15], 2u << 16 | 2);
    EXPECT_EQ(t[176 + 16 * 8 + 12], 4u << 16 | 0xE);  // 0xC8: run 12, size 8
    // 0x10 (run 1, size 0) would land on word 1, 0x3B (size 11) and 0xCB
    // past the block; DC category 200 past the table: none is written.
    EXPECT_EQ(t[176 + 1], 0xEEEEEEEEu);
    for (uint32_t i = JPEGE_CODE_WORDS; i < t.size(); ++i) EXPECT_EQ(t[i], 0xEEEEEEEEu) << i;
    EXPECT_EQ(t[176 + 16 * 11 + 3], 0xEEEEEEEEu);
}

TEST(JpegEncodeCodesTest, OrientationTurnsSizeAndMcuGrid) {
    struct Case {
        uint8_t orientation, format;
        uint32_t columns, rows;
    };
    const Case cases[] = {{1, 1, 2, 19}, {1, 0, 4, 9}, {3, 2, 4, 9}, {2, 1, 9, 4}, {0, 0, 9, 4}};
    for (const Case& c : cases) {
        uint8_t r[JPEGE_PICTURE_BYTES] = {};
        put32(r, JPEGE_WIDTH, 159);
        put32(r, JPEGE_HEIGHT, 79);
        put32(r, JPEGE_MCU_COLUMNS, 9);
        put32(r, JPEGE_MCU_ROWS, 4);
        r[JPEGE_ORIENTATION] = c.orientation;
        r[JPEGE_MCU_FORMAT] = c.format;
        vpmJpegEncOrient(r);
        const bool turned = c.orientation == 1 || c.orientation == 3;
        EXPECT_EQ(get32(r, JPEGE_WIDTH), turned ? 79u : 159u) << int(c.orientation);
        EXPECT_EQ(get32(r, JPEGE_MCU_COLUMNS), c.columns) << int(c.orientation) << "/" << int(c.format);
        EXPECT_EQ(get32(r, JPEGE_MCU_ROWS), c.rows) << int(c.orientation) << "/" << int(c.format);
    }
}

class JpegEncodeDeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_JPEG_Encode> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        create(kJpegEncodeMode, 64, 32, 38, 3, 8);
        coded = surface(vpmFourCC("NV12"), 256, 64, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1);
        ASSERT_NE(coded, nullptr);
        quant.resize(128);
        for (uint32_t i = 0; i < quant.size(); ++i) quant[i] = uint8_t(i + 1);
    }
    void TearDown() override {
        if (coded) device->DestroyResource(coded);
        DecodeDeviceBase::TearDown();
    }
    uint32_t encode(Picture& p, std::vector<uint8_t>* huffman = nullptr, uint32_t quantBytes = 128,
                    bool withQuant = true) {
        setTarget(targets[0]);
        setTarget(coded, 0x18000000);
        std::vector<DecodeBufferDesc> buffers = {
            {targets[2], VPM_BUFFER_IDCT, 0, 0, 64 * 32 * 2},
            {p.r, VPM_BUFFER_PFMT, 1, 0, sizeof p.r},
        };
        if (withQuant) buffers.push_back({quant.data(), VPM_BUFFER_IVQM, 1, 0, quantBytes});
        if (huffman) buffers.push_back({huffman->data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(huffman->size())});
        return execute(buffers);
    }
    static std::vector<uint32_t> jobKinds() {
        std::vector<uint32_t> out;
        for (const SimGpuSubmission& s : videoJobs())
            for (uint32_t i = 0; i + 4 < s.wordCount; ++i)
                if (s.words[i] == 0x41000004) {
                    out.push_back(s.words[i + 4]);
                    break;
                }
        return out;
    }
    VPM_RESOURCE_V7Q* coded = nullptr;
    std::vector<uint8_t> quant;
};

TEST_F(JpegEncodeDeviceTest, ThePictureDescriptorAndItsOneJob) {
    Picture p(64, 32);
    p.r[JPEGE_FLAGS41] = 1;
    ASSERT_EQ(encode(p), 0u);
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{132});
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 128);
    EXPECT_EQ(d[0], 4u << 16);
    EXPECT_EQ(d[4], 8u);
    EXPECT_EQ(d[5], 4u | 2u << 16);
    EXPECT_EQ(d[6], 1u << 28 | 1u << 18) << "packed YUYV source, no flag byte";
    EXPECT_EQ(d[7], 3u | 1u << 16);
    EXPECT_EQ(d[8], 3u << 4 | 1u << 8);
    EXPECT_EQ(d[9], 0x00022000u | 5u << 4 | 1u << 8);
    EXPECT_EQ(d[10], 1u << 8 | 2u << 10);
    EXPECT_EQ(d[11], 0x74000000u | 1u << 18 | 1u << 20);
    EXPECT_EQ(d[12] & 0x80000000u, 0x80000000u);
    EXPECT_EQ(d[16], 63u | 31u << 16);
    EXPECT_EQ(d[17], 0u);
    EXPECT_EQ(d[19], 4u);
    const uint32_t outputBytes = uint32_t(coded->rm.pAllocation[0].desc.size);
    EXPECT_EQ(d[20], outputBytes >> 8);
    // Dword 22 holds the room of the output, but the scratch allocation's
    // address, written there by the engine when the command runs, wins.
    EXPECT_EQ(d[22], uint32_t(dev->scratchAllocation.desc.gpuAddress));
    EXPECT_EQ(d[64], 0x04030201u) << "the quantisation tables at byte 256";
    EXPECT_EQ(d[95], 0x807F7E7Du);
    EXPECT_EQ(d[96], 0u);
    // No Huffman tables yet: the built-in codes.
    const std::vector<uint32_t> codes = words(&dev->huffmanCodeAllocation, JPEGE_CODE_WORDS);
    EXPECT_EQ(codes[14], 4u << 16 | 0xA);
    EXPECT_EQ(dev->frameSlots[usedSlot].outputTarget, &coded->rm);
    EXPECT_STREQ(dev->GetModeName(), "VPM9_ENCODE_JPEG \r\n");
}

TEST_F(JpegEncodeDeviceTest, HuffmanTablesOfAPictureStayForTheNext) {
    // The DC tables and the chrominance AC table of Annex K, and a
    // luminance AC table of its own: the flat picture needs only its EOB.
    std::vector<uint8_t> record(JPEGE_HUFFMAN_RECORD_BYTES, 0);
    for (uint32_t t = 0; t < 2; ++t)
        table(record, t, {kJpegDefaultDcBits[t], kJpegDefaultDcBits[t] + 16},
              {kJpegDefaultDcValues[t], kJpegDefaultDcValues[t] + 12});
    table(record, 3, {kJpegDefaultAcBits[1], kJpegDefaultAcBits[1] + 16},
          {kJpegDefaultAcValues[1], kJpegDefaultAcValues[1] + 162});
    table(record, 2, {0, 1, 5}, {0x00, 0x01, 0x02, 0x03, 0x11, 0x21});
    const size_t first = videoJobs().size();
    Picture p(64, 32);
    ASSERT_EQ(encode(p, &record), 0u);
    std::vector<uint32_t> codes = words(&dev->huffmanCodeAllocation, JPEGE_CODE_WORDS);
    EXPECT_EQ(codes[14], 2u << 16 | 0);
    EXPECT_EQ(codes[16 * 1 + 2], 3u << 16 | 6);
    Picture q(64, 32);
    ASSERT_EQ(encode(q), 0u);
    codes = words(&dev->huffmanCodeAllocation, JPEGE_CODE_WORDS);
    EXPECT_EQ(codes[14], 2u << 16 | 0) << "a picture without tables keeps the last ones";
    // Both pictures were coded with those codes: the engine found each
    // code it needed.
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), first + 2);
    for (size_t i = first; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].executionPartial, 0u) << i;
    // A record shorter than its four tables is refused.
    record.resize(JPEGE_HUFFMAN_RECORD_BYTES - 1);
    const size_t before = videoJobs().size();
    EXPECT_EQ(encode(q, &record), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(JpegEncodeDeviceTest, AWideGridSplitsTheColumnCount) {
    // A picture of 300 MCUs a row, from a linear source of its size.
    Picture p(4800, 16);
    VPM_RESOURCE_V7Q* source = surface(vpmFourCC("YUY2"), 4800, 16);
    ASSERT_NE(source, nullptr);
    const size_t first = videoJobs().size();
    setTarget(targets[0]);
    setTarget(coded, 0x18000000);
    EXPECT_EQ(execute({{source, VPM_BUFFER_IDCT, 0, 0, 4800 * 16 * 2},
                       {p.r, VPM_BUFFER_PFMT, 1, 0, sizeof p.r},
                       {quant.data(), VPM_BUFFER_IVQM, 1, 0, 128}}),
              0u);
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 20);
    EXPECT_EQ(d[0], 44u << 16);
    EXPECT_EQ(d[17], 1u);
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), first + 1);
    EXPECT_EQ(jobs.back().executionPartial, 0u) << "the engine codes the whole grid";
    EXPECT_GT(words(&coded->rm.pAllocation[0], 1)[0], 0u);
    device->DestroyResource(source);
}

TEST_F(JpegEncodeDeviceTest, PicturesTheDeviceRefuses) {
    Picture first(64, 32);
    ASSERT_EQ(encode(first), 0u);
    const size_t before = videoJobs().size();
    // Two tables in 127 bytes.
    Picture p(64, 32);
    EXPECT_EQ(encode(p, nullptr, 127), 1u);
    // No IVQM buffer: the buffer set is incomplete, nothing is encoded.
    dev->receivedBufferMask = 0;
    EXPECT_EQ(encode(p, nullptr, 0, false), 0u);
    // More tables than the descriptor holds.
    p.r[JPEGE_QUANT_TABLES] = 5;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 1u);
    p.r[JPEGE_QUANT_TABLES] = 4;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 0u);
    EXPECT_EQ(videoJobs().size(), before);
    // The estimate follows the device size.
    const struct {
        uint32_t width, height, time;
    } sizes[] = {{3840, 2160, 120000000}, {3839, 2159, 60000000}, {8192, 100, 180000000}, {100, 4096, 180000000}};
    for (const auto& s : sizes) {
        dev->width = s.width;
        dev->height = s.height;
        EXPECT_EQ(dev->EstimateDecodeTime(0, 0, 0), s.time) << s.width << "x" << s.height;
    }
}

// The engine's scan of a picture, put between the headers a driver writes
// (SOI, DQT, SOF0, DHT of the Annex K tables, SOS) and the end marker, is
// decoded by ffmpeg; the planes are compared with the source the test put
// into the source surface (linear, as the encoder hands YUYV and BGRA).
// With quantisers of 1 every sample comes back within 2 (the DCT's
// rounding and ffmpeg's integer IDCT); with the tables of T.81 K.1 and
// K.2 the mean difference stays below 4 and no sample is off by more than
// 24 (the source's 4x4 checker is what those steps lose most of; the
// runs here give 3.3 and 16.5).
class JpegEncodeSceneTest : public JpegEncodeDeviceTest {
protected:
    // Byte offset of element (x, y) of a linear source of 2^f-byte
    // elements: rows of the picture's width in macroblocks, rounded up to
    // 256 bytes.
    static uint64_t linear(uint32_t x, uint32_t y, uint32_t width, uint32_t f) {
        const uint64_t pitch = (((uint64_t(width) + 15) / 16 * 16 << f) + 255) & ~uint64_t(255);
        return y * pitch + (uint64_t(x) << f);
    }

    struct Planes {
        uint32_t width[3] = {}, height[3] = {};
        std::vector<uint8_t> plane[3];
    };

    // ffmpeg's decode of a JPEG file into planes of the format given.
    static bool ffmpegDecode(const std::vector<uint8_t>& file, const char* format, size_t bytes,
                             std::vector<uint8_t>* out) {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vanta_jpeg_enc_XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0) return false;
        const bool written = write(fd, file.data(), file.size()) == ssize_t(file.size());
        close(fd);
        bool ok = false;
        if (written) {
            const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -f mjpeg -i '" + path +
                                        "' -f rawvideo -pix_fmt " + format + " - 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe) {
                out->resize(bytes + 1);
                const size_t got = fread(out->data(), 1, out->size(), pipe);
                ok = pclose(pipe) == 0 && got == bytes;
                out->resize(got);
            }
        }
        unlink(path.c_str());
        return ok;
    }

    static void marker(std::vector<uint8_t>& s, uint8_t code, uint32_t length) {
        s.insert(s.end(), {0xFF, code, uint8_t(length >> 8), uint8_t(length)});
    }
};

TEST_F(JpegEncodeSceneTest, TheEngineCodesTheScanFfmpegDecodes) {
    constexpr uint32_t kW = 60, kH = 30;  // not whole MCUs: the last ones repeat the edge
    // Annex K.1 and K.2 in zig-zag order.
    static const uint8_t kLuma[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                                      26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                                      56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                                      95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
    static const uint8_t kChroma[64] = {17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    static const uint8_t kPlace[64] = {0,  8,  1,  16, 9,  2,  24, 17, 10, 3,  32, 25, 18, 11, 4,  40,
                                       33, 26, 19, 12, 5,  48, 41, 34, 27, 20, 13, 6,  56, 49, 42, 35,
                                       28, 21, 14, 7,  57, 50, 43, 36, 29, 22, 15, 58, 51, 44, 37, 30,
                                       23, 59, 52, 45, 38, 31, 60, 53, 46, 39, 61, 54, 47, 62, 55, 63};
    struct Case {
        const char* name;
        uint32_t lumaBlocks;  // 1: 8x8 MCUs, 2: 16x8, 4: 16x16
        uint32_t components;
        bool bgra;
        bool annexK;
    } cases[] = {
        {"4:2:2 of YUYV, quantisers of 1", 2, 3, false, false},
        {"4:2:0 of YUYV, the Annex K tables", 4, 3, false, true},
        {"one component of YUYV, quantisers of 1", 1, 1, false, false},
        {"4:4:4 of BGRA, quantisers of 1", 1, 3, true, false},
        {"4:2:2 of BGRA, the Annex K tables", 2, 3, true, true},
    };
    // Linear sources of both formats, the picture's size in whole
    // macroblocks.
    VPM_RESOURCE_V7Q* sources[2] = {surface(vpmFourCC("YUY2"), 64, 32), surface(21, 64, 32)};
    ASSERT_NE(sources[0], nullptr);
    ASSERT_NE(sources[1], nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPM_RESOURCE_V7Q* source = sources[c.bgra];
        MM_ALLOCATION_V7Q* sourceAllocation = &source->rm.pAllocation[0];
        ASSERT_GE(sourceAllocation->desc.size, linear(0, 32, kW, c.bgra ? 2 : 1));
        const uint32_t mcuW = c.lumaBlocks >= 2 ? 16 : 8, mcuH = c.lumaBlocks == 4 ? 16 : 8;
        const uint32_t columns = (kW + mcuW - 1) / mcuW, rows = (kH + mcuH - 1) / mcuH;
        // The source's samples: Y, U, V (YUYV) or B, G, R of a gradient with
        // a 4x4 checker in it.
        auto pixel = [&](uint32_t x, uint32_t y, uint32_t k) -> uint8_t {
            const uint32_t checker = ((x / 4 + y / 4) & 1) * 24;
            if (k == 0) return uint8_t(30 + 2 * x + y + checker);
            if (k == 1) return uint8_t(200 - x - 2 * y);
            return uint8_t(60 + x + 3 * y);
        };
        {
            std::vector<uint8_t> bytes(sourceAllocation->desc.size, 0);
            const uint32_t f = c.bgra ? 2 : 1;
            for (uint32_t y = 0; y < rows * mcuH; ++y)
                for (uint32_t x = 0; x < columns * mcuW; ++x) {
                    uint8_t* e = bytes.data() + linear(x, y, kW, f);
                    if (c.bgra) {
                        e[0] = pixel(x, y, 0);
                        e[1] = pixel(x, y, 1);
                        e[2] = pixel(x, y, 2);
                        e[3] = 255;
                    } else {
                        e[0] = pixel(x, y, 0);
                        e[1] = pixel(x & ~1u, y, 1 + (x & 1));
                    }
                }
            ASSERT_EQ(vpmi9_UploadToAllocation(dev, sourceAllocation, bytes.data(), uint32_t(bytes.size())), 0u);
        }
        Picture p(kW, kH);
        put32(p.r, JPEGE_MCU_COLUMNS, columns - 1);
        put32(p.r, JPEGE_MCU_ROWS, rows - 1);
        p.r[JPEGE_COMPONENTS] = uint8_t(c.components);
        p.r[JPEGE_BLOCKS_PER_MCU] = uint8_t(c.lumaBlocks + (c.components == 3 ? 2 : 0));
        for (uint32_t k = 0; k < 6; ++k)
            p.r[JPEGE_BLOCK_COMPONENT + k] = uint8_t(k < c.lumaBlocks ? 0 : k - c.lumaBlocks + 1);
        p.r[JPEGE_MCU_FORMAT] = c.lumaBlocks == 2 ? 1 : c.components == 1 ? 4 : 0;
        p.r[JPEGE_QUANT_TABLES] = c.components == 3 ? 2 : 1;
        p.r[JPEGE_SOURCE_BGRA] = c.bgra ? 1 : 0;
        const uint8_t* zig[2] = {kLuma, kChroma};
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t k = 0; k < 64; ++k) quant[64 * t + kPlace[k]] = c.annexK ? zig[t][k] : 1;

        const size_t jobsBefore = videoJobs().size();
        setTarget(targets[0]);
        setTarget(coded, 0x18000000);
        ASSERT_EQ(execute({{source, VPM_BUFFER_IDCT, 0, 0, uint32_t(sourceAllocation->desc.size)},
                           {p.r, VPM_BUFFER_PFMT, 1, 0, sizeof p.r},
                           {quant.data(), VPM_BUFFER_IVQM, 1, 0, 128}}),
                  0u);
        const std::vector<SimGpuSubmission> jobs = videoJobs();
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        EXPECT_EQ(jobs.back().executionPartial, 0u);
        // The scan behind the output's 32-byte header, its length in the
        // first word.
        MM_ALLOCATION_V7Q* out = &coded->rm.pAllocation[0];
        const uint32_t length = words(out, 1)[0];
        ASSERT_GT(length, 0u);
        ASSERT_LE(length + 32, out->desc.size);
        std::vector<uint32_t> all = words(out, (length + 32 + 3) / 4);
        const auto* scan = reinterpret_cast<const uint8_t*>(all.data()) + 32;

        // The headers a driver writes before it.
        std::vector<uint8_t> file = {0xFF, 0xD8};
        const uint32_t tables = c.components == 3 ? 2 : 1;
        for (uint32_t t = 0; t < tables; ++t) {
            marker(file, 0xDB, 67);
            file.push_back(uint8_t(t));
            for (uint32_t k = 0; k < 64; ++k) file.push_back(c.annexK ? zig[t][k] : 1);
        }
        marker(file, 0xC0, 8 + 3 * c.components);
        file.insert(file.end(),
                    {8, uint8_t(kH >> 8), uint8_t(kH), uint8_t(kW >> 8), uint8_t(kW), uint8_t(c.components)});
        for (uint32_t k = 0; k < c.components; ++k)
            file.insert(file.end(),
                        {uint8_t(k + 1), uint8_t(k == 0 ? (mcuW / 8) << 4 | (mcuH / 8) : 0x11), uint8_t(k ? 1 : 0)});
        for (uint32_t t = 0; t < tables; ++t) {
            uint32_t dcCount = 0, acCount = 0;
            for (uint32_t i = 0; i < 16; ++i) dcCount += kJpegDefaultDcBits[t][i], acCount += kJpegDefaultAcBits[t][i];
            marker(file, 0xC4, 2 + 17 + dcCount + 17 + acCount);
            file.push_back(uint8_t(t));
            file.insert(file.end(), kJpegDefaultDcBits[t], kJpegDefaultDcBits[t] + 16);
            file.insert(file.end(), kJpegDefaultDcValues[t], kJpegDefaultDcValues[t] + dcCount);
            file.push_back(uint8_t(0x10 | t));
            file.insert(file.end(), kJpegDefaultAcBits[t], kJpegDefaultAcBits[t] + 16);
            file.insert(file.end(), kJpegDefaultAcValues[t], kJpegDefaultAcValues[t] + acCount);
        }
        marker(file, 0xDA, 6 + 2 * c.components);
        file.push_back(uint8_t(c.components));
        for (uint32_t k = 0; k < c.components; ++k) file.insert(file.end(), {uint8_t(k + 1), uint8_t(k ? 0x11 : 0)});
        file.insert(file.end(), {0, 63, 0});
        file.insert(file.end(), scan, scan + length);
        file.insert(file.end(), {0xFF, 0xD9});

        // ffmpeg's planes against the source's.
        const uint32_t cw = c.components == 1 ? 0 : kW * 8 / mcuW, ch = c.components == 1 ? 0 : kH * 8 / mcuH;
        const char* format = c.components == 1 ? "gray" : mcuW == 8 ? "yuvj444p" : mcuH == 8 ? "yuvj422p" : "yuvj420p";
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(ffmpegDecode(file, format, size_t(kW) * kH + 2 * size_t(cw) * ch, &decoded))
            << std::string(decoded.begin(), decoded.end());
        auto expected = [&](uint32_t k, uint32_t x, uint32_t y) -> double {
            // The source's component k at full resolution.
            auto full = [&](uint32_t px, uint32_t py) -> double {
                if (!c.bgra) return k == 0 ? pixel(px, py, 0) : pixel(px & ~1u, py, k);
                const double b = pixel(px, py, 0), g = pixel(px, py, 1), r = pixel(px, py, 2);
                const double v = k == 0   ? 0.299 * r + 0.587 * g + 0.114 * b
                                 : k == 1 ? 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
                                          : 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
                return std::nearbyint(v);
            };
            if (k == 0) return full(x, y);
            const uint32_t hs = mcuW / 8, vs = mcuH / 8;
            double sum = 0;
            for (uint32_t b = 0; b < vs; ++b)
                for (uint32_t a = 0; a < hs; ++a)
                    sum += full(std::min(x * hs + a, kW - 1), std::min(y * vs + b, kH - 1));
            return sum / (hs * vs);
        };
        double total = 0, worst = 0;
        size_t n = 0, at = 0;
        for (uint32_t k = 0; k < c.components; ++k) {
            const uint32_t w = k ? cw : kW, h = k ? ch : kH;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x, ++n) {
                    const double diff = std::fabs(decoded[at++] - expected(k, x, y));
                    total += diff;
                    worst = std::max(worst, diff);
                }
        }
        if (c.annexK) {
            EXPECT_LT(total / double(n), 4.0);
            EXPECT_LE(worst, 24.0);
        } else {
            EXPECT_LE(worst, 2.0) << "mean " << total / double(n);
        }
    }
    for (VPM_RESOURCE_V7Q* r : sources) device->DestroyResource(r);
}

// A picture the engine cannot code stops with a message and counts as a
// fault; its output keeps the count 0 the device wrote.
TEST_F(JpegEncodeSceneTest, APictureTheEngineCannotCodeStops) {
    struct Case {
        const char* what;
        void (*change)(uint8_t* r);
        const char* named;
    } cases[] = {
        {"a turned picture", [](uint8_t* r) { r[JPEGE_ORIENTATION] = 2; }, "descriptor dword 6: orientation 2"},
        {"a progressive picture", [](uint8_t* r) { r[JPEGE_PROGRESSIVE] = 1; }, "descriptor dword 8"},
        {"a block of a fourth component", [](uint8_t* r) { r[JPEGE_BLOCK_COMPONENT + 5] = 3; },
         "descriptor dword 10: block 5"},
        {"a quantisation table that is not there", [](uint8_t* r) { r[JPEGE_COMPONENT_PARAM + 2] = 2; },
         "descriptor dword 11: component 2"},
    };
    for (const Case& c : cases) expectStops({c.named});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p(64, 32);
        c.change(p.r);
        ASSERT_EQ(encode(p), 0u);
        const std::vector<SimGpuSubmission> jobs = videoJobs();
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(jobs.back().executionPartial, 1u);
        char text[512] = {};
        const uint32_t messages = simGpuExecutionMessageCount();
        ASSERT_GT(messages, 0u);
        simGpuExecutionMessageAt(messages - 1, text, sizeof text);
        EXPECT_NE(std::string(text).find(c.named), std::string::npos) << text;
        EXPECT_EQ(words(&coded->rm.pAllocation[0], 1)[0], 0u);
    }
}

}  // namespace
