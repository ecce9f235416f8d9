// The VP9 decode device through the device interface with hand-built
// frames, as the register-script path drives it: the parameter block of a
// key frame and of inter frames after a resolution change (reference scale
// words, offsets and sizes), segmentation with its loop-filter and
// quantiser values, the probability area, the one job of a frame, and the
// frames the device refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_vp9.h"
#include "Server/vpm/Video/vpm_vpx_tables.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

class Vp9DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_VP9> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        make(1920, 1088);
        // The block as the device writes it: the engine, when the frame
        // runs, writes its addresses over some of these words again.
        server->video.VideoCmdFlag = 0;
    }
    void make(uint32_t w, uint32_t h) {
        createOfType(45, w, h);
        targets.push_back(surface(vpmFourCC("NV12"), w, h, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1, 8));
        ASSERT_NE(targets.back(), nullptr);
        ASSERT_EQ(targets.back()->rm.SubResourceCount, 8u);
    }
    // A frame of w x h into allocation idx; inter frames name references
    // 1-3 (with sign biases 0).
    struct Frame {
        uint8_t p[VP9_PICTURE_BYTES] = {};
        uint8_t seg[VP9_SEGMENTATION_BYTES] = {};
        uint8_t tiles[VP9_TILE_BYTES] = {};
    };
    static Frame frame(uint32_t w, uint32_t h, uint32_t idx, bool inter = false, uint8_t r1 = 0, uint8_t r2 = 0,
                       uint8_t r3 = 0) {
        Frame f;
        f.p[0] = inter ? 1 : 0;
        f.p[1] = uint8_t(r1 << 1);
        f.p[2] = uint8_t(r2 << 1);
        f.p[3] = uint8_t(r3 << 1);
        const uint16_t wm1 = uint16_t(w - 1), hm1 = uint16_t(h - 1), word8 = uint16_t(idx << 5);
        memcpy(f.p + 4, &wm1, 2);
        memcpy(f.p + 6, &hm1, 2);
        memcpy(f.p + 8, &word8, 2);
        f.p[10] = 20;  // loop-filter level
        f.p[19] = 60;  // base quantiser index
        f.seg[32] = 0x77;
        for (uint32_t i = 0; i < VP9_TILE_BYTES; ++i) f.tiles[i] = uint8_t(0x10 + i);
        return f;
    }
    uint32_t decode(Frame& f, uint32_t bytes = 3000, uint32_t segBytes = VP9_SEGMENTATION_BYTES) {
        setTarget(targets[0]);
        VPM_RESOURCE_V7Q* bits = writeBits(bytes);
        return execute({{f.p, VPM_BUFFER_PFMT, 1, 0, VP9_PICTURE_BYTES},
                        {f.seg, VPM_BUFFER_IVQM, 1, 0, segBytes},
                        {f.tiles, VPM_BUFFER_SLCT, 1, 0, VP9_TILE_BYTES},
                        {bits, VPM_BUFFER_BITS, 0, 0, bytes}});
    }
    std::vector<uint32_t> block() { return words(&dev->surCmd[usedSlot], VP9_COMMAND_BYTES / 4); }
    std::vector<uint8_t> context(uint32_t k) {
        const uint32_t at = dev->memMan.GetAllocationOffset(5, 0) + 256 + k * VP9_CONTEXT_BYTES;
        const std::vector<uint32_t> w = words(&dev->surfInternalWriteBuf, (at + VP9_CONTEXT_BYTES) / 4);
        const auto* b = reinterpret_cast<const uint8_t*>(w.data());
        return std::vector<uint8_t>(b + at, b + at + VP9_CONTEXT_BYTES);
    }
    std::vector<uint32_t> pictureAddress(uint32_t index, uint32_t offset, uint32_t usage = 72) {
        return addressOf(vpmSubResourceAllocation(&targets[0]->rm, index), offset, usage);
    }
};

