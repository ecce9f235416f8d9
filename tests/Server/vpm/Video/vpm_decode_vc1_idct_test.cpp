// The VC-1 motion-compensation and IDCT path (device types 6 and 7) with
// hand-built pictures: the register list (control word, references, the
// picture's own surface for second fields), the intensity-compensation
// words of frame and field pictures and the state they carry per surface,
// the trailer, the eight zero registers of an empty picture, the one job of
// a picture, and the data the device refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_vc1.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"

namespace {

DXVA_PictureParameters picture() {
    DXVA_PictureParameters p{};
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0xFFFF;
    p.wPicWidthInMBminus1 = 10;  // 176 x 144 in macroblocks
    p.wPicHeightInMBminus1 = 8;
    p.bMacroblockWidthMinus1 = p.bMacroblockHeightMinus1 = 15;
    p.bBlockWidthMinus1 = p.bBlockHeightMinus1 = p.bBPPminus1 = 7;
    p.bPicStructure = 3;
    p.bPicIntra = 1;
    p.bChromaFormat = 1;
    p.wBitstreamFcodes = 1;  // intensity compensation off
    return p;
}

// A picture's intensity-compensation parameters: LUMSCALE and LUMSHIFT of
// the frame or first field, and of the other field.
void compensate(DXVA_PictureParameters& p, uint8_t scale1, uint8_t shift1, uint8_t scale2 = 1, uint8_t shift2 = 0) {
    p.wBitstreamFcodes = uint16_t(scale1 | scale2 << 8);
    p.wBitstreamPCEelements = uint16_t(shift1 | shift2 << 8);
}

TEST(Vc1IntensityCompensation, Words) {
    EXPECT_EQ(vpmi9_Vc1IcWord(0, 10), 15040u << 16 | 0xC0u);
    EXPECT_EQ(vpmi9_Vc1IcWord(20, 40), 0xFA00u << 16 | 52u);
    EXPECT_EQ(vpmi9_Vc1IcWord(0, 40), uint32_t(24512 - 5120) << 16 | 0xC0u);
    EXPECT_EQ(vpmi9_Vc1IcWord(32, 0), 0x40u) << "no compensation";
    EXPECT_EQ(vpmi9_Vc1IcWord(250, 31), uint32_t(64 * 31) << 16 | uint32_t((250 + 32) & 0xFF));
}

class Vc1IdctTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_VC1> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        make(6, 8);
        // The block as the device writes it: the engine, when the picture
        // runs, writes its addresses over some of these words again.
        server->video.VideoCmdFlag = 0;
    }
    void make(uint32_t type, uint32_t surfaces) {
        createOfType(type, 176, 144, surfaces);
        targets.push_back(
            surface(vpmFourCC("NV12"), 176, 144, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1, surfaces));
        ASSERT_NE(targets.back(), nullptr);
        residual = writeBits(4096);
    }
    // One picture into surface p.wDecodedPictureIndex with mctl bytes of
    // macroblock control and ltbl bytes of loop-filter data.
    uint32_t decode(DXVA_PictureParameters& p, uint32_t mctl = 64, uint32_t ltbl = 16, uint32_t idct = 4096) {
        setTarget(targets[0]);
        std::vector<uint8_t> control(mctl ? mctl : 1, 0x21), filter(ltbl ? ltbl : 1, 0x43);
        return execute({{&p, VPM_BUFFER_PFMT, 1, 0, sizeof p},
                        {control.data(), VPM_BUFFER_MCTL, 1, 0, mctl},
                        {filter.data(), VPM_BUFFER_LTBL, 1, 0, ltbl},
                        {residual, VPM_BUFFER_IDCT, 0, 0, idct}});
    }
    std::vector<uint32_t> block() { return words(&dev->surCmd[usedSlot], VC1_IDCT_BLOCK_BYTES / 4); }
    // The second allocation of the address pair queued at a byte offset of
    // the block (the queue stays filled while the device does not submit).
    MM_ALLOCATION_V7Q* queuedAt(uint32_t byteOffset) {
        for (uint32_t i = 0; i < dev->memMan.addressWriteCount; ++i)
            if (dev->memMan.addressWrites[i].byteOffset == byteOffset) return dev->memMan.addressWrites[i].b;
        return nullptr;
    }
    // The register writes of the list: register, value pairs from W[2] on,
    // n dwords (the list's length is W[a + 2] - 1 after the 0xFFFFFFFF pair).
    static std::vector<std::pair<uint32_t, uint32_t>> registers(const std::vector<uint32_t>& W) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 2; i + 1 < W.size() && W[i] != 0xFFFFFFFF; i += 2) out.emplace_back(W[i], W[i + 1]);
        return out;
    }
    static std::vector<uint32_t> icValues(const std::vector<uint32_t>& W) {
        std::vector<uint32_t> out;
        for (const auto& r : registers(W))
            if (r.first == 0xC74) out.push_back(r.second);
        return out;
    }
    VPM_RESOURCE_V7Q* residual = nullptr;
};

