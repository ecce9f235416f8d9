// The JPEG decode device: the engine's Huffman lookup trees of the standard
// tables written out entry by entry, the picture checks with their messages
// and the quantisation-table repair, and one picture on the simulated GPU
// (the descriptor word by word, the command, the zero bytes behind the
// scan, one job of kind 9).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_jpeg.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "decode_device_fixture.h"
#include "core/server/server_v7q.h"

namespace {

constexpr VPM_GUID kJpegMode = {0xd135c02e, 0xb5e9, 0x43db, {0x85, 0xa3, 0x98, 0xf3, 0x2e, 0x40, 0xf3, 0xd6}};

// ITU-T T.81 Tables K.3 to K.6.
constexpr uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};

std::vector<uint16_t> tree(const uint8_t* bits, const uint8_t* values, uint32_t count, uint32_t start,
                           uint32_t* sizeDwords) {
    std::vector<uint16_t> out(1024, 0xEEEE);
    EXPECT_TRUE(vpmi9_JpegBuildHuffmanTree(bits, values, count, start, out.data(), 1024, sizeDwords));
    out.resize(*sizeDwords * 2);
    return out;
}

TEST(JpegHuffman, StandardDcTablesEntryByEntry) {
    uint32_t size = 0;
    // Root: a 2-bit node; its block holds leaf 0 and three run counters.
    EXPECT_EQ(tree(kDcLumaBits, kDcValues, 12, 0, &size),
              (std::vector<uint16_t>{0x2001, 0,                       // root word, zero
                                     0x0000, 0x1404, 0x1406, 0x7408,  // root block
                                     1, 2,                            // block at 4: codes 010, 011
                                     3, 4,                            // block at 6: codes 100, 101
                                     5, 6, 7, 8, 9, 10, 11,           // block at 8: 110 to 111111110
                                     0xEEEE}));                       // past the 17 entries
    EXPECT_EQ(size, 9u);
    // Three leaves of two bits, then a run of up to nine 1-bits; placed at
    // dword 9 of the area.
    EXPECT_EQ(tree(kDcChromaBits, kDcValues, 12, 9, &size),
              (std::vector<uint16_t>{0x200A, 0, 0x0000, 0x0001, 0x0002, 0x9404, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xEEEE}));
    EXPECT_EQ(size, 8u);
}

// Follows one code through an engine tree as the engine reads it: a
// fixed-width node reads k bits; a unary node counts 1-bits up to g, and a
// count that stopped short of g also read the 0-bit that ended it. The
// symbol reached, or -1; the bits read.
int32_t walk(const std::vector<uint16_t>& t, uint32_t code, uint32_t length, uint32_t* used) {
    auto bit = [&](uint32_t i) { return i < length ? (code >> (length - 1 - i)) & 1 : 0u; };
    uint16_t e = t[0];
    uint32_t block = 0;  // the root's block is the first
    *used = 0;
    for (uint32_t depth = 0; depth < 17; ++depth) {
        const uint32_t kind = (e >> 10) & 3, width = e >> 12;
        if (depth > 0) {
            if ((e >> 10) == 0) return e & 0x3FF;  // a leaf: the symbol
            block = e & 0x3FF;
        }
        uint32_t child = 0;
        if (kind == 0) {
            for (uint32_t k = 0; k < width; ++k) child = child << 1 | bit((*used)++);
        } else {
            while (child < width && bit(*used)) ++child, ++*used;
            if (child < width) ++*used;
        }
        if (2 + block + child >= t.size()) return -1;
        e = t[2 + block + child];
    }
    return -1;
}

// An optimal table of ffmpeg's motion-JPEG encoder (frame 13 of the
// mandelbrot stream in ffmpeg_jpeg_check.sh): its longest codes run 15
// 1-bits before their 0-bit, more than one unary node counts, so a node
// that counts to 15 hands the rest of the run to a node below it. Every
// code reaches its own symbol in exactly its own bits.
TEST(JpegHuffman, RunsLongerThanOneNodeCountsReachTheirSymbols) {
    const uint8_t bits[16] = {1, 1, 0, 1, 2, 4, 5, 3, 4, 3, 1, 1, 1, 1, 1, 1};
    uint8_t values[30];
    for (uint8_t k = 0; k < 30; ++k) values[k] = uint8_t(0xA0 + k);
    uint32_t size = 0;
    const std::vector<uint16_t> t = tree(bits, values, 30, 0, &size);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(t[0] >> 10, (15u << 2) | 1u) << "the root counts up to 15 1-bits";
    uint32_t code = 0, n = 0;
    for (uint32_t length = 1; length <= 16; ++length, code <<= 1) {
        for (uint32_t k = 0; k < bits[length - 1]; ++k, ++code, ++n) {
            uint32_t used = 0;
            EXPECT_EQ(walk(t, code, length, &used), int32_t(values[n])) << "code " << code << " of " << length;
            EXPECT_EQ(used, length) << "code " << code << " of " << length;
        }
    }
}