TEST(Vp9Sizes, MotionBuffersAndTheRemappingTable) {
    const Vp9MotionSizes s = vpmVp9MotionSizes(1919, 1079);
    EXPECT_EQ(s.columns, 30u);
    EXPECT_EQ(s.rows, 17u);
    EXPECT_EQ(s.m1, 343296u);
    EXPECT_EQ(s.m2, 195840u);
    uint8_t remap[VP9_REMAP_BYTES];
    vpmVp9RemapTable(remap);
    EXPECT_EQ(std::vector<uint8_t>(remap, remap + 4), (std::vector<uint8_t>{6, 19, 32, 45}));
    EXPECT_EQ(remap[19], 253) << "254 closes the first run";
    EXPECT_EQ(std::vector<uint8_t>(remap + 20, remap + 27), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(remap[253], 252) << "253, the last probability that is no multiple of the run";
    // Every probability 1..254 once.
    std::vector<int> seen(255, 0);
    for (uint8_t v : remap) ++seen[v + 1];
    for (int v = 1; v <= 254; ++v) EXPECT_EQ(seen[v], 1) << v;
    // The format's inverse map, less one.
    for (uint32_t k = 0; k < VP9_REMAP_BYTES; ++k) EXPECT_EQ(remap[k] + 1, kVpxVp9InvMapTable[k]) << k;
}

TEST_F(Vp9DeviceTest, AKeyFrameItsBlockAndTheDefaultContext) {
    Frame f = frame(1920, 1080, 0);
    f.seg[0] = 0x01;  // segmentation on, no features
    for (uint32_t i = 1; i <= 11; ++i) f.seg[i] = uint8_t(100 + i);
    ASSERT_EQ(decode(f, 5000), 0u);
    const std::vector<uint32_t> W = block();
    EXPECT_EQ(pair(W, 0), addressOf(&dev->frameSlots[usedSlot].bits, 0));
    EXPECT_EQ(W[2], (1919u >> 3) | (1079u >> 3) << 10 | 1u << 21 | 1u << 29) << "intra, segmentation bits";
    EXPECT_EQ(W[3], 1536u | 9u << 11 | 64u << 24) << "all sign biases equal";
    EXPECT_EQ(W[4], 0x77u);
    EXPECT_EQ(W[6], 2048u);
    EXPECT_EQ(W[7], 1u) << "a key frame is not plain inter: reference mode 1";
    EXPECT_EQ(W[16], 0x3D000000u | 16u);
    EXPECT_EQ(W[17], 1919u | 1079u << 16);
    for (uint32_t k : {18u, 19u, 20u, 21u, 22u, 23u, 32u, 33u, 34u}) EXPECT_EQ(W[k], 0u) << k;
    EXPECT_EQ(W[24], 20u * 266305) << "segmentation without features: the level in every field";
    EXPECT_EQ(W[27], 20u << 14);
    EXPECT_EQ(W[28], 60u);
    EXPECT_EQ(W[37], 0x13121110u);
    EXPECT_EQ(W[41], uint32_t(0x1312) << 21 | uint32_t(0x1110) << 10);
    EXPECT_EQ(W[43], 512u) << "one tile";
    EXPECT_EQ(W[44], 0u);
    EXPECT_EQ(W[128], 0xCCCCCCCCu);
    EXPECT_EQ(W[159], 0xCCCCCCCCu);
    EXPECT_EQ(W[160], 0u);
    // Context 4: the segment probabilities; the remapping table before it.
    const std::vector<uint8_t> c = context(VP9_DEFAULT_CONTEXT);
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 9, c.begin() + 12), (std::vector<uint8_t>{109, 110, 111}));
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 2039, c.begin() + 2046),
              (std::vector<uint8_t>{101, 102, 103, 104, 105, 106, 107}));
    // The format's default tables: the first coefficient probabilities
    // (luma, intra, band 0, context 0), the motion-vector joints at 1,970
    // and the first component's sign and first class probability after
    // them, the second component's high-precision probability last.
    EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 3), (std::vector<uint8_t>{195, 29, 183}));
    EXPECT_EQ(c[1728], 3) << "the first 32 x 32 transform-size probability";
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 1970, c.begin() + 1975), (std::vector<uint8_t>{32, 64, 96, 128, 224}));
    EXPECT_EQ(c[2038], 128);
    const uint32_t at = dev->memMan.GetAllocationOffset(5, 0);
    EXPECT_EQ(words(&dev->surfInternalWriteBuf, at / 4 + 1)[at / 4], 0x2D201306u);
    // Every slot's quantiser lookups: DC from byte 0, AC from byte 512, 8-bit
    // rows as u16.
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        const std::vector<uint32_t> q = words(&dev->surVp9QuantTable[k], 256);
        EXPECT_EQ(q[0], 4u | 8u << 16) << "DC of qindex 0 and 1";
        EXPECT_EQ(q[128], 4u | 8u << 16) << "AC of qindex 0 and 1";
        EXPECT_EQ(q[255] >> 16, 1828u) << "AC of qindex 255";
    }
    // The bitstream copied into the slot's copy, one command over it.
    EXPECT_EQ(words(&dev->frameSlots[usedSlot].bits, 1)[0], 0x5A5A5A5Au);
    EXPECT_STREQ(dev->GetModeName(), "DECODE_VP9_VLD \r\n");
    EXPECT_EQ(dev->CheckBufferSet(0xE2), 1u);
    EXPECT_EQ(dev->CheckBufferSet(0xC2), 0u) << "no segmentation record";
}

