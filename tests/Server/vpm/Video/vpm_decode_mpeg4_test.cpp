// The MPEG-4 part 2 decode device: what its blocks derive from a picture
// (ratios, kinds, times, growth, the checks with their messages), and the
// device on the simulated GPU: pictures handed over as the VDPAU front end
// hands them (picture record, matrices and video-packet entries in CPU
// memory, the bitstream in the device's ring), the picture block and one
// block per packet in the slot's SurCmd, and one job of kind 1 per picture
// with one fetch per packet.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_mpeg4.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "decode_device_fixture.h"
#include "stream_fixture.h"
#include "core/server/server_v7q.h"

namespace {

constexpr VPM_GUID kMpeg4Mode = {0x1b81be05, 0x11d3, 0xa0c7, {0xc0, 0x00, 0x84, 0xb9, 0xc5, 0x73, 0x2e, 0x4f}};

DXVA_PicParams_MPEG4Part2 picture(uint16_t width, uint16_t height) {
    DXVA_PicParams_MPEG4Part2 p{};
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0xFFFF;
    p.wPicWidth = width;
    p.wPicHeight = height;
    p.bMacroblockWidthMinus1 = p.bMacroblockHeightMinus1 = 15;
    p.bBlockWidthMinus1 = p.bBlockHeightMinus1 = p.bBPPminus1 = 7;
    p.bPicStructure = 3;
    p.bFlags = MPEG4_PIC_ALWAYS;
    return p;
}

uint16_t vopWord(uint32_t codingType, uint32_t forward, uint32_t backward, uint32_t threshold) {
    return uint16_t(codingType << MPEG4_VOP_CODING_TYPE_SHIFT | backward << MPEG4_VOP_FCODE_BACKWARD_SHIFT |
                    forward << MPEG4_VOP_FCODE_FORWARD_SHIFT | threshold << MPEG4_VOP_INTRA_DC_VLC_THR_SHIFT);
}

TEST(Mpeg4Blocks, RatiosKindsTimesAndCommandSpace) {
    struct Ratio {
        int64_t num, den;
        uint32_t value;
    };
    const Ratio ratios[] = {
        {1, 4, 4194304},  // a B-VOP one quarter of the way
        {1, 0, 0},        // no distance
        {-2, 4, 0},       // negative: nothing
        {3, 2, 25165824},
        {2, 3, 11184811},  // the quotient is rounded to single precision first (not 11184810)
        {int64_t(INT32_MIN) - 1, int64_t(INT32_MIN) - 1, 16777216},  // the neighbour of a distance at its end
    };
    for (const Ratio& r : ratios) EXPECT_EQ(vpmi9_Mpeg4Ratio(r.num, r.den), r.value) << r.num << "/" << r.den;

    EXPECT_EQ(vpmi9_Mpeg4PictureKind(vopWord(0, 0, 0, 0)), 1u);  // I
    EXPECT_EQ(vpmi9_Mpeg4PictureKind(vopWord(1, 1, 0, 0)), 2u);  // P
    EXPECT_EQ(vpmi9_Mpeg4PictureKind(vopWord(2, 1, 1, 0)), 3u);  // B
    EXPECT_EQ(vpmi9_Mpeg4PictureKind(vopWord(3, 1, 0, 0)), 2u);  // a sprite goes as P

    struct Growth {
        uint32_t current, packets, grown;
    };
    const Growth growth[] = {{200, 198, 200}, {200, 199, 400}, {400, 1000, 1002}, {400, 398, 400}};
    for (const Growth& g : growth) EXPECT_EQ(vpmi9_Mpeg4CommandUnits(g.current, g.packets), g.grown) << g.packets;

    EXPECT_EQ(vpmi9_Mpeg4EstimateDecodeTime(500, 0), 60000000u);
    // ((1000 / 10) x 50.482 + 665.99) x 10 x 3 + 10,000,000
    EXPECT_NEAR(double(vpmi9_Mpeg4EstimateDecodeTime(1000, 10)), 10171425.7, 2.0);

    const Mpeg4VlcLayout reversible = vpmi9_Mpeg4VlcLayout(true), plain = vpmi9_Mpeg4VlcLayout(false);
    ASSERT_EQ(reversible.count, 5u);
    EXPECT_EQ(reversible.tables[1].offset, 356u);
    ASSERT_EQ(plain.count, 6u);
    EXPECT_EQ(plain.tables[2].offset, 552u);
    EXPECT_EQ(plain.tables[2].bytes, 158u);
    for (const Mpeg4VlcLayout& l : {reversible, plain}) {
        EXPECT_EQ(l.tables[l.count - 1].offset, 868u);
        EXPECT_LE(l.tables[l.count - 1].offset + l.tables[l.count - 1].bytes, MPEG4_VLC_TABLES_BYTES);
    }
}

TEST(Mpeg4Blocks, CheckRejectsOutOfRangeValuesWithTheirMessage) {
    const VpmPictureLimits limits{1920, 1080, 1920, 1080, 1, 1, 1, false};
    struct Case {
        const char* what;
        void (*change)(DXVA_PicParams_MPEG4Part2&);
        const char* message;
    };
    const Case cases[] = {
        {"one macroblock too wide", [](DXVA_PicParams_MPEG4Part2& p) { p.wPicWidth = 1921; },
         "Picture parameter PicWidthInMB value :121 is out of range, it should be in the range 120,120\n"},
        {"one macroblock too short", [](DXVA_PicParams_MPEG4Part2& p) { p.wPicHeight = 1072; },
         "Picture parameter PicHeightInMB value :67 is out of range, it should be in the range 68,68\n"},
        {"target index", [](DXVA_PicParams_MPEG4Part2& p) { p.wDecodedPictureIndex = 1; },
         "Picture parameter pPicParam->wDecodedPictureIndex value :1 is out of range, it should be in the range < 0\n"},
        {"deblocked index", [](DXVA_PicParams_MPEG4Part2& p) { p.wDeblockedPictureIndex = 2; },
         "Picture parameter pPicParam->wDeblockedPictureIndex value :2 is out of range, it should be in the range "
         "< 0\n"},
        {"forward index", [](DXVA_PicParams_MPEG4Part2& p) { p.wForwardRefPictureIndex = 1; },
         "Picture parameter pPicParam->wForwardRefPictureIndex value :1 is out of range, it should be in the range "
         "< 0\n"},
        {"backward index", [](DXVA_PicParams_MPEG4Part2& p) { p.wBackwardRefPictureIndex = 5; },
         "Picture parameter pPicParam->wBackwardRefPictureIndex value :5 is out of range, it should be in the range "
         "< 0\n"},
        {"macroblock width", [](DXVA_PicParams_MPEG4Part2& p) { p.bMacroblockWidthMinus1 = 7; },
         "Picture parameter pPicParam->bMacroblockWidthMinus1 value :7 is out of range, it should be in the range "
         "15,15\n"},
        {"macroblock height", [](DXVA_PicParams_MPEG4Part2& p) { p.bMacroblockHeightMinus1 = 16; },
         "Picture parameter pPicParam->bMacroblockHeightMinus1 value :16 is out of range, it should be in the range "
         "15,15\n"},
        {"block width", [](DXVA_PicParams_MPEG4Part2& p) { p.bBlockWidthMinus1 = 3; },
         "Picture parameter pPicParam->bBlockWidthMinus1 value :3 is out of range, it should be in the range 7,7\n"},
        {"block height", [](DXVA_PicParams_MPEG4Part2& p) { p.bBlockHeightMinus1 = 0; },
         "Picture parameter pPicParam->bBlockHeightMinus1 value :0 is out of range, it should be in the range 7,7\n"},
        {"sample bits", [](DXVA_PicParams_MPEG4Part2& p) { p.bBPPminus1 = 9; },
         "Picture parameter pPicParam->bBPPminus1 value :9 is out of range, it should be in the range 7,7\n"},
        {"rounding control", [](DXVA_PicParams_MPEG4Part2& p) { p.bRcontrol = 2; },
         "Picture parameter pPicParam->bRcontrol value :2 is out of range, it should be in the range < 1\n"},
    };
    for (const Case& c : cases) {
        DXVA_PicParams_MPEG4Part2 p = picture(1920, 1080);
        c.change(p);
        const VpmParameterReject r = vpmi9_Mpeg4CheckPictureParameters(p, limits);
        ASSERT_TRUE(r.rejected) << c.what;
        char text[256];
        vpmi9_FormatParameterReject(r, text, sizeof text);
        EXPECT_EQ(std::string(text), c.message) << c.what;
    }
    // Every width of the 120th macroblock passes; references that are there.
    for (uint16_t w : {1905, 1912, 1920})
        EXPECT_FALSE(vpmi9_Mpeg4CheckPictureParameters(picture(w, 1080), limits).rejected);
    DXVA_PicParams_MPEG4Part2 p = picture(1920, 1088);
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0;
    p.bRcontrol = 1;
    EXPECT_FALSE(vpmi9_Mpeg4CheckPictureParameters(p, limits).rejected);

    // A device and target 4,097 wide: the size checks pass, the width limit does not.
    const VpmPictureLimits wide{4097, 1080, 4097, 1080, 1, 1, 1, false};
    VpmParameterReject r = vpmi9_Mpeg4CheckPictureParameters(picture(4097, 1080), wide);
    ASSERT_TRUE(r.rejected);
    EXPECT_EQ(std::string(r.name), "pPicParam->wPicWidthInMBminus1");
    EXPECT_EQ(r.high, 4096);
    r = vpmi9_Mpeg4CheckPictureParameters(picture(1920, 2320), {1920, 2320, 1920, 2320, 1, 1, 1, false});
    ASSERT_TRUE(r.rejected);
    EXPECT_EQ(std::string(r.name), "pPicParam->wPicHeightInMBminus1");
    EXPECT_EQ(r.high, 2304);
    // The register-script path skips the size checks.
    VpmPictureLimits script = limits;
    script.scriptDriven = true;
    EXPECT_FALSE(vpmi9_Mpeg4CheckPictureParameters(picture(176, 144), script).rejected);
}

// ---- The device on the simulated GPU ----

class Mpeg4DeviceTest : public vpmtest::DecodeDeviceTest<CIL2DecodeDevice_MPEG4, DXVA_PicParams_MPEG4Part2,
                                                         DXVA_VideoPacket_MPEG4Part2, DXVA_QmatrixData_MPEG4Part2> {
protected:
    // A 176 x 144 device (11 x 9 macroblocks), three render targets, an
    // I-VOP of three packets starting at macroblocks 0, 33 and 66, and
    // matrices 1..128.
    void open() {
        create(kMpeg4Mode, 176, 144, 22);
        if (HasFatalFailure()) return;
        // These pictures are the device's words over a bitstream of 0x5A
        // bytes: the engine reads the words and stops at the first packet
        // it cannot find in the bytes.
        allowStops({"no byte-aligned resync header ends at the block's first macroblock bit"});
        params = picture(176, 144);
        packets.assign(3, DXVA_VideoPacket_MPEG4Part2{});
        const uint32_t starts[3] = {0, 33, 66}, locations[3] = {7, 120, 300}, ends[3] = {120, 300, 400};
        for (uint32_t i = 0; i < 3; ++i) {
            DXVA_VideoPacket_MPEG4Part2& s = packets[i];
            s.wMacroblockX = uint16_t(starts[i] % 11);
            s.wMacroblockY = uint16_t(starts[i] / 11);
            s.dwPacketDataLocation = locations[i];
            s.dwPacketBitsInBuffer = (ends[i] - locations[i]) * 8 - (i == 0 ? 3 : 0);
            s.bMBBitOffset = uint8_t(i + 2);
            s.wNumberMBsInPacket = uint16_t(i == 2 ? 99 - 66 : 33);
            s.wQuantizerScale = uint16_t(4 + i);
            s.wVopWord = vopWord(0, 0, 0, 2);
        }
        for (uint32_t k = 0; k < 128; ++k) reinterpret_cast<uint8_t*>(&matrices)[k] = uint8_t(k + 1);
    }

public:
    CIL2DecodeDevice_MPEG4*& mpeg4 = dev;
    std::vector<DXVA_VideoPacket_MPEG4Part2>& packets = slices;
};

TEST_F(Mpeg4DeviceTest, PictureBlockPacketBlocksAndOneCommandPerPacket) {
    open();
    params.bRcontrol = 1;
    params.bFlags |= MPEG4_PIC_QUANT_TYPE;
    params.TRD = 4;
    params.TRB = 1;
    ASSERT_EQ(decode(0, 400), 0u);
    EXPECT_EQ(mpeg4->GetModeName(), std::string("DECODE_MPEG4_VLD \r\n"));
    const VCPCommandRecord* r = mpeg4->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_MPEG4);
    EXPECT_EQ(r->parameterAllocation, &mpeg4->surCmd[usedSlot]);
    EXPECT_EQ(r->bitstreamAllocation, &bitstream->rm.pAllocation[0]);
    EXPECT_EQ(r->renderTargetAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAccess, 2u);
    EXPECT_EQ(r->targetSurfaceBytes, vpmi9_SurfaceBytesNV12(176, 144));
    ASSERT_EQ(r->commandCount, 3u);
    const uint32_t offsets[3] = {7, 120, 300}, sizes[3] = {113, 180, 100};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->commandOffset[i], offsets[i]) << i;
        EXPECT_EQ(r->commandSize[i], sizes[i]) << i;  // whole bytes of the packet's bits
        EXPECT_EQ(r->commandParameterOffset[i], 512u * (i + 1)) << i;
        EXPECT_EQ(r->commandTimeout[i], vpmi9_Mpeg4EstimateDecodeTime(sizes[i], packets[i].wNumberMBsInPacket)) << i;
    }

    const std::vector<uint32_t> d = words(&mpeg4->surCmd[usedSlot], 128 * 4);
    MM_ALLOCATION_V7Q* writeBuf = &mpeg4->surfInternalWriteBuf;
    EXPECT_EQ(pair(d, 0), addressOf(&bitstream->rm.pAllocation[0], 0, 67));                    // the data
    EXPECT_EQ(pair(d, 2), addressOf(&mpeg4->vlcTables, 0, 67));                                // code tables
    EXPECT_EQ(pair(d, 4), addressOf(writeBuf, mpeg4->memMan.GetAllocationOffset(15, 0), 67));  // macroblocks
    EXPECT_EQ(pair(d, 16), addressOf(&mpeg4->surCmd[usedSlot], 0, 67));                        // this block
    EXPECT_EQ(pair(d, 64), addressOf(pictureOf(0), 0, 72));                                    // the target
    EXPECT_EQ(pair(d, 66), (std::vector<uint32_t>{0, 0})) << "no forward reference";
    EXPECT_EQ(pair(d, 68), (std::vector<uint32_t>{0, 0})) << "no backward reference";
    EXPECT_EQ(pair(d, 70), addressOf(writeBuf, mpeg4->memMan.GetAllocationOffset(11, 0), 67));  // motion data
    EXPECT_EQ(mpeg4->memMan.GetBufferSize(15), 11u * 9 * 64);

    const uint32_t fence = mpeg4->fenceBase;  // the value the last packet signals
    const uint32_t first[3] = {0, 33, 66};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t* b = &d[128 * (i + 1)];
        const uint32_t a = first[i];
        EXPECT_EQ(b[0], offsets[i]) << i;                                              // the packet's first byte
        EXPECT_EQ(b[4], a << 6) << i;                                                  // first macroblock
        EXPECT_EQ(b[6], sizes[i] << 8 | (i + 2)) << i;                                 // bytes, bit offset
        EXPECT_EQ(b[7], 0x400u);                                                       //
        EXPECT_EQ(b[8], 10u | 9u << 8 | 3u << 16 | 1u << 18 |                          // width - 1, height, frame
                            uint32_t(MPEG4_PIC_ALWAYS | MPEG4_PIC_QUANT_TYPE) << 20 |  // coding flags
                            1u << 29 | 1u << 30)                                       // rounding, frame parity
            << i;
        EXPECT_EQ(b[9], (a % 11) | (a / 11) << 7 | (4u + i) << 14 | 14u << 19) << i;  // position, quant, threshold 2
        EXPECT_EQ(b[10], a + packets[i].wNumberMBsInPacket - 1) << i;                 // last macroblock
        EXPECT_EQ(b[11], i);
        EXPECT_EQ(b[12], 4194304u) << "TRB / TRD = 1/4";
        EXPECT_EQ(b[13], 16777216u) << "D2 of 0: (0 - 1) / (0 - 1)";
        EXPECT_EQ(b[14], 0u) << "D2 of 0";
        EXPECT_EQ(b[16], 512u * (i + 1));  // the block's own offset
        EXPECT_EQ(b[18] & 0x7DFFFFFFu, 0x01D90002u | (targets[0]->rm.HwCompressFormat ? 1u << 31 : 0));
        EXPECT_EQ(b[19], 3u << 28 | 1u << 4 | 1u << 7 | 0x01000040u);  // frame, I, rounding
        EXPECT_EQ(b[20], 0x2002u | 1u << 2);                           // quant_type
        EXPECT_EQ(b[21], 175u | 143u << 12);
        if (i == 2) {
            EXPECT_EQ(b[22], 0x8C000001u | (mpeg4->queueIds[1] & 31) << 7) << "the last packet signals";
            EXPECT_EQ(b[23], fence & 0xFFFF);
        } else {
            EXPECT_EQ(b[22], 0u) << i;
        }
        for (uint32_t k = 24; k < 32; ++k) EXPECT_EQ(b[k], 0xCCCCCCCCu) << k;
        EXPECT_EQ(memcmp(&b[32], &matrices, 128), 0) << "the matrices as given";
        EXPECT_EQ(b[74], i << 20);
        EXPECT_EQ(b[76], a << 11);
    }
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].engine, 7u);
}