TEST(JpegHuffman, TablesTheEngineCannotTake) {
    uint16_t out[1024];
    uint32_t size = 0;
    // Three codes of one bit: more than a length holds.
    const uint8_t overfull[16] = {3};
    EXPECT_FALSE(vpmi9_JpegBuildHuffmanTree(overfull, kDcValues, 12, 0, out, 1024, &size));
    // More codes than symbols.
    const uint8_t many[16] = {0, 0, 0, 0, 13};
    EXPECT_FALSE(vpmi9_JpegBuildHuffmanTree(many, kDcValues, 12, 0, out, 1024, &size));
    // No code at all, and a tree larger than its room.
    const uint8_t none[16] = {};
    EXPECT_FALSE(vpmi9_JpegBuildHuffmanTree(none, kDcValues, 12, 0, out, 1024, &size));
    EXPECT_FALSE(vpmi9_JpegBuildHuffmanTree(kDcLumaBits, kDcValues, 12, 0, out, 10, &size));
    EXPECT_EQ(size, 0u);
}

// The area is the same whatever its memory held: the DC luminance tree has
// an odd number of entries, and the half dword behind it is zero, as is
// everything up to the 32-byte end.
TEST(JpegHuffman, AreaIndependentOfWhatItsMemoryHeld) {
    std::vector<uint8_t> tables(2 * JPEG_HUFFMAN_RECORD_BYTES, 0);
    memcpy(&tables[1], kDcLumaBits, 16);
    memcpy(&tables[17], kDcValues, 12);
    memcpy(&tables[JPEG_HUFFMAN_RECORD_BYTES + 1], kDcChromaBits, 16);
    memcpy(&tables[JPEG_HUFFMAN_RECORD_BYTES + 17], kDcValues, 12);
    JpegPicParams p{};
    p.bNumofDCHuffmanTable = 2;
    std::vector<uint8_t> areas[2] = {std::vector<uint8_t>(JPEG_HUFFMAN_AREA_BYTES, 0x00),
                                     std::vector<uint8_t>(JPEG_HUFFMAN_AREA_BYTES, 0xEE)};
    uint32_t bytes[2] = {}, starts[2][4] = {};
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(vpmi9_JpegBuildHuffmanArea(p, tables.data(), uint32_t(tables.size()), areas[k].data(), &bytes[k],
                                               starts[k]));
    EXPECT_EQ(bytes[0], 96u);     // 9 + 8 dwords, padded to 32 bytes
    EXPECT_EQ(starts[1][1], 9u);  // DC chrominance behind DC luminance's 9 dwords
    EXPECT_EQ(bytes[1], bytes[0]);
    EXPECT_EQ(0, memcmp(areas[0].data(), areas[1].data(), bytes[0]));
    const auto* entries = reinterpret_cast<const uint16_t*>(areas[1].data());
    EXPECT_EQ(entries[17], 0u);  // the half dword after DC luminance's 17 entries
    EXPECT_EQ(entries[33], 0u);  // and after DC chrominance's 15, at entry 18
    for (uint32_t b = 68; b < 96; ++b) EXPECT_EQ(areas[1][b], 0u) << b;  // the padding to 32 bytes
}

// A 4:2:0 picture of 176 x 144 with the standard tables.
JpegPicParams picture420() {
    JpegPicParams p{};
    p.picWidthMinus1 = p.picWidthMinus1Copy = 175;
    p.picHeightMinus1 = p.picHeightMinus1Copy = 143;
    p.mcuColumnsMinus1 = 10;
    p.mcuRowsMinus1 = 8;
    p.bBaselineFlag = 1;
    p.bNumofScans = 1;
    p.bNumofComponents = 3;
    p.bNumofBlocksPerMCU = 6;
    p.bMCUFormat = 0;
    p.bNumofDequantTable = 2;
    p.bNumofDCHuffmanTable = 2;
    p.bNumofACHuffmanTable = 2;
    const uint8_t blocks[6] = {1, 1, 1, 1, 2, 3};
    memcpy(p.blockComponent, blocks, 6);
    p.bSe = 63;
    p.bComponentParam[0] = 0;
    p.bComponentParam[1] = 1 | 1 << 2 | 1 << 4;
    p.bComponentParam[2] = 1 | 1 << 2 | 1 << 4;
    p.restartColumns = 11;
    p.restartRows = 1;
    p.hSamplingFactor0 = 2;
    p.vSamplingFactor0 = 2;
    p.samplingCode = 63;
    p.bOutputFormat = 1;
    p.restartInterval = 0xFFFF;
    return p;
}

