// The H.263 decode device: the control and mode words of the picture kinds,
// the picture checks with their messages, and the device on the simulated
// GPU with hand-built pictures: one complete block per slice (the words the
// overlapping address pairs leave, the coding table), one command per
// slice, the slot's command allocation growing with the slices, and the
// pictures the device refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_h263.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

constexpr VPM_GUID kH263Mode = {0x45e9769f, 0x472d, 0x6e20, {0xbc, 0x09, 0x9e, 0xbf, 0x46, 0xf5, 0x61, 0x0b}};

H263PicParams picture() {
    H263PicParams p{};
    p.wDecodedBPictureIndex = p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0xFFFF;
    p.wPicWidthInMBminus1 = 21;  // CIF
    p.wPicHeightInMBminus1 = 17;
    p.bMacroblockWidthMinus1 = p.bMacroblockHeightMinus1 = 15;
    p.bBlockWidthMinus1 = p.bBlockHeightMinus1 = p.bBPPminus1 = 7;
    p.bQuant = 10;
    p.bQuantB = 2;
    p.bDecTR = 40;
    p.bFwdRefTR = 38;
    p.bDecTRB = 1;
    return p;
}

TEST(H263Blocks, KindsControlAndModeWords) {
    H263PicParams p = picture();
    struct Kind {
        uint8_t intra, binPb, backward;
        uint32_t kind, modeKindBits;
    };
    const Kind kinds[] = {{1, 0, 0, 0, 16}, {0, 0, 1, 1, 48}, {0, 0, 0, 2, 32}, {0, 1, 0, 3, 0}, {0, 2, 1, 4, 0}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        p.bPicIntra = k.intra;
        p.bPicBinPB = k.binPb;
        p.bPicBackwardPrediction = k.backward;
        p.bPicDeblocked = p.bPicOBMC = p.bAlternateVLC = 1;
        EXPECT_EQ(vpmi9_H263PictureKind(p), k.kind);
        const uint32_t control = vpmi9_H263ControlWord(p, 0, 1);
        EXPECT_EQ(control & 7u, k.kind);
        EXPECT_EQ(control >> 16 & 1u, k.kind >= 2 ? 1u : 0u) << "overlapped motion compensation";
        EXPECT_EQ(control >> 18 & 1u, k.kind != 1 ? 1u : 0u) << "deblocking";
        EXPECT_EQ(control >> 23 & 1u, k.kind >= 1 ? 1u : 0u) << "alternative inter VLC";
        EXPECT_EQ(vpmi9_H263ModeWord(p),
                  0x3B000000u + k.modeKindBits + (k.kind != 1 ? 1u << 12 : 0) + (k.kind >= 2 ? 8u : 0));
    }
    p = picture();
    EXPECT_EQ(vpmi9_H263ControlWord(p, 0, 2), 2u | 10u << 6 | 7u << 11 | 1u << 28) << "slice 0 of 2";
    EXPECT_EQ(vpmi9_H263ControlWord(p, 1, 2) >> 28, 2u) << "the last slice";
    p.controlAddend = 3;
    EXPECT_EQ(vpmi9_H263ControlWord(p, 1, 3), 2u + 24u + (10u << 6) + (7u << 11)) << "a sum, not an or";
    struct SizeClass {
        uint16_t heightMinus1;
        uint32_t sizeClass;
    };
    for (const SizeClass& s : {SizeClass{24, 0}, SizeClass{25, 1}, SizeClass{49, 1}, SizeClass{50, 2}}) {
        p.wPicHeightInMBminus1 = s.heightMinus1;
        EXPECT_EQ(vpmi9_H263ControlWord(p, 1, 3) >> 26 & 3u, s.sizeClass) << s.heightMinus1;
    }
}

class H263DeviceTest
    : public vpmtest::DecodeDeviceTest<CIL2DecodeDevice_H263, H263PicParams, DXVA_SliceInfo, DXVA_QmatrixData> {
protected:
    void SetUp() override {
        DecodeDeviceTest::SetUp();
        create(kH263Mode, 352, 288, 36);
        params = picture();
    }
    static DXVA_SliceInfo slice(uint16_t x, uint16_t y, uint32_t at, uint32_t bits, uint8_t bitOffset = 0) {
        DXVA_SliceInfo s{};
        s.wHorizontalPosition = x;
        s.wVerticalPosition = y;
        s.dwSliceDataLocation = at;
        s.dwSliceBitsInBuffer = bits;
        s.bStartCodeBitOffset = bitOffset;
        return s;
    }
    const VCPCommandRecord& record() { return *dev->commandRecord; }
};