TEST_F(Vc1IdctTest, AFramePPictureItsListAndTrailer) {
    DXVA_PictureParameters key = picture();
    ASSERT_EQ(decode(key), 0u);
    EXPECT_TRUE(icValues(block()).empty()) << "intra pictures write no compensation";
    DXVA_PictureParameters p = picture();
    p.wDecodedPictureIndex = 1;
    p.wForwardRefPictureIndex = 0;
    p.bPicIntra = 0;
    p.bPicDeblocked = 0x62;
    p.bMVprecisionAndChromaRelation = 1;
    p.bReservedBits = 0x15;
    p.bPicOverflowBlocks = 200;
    ASSERT_EQ(decode(p, 64, 16), 0u);
    const std::vector<uint32_t> W = block();
    EXPECT_EQ(W[0], 0xFFFFFFFFu);
    const auto regs = registers(W);
    ASSERT_GE(regs.size(), 3u);
    const uint32_t control = 1u << 3 | 2u << 4 | 1u << 8 | 1u << 14 | 1u << 17 | 0x15u << 19 | 1u << 25 | 6u << 27;
    EXPECT_EQ(regs[0], std::make_pair(0xC00u, control | 0x800u)) << std::hex << regs[0].second;
    EXPECT_EQ(regs[1], std::make_pair(0xC0Cu, 0x2001u | 8u | 4u));
    EXPECT_EQ(regs[2], std::make_pair(0xCA0u, 143u << 12 | 175u));
    std::vector<uint32_t> order;
    for (const auto& r : regs) order.push_back(r.first);
    EXPECT_EQ(order, (std::vector<uint32_t>{0xC00, 0xC0C, 0xCA0, 0xC44, 0xC48, 0xCD4, 0xD14, 0xC70, 0xC74, 0xC74, 0xC74,
                                            0xC74}));
    EXPECT_EQ(icValues(W), (std::vector<uint32_t>{0x2040, 0x1840, 0x6040, 0x5840}))
        << "a frame P picture with a frame reference and compensation off";
    // The trailer after the list: n = 24 dwords, a = 26, b = 30.
    EXPECT_EQ(W[26], 0xFFFFFFFFu);
    EXPECT_EQ(W[28], 25u);
    const uint32_t b = 30;
    EXPECT_EQ(pair(W, b), addressOf(&dev->mctlCopy[usedSlot], 0));
    EXPECT_EQ(W[b + 2], addressOf(&residual->rm.pAllocation[0], 0)[0]);
    EXPECT_EQ(W[b + 3], addressOf(&residual->rm.pAllocation[0], 0)[1]) << "the residual address over the LTBL size";
    EXPECT_EQ(W[b + 8], 11u);
    EXPECT_EQ(W[b + 9], 9u);
    EXPECT_EQ(W[b + 10], 1u);
    EXPECT_EQ(W[b + 11], 0u) << "progressive frame";
    EXPECT_EQ(W[b + 12], 1u) << "a P picture deblocked with loop-filter data";
    EXPECT_EQ(W[b + 13], 1u);
    EXPECT_EQ(W[b + 14], 1u) << "bit 6 of bPicDeblocked";
    EXPECT_EQ(W[b + 17], 0u);
    EXPECT_EQ(queuedAt((b + 18) * 4), &dev->tableAllocation) << "the fence table under the trailer's last words";
    EXPECT_EQ(W[b + 20], 1u);
    EXPECT_EQ(W[b + 21], 1u) << "device type 6";
    EXPECT_EQ(W[b + 22], dev->fenceBase + 1) << "the fence value the picture signals";
    // The copies of the macroblock control and loop-filter data.
    EXPECT_EQ(words(&dev->mctlCopy[usedSlot], 1)[0], 0x21212121u);
    EXPECT_EQ(words(&dev->ltblCopy[usedSlot], 1)[0], 0x43434343u);
    EXPECT_EQ(dev->commandRecord->commandTimeout[0], 60000000u);
    EXPECT_EQ(dev->commandRecord->vcpKind, 2u);
}