TEST(JpegChecks, RejectedValuesAndTheirMessages) {
    struct Case {
        void (*change)(JpegPicParams&);
        const char* message;
    };
    const Case cases[] = {
        {[](JpegPicParams& p) { p.bProgressiveFlag = 1; },
         "Picture parameter pPicParam->bProgressiveFlag value :1 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bBaselineFlag = 0; },
         "Picture parameter pPicParam->bBaselineFlag value :0 is out of range, it should be in the range 1,1\n"},
        {[](JpegPicParams& p) { p.bNumofScans = 2; },
         "Picture parameter pPicParam->bNumofScans value :2 is out of range, it should be in the range 1,1\n"},
        {[](JpegPicParams& p) { p.bNumofComponents = 2; },
         "Picture parameter pPicParam->bNumofComponents value :2 is out of range, it should be in the range 1,1\n"},
        {[](JpegPicParams& p) { p.bNumofBlocksPerMCU = 8; },
         "Picture parameter pPicParam->bNumofBlocksPerMCU value :8 is out of range, it should be in the range 1,1\n"},
        {[](JpegPicParams& p) { p.bScanIndex = 1; },
         "Picture parameter pPicParam->bScanIndex value :1 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bMCUFormat = 3; },
         "Picture parameter pPicParam->bMCUFormat value :3 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bNumofDequantTable = 3; },
         "Picture parameter pPicParam->bNumofDequantTable value :3 is out of range, it should be in the range 1,2\n"},
        {[](JpegPicParams& p) { p.bNumofDCHuffmanTable = 0; },
         "Picture parameter pPicParam->bNumofDCHuffmanTable value :0 is out of range, it should be in the range "
         "1,2\n"},
        {[](JpegPicParams& p) { p.bNumofACHuffmanTable = 3; },
         "Picture parameter pPicParam->bNumofACHuffmanTable value :3 is out of range, it should be in the range "
         "1,2\n"},
        {[](JpegPicParams& p) { p.bSs = 1; },
         "Picture parameter pPicParam->bSs value :1 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bSe = 62; },
         "Picture parameter pPicParam->bSe value :62 is out of range, it should be in the range 63,63\n"},
        {[](JpegPicParams& p) { p.bAh = 1; },
         "Picture parameter pPicParam->bAh value :1 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bAl = 2; },
         "Picture parameter pPicParam->bAl value :2 is out of range, it should be in the range < 0\n"},
        {[](JpegPicParams& p) { p.bComponentParam[1] = 2 << 2; },
         "Picture parameter pPicParam->bComponentParam[1].dc_tbl_no value :2 is out of range, it should be in the "
         "range 0,1\n"},
        {[](JpegPicParams& p) { p.bComponentParam[2] = 3 << 4; },
         "Picture parameter pPicParam->bComponentParam[2].ac_tbl_no value :3 is out of range, it should be in the "
         "range 0,1\n"},
        {[](JpegPicParams& p) { p.dwStartXofFirstMCUinScan = 4; },
         "Picture parameter pPicParam->dwStartXofFirstMCUinScan value :4 is out of range, it should be in the "
         "range < 0\n"},
        {[](JpegPicParams& p) { p.dwStartYofFirstMCUinScan = 1; },
         "Picture parameter pPicParam->dwStartYofFirstMCUinScan value :1 is out of range, it should be in the "
         "range < 0\n"},
        {[](JpegPicParams& p) { p.bOutputFormat = 3; },
         "Picture parameter pPicParam->bOutputFormat value :3 is out of range, it should be in the range < 2\n"},
    };
    for (const Case& c : cases) {
        JpegPicParams p = picture420();
        c.change(p);
        const VpmParameterReject r = vpmi9_JpegCheckPictureParameters(p);
        ASSERT_TRUE(r.rejected) << c.message;
        char text[256];
        vpmi9_FormatParameterReject(r, text, sizeof text);
        EXPECT_EQ(std::string(text), c.message);
    }
    // Accepted: every MCU format but 3, one component of one block.
    for (uint8_t format : {0, 1, 2, 4, 5, 6}) {
        JpegPicParams p = picture420();
        p.bMCUFormat = format;
        EXPECT_FALSE(vpmi9_JpegCheckPictureParameters(p).rejected) << int(format);
    }
    JpegPicParams gray = picture420();
    gray.bNumofComponents = 1;
    gray.bNumofBlocksPerMCU = 1;
    EXPECT_FALSE(vpmi9_JpegCheckPictureParameters(gray).rejected);
}