TEST_F(Mpeg4DeviceTest, ReferencesOfPAndBVopsAndTheirPacketWords) {
    open();
    ASSERT_EQ(decode(0, 400), 0u);
    for (DXVA_VideoPacket_MPEG4Part2& s : packets) s.wVopWord = vopWord(1, 2, 0, 7);
    ASSERT_EQ(decode(1, 400, 0), 0u);  // P: the forward reference in the first slot only
    std::vector<uint32_t> d = words(&mpeg4->surCmd[usedSlot], 256);
    EXPECT_EQ(pair(d, 66), addressOf(pictureOf(0), 0, 72));
    EXPECT_EQ(pair(d, 68), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(d[128 + 9] >> 19, 0u | 2u << 5 | 1u << 11) << "threshold 7 is 0, f_code 2, coding type P";
    EXPECT_EQ((d[128 + 19] >> 4) & 3, 2u);  // the kind (bit 6 is always set)

    params.TRD = 4;
    params.TRB = 1;
    params.TRD2 = 8;
    params.TRB2 = 2;
    for (DXVA_VideoPacket_MPEG4Part2& s : packets) s.wVopWord = vopWord(2, 1, 3, 0);
    ASSERT_EQ(decode(2, 400, 0, 1), 0u);  // B: forward, then backward
    d = words(&mpeg4->surCmd[usedSlot], 256);
    EXPECT_EQ(pair(d, 66), addressOf(pictureOf(0), 0, 72));
    EXPECT_EQ(pair(d, 68), addressOf(pictureOf(1), 0, 72));
    const uint32_t* b = &d[128];
    EXPECT_EQ(b[9] >> 24, 1u | 3u << 3 | 2u << 6) << "f codes and coding type B";
    EXPECT_EQ((b[19] >> 4) & 3, 3u);
    EXPECT_EQ(b[12], 4194304u);                // 1 / 4
    EXPECT_EQ(b[13], vpmi9_Mpeg4Ratio(1, 7));  // (B2 - 1) / (D2 - 1)
    EXPECT_EQ(b[14], 4194304u);                // 2 / 8
    EXPECT_EQ(b[15], vpmi9_Mpeg4Ratio(3, 9));  // (B2 + 1) / (D2 + 1)

    // Distances at the ends of their range: the neighbours are taken wide.
    params.TRD2 = INT32_MIN;
    params.TRB2 = INT32_MAX;
    ASSERT_EQ(decode(2, 400, 0, 1), 0u);
    d = words(&mpeg4->surCmd[usedSlot], 256);
    EXPECT_EQ(d[128 + 13], 0u);  // a negative ratio
    EXPECT_EQ(d[128 + 15], 0u);
    params.TRD2 = 8;
    params.TRB2 = 2;

    // A backward reference alone fills the first slot with it.
    for (DXVA_VideoPacket_MPEG4Part2& s : packets) s.wVopWord = vopWord(1, 1, 0, 0);
    ASSERT_EQ(decode(2, 400, -1, 1), 0u);
    d = words(&mpeg4->surCmd[usedSlot], 128);
    EXPECT_EQ(pair(d, 66), addressOf(pictureOf(1), 0, 72));
    EXPECT_EQ(pair(d, 68), addressOf(pictureOf(1), 0, 72));
    EXPECT_EQ(videoJobs().size(), 5u);  // one for each decode above
}

TEST_F(Mpeg4DeviceTest, ManyPacketsGrowTheCommandSpaceAndFailuresFailOnlyTheirPicture) {
    open();
    // The 199 packets of one macroblock each carry a quantiser of 0.
    expectStops({"packet 0: macroblock 0, quantiser 0 (words 4 and 9)"});
    // The one-time buffers: a failed creation fails the picture, the next
    // one creates them; the code tables keep the first picture's kind.
    params.bFlags |= MPEG4_PIC_REVERSIBLE_VLC;
    simGpuFailCall("qvCreateAllocation", 3, svctest::kInjected);
    EXPECT_NE(decode(0, 400), 0u);
    EXPECT_EQ(mpeg4->buffersCreated, 0u);
    EXPECT_TRUE(videoJobs().empty());
    ASSERT_EQ(decode(0, 400), 0u);
    EXPECT_EQ(mpeg4->buffersCreated, 1u);
    EXPECT_TRUE(mpeg4->vlcTablesReversible);
    params.bFlags &= uint8_t(~MPEG4_PIC_REVERSIBLE_VLC);
    ASSERT_EQ(decode(0, 400), 0u);
    EXPECT_TRUE(mpeg4->vlcTablesReversible) << "laid out once";

    // 199 packets: the 200-unit SurCmd grows to 400 units.
    const std::vector<DXVA_VideoPacket_MPEG4Part2> three = packets;
    packets.assign(199, DXVA_VideoPacket_MPEG4Part2{});
    for (uint32_t i = 0; i < 199; ++i) {
        packets[i].dwPacketDataLocation = 2 * i;
        packets[i].dwPacketBitsInBuffer = 16;
        packets[i].wNumberMBsInPacket = 1;
    }
    ASSERT_EQ(decode(0, 400), 0u);
    EXPECT_EQ(mpeg4->surCmdUnits[usedSlot], 400u);
    EXPECT_GE(mpeg4->surCmd[usedSlot].desc.size, 400u * 512);
    EXPECT_EQ(mpeg4->commandRecord->commandCount, 199u);
    const std::vector<uint32_t> d = words(&mpeg4->surCmd[usedSlot], 128 * 200);
    EXPECT_EQ(d[128 * 199 + 11], 198u) << "the last block";
    EXPECT_EQ(d[128 * 199 + 22] >> 24, 0x8Cu) << "the last block signals";

    // A growth that fails leaves the slot without its allocation but with
    // the larger size word; the next picture on that slot makes it again.
    const uint32_t slot = mpeg4->frameSlot;
    packets.resize(250, packets[0]);
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    const size_t jobs = videoJobs().size();
    EXPECT_NE(decode(0, 400), 0u);
    EXPECT_EQ(mpeg4->surCmd[slot].hAllocation, nullptr);
    EXPECT_EQ(mpeg4->surCmdUnits[slot], 400u);
    EXPECT_EQ(videoJobs().size(), jobs);
    packets = three;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS && mpeg4->frameSlot != slot; ++k) ASSERT_EQ(decode(0, 400), 0u);
    ASSERT_EQ(mpeg4->frameSlot, slot);
    ASSERT_EQ(decode(0, 400), 0u);
    EXPECT_NE(mpeg4->surCmd[slot].hAllocation, nullptr);
    EXPECT_GE(mpeg4->surCmd[slot].desc.size, 400u * 512);
}

