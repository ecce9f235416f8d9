// The VP8 decode device through the device interface with hand-built
// frames: the picture block (header skip, sizes, the VLD table block), the
// default probability block and its second copy at key frames, the one job
// of a frame, and the frames the device refuses.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_vp8.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

constexpr VPM_GUID kVp8Mode = {0x78d4488d, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}};

class Vp8DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_VP8> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        create(kVp8Mode, 1920, 1088, 29, 4, 8);
    }
    // A frame of bytes bytes into target 0, the last, golden and alternate
    // frames in targets 1, 2 and 3.
    VP8PicParams frame(bool key, uint32_t bytes) {
        VP8PicParams p{};
        p.wPicWidthInMBminus1 = 119;
        p.wPicHeightInMBminus1 = 67;
        p.frameSize = bytes;
        p.frameWord = (key ? 0 : 1) | 1u << 1 | 300u << 5;
        return p;
    }
    uint32_t decode(VP8PicParams& p, uint32_t bitsBytes) {
        setTarget(targets[0]);
        setTarget(targets[1], reference(0));
        setTarget(targets[2], reference(2));
        setTarget(targets[3], reference(3));
        VPM_RESOURCE_V7Q* bits = writeBits(bitsBytes);
        return execute({{&p, VPM_BUFFER_PFMT, 1, 0, sizeof p}, {bits, VPM_BUFFER_BITS, 0, 0, bitsBytes}});
    }
    std::vector<uint8_t> probabilityRegion() {
        const uint32_t at = dev->memMan.GetAllocationOffset(5, 0);
        const std::vector<uint32_t> w = words(&dev->surfInternalWriteBuf, (at + VP8_PROBABILITY_REGION) / 4);
        const auto* b = reinterpret_cast<const uint8_t*>(w.data());
        return std::vector<uint8_t>(b + at, b + at + VP8_PROBABILITY_REGION);
    }
};

TEST_F(Vp8DeviceTest, AKeyFrameItsPictureBlockAndTheProbabilityBlock) {
    VP8PicParams p = frame(true, 5000);
    ASSERT_EQ(decode(p, 5000), 0u);
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{7});
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 131);
    EXPECT_EQ(d[0], p.frameWord);
    EXPECT_EQ(d[1], 4990u) << "a key frame skips 10 header bytes";
    EXPECT_EQ(d[2], 119u);
    EXPECT_EQ(d[3], 67u);
    EXPECT_EQ(d[4], uint32_t(bitstream->rm.pAllocation[0].desc.gpuAddress + 10));
    EXPECT_EQ(d[14], 120u * 68);
    EXPECT_EQ(d[15], 5120u);
    EXPECT_EQ(d[16], 0u);
    EXPECT_EQ(d[32], 0x19120b04u) << "the VLD table block at byte 128";
    EXPECT_EQ(d[63], 0xccccccccu);
    EXPECT_EQ(d[64], 0x07060504u) << "the DC quantiser table at byte 256";
    EXPECT_EQ(d[127],
              uint32_t(284 & 0xFF) << 24 | uint32_t(279 & 0xFF) << 16 | uint32_t(274 & 0xFF) << 8 | (269u & 0xFF));
    const std::vector<uint8_t> region = probabilityRegion();
    const uint8_t head[] = {0, 0, 0, 0, 255, 255, 255, 2, 4, 0, 255, 254, 253, 110, 111, 150};
    for (uint32_t copy : {0u, VP8_SECOND_COPY}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(0, memcmp(region.data() + copy, head, sizeof head));
        EXPECT_EQ(region[copy + 40], 7) << "the mode-context table's first row, twice";
        EXPECT_EQ(region[copy + 44], 7);
        EXPECT_EQ(region[copy + 121], 237) << "the motion-vector update probabilities";
        EXPECT_EQ(region[copy + 174], 21) << "the last coefficient band";
        // The padded tables: coefficient probabilities at 175, their update
        // probabilities at 1,711, key-frame sub-block modes at 3,247; each row
        // 16 bytes, the values past its last one zero.
        const uint8_t coefficientRow3[16] = {253, 136, 254, 255, 228, 219, 128, 128, 128, 128, 128};  // type 0, band 1
        EXPECT_EQ(0, memcmp(region.data() + copy + 175 + 3 * 16, coefficientRow3, 16));
        const uint8_t lastCoefficientRow[16] = {238, 1, 255, 128, 128, 128, 128, 128, 128, 128, 128};
        EXPECT_EQ(0, memcmp(region.data() + copy + 175 + 95 * 16, lastCoefficientRow, 16));
        EXPECT_EQ(region[copy + 1711], 255) << "the first update probability";
        const uint8_t firstSubblockRow[16] = {231, 120, 48, 89, 115, 113, 120, 152, 112};  // above B_DC, left B_DC
        EXPECT_EQ(0, memcmp(region.data() + copy + 3247, firstSubblockRow, 16));
        const uint8_t lastSubblockRow[16] = {112, 19, 12, 61, 195, 128, 48, 4, 24};  // above and left B_HU
        EXPECT_EQ(0, memcmp(region.data() + copy + 3247 + 99 * 16, lastSubblockRow, 16));
    }
    EXPECT_STREQ(dev->GetModeName(), "DECODE_VP8_VLD \r\n");
}