TEST(JpegChecks, DecodeTimeAndMcuSizes) {
    EXPECT_EQ(vpmi9_JpegEstimateDecodeTime(5000, 0), 60000000u);
    // (5069 / 99 x 14 + 118.514) x 99 x 3 + 10,000,000.
    const uint32_t t = vpmi9_JpegEstimateDecodeTime(5069, 99);
    EXPECT_NEAR(double(t), (5069.0 / 99 * 14 + 118.514) * 99 * 3 + 1e7, 2.0);
    struct Case {
        uint32_t format, width, height;
    };
    const Case cases[] = {{0, 16, 16}, {1, 16, 8}, {2, 32, 8}, {3, 16, 16},
                          {4, 8, 8},   {5, 8, 16}, {6, 8, 8},  {7, 16, 16}};
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        vpmi9_JpegMcuSize(c.format, &w, &h);
        EXPECT_EQ(w, c.width) << c.format;
        EXPECT_EQ(h, c.height) << c.format;
    }
}

class JpegDeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_JPEG> {
protected:
    void open() {
        create(kJpegMode, 176, 144, 33, 1, 3);
        if (HasFatalFailure()) return;
        target = targets[0];
        params = picture420();
        quant.assign(256, 0);
        for (uint32_t k = 0; k < 128; ++k) quant[k] = uint8_t(k + 1);
        // DC luminance, DC chrominance, AC luminance (AC 1 repeats DC 1).
        huffman.assign(4 * JPEG_HUFFMAN_RECORD_BYTES, 0);
        auto put = [this](uint32_t t, const uint8_t* bits, const uint8_t* values, uint32_t n) {
            memcpy(&huffman[t * JPEG_HUFFMAN_RECORD_BYTES + 1], bits, 16);
            memcpy(&huffman[t * JPEG_HUFFMAN_RECORD_BYTES + 17], values, n);
        };
        uint8_t acValues[162];
        for (uint32_t k = 0; k < 162; ++k) acValues[k] = uint8_t(k);
        put(0, kDcLumaBits, kDcValues, 12);
        put(1, kDcChromaBits, kDcValues, 12);
        put(2, kAcLumaBits, acValues, 162);
        put(3, kDcChromaBits, kDcValues, 12);
    }

    uint32_t decode(uint32_t bytes) {
        setTarget(target);
        // The engine reads past the scan: the ring holds 16 bytes more.
        VPM_RESOURCE_V7Q* bits = writeBits(bytes + 16);
        return execute({
            {bits, VPM_BUFFER_BITS, 0, 0, bytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {huffman.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(huffman.size())},
            {quant.data(), VPM_BUFFER_IVQM, 1, 0, uint32_t(quant.size())},
        });
    }

    std::vector<uint32_t> words(MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t count) {
        std::vector<uint32_t> out(count);
        EXPECT_EQ(vpmi9_DownloadFromAllocation(jpeg, a, out.data(), offset, 4 * count), 0u);
        return out;
    }

    CIL2DecodeDevice_JPEG*& jpeg = dev;
    VPM_RESOURCE_V7Q* target = nullptr;
    JpegPicParams params{};
    std::vector<uint8_t> quant, huffman;
};

TEST_F(JpegDeviceTest, DescriptorCommandAndScanTail) {
    open();
    ASSERT_EQ(decode(5000), 0u);
    const VCPCommandRecord* r = jpeg->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_JPEG);
    ASSERT_EQ(r->commandCount, 1u);
    EXPECT_EQ(r->commandSize[0], 5069u);
    EXPECT_EQ(r->commandTimeout[0], vpmi9_JpegEstimateDecodeTime(5069, 11 * 9));
    EXPECT_EQ(r->parameterAllocation, &jpeg->surCmd[usedSlot]);
    EXPECT_EQ(r->renderTargetAllocation, &target->rm.pAllocation[0]);
    EXPECT_EQ(r->syncAllocation, &target->rm.pAllocation[0]);
    EXPECT_EQ(r->contextOffset, 0u);
    EXPECT_EQ(r->targetSurfaceBytes, vpmi9_SurfaceBytesNV12(176, 144)) << "output format 1";
    EXPECT_EQ(r->groupFlags, jpeg->groupFlags) << "the device's word replaces the 13";
    EXPECT_EQ(videoJobs().size(), 1u);

