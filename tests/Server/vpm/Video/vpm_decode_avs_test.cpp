// The AVS decode device with hand-built pictures: the checks with their
// messages (qp deltas as signed 6-bit values), the picture header and the
// slice blocks (scaling words, reference-distance lists of frame and field,
// I, P and B pictures), the distance state carried between pictures, the
// pictures whose slices the engine refuses, and one command per slice.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_avs.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

constexpr VPM_GUID kAvsMode = {0x78d4488a, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}};

struct AvsSlice {
    uint8_t b[AVS_SLICE_ENTRY_BYTES];
};
struct AvsMatrix {
    uint8_t b[AVS_MATRIX_BYTES];
};

AvsPicParams picture(uint8_t distance, bool intra = true, bool backward = false) {
    AvsPicParams p{};
    p.widthMbMinus1 = 19;  // 320 x 256: 20 x 16 macroblocks
    p.heightMbMinus1 = 15;
    p.bPicStructure = 3;
    p.bPicIntra = intra;
    p.bPicBackwardPrediction = backward;
    p.bChromaFormat = 1;
    p.pictureDistance = distance;
    p.picture_qp = 30;
    return p;
}

AvsSlice slice(uint16_t column, uint16_t row, uint32_t bits, uint32_t at) {
    AvsSlice s{};
    memcpy(s.b, &column, 2);
    memcpy(s.b + 2, &row, 2);
    memcpy(s.b + 4, &bits, 4);
    memcpy(s.b + 8, &at, 4);
    s.b[14] = 20;  // slice QP
    for (uint32_t k = 16; k < 32; ++k) s.b[k] = uint8_t(k);
    return s;
}

TEST(AvsBlocks, QpDeltasAreSignedSixBitValues) {
    EXPECT_EQ(vpmi9_AvsQpDelta(48 << 1), -16);
    EXPECT_EQ(vpmi9_AvsQpDelta(47 << 1), -17);
    EXPECT_EQ(vpmi9_AvsQpDelta(17 << 1 | 1), 17);
    EXPECT_EQ(vpmi9_AvsQpDelta(0x80), 0) << "bit 7 is no part of it";
}

class AvsDeviceTest : public vpmtest::DecodeDeviceTest<CIL2DecodeDevice_AVS, AvsPicParams, AvsSlice, AvsMatrix> {
protected:
    void SetUp() override {
        DecodeDeviceTest::SetUp();
        create(kAvsMode, 320, 256, 20);
        // The blocks as the device writes them (the engine writes its
        // addresses over some words again when the picture runs).
        server->video.VideoCmdFlag = 0;
    }
    uint32_t run(const AvsPicParams& p, uint32_t bytes = 1000, int forward = -1, int backward = -1) {
        params = p;
        return decode(0, bytes, forward, backward);
    }
    std::vector<uint32_t> blocks(uint32_t count) { return words(&dev->surCmd[usedSlot], count * AVS_BLOCK_BYTES / 4); }
};

