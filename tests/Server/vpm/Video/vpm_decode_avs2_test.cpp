// The AVS2 decode device with hand-built pictures: the LCU geometry and the
// ALF packing, the descriptor of a P picture of three slices (the addresses
// the overlapping pairs leave, the picture words, the slice entries), the
// picture records and the rebasing of their distances, one job a picture,
// and the pictures the device cannot address.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_avs2.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

struct Avs2Picture {
    uint8_t b[AVS2_PICTURE_BYTES] = {};
};

// A 320 x 256 picture with 64-sample LCUs (5 x 4) into surface index idx.
Avs2Picture picture(uint8_t idx, bool intra, uint32_t order) {
    Avs2Picture p;
    const uint16_t width = 320, height = 256;
    memcpy(p.b, &width, 2);
    memcpy(p.b + 2, &height, 2);
    p.b[6] = 6;
    p.b[8] = intra ? 1 : 0x20;  // I, or P
    p.b[9] = 2;                 // progressive frame
    memcpy(p.b + 12, &order, 4);
    p.b[197] = idx;
    memset(p.b + 198, 127, AVS2_REFERENCES);
    return p;
}

struct Avs2Slice {
    uint8_t b[AVS2_SLICE_BYTES] = {};
};
Avs2Slice slice(uint16_t column, uint16_t row, uint32_t bytes, uint16_t qp) {
    Avs2Slice s;
    memcpy(s.b, &column, 2);
    memcpy(s.b + 2, &row, 2);
    const uint16_t qpField = uint16_t(qp + 3);
    memcpy(s.b + 6, &qpField, 2);
    memcpy(s.b + 8, &bytes, 4);
    return s;
}

TEST(Avs2Blocks, GeometryAndAlfPacking) {
    Avs2Picture p = picture(0, true, 0);
    Avs2Geometry g = vpmi9_Avs2Geometry(p.b);
    EXPECT_EQ(g.size, 64u);
    EXPECT_EQ(g.columns, 5u);
    EXPECT_EQ(g.rows, 4u);
    p.b[9] = 0;  // field coding: rows halved up
    p.b[6] = 5;
    g = vpmi9_Avs2Geometry(p.b);
    EXPECT_EQ(g.columns, 10u);
    EXPECT_EQ(g.rows, 4u);
    p.b[18] = 2;  // two luma filters
    for (uint32_t k = 0; k < 8; ++k) p.b[35 + k] = uint8_t(k);
    p.b[44] = uint8_t(-3);
    p.b[19] = 1;
    p.b[20] = 0xF;
    uint8_t out[AVS2_SIDE_BYTES];
    vpmi9_PackAvs2AlfCoefficients(p.b, out);
    EXPECT_EQ(out[8], 64 - 28) << "the ninth tap makes the taps sum to 64";
    EXPECT_EQ(out[9], uint8_t(-3));
    EXPECT_EQ(out[17], 67);
    EXPECT_EQ(out[18], 0) << "filters past the count stay zero";
    EXPECT_EQ(out[152], 64) << "a chroma filter of zero taps";
    EXPECT_EQ(out[162], 0xF1) << "region indexes in nibbles";
}

class Avs2DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_AVS2> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        createOfType(48, 320, 256, 20);
        targets.push_back(surface(vpmFourCC("NV12"), 320, 256, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1, 20));
        ASSERT_NE(targets.back(), nullptr);
        // The descriptor as the device writes it (the engine writes its
        // addresses over some words again when the picture runs).
        server->video.VideoCmdFlag = 0;
    }
    uint32_t decode(Avs2Picture& p, const std::vector<Avs2Slice>& s, uint32_t bytes = 2000) {
        setTarget(targets[0]);
        VPM_RESOURCE_V7Q* bits = writeBits(bytes);
        std::vector<Avs2Slice> copy = s;
        return execute({{p.b, VPM_BUFFER_PFMT, 1, 0, AVS2_PICTURE_BYTES},
                        {copy.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(copy.size() * AVS2_SLICE_BYTES)},
                        {bits, VPM_BUFFER_BITS, 0, 0, bytes}});
    }
};