TEST_F(Vp9DeviceTest, InterFramesAfterAResolutionChange) {
    Frame big = frame(1920, 1080, 0);
    ASSERT_EQ(decode(big), 0u);
    Frame small = frame(960, 540, 1);
    ASSERT_EQ(decode(small), 0u);
    EXPECT_EQ(block()[7], 1u);
    // An inter frame of the small size with the small frame as references 1
    // and 3 and the big one as 2 (sign bias of reference 3 set).
    Frame inter = frame(960, 540, 2, true, 1, 0, 1);
    inter.p[3] |= 1;
    inter.p[21] = 0x80;  // the next frame may use this one's motion vectors
    ASSERT_EQ(decode(inter), 0u);
    std::vector<uint32_t> W = block();
    EXPECT_EQ(pair(W, 18), pictureAddress(1, 0)) << "a reference of the frame's size: no offset";
    EXPECT_EQ(W[22], 32768u | 32768u << 16) << "reference 2 is twice the size on both axes";
    EXPECT_EQ(pair(W, 20), pictureAddress(1, 0)) << "reference 3 over reference 2's address and scale word 1";
    EXPECT_EQ(W[23], 16384u | 16384u << 16) << "a reference of the frame's size";
    EXPECT_EQ(W[32], 959u | 539u << 16);
    EXPECT_EQ(W[33], 1919u | 1079u << 16);
    EXPECT_EQ(W[34], 959u | 539u << 16);
    EXPECT_EQ(W[2] >> 20 & 3u, 1u) << "inter, not intra";
    EXPECT_EQ(W[3] & 0x7FF, 8u * 32 + 1536) << "m with reference 3's bias; references 1 and 2 agree";
    EXPECT_EQ(W[3] >> 20 & 1u, 0u) << "the previous frame was a key frame";
    EXPECT_EQ(W[7], 2u) << "plain inter, reference 3 differs";
    EXPECT_EQ(W[16] & 0xFFu, 32u);
    // The motion vectors: the previous frame's (allocation 1) then this one's.
    const Vp9MotionSizes m = vpmVp9MotionSizes(959, 539);
    const uint32_t mv = dev->memMan.GetAllocationOffset(9, 0);
    EXPECT_EQ(pair(W, 10), addressOf(&dev->surfInternalWriteBuf, mv + 2 * m.m1));
    EXPECT_EQ(pair(W, 14), pictureAddress(2, 0, 67));
    // The following frame of the same size, with the big frame as
    // reference 1.
    Frame next = frame(960, 540, 3, true, 0, 1, 1);
    ASSERT_EQ(decode(next), 0u);
    W = block();
    EXPECT_EQ(W[3] >> 20 & 1u, 1u) << "the previous frame was inter";
    EXPECT_EQ(pair(W, 18), pictureAddress(0, 8)) << "a reference of another size: offset 8";
    EXPECT_EQ(pair(W, 10)[1], addressOf(&dev->surfInternalWriteBuf, mv + 3 * m.m1)[1]);
}