TEST_F(Vc1IdctTest, IntensityCompensationOfFramesAndFields) {
    // Surface 0: an intra frame with compensation (20, 40); its top half
    // keeps it, the bottom half the (off) second set.
    DXVA_PictureParameters i0 = picture();
    compensate(i0, 20, 40);
    ASSERT_EQ(decode(i0), 0u);
    EXPECT_EQ(dev->surfaceIc[0][0].on, 1);
    EXPECT_EQ(dev->surfaceIc[0][1].scale, 32);
    const uint32_t word = vpmi9_Vc1IcWord(20, 40);

    struct Step {
        const char* what;
        uint16_t index, forward, backward;
        uint8_t structure, second, intra, backwardPrediction;
        uint8_t scale1, shift1, scale2, shift2;
        std::vector<uint32_t> values;
    };
    const Step steps[] = {
        {"P frame, compensation on",
         1,
         0,
         0xFFFF,
         3,
         0,
         0,
         0,
         20,
         40,
         0,
         0,
         {0x2000 | word, 0x1800 | word, 0x6040, 0x5840}},
        {"B frame, frame references",
         2,
         1,
         0,
         3,
         0,
         0,
         1,
         1,
         0,
         0,
         0,
         {0x3040, 0x1840, 0x6000 | word, 0x5800 | word, 0xA040}},
        // A top field first, then its bottom second field with compensation
        // on the top field's set (bytes 39, 41): not bottom-first.
        {"P top field", 3, 0, 0xFFFF, 1, 0, 0, 0, 1, 0, 1, 0, {0x2040, 0x1840, 0x6040}},
        {"P bottom second field", 3, 3, 0xFFFF, 2, 1, 0, 0, 1, 0, 20, 40, {0x2000 | word, 0x1800 | word, 0x5840}},
        {"B top field, field references",
         4,
         3,
         3,
         1,
         0,
         0,
         1,
         1,
         0,
         1,
         0,
         {0x2000 | word, 0x1800 | word, 0x6000 | 0x40, 0x5800 | 0x40, 0xA000 | word}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        DXVA_PictureParameters p = picture();
        p.wDecodedPictureIndex = s.index;
        p.wForwardRefPictureIndex = s.forward;
        p.wBackwardRefPictureIndex = s.backward;
        p.bPicStructure = s.structure;
        p.bSecondField = s.second;
        p.bPicIntra = s.intra;
        p.bPicBackwardPrediction = s.backwardPrediction;
        compensate(p, s.scale1, s.shift1, s.scale2, s.shift2);
        ASSERT_EQ(decode(p), 0u);
        EXPECT_EQ(icValues(block()), s.values);
    }
    // The bottom second field P picture named its own surface in 0xC48.
    EXPECT_EQ(dev->surfaceStructure[3], 2u);
    EXPECT_EQ(dev->surfaceBottomFirst[3], 0u);
}

TEST_F(Vc1IdctTest, SecondFieldsAndEmptyPictures) {
    server->video.VideoCmdFlag = 0;
    DXVA_PictureParameters p = picture();
    p.wDecodedPictureIndex = 2;
    p.wForwardRefPictureIndex = 0;
    p.bPicIntra = 0;
    p.bPicStructure = 2;
    p.bSecondField = 1;
    ASSERT_EQ(decode(p), 0u);
    std::vector<uint32_t> W = block();
    const auto regs = registers(W);
    ASSERT_GE(regs.size(), 5u);
    EXPECT_EQ(regs[0].second >> 27 & 7u, 5u) << "a bottom field";
    EXPECT_EQ(regs[0].second >> 12 & 1u, 0u) << "a second bottom field: top first";
    EXPECT_EQ(regs[4].first, 0xC48u);
    // The engine writes the picture's own surface two dwords after the
    // 0xC48 entry's register number (the host's next entry lies there too).
    EXPECT_EQ(queuedAt(10 * 4), vpmSubResourceAllocation(&targets[0]->rm, 2));

    // No macroblock control and no residual data: the eight zero registers
    // and kind 4.
    DXVA_PictureParameters empty = picture();
    ASSERT_EQ(decode(empty, 0, 0, 0), 0u);
    W = block();
    const auto list = registers(W);
    std::vector<uint32_t> zeros;
    for (const auto& r : list)
        if (r.first >= 0xC10 && r.first <= 0xC2C) {
            zeros.push_back(r.first);
            EXPECT_EQ(r.second, 0u);
        }
    EXPECT_EQ(zeros, (std::vector<uint32_t>{0xC10, 0xC14, 0xC18, 0xC1C, 0xC20, 0xC24, 0xC28, 0xC2C}));
    const uint32_t n = 2 * uint32_t(list.size() - zeros.size());
    const uint32_t a = 2 + n + 16;
    EXPECT_EQ(W[a + 2], n + 1);
    const uint32_t b = (n & 1) ? a + 3 : a + 4;
    EXPECT_EQ(W[b + 10], 4u);
    EXPECT_EQ(W[b + 21], 1u) << "device type 6";
    EXPECT_EQ(dev->GetModeName(), std::string("DXVADDI_ModeVC1_MoComp \r\n"));
}

class Vc1Idct7Test : public Vc1IdctTest {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        make(7, 40);
    }
};