    MM_ALLOCATION_V7Q* bits = &bitstream->rm.pAllocation[0];
    const std::vector<uint32_t> tail = words(bits, 5000, 2);
    EXPECT_EQ(tail[0], 0u) << "four of the five zero bytes";
    EXPECT_EQ(tail[1] & 0xFF, 0u);
    EXPECT_EQ(tail[1] >> 8, 0x5A5A5Au) << "nothing further";

    const uint32_t fence = jpeg->fenceBase - 1;
    const std::vector<uint32_t> d = words(&jpeg->surCmd[usedSlot], 0, 42);
    EXPECT_EQ(d[0], 10u | 8u << 16);          // MCU columns and rows - 1
    EXPECT_EQ(d[1], 3u << 4 | 1u << 8);       // three components, one scan
    EXPECT_EQ(d[2], 0u | 5u << 4 | 1u << 8);  // format 0, six blocks, two tables
    EXPECT_EQ(d[3], 11u);                     // restart columns
    EXPECT_EQ(d[4], 1u);                      // restart rows
    EXPECT_EQ(d[5], 63u << 8);                // Ss 0, Se 63
    EXPECT_EQ(d[6], 0u | 1u << 2 | 1u << 4);  // DC tables of the components
    EXPECT_EQ(d[7], 0u | 1u << 2 | 1u << 4);  // AC tables
    EXPECT_EQ(d[8], 0u);                      // first MCU
    EXPECT_EQ(d[9], 1u | 1u << 2 | 1u << 4 | 1u << 6 | 2u << 8 | 3u << 10);
    EXPECT_EQ(pair(d, 10), addressOf(bits, 0));
    EXPECT_EQ(d[12], 5005u);
    EXPECT_EQ(d[13] & 0x7FFFFFFFu, 0x01D90002u);
    EXPECT_EQ(pair(d, 14), addressOf(&jpeg->surCmd[usedSlot], 1024));
    // DC 0 (9 dwords), DC 1 (8), AC 0, AC 1: starts in bytes.
    EXPECT_EQ(d[16], 0u);
    EXPECT_EQ(d[17], 9u * 4);
    EXPECT_EQ(d[18], 17u * 4);
    EXPECT_EQ(d[19], jpeg->huffmanStarts[3] * 4);
    EXPECT_EQ(jpeg->huffmanStarts[3] - jpeg->huffmanStarts[2] > 81, true) << "162 symbols need over 81 dwords";
    EXPECT_EQ(d[20], 0x34000000u | 1u << 3 | 1u << 18 | 1u << 20);
    EXPECT_EQ(d[21], 0x2003u);
    EXPECT_EQ(d[22], 175u | 143u << 16);
    EXPECT_EQ(d[23] % 32, 0u);
    EXPECT_EQ(d[23], ((jpeg->huffmanStarts[3] + 8) * 4 + 31) / 32 * 32);
    EXPECT_EQ(d[24], 2u | 2u << 4 | 63u << 8);
    MM_ALLOCATION_V7Q* main = &jpeg->surfInternalWriteBuf;
    VPM9_MemMan_v7q& mm = jpeg->memMan;
    EXPECT_EQ(pair(d, 26), addressOf(main, mm.GetAllocationOffset(6, 0)));
    EXPECT_EQ(pair(d, 28), addressOf(main, mm.GetAllocationOffset(7, 0)));
    EXPECT_EQ(pair(d, 30), addressOf(main, mm.GetAllocationOffset(8, 0)));
    EXPECT_EQ(d[32], 0xFFFFu);
    EXPECT_EQ(d[33], 0xFFFFFFFCu);
    EXPECT_EQ(pair(d, 34), addressOf(&target->rm.pAllocation[0], 0));
    EXPECT_EQ(d[40], 0x8C000001u | (jpeg->queueIds[1] & 31) << 7);
    EXPECT_EQ(d[41], (fence + 1) & 0xFFFF);
    // The quantisation tables at byte 256, the trees at 1,024.
    const std::vector<uint32_t> q = words(&jpeg->surCmd[usedSlot], 256, 32);
    EXPECT_EQ(q[0], 0x04030201u);
    EXPECT_EQ(q[31], 0x807F7E7Du);
    const std::vector<uint32_t> h = words(&jpeg->surCmd[usedSlot], 1024, 2);
    EXPECT_EQ(h[0], 0x2001u);
    EXPECT_EQ(h[1], 0x0000u | 0x1404u << 16);
}