TEST_F(Vp9DeviceTest, TheEngineWritesItsAddressesWhenTheFrameRuns) {
    server->video.VideoCmdFlag = 1;
    Frame f = frame(1920, 1080, 3);
    ASSERT_EQ(decode(f), 0u);
    Frame g = frame(1920, 1080, 4, true, 3, 3, 3);
    ASSERT_EQ(decode(g), 0u);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{12, 12}));
    const VCPCommandRecord& r = *dev->commandRecord;
    EXPECT_EQ(r.commandCount, 1u);
    EXPECT_EQ(r.commandSize[0], 3000u);
    EXPECT_EQ(r.bitstreamAllocation, &dev->frameSlots[usedSlot].bits);
    const std::vector<uint32_t> W = block();
    const uint32_t probabilities = dev->memMan.GetAllocationOffset(5, 0);
    EXPECT_EQ(pair(W, 6), addressOf(&dev->surfInternalWriteBuf, probabilities)) << "the inter frame's own context";
    EXPECT_EQ(pair(W, 16), addressOf(&dev->surVp9QuantTable[usedSlot], 0));
    EXPECT_EQ(pair(W, 14), pictureAddress(4, 0, 67));
    EXPECT_EQ(pair(W, 20), pictureAddress(3, 0));
}

TEST_F(Vp9DeviceTest, SegmentationLoopFilterQuantiserAndAdjustments) {
    Frame f = frame(1920, 1080, 0);
    f.seg[0] = 0x01;
    f.seg[13] = 0x0B;  // quantiser features of segments 0, 1, 3
    f.seg[14] = 10;
    f.seg[15] = 70;
    f.seg[17] = 250;
    f.seg[22] = 0x02;  // segment 1 subtracts
    f.seg[23] = 0x81;  // loop-filter features of segments 0 and 7
    f.seg[24] = uint8_t(-30);
    f.seg[31] = 60;
    f.p[9] = 5 << 1;        // sharpness
    f.p[10] = 20 | 0xC0;    // adjustments enabled and updated
    f.p[11] = uint8_t(-1);  // reference adjustment 0
    f.p[14] = 3;            // reference adjustment 3
    f.p[16] = uint8_t(-2);  // mode adjustment 1
    ASSERT_EQ(decode(f), 0u);
    std::vector<uint32_t> W = block();
    EXPECT_EQ(W[24], 0u | 20u << 6 | 20u << 12 | 20u << 18 | 5u << 24) << "20 - 30 clamps at 0";
    EXPECT_EQ(W[25], 20u | 20u << 6 | 20u << 12 | 63u << 18 | 0x08000000u) << "20 + 60 clamps at 63";
    EXPECT_EQ(W[28] & 0xFF, 70u);
    EXPECT_EQ(W[29], 0u | 60u << 8 | 255u << 16 | 60u << 24) << "60 - 70 clamps at 0, 60 + 250 at 255";
    EXPECT_EQ(W[30], 60u | 60u << 8 | 60u << 16);
    EXPECT_EQ(W[26], 0x7Fu | 3u << 21 | 0x10000000u);
    EXPECT_EQ(W[27], 0x7Eu << 7 | 20u << 14);
    // Absolute values; adjustments enabled without an update use the
    // remembered ones.
    Frame g = frame(1920, 1080, 1);
    g.seg[0] = 0x11;
    g.seg[13] = 0x01;
    g.seg[14] = 33;
    g.p[10] = 20 | 0x80;
    ASSERT_EQ(decode(g), 0u);
    W = block();
    EXPECT_EQ(W[28] & 0xFF, 33u);
    EXPECT_EQ(W[26], 0x7Fu | 3u << 21 | 0x10000000u);
    // Lossless: base index and adjustments 0.
    Frame h = frame(1920, 1080, 2);
    h.p[19] = 0;
    ASSERT_EQ(decode(h), 0u);
    W = block();
    EXPECT_EQ(W[2] >> 28 & 1u, 1u);
    EXPECT_EQ(W[28], 1u << 23);
    EXPECT_EQ(W[29], 0u) << "no segmentation";
}

