// The JPEG encode device through the device interface with hand-built
// pictures: the code words of the Huffman tables (the built-in Annex K
// codes and converted ones), the orientation change, the descriptor words
// of a picture, its one job, and the pictures the device refuses.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "decode_device_fixture.h"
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
    std::vector<uint8_t> record(JPEGE_HUFFMAN_RECORD_BYTES, 0);
    table(record, 2, {0, 1, 5}, {0x00, 0x01, 0x02, 0x03, 0x11, 0x21});
    Picture p(64, 32);
    ASSERT_EQ(encode(p, &record), 0u);
    std::vector<uint32_t> codes = words(&dev->huffmanCodeAllocation, JPEGE_CODE_WORDS);
    EXPECT_EQ(codes[14], 2u << 16 | 0);
    EXPECT_EQ(codes[16 * 1 + 2], 3u << 16 | 6);
    Picture q(64, 32);
    ASSERT_EQ(encode(q), 0u);
    codes = words(&dev->huffmanCodeAllocation, JPEGE_CODE_WORDS);
    EXPECT_EQ(codes[14], 2u << 16 | 0) << "a picture without tables keeps the last ones";
    // A record shorter than its four tables is refused.
    record.resize(JPEGE_HUFFMAN_RECORD_BYTES - 1);
    const size_t before = videoJobs().size();
    EXPECT_EQ(encode(q, &record), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(JpegEncodeDeviceTest, AWideGridSplitsTheColumnCount) {
    Picture p(64, 32);
    put32(p.r, JPEGE_MCU_COLUMNS, 299);
    ASSERT_EQ(encode(p), 0u);
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 20);
    EXPECT_EQ(d[0], 44u << 16);
    EXPECT_EQ(d[17], 1u);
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

}  // namespace