TEST_F(AvsDeviceTest, TwoSlicesTheirBlocksAndCommands) {
    slices = {slice(0, 0, 2000, 0), slice(0, 7, 1600, 300)};
    matrices.b[0] = 0x11;
    matrices.b[63] = 0x22;
    ASSERT_EQ(run(picture(2)), 0u);
    const VCPCommandRecord& r = *dev->commandRecord;
    ASSERT_EQ(r.commandCount, 2u);
    EXPECT_EQ(r.commandParameterOffset[1], 640u) << "the second block at byte 640";
    EXPECT_EQ(r.commandOffset[1], 300u);
    EXPECT_EQ(r.commandSize[0], 250u);
    EXPECT_EQ(r.commandTimeout[0], 60000000u);
    EXPECT_EQ(r.contextOffset, uint32_t(AVS_PROGRAM_B));
    EXPECT_EQ(r.vcpKind, 5u);
    EXPECT_EQ(r.pictureStructureKind, 2u);
    const std::vector<uint32_t> all = blocks(3);
    const uint32_t* h = all.data();
    const uint32_t* s0 = h + 80;
    const uint32_t* s1 = h + 160;
    EXPECT_EQ(pair(all, 0), addressOf(&bitstream->rm.pAllocation[0], 0));
    EXPECT_EQ(pair(all, 2), addressOf(&dev->sur4KBuf, 0));
    EXPECT_EQ(h[23], 20u << 16);
    EXPECT_EQ(pair(all, 42), addressOf(pictureOf(0), 0)) << "the picture itself";
    EXPECT_EQ(h[64], 0x11000000u);
    EXPECT_EQ(h[79], 0x22u);
    EXPECT_EQ(s1[79], 0x22u) << "the scaling words end every slice block";
    EXPECT_EQ(s0[0], 0u);
    EXPECT_EQ(s1[0], 300u);
    EXPECT_EQ(s0[6], 250u << 8);
    EXPECT_EQ(s0[8], 20u | 16u << 8 | 3u << 16 | 0x140000u | 1u << 21);
    EXPECT_EQ(s1[9] & 0x7F, 7u) << "the start row";
    EXPECT_EQ(s1[9] >> 11 & 0x3F, 20u) << "the slice QP";
    EXPECT_EQ(s1[9] >> 17 & 0x7F, 1u);
    EXPECT_EQ(s1[9] >> 25 & 1u, 1u) << "intra";
    EXPECT_EQ(s0[10], 20u * 7 - 1) << "up to the next slice's row";
    EXPECT_EQ(s1[10], 20u * 16 - 1);
    EXPECT_EQ(s0[11], 4u);
    EXPECT_EQ(s1[18], 320u) << "T over the end signal's second word";
    EXPECT_EQ(s0[18], 320u);
    EXPECT_EQ(s0[24], 3u << 28 | 0x7000000u | 16u);
    EXPECT_EQ(s0[25], 2u);
    EXPECT_EQ(s0[39], (16u * 16 - 1) << 12 | (16u * 20 - 1));
    EXPECT_EQ(s0[48], 3244u);
    EXPECT_EQ(s0[49], 28u * 0x10100 + 20);
    EXPECT_EQ(s0[51], 24u * 0x40200 + 16);
    EXPECT_EQ(s0[53], (21u + 0x40000000u) | 29u * 0x10100);
    EXPECT_EQ(s0[54], 3248u);
    EXPECT_STREQ(dev->GetModeName(), "DECODE_AVSQV_VLD \r\n");
}

TEST_F(AvsDeviceTest, DistancesOfFramesAndFields) {
    slices = {slice(0, 0, 800, 0)};
    ASSERT_EQ(run(picture(2)), 0u);
    EXPECT_EQ(dev->avsRefDistance[0], 2u);
    ASSERT_EQ(run(picture(6, false), 1000, 0), 0u);
    std::vector<uint32_t> s = blocks(2);
    EXPECT_EQ(std::vector<uint32_t>(s.begin() + 92, s.begin() + 96), (std::vector<uint32_t>{4, 4, 0, 0}))
        << "a frame P picture: (d0, d1)";
    EXPECT_EQ(s[80 + 24] & 0xFF, 32u);
    ASSERT_EQ(run(picture(4, false, true), 1000, 0, 1), 0u);
    s = blocks(2);
    EXPECT_EQ(std::vector<uint32_t>(s.begin() + 92, s.begin() + 96), (std::vector<uint32_t>{4, 4, 12, 12}))
        << "a frame B picture: (d1, d0)";
    EXPECT_EQ(s[80 + 52], 3252u);
    EXPECT_EQ(s[80 + 24] & 0xFF, 48u);
    EXPECT_EQ(dev->avsRefDistance[0], 6u) << "B pictures leave the distances";
    // Fields: a bottom field I picture moves the distances; the frame is
    // twice the field's rows.
    AvsPicParams field = picture(8);
    field.bPicStructure = 2;
    field.heightMbMinus1 = 7;
    ASSERT_EQ(run(field), 0u);
    s = blocks(2);
    EXPECT_EQ(std::vector<uint32_t>(s.begin() + 92, s.begin() + 96), (std::vector<uint32_t>{16, 13, 12, 5}));
    EXPECT_EQ(s[80 + 42], 0u);
    EXPECT_EQ(s[80 + 43], 129u);
    EXPECT_EQ(s[80 + 57], (22u - 0x80000000u) | 30u * 0x10100);
    EXPECT_EQ(s[80 + 8] >> 16 & 3u, 2u) << "bit 17 of a bottom field";
    EXPECT_EQ(s[80 + 18], 2u * 20 * 8);
    EXPECT_EQ(dev->avsRefDistance[0], 8u);
    EXPECT_EQ(dev->avsLastIntraField, 1u);
    EXPECT_EQ(dev->avsLastRefWasFrame, 0u);
}