TEST_F(Vp8DeviceTest, AnInterFrameLeavesTheProbabilityBlockToTheEngine) {
    VP8PicParams key = frame(true, 4000);
    ASSERT_EQ(decode(key, 4000), 0u);
    const uint32_t at = dev->memMan.GetAllocationOffset(5, 0);
    const std::vector<uint8_t> engine(VP8_PROBABILITY_REGION, 0x33);
    ASSERT_EQ(vpmi9_UploadToAllocationAt(dev, &dev->surfInternalWriteBuf, at, engine.data(), uint32_t(engine.size())),
              0u);
    VP8PicParams inter = frame(false, 3000);
    ASSERT_EQ(decode(inter, 3000), 0u);
    EXPECT_EQ(probabilityRegion(), engine);
    EXPECT_EQ(words(&dev->surCmd[usedSlot], 2)[1], 2997u) << "an inter frame skips 3 header bytes";
    // The next key frame writes the block again.
    VP8PicParams again = frame(true, 4000);
    ASSERT_EQ(decode(again, 4000), 0u);
    EXPECT_EQ(probabilityRegion()[VP8_SECOND_COPY + 4], 255);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{7, 7, 7}));
}

TEST_F(Vp8DeviceTest, FramesTheChecksRefuse) {
    VP8PicParams first = frame(true, 100);
    ASSERT_EQ(decode(first, 100), 0u);
    struct Case {
        const char* what;
        uint16_t width, height;
        uint8_t golden;
        uint32_t script;
        const char* message;
    };
    const Case cases[] = {
        {"width", 120, 67, 0, 0, "PicWidthInMB value :121 is out of range, it should be in the range 120,120"},
        {"script width", 120, 67, 0, 1,
         "wPicWidthInMBminus1 value :120 is out of range, it should be in the range < 119"},
        {"script height", 119, 135, 0, 1,
         "wPicHeightInMBminus1 value :135 is out of range, it should be in the range < 134"},
        {"no golden frame", 119, 67, 255, 0,
         "goldenFrameIdx value :255 is out of range, it should be in the range < 0"},
        {"accepted", 119, 67, 0, 0, nullptr},
    };
    qv_set_log_level(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VP8PicParams p = frame(true, 100);
        p.wPicWidthInMBminus1 = c.width;
        p.wPicHeightInMBminus1 = c.height;
        p.goldenFrameIdx = c.golden;
        dev->ScriptDriven = c.script;
        testing::internal::CaptureStderr();
        const uint32_t result = dev->CheckPictureParameters(&p);
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
    dev->ScriptDriven = 0;
    // Frames that do not lie in their bitstream, or are shorter than their
    // header: refused, nothing submitted.
    const size_t before = videoJobs().size();
    VP8PicParams longer = frame(true, 5000);
    EXPECT_EQ(decode(longer, 4000), 1u);
    VP8PicParams shorter = frame(true, 9);
    EXPECT_EQ(decode(shorter, 100), 1u);
    EXPECT_EQ(videoJobs().size(), before);
    // The time estimate.
    EXPECT_EQ(dev->EstimateDecodeTime(1, 5000, 0), dev->CIL2DecodeDevice::EstimateDecodeTime(1, 5000, 0));
    EXPECT_NEAR(double(dev->EstimateDecodeTime(1, 5000, 8160)), (5000.0 / 8160 * 101.11 + 831.39) * 8160 * 3 + 1e7,
                8.0);
}

}  // namespace