TEST_F(Vc1Idct7Test, TheIdctDeviceAndSurfacesPastTheTables) {
    server->video.VideoCmdFlag = 0;
    DXVA_PictureParameters p = picture();
    ASSERT_EQ(decode(p), 0u);
    std::vector<uint32_t> W = block();
    const auto regs = registers(W);
    ASSERT_GE(regs.size(), 2u);
    EXPECT_EQ(regs[0].second >> 4 & 7u, 1u | 4u) << "an intra picture in macroblock units: bit 6 with kind 1";
    EXPECT_EQ(regs[1].second, 0x2001u | 2u);
    EXPECT_EQ(dev->GetModeName(), std::string("DXVADDI_ModeVC1_IDCT \r\n"));
    // A field picture into surface 34: the 33-entry tables are not written
    // (the structure table's neighbours stay as they were).
    p.wDecodedPictureIndex = 34;
    p.bPicStructure = 2;  // a bottom field first
    p.bPicDeblocked = 0x20;
    ASSERT_EQ(decode(p), 0u);
    for (uint32_t i = 0; i < VC1_SURFACE_ENTRIES; ++i) {
        EXPECT_EQ(dev->surfaceDeblockedBit5[i], 0u) << i;
        EXPECT_EQ(dev->surfaceBottomFirst[i], 0u) << i;
    }
}

TEST_F(Vc1Idct7Test, OneJobAPicture) {
    DXVA_PictureParameters p = picture();
    ASSERT_EQ(decode(p), 0u);
    p.wDecodedPictureIndex = 1;
    p.wForwardRefPictureIndex = 0;
    p.bPicIntra = 0;
    ASSERT_EQ(decode(p), 0u);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(dev->commandRecord->bitstreamAllocation, nullptr);
    EXPECT_EQ(dev->commandRecord->commandCount, 1u);
}

// The mend: a picture without macroblock control or loop-filter data reads
// none, not the released data of the picture before.
TEST_F(Vc1IdctTest, APictureWithoutMacroblockControl) {
    DXVA_PictureParameters p = picture();
    ASSERT_EQ(decode(p, 64, 16), 0u);
    setTarget(targets[0]);
    ASSERT_EQ(execute({{&p, VPM_BUFFER_PFMT, 1, 0, sizeof p}, {residual, VPM_BUFFER_IDCT, 0, 0, 0}}), 0u);
    const std::vector<uint32_t> W = block();
    uint32_t zeros = 0;
    for (const auto& r : registers(W)) zeros += r.first >= 0xC10 && r.first <= 0xC2C ? 1 : 0;
    EXPECT_EQ(zeros, 8u) << "no macroblock control and no residual data";
}

// The mend: data larger than the per-slot copies is refused.
TEST_F(Vc1IdctTest, DataLargerThanTheCopies) {
    qv_set_log_level(2);
    DXVA_PictureParameters p = picture();
    const uint32_t mbd = 11 * 9;
    EXPECT_EQ(decode(p, mbd * 32 + 1), 1u);
    EXPECT_EQ(decode(p, 64, mbd * 6 + 7), 1u);
    EXPECT_TRUE(videoJobs().empty());
}

}  // namespace