// The mends: records too short to read, a bitstream larger than the copy,
// frames larger than the device or with reference entries outside the
// reference size table, and motion-vector buffers laid out for the first
// frame only.
TEST_F(Vp9DeviceTest, FramesTheDeviceRefuses) {
    qv_set_log_level(2);
    struct Case {
        const char* what;
        uint32_t w, h, idx;
        bool inter;
        uint8_t r1;
        uint32_t segBytes;
        const char* message;
    };
    const Case cases[] = {
        {"short segmentation record", 640, 480, 0, false, 0, 32, "SegmentationSize value :32"},
        {"wider than the device", 1936, 1080, 0, false, 0, 36, "FrameWidth value :1936"},
        {"taller than the device", 1920, 1090, 0, false, 0, 36, "FrameHeight value :1090"},
        {"current index past the target", 640, 480, 8, false, 0, 36, "CurrentFrameIndex value :8"},
        {"missing reference", 640, 480, 1, true, 127, 36, "ReferenceFrameIndex value :127"},
        {"reference past the target", 640, 480, 1, true, 9, 36, "ReferenceFrameIndex value :9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f = frame(c.w, c.h, c.idx, c.inter, c.r1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(decode(f, 3000, c.segBytes), 1u);
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // A picture record too short to read.
    Frame f = frame(640, 480, 0);
    setTarget(targets[0]);
    VPM_RESOURCE_V7Q* bits = writeBits(100);
    EXPECT_EQ(execute({{f.p, VPM_BUFFER_PFMT, 1, 0, 20},
                       {f.seg, VPM_BUFFER_IVQM, 1, 0, VP9_SEGMENTATION_BYTES},
                       {f.tiles, VPM_BUFFER_SLCT, 1, 0, VP9_TILE_BYTES},
                       {bits, VPM_BUFFER_BITS, 0, 0, 100}}),
              1u);
    // A bitstream larger than the 10 MiB copy.
    std::vector<uint8_t> huge(VP9_BITS_BYTES + 1, 0x11);
    EXPECT_EQ(execute({{f.p, VPM_BUFFER_PFMT, 1, 0, VP9_PICTURE_BYTES},
                       {f.seg, VPM_BUFFER_IVQM, 1, 0, VP9_SEGMENTATION_BYTES},
                       {f.tiles, VPM_BUFFER_SLCT, 1, 0, VP9_TILE_BYTES},
                       {huge.data(), VPM_BUFFER_BITS, 1, 0, uint32_t(huge.size())}}),
              1u);
    EXPECT_TRUE(videoJobs().empty());
}

TEST_F(Vp9DeviceTest, MotionVectorBuffersHoldTheLargestFrame) {
    Frame first = frame(320, 240, 0);
    ASSERT_EQ(decode(first), 0u);
    Frame large = frame(1920, 1080, 7);
    ASSERT_EQ(decode(large), 0u);
    const Vp9MotionSizes m = vpmVp9MotionSizes(1919, 1079);
    EXPECT_GE(dev->memMan.GetBufferSize(9), 8 * m.m1) << "allocation 7's buffer lies inside the region";
    EXPECT_GE(dev->memMan.GetBufferSize(10), m.m2);
}

}  // namespace
