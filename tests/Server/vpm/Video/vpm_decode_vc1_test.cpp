// The VC-1 decode device on the simulated GPU: the range checks with their
// messages, a picture in macroblock units rewritten to pixels, the header
// block, the first-pass and slice blocks with their commands for one and
// for three slices, the growth of the command allocation, and refused
// pictures.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_decode_vc1.h"
#include "decode_device_fixture.h"
#include "core/server/server_v7q.h"

namespace {

constexpr VPM_GUID kVc1Mode = {0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

DXVA_PictureParameters picture(bool pixels) {
    DXVA_PictureParameters p{};
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0xFFFF;
    p.wPicWidthInMBminus1 = pixels ? 175 : 10;
    p.wPicHeightInMBminus1 = pixels ? 143 : 8;
    p.bMacroblockWidthMinus1 = p.bMacroblockHeightMinus1 = 15;
    p.bBlockWidthMinus1 = p.bBlockHeightMinus1 = p.bBPPminus1 = 7;
    p.bPicStructure = 3;
    p.bPicIntra = 1;
    p.bBidirectionalAveragingMode = pixels ? 0x08 : 0x80;
    p.bChromaFormat = 1;
    p.bPicDeblocked = 2;
    p.bPicDeblockConfined = 4;
    return p;
}

TEST(Vc1Blocks, CheckRejectsOutOfRangeValuesWithTheirMessage) {
    const VpmPictureLimits limits{176, 144, 176, 144, 1, 1, 1, false};
    struct Case {
        bool pixels;
        void (*change)(DXVA_PictureParameters&);
        const char* message;
    };
    const Case cases[] = {
        {true, [](DXVA_PictureParameters& p) { p.wPicWidthInMBminus1 = 3840; },
         "Picture parameter PicWidthInMB value :241 is out of range, it should be in the range 0,11\n"},
        {false, [](DXVA_PictureParameters& p) { p.wDeblockedPictureIndex = 1; },
         "Picture parameter pPicParam->wDeblockedPictureIndex value :1 is out of range, it should be in the range "
         "< 0\n"},
        {false, [](DXVA_PictureParameters& p) { p.bMacroblockWidthMinus1 = 7; },
         "Picture parameter pPicParam->bMacroblockWidthMinus1 value :7 is out of range, it should be in the range "
         "15,15\n"},
        {false, [](DXVA_PictureParameters& p) { p.bBPPminus1 = 9; },
         "Picture parameter pPicParam->bBPPminus1 value :9 is out of range, it should be in the range 7,7\n"},
        {false, [](DXVA_PictureParameters& p) { p.bPicStructure = 0; },
         "Picture parameter pPicParam->bPicStructure value :0 is out of range, it should be in the range 1,3\n"},
        {false, [](DXVA_PictureParameters& p) { p.bBidirectionalAveragingMode |= 1; },
         "Picture parameter (pPicParam->bBidirectionalAveragingMode & 3) value :1 is out of range, it should be in "
         "the range 0,0\n"},
        {false, [](DXVA_PictureParameters& p) { p.bChromaFormat = 2; },
         "Picture parameter pPicParam->bChromaFormat value :2 is out of range, it should be in the range 1,1\n"},
        {false, [](DXVA_PictureParameters& p) { p.bRcontrol = 2; },
         "Picture parameter pPicParam->bRcontrol value :2 is out of range, it should be in the range < 1\n"},
        {false, [](DXVA_PictureParameters& p) { p.bPicDeblocked = 8; },
         "Picture parameter (((pPicParam->bPicDeblocked) >> 0) & 0xf) value :8 is out of range, it should be in the "
         "range 0,0\n"},
        {false, [](DXVA_PictureParameters& p) { p.bPicBinPB = 4; },
         "Picture parameter pPicParam->bPicBinPB value :4 is out of range, it should be in the range < 3\n"},
        {false, [](DXVA_PictureParameters& p) { p.bMV_RPS = 1; },
         "Picture parameter pPicParam->bMV_RPS value :1 is out of range, it should be in the range < 0\n"},
    };
    for (const Case& c : cases) {
        DXVA_PictureParameters p = picture(c.pixels);
        c.change(p);
        const VpmParameterReject r = vpmi9_Vc1CheckPictureParameters(p, limits);
        ASSERT_TRUE(r.rejected) << c.message;
        char text[256];
        vpmi9_FormatParameterReject(r, text, sizeof text);
        EXPECT_EQ(std::string(text), c.message);
    }
    // Size-field bounds of the two modes, the size checks skipped.
    VpmPictureLimits script = limits;
    script.scriptDriven = true;
    struct Bound {
        bool pixels;
        uint16_t width, height;
        bool rejected;
        const char* name;
        int32_t bound;
    };
    const Bound bounds[] = {
        {true, 3839, 2159, false, nullptr, 0},
        {true, 3840, 2159, true, "pPicParam->wPicWidthInMBminus1", 3839},
        {true, 3839, 2160, true, "pPicParam->wPicHeightInMBminus1", 2159},
        {false, 239, 134, false, nullptr, 0},
        {false, 240, 134, true, "pPicParam->wPicWidthInMBminus1", 239},
        {false, 239, 135, true, "pPicParam->wPicHeightInMBminus1", 134},
    };
    for (const Bound& b : bounds) {
        DXVA_PictureParameters p = picture(b.pixels);
        p.wPicWidthInMBminus1 = b.width;
        p.wPicHeightInMBminus1 = b.height;
        const VpmParameterReject r = vpmi9_Vc1CheckPictureParameters(p, script);
        EXPECT_EQ(r.rejected, b.rejected) << b.width << " " << b.height;
        if (b.rejected) {
            EXPECT_EQ(std::string(r.name), b.name);
            EXPECT_EQ(r.high, b.bound);
        }
    }
    for (uint8_t nibble : {0, 2, 4, 6, 12, 14}) {
        DXVA_PictureParameters p = picture(false);
        p.bPicDeblocked = nibble;
        EXPECT_FALSE(vpmi9_Vc1CheckPictureParameters(p, limits).rejected) << int(nibble);
    }
}

TEST(Vc1Blocks, GeometryFlagWordGrowthAndDecodeTime) {
    DXVA_PictureParameters p = picture(true);
    p.wPicWidthInMBminus1 = 1919;
    p.wPicHeightInMBminus1 = 1079;
    Vc1PictureInfo info = vpmi9_Vc1PictureInfo(p);
    EXPECT_EQ(info.widthMb, 120u);
    EXPECT_EQ(info.heightMb, 68u);
    EXPECT_EQ(info.rows, 68u);
    p.bPicStructure = 1;
    EXPECT_EQ(vpmi9_Vc1PictureInfo(p).rows, 34u) << "a field of 1,080 lines";
    // Every source bit of the flag word once.
    p.bPicIntra = 0;
    p.bPicBackwardPrediction = 1;
    p.bPicDeblocked = 0x40;
    p.bPicOverflowBlocks = 0xFF;
    p.bPicSpatialResid8 = 0xFF;
    p.bPicDeblockConfined = 0xFF;
    info = vpmi9_Vc1PictureInfo(p);
    EXPECT_EQ(vpmi9_Vc1FlagWord(p, info), 0xFFFFu | 7u << 16 | 1u << 19 | 2u << 20 | 1u << 23 | 3u << 24 | 3u << 30);
    struct Case {
        uint32_t units, slices, grown;
    };
    // The larger of twice the old size and two units a slice plus two.
    const Case cases[] = {{200, 99, 200}, {200, 100, 400}, {400, 300, 800}, {400, 500, 1002}};
    for (const Case& c : cases) EXPECT_EQ(vpmi9_Vc1CommandUnits(c.units, c.slices), c.grown) << c.slices;
    EXPECT_EQ(vpmi9_Vc1EstimateDecodeTime(320, 0), 60000000u);
    EXPECT_NEAR(double(vpmi9_Vc1EstimateDecodeTime(5000, 99)), (5000.0 / 99 * 20.978 + 280.93) * 99 * 3 + 1e7, 4.0);
}

class Vc1DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_VC1> {
protected:
    void open() {
        create(kVc1Mode, 176, 144, 8, 2);
        if (HasFatalFailure()) return;
        slices.assign(1, DXVA_SliceInfo{});
        slices[0].wNumberMBsInSlice = 99;
    }
    uint32_t decode(uint32_t t, uint32_t bytes, int forward = -1) {
        setTarget(targets[t]);
        if (forward >= 0) setTarget(targets[uint32_t(forward)], reference(0));
        VPM_RESOURCE_V7Q* bits = writeBits(bytes);
        return execute({
            {bits, VPM_BUFFER_BITS, 0, 0, bytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {slices.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slices.size() * sizeof(DXVA_SliceInfo))},
        });
    }
    std::vector<uint32_t> words(uint32_t offset, uint32_t count) {
        std::vector<uint32_t> out(count);
        EXPECT_EQ(vpmi9_DownloadFromAllocation(vc1, &vc1->surCmd[usedSlot], out.data(), offset, 4 * count), 0u);
        return out;
    }

    CIL2DecodeDevice_VC1*& vc1 = dev;
    DXVA_PictureParameters params{};
    std::vector<DXVA_SliceInfo> slices;
};

TEST_F(Vc1DeviceTest, OnePictureInMacroblockUnits) {
    open();
    params = picture(false);
    ASSERT_EQ(decode(0, 1000), 0u);
    EXPECT_EQ(uint32_t(params.wPicWidthInMBminus1), 175u) << "rewritten to pixels in the front end's record";
    EXPECT_EQ(uint32_t(params.wPicHeightInMBminus1), 143u);
    const VCPCommandRecord* r = vc1->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_VC1);
    ASSERT_EQ(r->commandCount, 2u);
    EXPECT_EQ(r->commandOffset[0], 0u);  // the first pass of the last slice: 320 bytes
    EXPECT_EQ(r->commandSize[0], 320u);
    EXPECT_EQ(r->commandParameterOffset[0], 2048u);
    EXPECT_EQ(r->commandTimeout[0], 60000000u);
    EXPECT_EQ(r->commandOffset[1], 0u);  // the slice pass: the whole slice + 1
    EXPECT_EQ(r->commandSize[1], 1001u);
    EXPECT_EQ(r->commandParameterOffset[1], 4096u);
    EXPECT_EQ(r->commandTimeout[1], vpmi9_Vc1EstimateDecodeTime(1001, 99));
    EXPECT_EQ(r->pictureStructureKind, 0u);
    EXPECT_EQ(r->targetSurfaceBytes, vpmi9_SurfaceBytesNV12(176, 144));
    EXPECT_EQ(vc1->workBufferWaitPending, 0u) << "the first picture waited for the cleared work buffer";
    // The wait flushes the video engine once, then the picture goes out.
    EXPECT_EQ(videoJobs().size(), 2u);

    MM_ALLOCATION_V7Q* main = &vc1->surfInternalWriteBuf;
    VPM9_MemMan_v7q& mm = vc1->memMan;
    const uint32_t g = 11 * (9 + 1), U = g * 32;
    const std::vector<uint32_t> h = words(0, 44);
    EXPECT_EQ(pair(h, 0), addressOf(&bitstream->rm.pAllocation[0], 0));
    EXPECT_EQ(pair(h, 2), addressOf(main, mm.GetAllocationOffset(4, 0)));
    EXPECT_EQ(pair(h, 4), addressOf(main, mm.GetAllocationOffset(9, 0) + U));
    EXPECT_EQ(pair(h, 8), addressOf(main, mm.GetAllocationOffset(9, 0) + U)) << "intra: type 9";
    EXPECT_EQ(pair(h, 12), addressOf(&vc1->SurVc1VlcTables, 0));
    EXPECT_EQ(pair(h, 14), addressOf(&vc1->SurVc1VldTable, 0));
    EXPECT_EQ(pair(h, 22), addressOf(&targets[0]->rm.pAllocation[0], 0, 72));
    EXPECT_EQ(h[35], mm.GetAllocationOffset(9, 0));
    EXPECT_EQ(pair(h, 42), addressOf(&vc1->surCmd[usedSlot], 0));
    EXPECT_EQ(mm.GetBufferSize(12), 262144u);

    const std::vector<uint32_t> f = words(2048, 67);  // the first-pass block of the only slice
    EXPECT_EQ(f[1], 0u);
    EXPECT_EQ(f[2], 0u);
    EXPECT_EQ(f[9], vc1->frameCount - 1);
    EXPECT_EQ(f[14], 0xFFFFu);
    EXPECT_EQ(f[16] & 0x7DFFFFFFu, 0x01D90002u);
    EXPECT_EQ(f[21], 8u);  // 9 rows - 1
    EXPECT_EQ(f[30], 0xFFFFFFFFu);
    EXPECT_EQ(f[66], 4u * 11 * 9);
    const std::vector<uint32_t> s = words(4096, 66);  // the slice block
    EXPECT_EQ(s[1], 0u);
    EXPECT_EQ(s[3], 1001u << 8);
    EXPECT_EQ(s[4], 0u) << "intra, no flags";
    EXPECT_EQ(s[5], 176u << 12 | 144u);
    EXPECT_EQ(s[8], 3u | 3u << 8 | 2u << 16 | 0u << 24);  // 11 / 3, 9 / 3, 11 mod 3, 9 mod 3
    EXPECT_EQ(s[13], 0u);
    EXPECT_EQ(s[14], 0u);
    EXPECT_EQ(s[21], 8u);
    EXPECT_EQ(s[23], 0xFFu);
    EXPECT_EQ(s[30], 1u);
    EXPECT_EQ(s[32], 99u);
    EXPECT_EQ(s[33], 1u);
    EXPECT_EQ(s[64], 0x8C000001u | (vc1->queueIds[1] & 31) << 7);
}

TEST_F(Vc1DeviceTest, ThreeSlicesOfAPredictedPictureInPixels) {
    open();
    params = picture(true);
    ASSERT_EQ(decode(0, 800), 0u);
    params.bPicIntra = 0;
    params.bPicOBMC = 0x9B;
    params.wForwardRefPictureIndex = 0;
    slices.assign(3, DXVA_SliceInfo{});
    slices[1].dwSliceDataLocation = 100;
    slices[1].bStartCodeBitOffset = 8 * 2 + 5;
    slices[2].dwSliceDataLocation = 600;
    ASSERT_EQ(decode(1, 800, 0), 0u);
    const VCPCommandRecord* r = vc1->commandRecord;
    ASSERT_EQ(r->commandCount, 6u);
    const uint32_t offsets[6] = {100, 600, 600, 0, 100, 600}, sizes[6] = {320, 200, 320, 101, 501, 201};
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(r->commandOffset[c], offsets[c]) << c;
        EXPECT_EQ(r->commandSize[c], sizes[c]) << c;
        EXPECT_EQ(r->commandParameterOffset[c], 2048u * (c + 1)) << c;
    }
    EXPECT_EQ(r->pictureStructureKind, 1u) << "pixel-size mode";
    const std::vector<uint32_t> h = words(0, 24);
    EXPECT_EQ(pair(h, 18), addressOf(&targets[0]->rm.pAllocation[0], 0, 72)) << "forward in both reference slots";
    EXPECT_EQ(pair(h, 20), addressOf(&targets[0]->rm.pAllocation[0], 0, 72));
    const std::vector<uint32_t> f0 = words(2048, 32);
    EXPECT_EQ(f0[2], 102u) << "slice 1's byte";
    EXPECT_EQ(f0[3], 320u << 8 | 5u);
    EXPECT_EQ(f0[8], 3u * 2048);
    const std::vector<uint32_t> s1 = words(2048 * 5, 34);
    EXPECT_EQ(s1[1], 1u);
    EXPECT_EQ(s1[2], 102u);
    EXPECT_EQ(s1[3], 501u << 8 | 5u);
    EXPECT_EQ((s1[4] >> 20) & 7, 1u) << "a forward-predicted picture";
    EXPECT_EQ(s1[4] >> 24 & 3, 3u) << "pixel-size mode";
    EXPECT_EQ(s1[5] >> 25 & 1, 1u);
    EXPECT_EQ(s1[23], 0u) << "forward index 0";
    EXPECT_EQ(s1[24], 0xFFu) << "no backward reference";
    EXPECT_EQ(s1[31], 20u);
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(&targets[1]->rm, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->vc1RangeMap, 0x9Bu) << "the range mapping travels with the surface";
    EXPECT_EQ(videoJobs().size(), 3u);
}