TEST_F(H263DeviceTest, APPictureOfTwoSlices) {
    // The blocks as the device writes them (the engine writes its addresses
    // over some words again when the picture runs).
    server->video.VideoCmdFlag = 0;
    slices = {slice(0, 0, 0, 8000, 3), slice(5, 9, 1100, 4000)};
    ASSERT_EQ(decode(0, 2000, 1), 0u);
    const VCPCommandRecord& r = record();
    ASSERT_EQ(r.commandCount, 2u);
    EXPECT_EQ(r.commandOffset[1], 1100u);
    EXPECT_EQ(r.commandSize[0], (8000u + 3 + 8) >> 3);
    EXPECT_EQ(r.commandSize[1], 501u);
    EXPECT_EQ(r.commandParameterOffset[1], 384u);
    EXPECT_EQ(r.commandTimeout[0], 60000000u);
    EXPECT_EQ(r.pictureStructureKind, 1u);

    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 2 * 96);
    const uint32_t* b0 = d.data();
    const uint32_t* b1 = d.data() + 96;
    EXPECT_EQ(b0[2], 3u | 1001u << 8) << "the bit offset and the bytes over the bitstream address";
    EXPECT_EQ(b0[3], addressOf(&bitstream->rm.pAllocation[0], 0)[1]);
    EXPECT_EQ(b0[4], addressOf(&dev->sur4KBuf, 0)[0]) << "the 4K table over the size word";
    EXPECT_EQ(b0[5], vpmi9_H263ControlWord(params, 0, 2));
    EXPECT_EQ(b0[5] >> 28, 1u);
    EXPECT_EQ(pair(d, 6), addressOf(&dev->H263TableAllocation, 0));
    EXPECT_EQ(b0[8], 22u | 18u << 16);
    EXPECT_EQ(b0[9], 22u * 9 + 5) << "macroblocks up to the next slice";
    EXPECT_EQ(b1[9], 22u * (18 - 9) - 5) << "the last slice runs to the end";
    const uint32_t motion = dev->memMan.GetAllocationOffset(9, 0);
    EXPECT_EQ(pair(d, 10), addressOf(&dev->surfInternalWriteBuf, motion));
    EXPECT_EQ(b0[14], 40u);
    EXPECT_EQ(b0[15], 38u);
    EXPECT_EQ(b0[16], 1u);
    EXPECT_EQ(b0[21], vpmi9_H263ModeWord(params));
    EXPECT_EQ(pair(d, 22), addressOf(&dev->surfInternalWriteBuf, dev->memMan.GetAllocationOffset(11, 0)));
    EXPECT_EQ(pair(d, 24), addressOf(pictureOf(1), 0, 72)) << "no backward picture: G is the forward one";
    EXPECT_EQ(b0[26], addressOf(pictureOf(0), 0)[0]);
    EXPECT_EQ(b0[27], 0u) << "no B picture";
    EXPECT_EQ(b0[28] & 0x01FFFFFFu, 0x01D90002u);
    EXPECT_EQ(b0[29], 0u);
    EXPECT_EQ(b0[30], 0u) << "no end signal in the first slice";
    EXPECT_EQ(pair(std::vector<uint32_t>(b1, b1 + 96), 30), addressOf(&dev->tableAllocation, 32 * dev->queueIds[3]));
    EXPECT_EQ(pair(d, 32), addressOf(pictureOf(0), 0, 72)) << "the render target's first sub-resource";
    EXPECT_EQ(pair(d, 48), addressOf(&dev->surfInternalWriteBuf, dev->memMan.GetAllocationOffset(2, 0)));
    EXPECT_EQ(b0[50], 40u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(b1);
    EXPECT_EQ(0, memcmp(bytes + 256, kH263CodingTable, sizeof kH263CodingTable));
    EXPECT_EQ(kH263CodingTable[0x20 + 9], 0x58);
    EXPECT_EQ(kH263CodingTable[48], 0xCC);
}