TEST_F(AvsDeviceTest, ZeroMatrixAndTheChecks) {
    slices = {slice(0, 0, 800, 0), slice(0, 5, 800, 100)};
    ASSERT_EQ(run(picture(2)), 0u);
    const std::vector<uint32_t> all = blocks(3);
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(all[80 * b + 64 + k], 0x80808080u) << b << " " << k;
    struct Case {
        const char* what;
        void (*change)(AvsPicParams&);
        const char* message;
    };
    const Case cases[] = {
        {"qp_delta_u -16", [](AvsPicParams& p) { p.qpFlags = 48 << 1; }, nullptr},
        {"qp_delta_u -17", [](AvsPicParams& p) { p.qpFlags = 47 << 1; },
         "qp_delta_u value :-17 is out of range, it should be in the range -16,16"},
        {"qp_delta_v 17", [](AvsPicParams& p) { p.qpFlagsV = 17 << 1; }, "qp_delta_v value :17"},
        {"P frame without reference", [](AvsPicParams& p) { p.bPicIntra = 0; },
         "availabe_ref_index value :-1 is out of range, it should be in the range > 0"},
        {"chroma", [](AvsPicParams& p) { p.bChromaFormat = 2; }, "bChromaFormat value :2"},
        {"alpha", [](AvsPicParams& p) { p.alpha_c_offset = -9; }, "alpha_c_offset value :-9"},
        {"alpha, filter off",
         [](AvsPicParams& p) {
             p.alpha_c_offset = -9;
             p.loop_filter_disable = 1;
         },
         nullptr},
        {"height", [](AvsPicParams& p) { p.heightMbMinus1 = 16; },
         "PicHeightInMB value :17 is out of range, it should be in the range 16,16"},
    };
    qv_set_log_level(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvsPicParams p = picture(2);
        p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = -1;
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
    EXPECT_EQ(dev->GetPictureCodingType(reinterpret_cast<const uint8_t*>(&params)), 2u);
}

// Slices the engine cannot decode: with a slice error nothing is
// submitted; more slices than a submission holds and slices past the
// bitstream (the mends) are refused before anything is built.
TEST_F(AvsDeviceTest, PicturesNotSubmitted) {
    server->video.VideoCmdFlag = 1;
    slices = {slice(0, 0, 800, 0), slice(0, 16, 800, 100)};
    ASSERT_EQ(run(picture(2)), 0u);
    AvsPicParams offsets = picture(2);
    offsets.loop_filter_disable = 1;
    offsets.beta_offset = 9;
    slices = {slice(0, 0, 800, 0)};
    ASSERT_EQ(run(offsets), 0u);
    EXPECT_TRUE(videoJobs().empty()) << "a start row past the picture, a deblocking offset past 8";
    EXPECT_EQ(dev->avsRefDistance[0], 0u) << "no distance state from unsubmitted pictures";
    slices.assign(VCP_MAX_COMMANDS + 1, slice(0, 0, 8, 0));
    EXPECT_EQ(run(picture(2)), 1u);
    slices = {slice(0, 0, 800, 950)};
    EXPECT_EQ(run(picture(2)), 1u) << "the slice ends at byte 1050 of 1000";
    EXPECT_TRUE(videoJobs().empty());
    slices = {slice(0, 0, 800, 0)};
    ASSERT_EQ(run(picture(2)), 0u);
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{5});
}

// The mend: a picture without slice control reads none, not the released
// entries of the picture before.
TEST_F(AvsDeviceTest, APictureWithoutSliceControl) {
    {
        std::vector<AvsSlice> earlier = {slice(0, 0, 800, 0), slice(0, 8, 800, 100)};
        setTarget(targets[0]);
        params = picture(2);
        VPM_RESOURCE_V7Q* bits = writeBits(1000);
        ASSERT_EQ(execute({{bits, VPM_BUFFER_BITS, 0, 0, 1000},
                           {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                           {earlier.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(earlier.size() * sizeof(AvsSlice))}}),
                  0u);
        EXPECT_EQ(dev->commandRecord->commandCount, 2u);
    }
    VPM_RESOURCE_V7Q* bits = writeBits(1000);
    ASSERT_EQ(execute({{bits, VPM_BUFFER_BITS, 0, 0, 1000}, {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params}}), 0u);
    EXPECT_EQ(dev->commandRecord->commandCount, 0u);
}

}  // namespace