TEST_F(Avs2DeviceTest, APPictureOfThreeSlices) {
    Avs2Picture key = picture(0, true, 0);
    ASSERT_EQ(decode(key, {slice(0, 0, 900, 30)}), 0u);
    EXPECT_EQ(dev->lcuSize, 64u);
    Avs2Picture p = picture(1, false, 2);
    p.b[198] = 0;  // one reference: surface 0
    const uint32_t distance = 2;
    memcpy(p.b + 206, &distance, 4);
    const std::vector<Avs2Slice> slices = {slice(0, 0, 300, 30), slice(2, 1, 200, 31), slice(0, 3, 100, 32)};
    ASSERT_EQ(decode(p, slices), 0u);
    EXPECT_EQ(dev->surCmdBlocks[usedSlot], 200u) << "three slices keep the slot's command allocation";
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], AVS2_COMMAND_BYTES / 4);
    EXPECT_EQ(pair(d, 32), addressOf(&bitstream->rm.pAllocation[0], 0));
    EXPECT_EQ(pair(d, 34), addressOf(&dev->surfInternalWriteBuf, dev->memMan.GetAllocationOffset(10, 0)));
    EXPECT_EQ(pair(d, 38), addressOf(&dev->SurAlfCoeff[usedSlot], 256 + 15)) << "picture index 1, (0 - 1) & 15";
    EXPECT_EQ(pair(d, 40), addressOf(&dev->SurWqMatrix[usedSlot], 0));
    EXPECT_EQ(d[44], 0u);
    EXPECT_EQ(d[48], 4u + 5 * 4);
    EXPECT_EQ(d[49], 2u);
    EXPECT_EQ(d[50] & 0xFFu, 0x20u) << "a P picture, 64-sample LCUs";
    EXPECT_EQ(d[50] >> 24, 0x3Cu) << "frame";
    EXPECT_EQ(d[51], 255u << 16 | 319u);
    EXPECT_EQ(d[52], 600u * 256);
    EXPECT_EQ(d[53], 1u | 1u << 16) << "one reference, a frame";
    EXPECT_EQ(d[54], 20u);
    EXPECT_EQ(d[56] & 0x01FFFFFFu, 0x01D90002u);
    EXPECT_EQ(d[57], 4u << 11 | 5u);
    EXPECT_EQ(d[64], addressOf(vpmSubResourceAllocation(&targets[0]->rm, 0), 0, 72)[0]);
    EXPECT_EQ(d[72], 2u);
    const uint32_t* s1 = d.data() + 96 + 16;
    EXPECT_EQ(s1[0], 31u);
    EXPECT_EQ(s1[2], 2u | 1u << 9 | 5u << 17);
    EXPECT_EQ(s1[6], 7u);
    EXPECT_EQ(s1[7], 15u) << "the next slice's start";
    EXPECT_EQ(s1[1], 2u << 16 | 4u) << "the LCU before it";
    EXPECT_EQ(s1[5], 39u | 31u << 10 | 1u << 23 | 6u << 28);
    EXPECT_EQ(s1[8], 1u << 1 | 0u << 8);
    const uint32_t* s2 = d.data() + 96 + 32;
    EXPECT_EQ(s2[7], 20u) << "the last slice ends with the picture";
    const VCPCommandRecord& r = *dev->commandRecord;
    EXPECT_EQ(r.commandCount, 1u);
    EXPECT_EQ(r.commandSize[0], 2000u);
    EXPECT_EQ(r.vcpKind, 13u);
    EXPECT_EQ(r.renderTargetAllocation, vpmSubResourceAllocation(&targets[0]->rm, 1));
    // The picture record of surface 1.
    const Avs2PictureRecord& rec = dev->avs2PictureRecords[1];
    EXPECT_EQ(rec.order, 2u);
    EXPECT_EQ(rec.referenceCount, 1u);
    EXPECT_EQ(rec.distance[0], 2u);
    EXPECT_EQ(rec.reference, 1u);
}

TEST_F(Avs2DeviceTest, DistancesRebaseAndOneJobAPicture) {
    server->video.VideoCmdFlag = 1;
    Avs2Picture a = picture(0, false, 300);
    a.b[198] = 0;
    const uint32_t distance = 700;
    memcpy(a.b + 206, &distance, 4);
    a.b[11] = 200;
    ASSERT_EQ(decode(a, {slice(0, 0, 500, 30)}), 0u);
    EXPECT_EQ(dev->avs2LastFlag, 200u);
    Avs2Picture b = picture(1, true, 310);
    b.b[7] = 10;  // below the last picture's byte 11
    ASSERT_EQ(decode(b, {slice(0, 0, 500, 30)}), 0u);
    EXPECT_EQ(dev->avs2PictureRecords[0].distance[0], 700u - 256);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{13, 13}));
    EXPECT_EQ(dev->lastIndex, 1u);
    // Pictures whose bits 0-2 of byte 8 are 3 leave the records.
    Avs2Picture c = picture(2, true, 320);
    c.b[8] = 3;
    ASSERT_EQ(decode(c, {slice(0, 0, 500, 30)}), 0u);
    EXPECT_EQ(dev->avs2PictureRecords[2].order, 0u);
    EXPECT_EQ(dev->avs2LastOrder, 320u);
    Avs2Picture high = picture(18, true, 330);
    EXPECT_EQ(dev->UpdateAvs2PictureRecord(high.b), 1u) << "surface index 18 has no record";
}

// The mends: an LCU size the engine has no layout for, a picture whose LCU
// size differs from the one the work allocation was laid out for, a
// current picture past the render target, more slices than LCUs, and a
// record too short to read are refused.
TEST_F(Avs2DeviceTest, PicturesTheDeviceCannotAddress) {
    qv_set_log_level(2);
    Avs2Picture small = picture(0, true, 0);
    small.b[6] = 3;
    EXPECT_EQ(decode(small, {slice(0, 0, 100, 30)}), 1u);
    Avs2Picture first = picture(0, true, 0);
    ASSERT_EQ(decode(first, {slice(0, 0, 100, 30)}), 0u);
    Avs2Picture other = picture(1, true, 2);
    other.b[6] = 5;
    EXPECT_EQ(decode(other, {slice(0, 0, 100, 30)}), 1u);
    Avs2Picture past = picture(20, true, 2);
    EXPECT_EQ(decode(past, {slice(0, 0, 100, 30)}), 1u);
    Avs2Picture many = picture(1, true, 2);
    EXPECT_EQ(decode(many, std::vector<Avs2Slice>(21, slice(0, 0, 10, 30))), 1u);
    Avs2Picture shortRecord = picture(1, true, 2);
    setTarget(targets[0]);
    VPM_RESOURCE_V7Q* bits = writeBits(100);
    Avs2Slice one = slice(0, 0, 10, 30);
    EXPECT_EQ(execute({{shortRecord.b, VPM_BUFFER_PFMT, 1, 0, 200},
                       {one.b, VPM_BUFFER_SLCT, 1, 0, AVS2_SLICE_BYTES},
                       {bits, VPM_BUFFER_BITS, 0, 0, 100}}),
              1u);
}

}  // namespace