TEST_F(H263DeviceTest, BPicturesAndTheCommandSpace) {
    params.bPicBackwardPrediction = 1;
    slices = {slice(0, 0, 0, 800)};
    ASSERT_EQ(decode(0, 200, 1, 2), 0u);
    std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 96);
    EXPECT_EQ(d[14], 0u) << "the backward index";
    EXPECT_EQ(d[16], 2u) << "bDecTR - bFwdRefTR";
    EXPECT_EQ(d[21] & 0xFFu, 48u);
    EXPECT_EQ(pair(d, 24), addressOf(pictureOf(2), 0, 72));
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{11});

    // 199 slices fit the first 200 blocks; 200 grow them to 400.
    params = picture();
    for (uint32_t n : {199u, 200u}) {
        slices.clear();
        for (uint32_t i = 0; i < n; ++i) slices.push_back(slice(uint16_t(i % 22), uint16_t(i / 22), 10 * i, 72));
        const uint32_t slot = dev->frameSlot;
        ASSERT_EQ(decode(0, 4000), 0u);
        EXPECT_EQ(dev->surCmdBlocks[slot], n == 199 ? 200u : 400u);
        EXPECT_EQ(record().commandCount, n);
    }
    // Fewer than 22 bytes of slice control: no command, the record still goes.
    slices.clear();
    const size_t before = videoJobs().size();
    setTarget(targets[0]);
    VPM_RESOURCE_V7Q* bits = writeBits(100);
    uint8_t shortControl[10] = {};
    EXPECT_EQ(execute({{bits, VPM_BUFFER_BITS, 0, 0, 100},
                       {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                       {shortControl, VPM_BUFFER_SLCT, 1, 0, sizeof shortControl}}),
              0u);
    EXPECT_EQ(record().commandCount, 0u);
    EXPECT_GE(videoJobs().size(), before);
    EXPECT_EQ(dev->ReferenceDecode(), 0u);
}

TEST_F(H263DeviceTest, PicturesTheChecksRefuse) {
    struct Case {
        const char* what;
        void (*change)(H263PicParams&);
        const char* message;
    };
    const Case cases[] = {
        {"width", [](H263PicParams& p) { p.wPicWidthInMBminus1 = 22; },
         "PicWidthInMB value :23 is out of range, it should be in the range 22,22"},
        {"B picture index", [](H263PicParams& p) { p.wDecodedBPictureIndex = 1; },
         "wDecodedBPictureIndex value :1 is out of range, it should be in the range < 0"},
        {"macroblock width", [](H263PicParams& p) { p.bMacroblockWidthMinus1 = 14; },
         "bMacroblockWidthMinus1 value :14 is out of range, it should be in the range 15,15"},
        {"TRB", [](H263PicParams& p) { p.bDecTRB = 31; },
         "bDecTRB value :31 is out of range, it should be in the range < 30"},
        {"quant B", [](H263PicParams& p) { p.bQuantB = 4; }, "bQuantB value :4"},
        {"PB 3", [](H263PicParams& p) { p.bPicBinPB = 3; },
         "bPicBinPB value :3 is out of range, it should be in the range < 2"},
        {"advanced prediction", [](H263PicParams& p) { p.bAdvancedPred = 2; }, "bAdvancedPred value :2"},
        {"improved PB accepted", [](H263PicParams& p) { p.bPicBinPB = 2; }, nullptr},
    };
    slices = {slice(0, 0, 0, 80)};
    ASSERT_EQ(decode(0, 100), 0u);
    qv_set_log_level(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H263PicParams p = picture();
        c.change(p);
        testing::internal::CaptureStderr();
        const uint32_t result = dev->CheckPictureParameters(&p);
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

// The mends: more slices than a submission holds, and slices the engine
// would fetch past the bitstream, are refused before anything is built.
TEST_F(H263DeviceTest, SlicesTheDeviceRefuses) {
    slices.assign(VCP_MAX_COMMANDS + 1, slice(0, 0, 0, 8));
    EXPECT_EQ(decode(0, 100), 1u);
    slices = {slice(0, 0, 0, 800), slice(0, 9, 150, 800)};
    EXPECT_EQ(decode(0, 200), 1u) << "the second slice ends at byte 251";
    slices = {slice(0, 0, 0xFFFFFFF0u, 800)};
    EXPECT_EQ(decode(0, 200), 1u);
    EXPECT_TRUE(videoJobs().empty());
}

}  // namespace