TEST_F(Mpeg4DeviceTest, PicturesTheEngineCannotDecodeSubmitNothing) {
    open();
    struct Case {
        const char* what;
        void (*change)(Mpeg4DeviceTest&);
        uint32_t status;
    };
    const Case cases[] = {
        {"no packet", [](Mpeg4DeviceTest& t) { t.packets.clear(); }, 1},
        {"a packet past the data", [](Mpeg4DeviceTest& t) { t.packets[2].dwPacketBitsInBuffer = 101 * 8; }, 1},
        {"a packet starting past the data", [](Mpeg4DeviceTest& t) { t.packets[1].dwPacketDataLocation = 401; }, 1},
        {"more packets than commands", [](Mpeg4DeviceTest& t) { t.packets.resize(VCP_MAX_COMMANDS + 1, t.packets[0]); },
         1},
        {"a width of another device", [](Mpeg4DeviceTest& t) { t.params.wPicWidth = 192; }, 1},
        {"rounding control 2", [](Mpeg4DeviceTest& t) { t.params.bRcontrol = 2; }, 1},
    };
    const DXVA_PicParams_MPEG4Part2 good = params;
    const std::vector<DXVA_VideoPacket_MPEG4Part2> goodPackets = packets;
    for (const Case& c : cases) {
        params = good;
        packets = goodPackets;
        c.change(*this);
        EXPECT_EQ(decode(0, 400), c.status) << c.what;
    }
    EXPECT_TRUE(videoJobs().empty());
    params = good;
    packets = goodPackets;
    ASSERT_EQ(decode(0, 400), 0u) << "the device still decodes";
}