TEST_F(JpegDeviceTest, QuantisationTableRepairAndRefusals) {
    open();
    // The repaired picture names one table, but its chroma components still
    // select the second: the engine refuses to decode with a table it was
    // not given.
    expectStops({"picture word 20: component 1 selects quantisation table 1 of 1"});
    vpmi9_JpegResetRepairMessage();
    // A second table of zeros: decoded as one table.
    memset(&quant[64], 0, 64);
    ASSERT_EQ(decode(800), 0u);
    EXPECT_EQ(params.bNumofDequantTable, 1u) << "the front end's record is repaired";
    const std::vector<uint32_t> d = words(&jpeg->surCmd[usedSlot], 8, 1);
    EXPECT_EQ(d[0] >> 8 & 3, 0u);
    // No table at all: refused with the repaired count.
    params.bNumofDequantTable = 2;
    memset(quant.data(), 0, quant.size());
    EXPECT_EQ(decode(800), 1u);
    // A matrix buffer shorter than the tables named: refused before reading.
    quant.assign(64, 9);
    params.bNumofDequantTable = 2;
    EXPECT_EQ(decode(800), 1u);
    EXPECT_EQ(params.bNumofDequantTable, 2u);
    // Huffman tables the record names but the buffer does not hold.
    quant.assign(256, 3);
    huffman.resize(3 * JPEG_HUFFMAN_RECORD_BYTES);
    EXPECT_EQ(decode(800), 1u);
    EXPECT_EQ(videoJobs().size(), 1u);
    EXPECT_EQ(jpeg->GetModeName(), std::string("VPM9_DECODE_JPEG \r\n"));
}

// The mend: a picture without quantisation or Huffman tables reads none, not
// the released tables of the picture before.
TEST_F(JpegDeviceTest, APictureWithoutItsTables) {
    open();
    ASSERT_EQ(decode(800), 0u);
    const std::vector<uint8_t> kept = quant;
    quant = std::vector<uint8_t>();
    huffman = std::vector<uint8_t>();
    setTarget(target);
    EXPECT_EQ(execute({{writeBits(816), VPM_BUFFER_BITS, 0, 0, 800}, {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params}}),
              1u)
        << "no quantisation table";
    EXPECT_EQ(execute({{writeBits(816), VPM_BUFFER_BITS, 0, 0, 800},
                       {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                       {const_cast<uint8_t*>(kept.data()), VPM_BUFFER_IVQM, 1, 0, uint32_t(kept.size())}}),
              1u)
        << "no Huffman table";
    EXPECT_EQ(videoJobs().size(), 1u);
}

TEST_F(JpegDeviceTest, AFailedSetUpFailsThePictureAndTheNextOneTriesAgain) {
    open();
    simGpuFailCall("qvCreateAllocation", 3, svctest::kInjected);
    EXPECT_NE(decode(800), 0u);
    EXPECT_EQ(jpeg->resourcesReady, 0u);
    EXPECT_TRUE(videoJobs().empty());
    ASSERT_EQ(decode(800), 0u);
    EXPECT_EQ(jpeg->resourcesReady, 1u);
    EXPECT_EQ(videoJobs().size(), 1u);
    // One DC and one AC table: directory entries 1 and 3 stay 0.
    params.bNumofDCHuffmanTable = params.bNumofACHuffmanTable = 1;
    memcpy(&huffman[JPEG_HUFFMAN_RECORD_BYTES], &huffman[2 * JPEG_HUFFMAN_RECORD_BYTES], JPEG_HUFFMAN_RECORD_BYTES);
    params.bComponentParam[1] = params.bComponentParam[2] = 1;
    ASSERT_EQ(decode(800), 0u);
    const std::vector<uint32_t> d = words(&jpeg->surCmd[usedSlot], 16 * 4, 4);
    EXPECT_EQ(d, (std::vector<uint32_t>{0, 0, 9 * 4, 0}));
}

}  // namespace