TEST_F(Vc1DeviceTest, GrowthFailuresAndRefusedPictures) {
    open();
    params = picture(true);
    // The one-time buffers: the picture fails, the next one makes them.
    simGpuFailCall("qvCreateAllocation", 2, svctest::kInjected);
    EXPECT_NE(decode(0, 800), 0u);
    EXPECT_EQ(vc1->buffersCreated, 0u);
    ASSERT_EQ(decode(0, 800), 0u);
    // 100 slices grow the slot to 400 units; a failed growth leaves the
    // slot without its allocation, and the slot's next picture makes it.
    const uint32_t slot = vc1->frameSlot;
    slices.assign(100, DXVA_SliceInfo{});
    for (uint32_t k = 0; k < 100; ++k) slices[k].dwSliceDataLocation = 8 * k;
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    EXPECT_NE(decode(0, 1000), 0u);
    EXPECT_EQ(vc1->surCmd[slot].hAllocation, nullptr);
    EXPECT_EQ(vc1->surCmdUnits[slot], 400u);
    slices.assign(1, DXVA_SliceInfo{});
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS && vc1->frameSlot != slot; ++k) ASSERT_EQ(decode(0, 800), 0u);
    ASSERT_EQ(decode(0, 800), 0u);
    EXPECT_GE(vc1->surCmd[slot].desc.size, 400u * 2048);
    const size_t jobs = videoJobs().size();
    // A slice past the bitstream, slices out of order, more slices than
    // the submission takes: refused before anything is written.
    slices[0].dwSliceDataLocation = 800;
    EXPECT_EQ(decode(0, 800), 1u);
    slices.assign(2, DXVA_SliceInfo{});
    slices[0].dwSliceDataLocation = 50;
    EXPECT_EQ(decode(0, 800), 1u);
    slices.assign(257, DXVA_SliceInfo{});
    EXPECT_EQ(decode(0, 800), 1u);
    EXPECT_EQ(videoJobs().size(), jobs);
    EXPECT_EQ(vc1->GetModeName(), std::string("DXVADDI_ModeVC1_VLD \r\n"));
}

}  // namespace