// The mend: a VOP without matrices or packets reads none, not the released
// records of the VOP before.
TEST_F(Mpeg4DeviceTest, AVopWithoutMatricesOrPackets) {
    open();
    ASSERT_EQ(decodeCarrying(0, 400, true, true), 0u);
    EXPECT_EQ(decodeCarrying(0, 400, true, false), 0u) << "the matrices count as zero";
    EXPECT_EQ(videoJobs().size(), 2u);
    EXPECT_EQ(decodeCarrying(0, 400, false, false), 1u) << "no packet: nothing to decode";
    EXPECT_EQ(videoJobs().size(), 2u);
}

TEST_F(Mpeg4DeviceTest, TranslatedParametersNameTheSurfaceIndices) {
    open();
    ASSERT_EQ(decode(1, 400), 0u);
    params.wForwardRefPictureIndex = 0;
    params.wBackwardRefPictureIndex = 0xFFFF;
    const auto* t =
        static_cast<const DXVA_PicParams_MPEG4Part2*>(mpeg4->TranslatePictureParameters(&params, sizeof params));
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(&targets[1]->rm, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(uint32_t(t->wDecodedPictureIndex), uint16_t(info->surfaceIndex));
    EXPECT_EQ(uint32_t(t->wBackwardRefPictureIndex), 0xFFFFu);
    EXPECT_EQ(uint32_t(t->wPicWidth), 176u) << "the rest as given";
}

// ---- A real stream through the device ----

// The default matrices (raster order).
constexpr uint8_t kDefaultIntra[64] = {8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28,
                                       20, 21, 22, 23, 24, 26, 28, 30, 21, 22, 23, 24, 26, 28, 30, 32,
                                       22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28, 30, 32, 35, 38,
                                       25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45};
constexpr uint8_t kDefaultNonIntra[64] = {16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24,
                                          18, 19, 20, 21, 22, 23, 24, 25, 19, 20, 21, 22, 23, 24, 26, 27,
                                          20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24, 26, 27, 28, 30,
                                          22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33};

// What a front end reads of the video object layer: rectangular
// progressive pictures of the first version, without sprites, matrices of
// their own, data partitions or scalability (what the stream of the test
// uses; anything else fails the test).
struct Mpeg4Layer {
    uint32_t width = 0, height = 0, timeBits = 1;
    bool quantType = false;
};

Mpeg4Layer readLayer(vpmtest::StreamBits b) {
    Mpeg4Layer l;
    b.flag();  // random_accessible_vol
    b.u(8);    // video_object_type_indication
    uint32_t version = 1;
    if (b.flag()) {
        version = b.u(4);
        b.u(3);
    }
    if (b.u(4) == 15) b.u(16);  // aspect_ratio_info, par
    if (b.flag()) {             // vol_control_parameters
        b.u(3);
        if (b.flag()) b.u(79);  // vbv_parameters
    }
    EXPECT_EQ(b.u(2), 0u) << "a shape other than rectangular";
    b.flag();
    const uint32_t resolution = b.u(16);
    while (l.timeBits < 16 && (1u << l.timeBits) < resolution) ++l.timeBits;
    b.flag();
    if (b.flag()) b.u(l.timeBits);  // fixed_vop_rate
    b.flag();
    l.width = b.u(13);
    b.flag();
    l.height = b.u(13);
    b.flag();
    EXPECT_FALSE(b.flag()) << "interlaced";
    b.flag();  // obmc_disable
    EXPECT_EQ(b.u(version == 1 ? 1 : 2), 0u) << "sprites";
    EXPECT_FALSE(b.flag()) << "not 8 bits";
    l.quantType = b.flag();
    if (l.quantType) {
        EXPECT_FALSE(b.flag()) << "an intra matrix of the layer's own";
        EXPECT_FALSE(b.flag()) << "a non-intra matrix of the layer's own";
    }
    EXPECT_EQ(version, 1u) << "quarter samples, new prediction";
    EXPECT_TRUE(b.flag()) << "complexity estimation";
    b.flag();  // resync_marker_disable
    EXPECT_FALSE(b.flag()) << "data partitions";
    EXPECT_FALSE(b.flag()) << "scalability";
    EXPECT_FALSE(b.over);
    return l;
}

// The stream's VOPs through the device as the VA front end hands them (an
// entry for each video packet from its first macroblock bit, the VOP's
// word in every one; the last anchor as the forward reference), each read
// back from its surface: the MD5s in output order (decode order, as the
// stream has no B-VOPs).
class Mpeg4StreamTest : public Mpeg4DeviceTest {
protected:
    std::vector<std::string> decodeStream(const std::string& name) {
        const std::vector<uint8_t> stream = vpmtest::readStream(name);
        Mpeg4Layer layer;
        std::vector<std::string> out;
        int anchor = -1;
        bool created = false;
        for (const vpmtest::StreamUnit& u : vpmtest::streamUnits(stream, false)) {
            const uint8_t* unit = u.payload(stream);
            if (unit[0] >= 0x20 && unit[0] <= 0x2F)
                layer = readLayer(vpmtest::StreamBits(unit + 1, u.payloadBytes() - 1, false));
            if (unit[0] != 0xB6) continue;
            if (!created) {
                create(kMpeg4Mode, layer.width, layer.height, 22);
                if (HasFatalFailure()) return {};
                created = true;
            }
            // The VOP header, to the first macroblock.
            vpmtest::StreamBits b(unit + 1, u.payloadBytes() - 1, false);
            const uint32_t type = b.u(2);
            EXPECT_LT(type, 2u) << "B- or sprite VOPs";
            while (b.flag()) {}  // modulo_time_base
            b.flag();
            b.u(layer.timeBits);
            b.flag();
            EXPECT_TRUE(b.flag()) << "a VOP not coded";
            const uint32_t rounding = type == 1 ? b.u(1) : 0;
            const uint32_t threshold = b.u(3);
            const uint32_t quant = b.u(5);
            const uint32_t forward = type == 1 ? b.u(3) : 0;
            EXPECT_FALSE(b.over);
            const size_t first = 8 * (u.code + 1) + b.position();  // bit of the unit

            params = picture(uint16_t(layer.width), uint16_t(layer.height));
            params.bRcontrol = uint8_t(rounding);
            if (layer.quantType) params.bFlags |= MPEG4_PIC_QUANT_TYPE;
            const uint32_t widthMb = (layer.width + 15) / 16;
            packets = videoPackets(stream, u, first, type == 0 ? 16 : 15 + forward, quant, widthMb,
                                   widthMb * ((layer.height + 15) / 16));
            if (packets.empty()) return {};
            packetCount += packets.size();
            for (DXVA_VideoPacket_MPEG4Part2& packet : packets) packet.wVopWord = vopWord(type, forward, 0, threshold);
            memcpy(matrices.bIntraMatrix, kDefaultIntra, 64);
            memcpy(matrices.bNonIntraMatrix, kDefaultNonIntra, 64);

            const int t = anchor == 0 ? 1 : 0;
            setTarget(targets[uint32_t(t)]);
            if (type == 1) setTarget(targets[uint32_t(anchor)], reference(0));
            params.wForwardRefPictureIndex = type == 1 ? 0 : 0xFFFF;
            const std::vector<uint8_t> bytes(stream.begin() + long(u.at), stream.begin() + long(u.at + u.bytes));
            EXPECT_EQ(execute({
                          {writeBits(bytes), VPM_BUFFER_BITS, 0, 0, uint32_t(bytes.size())},
                          {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                          {packets.data(), VPM_BUFFER_SLCT, 1, 0,
                           uint32_t(packets.size() * sizeof(DXVA_VideoPacket_MPEG4Part2))},
                          {&matrices, VPM_BUFFER_IVQM, 1, 0, sizeof matrices},
                      }),
                      0u);
            out.push_back(pictureMd5(uint32_t(t), layer.width, layer.height, (layer.width + 15) / 16 * 16,
                                     (layer.height + 15) / 16 * 16));
            anchor = t;
        }
        return out;
    }

    // The VOP's video packets: the first from its first macroblock bit
    // (`first`, a bit of the VOP's unit), each later one behind its resync
    // header (byte-aligned: `zeros` zero bits and a one, the macroblock
    // number, the quantiser and a clear extension bit).
    static std::vector<DXVA_VideoPacket_MPEG4Part2> videoPackets(const std::vector<uint8_t>& stream,
                                                                 const vpmtest::StreamUnit& u, size_t first,
                                                                 uint32_t zeros, uint32_t quant, uint32_t widthMb,
                                                                 uint32_t mbs) {
        const uint8_t* vop = stream.data() + u.at;
        auto bit = [&](size_t k) { return (vop[k / 8] >> (7 - k % 8)) & 1u; };
        uint32_t mbBits = 1;
        while ((1u << mbBits) < mbs) ++mbBits;
        struct Start {
            size_t bit, marker;
            uint32_t mb, quant;
        };
        std::vector<Start> starts = {{first, 0, 0, quant}};
        for (size_t byte = first / 8 + 1; 8 * byte + zeros + mbBits + 7 <= 8 * u.bytes; ++byte) {
            bool marker = bit(8 * byte + zeros) == 1;
            for (uint32_t k = 0; k < zeros && marker; ++k) marker = bit(8 * byte + k) == 0;
            if (!marker) continue;
            vpmtest::StreamBits h(vop + byte, u.bytes - byte, false);
            h.u(zeros + 1);
            Start s{0, byte, h.u(mbBits), h.u(5)};
            EXPECT_FALSE(h.flag()) << "a header extension";
            s.bit = 8 * byte + h.position();
            starts.push_back(s);
        }
        std::vector<DXVA_VideoPacket_MPEG4Part2> out;
        for (size_t i = 0; i < starts.size(); ++i) {
            const Start& s = starts[i];
            const size_t end = i + 1 < starts.size() ? 8 * starts[i + 1].marker : 8 * u.bytes;
            const uint32_t last = i + 1 < starts.size() ? starts[i + 1].mb : mbs;
            EXPECT_LT(s.mb, last) << "packets out of order";
            DXVA_VideoPacket_MPEG4Part2 p{};
            p.wMacroblockX = uint16_t(s.mb % widthMb);
            p.wMacroblockY = uint16_t(s.mb / widthMb);
            p.dwPacketDataLocation = uint32_t(s.bit / 8);
            p.bMBBitOffset = uint8_t(s.bit % 8);
            p.dwPacketBitsInBuffer = uint32_t(end - s.bit);
            p.wNumberMBsInPacket = uint16_t(last - s.mb);
            p.wQuantizerScale = uint16_t(s.quant);
            out.push_back(p);
        }
        return out;
    }

    size_t packetCount = 0;
};

TEST_F(Mpeg4StreamTest, IAndPVopsOfSeveralPacketsEqualTheSoftwareDecode) {
    const std::vector<std::string> md5s = decodeStream("mpeg4_ip.m4v");
    EXPECT_GT(packetCount, md5s.size()) << "VOPs of more than one packet";
    EXPECT_EQ(md5s, vpmtest::softwareDecodeMd5s("mpeg4_ip.m4v"));
    EXPECT_EQ(videoJobs().size(), md5s.size()) << "one job a picture";
}

}  // namespace
