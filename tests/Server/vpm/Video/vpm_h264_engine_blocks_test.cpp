// H.264 engine formats: the words of the picture header, the slice blocks,
// the reference list table and the macroblock-end table, the syntax-limit
// words, the fixed tables, the decode-time estimate and the
// picture-parameter range checks with their messages.
#include <cstring>
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_h264_engine_blocks.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "chip_device_fixture.h"

namespace {

uint32_t at(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    memcpy(&v, block + offset, 4);
    return v;
}

// A 320x240 progressive CAVLC picture, two references in list 0.
DXVA_PicParams_H264 picture() {
    DXVA_PicParams_H264 p{};
    p.wFrameWidthInMbsMinus1 = 19;
    p.wFrameHeightInMbsMinus1 = 14;
    p.num_ref_frames = 2;
    p.wBitFields = 1u << DXVA_H264_CHROMA_FORMAT_SHIFT | DXVA_H264_FRAME_MBS_ONLY | DXVA_H264_MBS_CONSECUTIVE |
                   DXVA_H264_TRANSFORM_8X8;
    memset(p.RefFrameList, 0xFF, sizeof p.RefFrameList);
    p.CurrFieldOrderCnt[0] = 8;
    p.CurrFieldOrderCnt[1] = 9;
    p.chroma_qp_index_offset = -2;
    p.second_chroma_qp_index_offset = 3;
    p.pic_init_qp_minus26 = 4;
    p.num_ref_idx_l0_active_minus1 = 1;
    p.frame_num = 3;
    p.log2_max_frame_num_minus4 = 2;
    p.log2_max_pic_order_cnt_lsb_minus4 = 3;
    p.direct_8x8_inference_flag = 1;
    p.deblocking_filter_control_present_flag = 1;
    return p;
}

TEST(H264EngineBlocks, SliceBlockWords) {
    DXVA_PicParams_H264 p = picture();
    DXVA_Qmatrix_H264 scaling{};
    scaling.bScalingLists4x4[0][0] = 6;
    scaling.bScalingLists8x8[1][63] = 9;
    H264SliceInputs in{};
    in.index = 2;
    in.location = 0x180;
    in.bytes = 0x54;
    in.nextLocation = 0x200;
    in.mappedCurrPic = 0x85;
    uint8_t b[H264_BLOCK_BYTES] = {};
    BuildH264SliceBlock(p, scaling, in, b);
    EXPECT_EQ(at(b, 0), 0x180u);        // this slice's NAL unit
    EXPECT_EQ(at(b, 36), 0u);           // no semaphore before the last slice
    EXPECT_EQ(at(b, 44), 0x200u);       // the next slice's NAL unit
    EXPECT_EQ(at(b, 56), 0u);           // 8-bit samples
    EXPECT_EQ(at(b, 60), 0u);           // width bits 8-15
    EXPECT_EQ(at(b, 64), 0x02885040u);  // l0 > 1, 8x8 transform, 4:2:0, depths 8 and 8, direct 8x8
    EXPECT_EQ(at(b, 68), 0x10140000u);  // CAVLC: width 20, 4:2:0 in bits 28-29
    EXPECT_EQ(at(b, 72), 0x55u);        // slice bytes + 1
    EXPECT_EQ(at(b, 76), 0x00140001u);  // l0 1, l1 0, width 20
    EXPECT_EQ(at(b, 80), 0x321u);       // frame_mbs_only, deblocking present, frame_num 3
    EXPECT_EQ(at(b, 84), 0x020010C2u);  // log2 frame num 2, poc lsb 3, 4:2:0, slice index 2
    EXPECT_EQ(at(b, 88), 0x00040009u);  // 300 map units: 9 bits; qp offset 4
    EXPECT_EQ(at(b, 92), 0x000103F0u);  // chroma offsets -2 and 3, l0 1
    EXPECT_EQ(at(b, 104), 300u);        // map units
    EXPECT_EQ(at(b, 108), 0x0Bu);       // direct 8x8, surface index 5
    EXPECT_EQ(at(b, 112), 8u);
    EXPECT_EQ(at(b, 116), 9u);
    EXPECT_EQ(at(b, 120), 0x81D90002u);   // compressed target, no switches
    EXPECT_EQ(at(b, 124), 0x0EF13Fu);     // 319 | 239 << 12
    EXPECT_EQ(b[256], 6);                 // first 4x4 list as received
    EXPECT_EQ(b[479], 9);                 // last byte of the second 8x8 list
    EXPECT_EQ(at(b, 640 + 4 * 29), 29u);  // chroma table: identity up to 29
    EXPECT_EQ(at(b, 640 + 4 * 30), 29u);
    EXPECT_EQ(at(b, 640 + 4 * 51), 39u);
}

TEST(H264EngineBlocks, LastSliceCarriesTheSemaphoreAndCabacMovesTheSizeFlags) {
    DXVA_PicParams_H264 p = picture();
    p.entropy_coding_mode_flag = 1;
    p.wBitFields |= DXVA_H264_FIELD_PIC | DXVA_H264_CONSTRAINED_INTRA_PRED;
    p.wBitFields &= uint16_t(~DXVA_H264_FRAME_MBS_ONLY);
    p.CurrPic = 0x80;
    p.pic_init_qp_minus26 = -1;
    p.pic_init_qs_minus26 = 5;
    H264SliceInputs in{};
    in.last = true;
    in.nextLocation = H264_LAST_SLICE_NEXT;
    in.semaphoreQueue = 12;
    in.fenceCounter = 0xFFFF;
    in.uncompressedTarget = true;
    in.enable4KBMemSwizzle = in.mbPerfDump = true;
    uint8_t b[H264_BLOCK_BYTES] = {};
    BuildH264SliceBlock(p, DXVA_Qmatrix_H264{}, in, b);
    EXPECT_EQ(at(b, 36), 0x8C000601u);  // semaphore signal on queue 12
    EXPECT_EQ(at(b, 40), 0u);           // (fence counter + 1) & 0xFFFF
    EXPECT_EQ(at(b, 44), 0xFFFFFFFFu);
    EXPECT_EQ(at(b, 64) & (1u << 11), 1u << 11);  // field picture with CABAC
    EXPECT_EQ(at(b, 68), 0x41140000u);            // CABAC: width 20, constrained intra, 4:2:0 in 30-31
    EXPECT_EQ(at(b, 76) >> 24, 3u);               // field picture, bottom field
    EXPECT_EQ(at(b, 80) >> 8, 7u);                // 2 x frame_num + 1
    EXPECT_EQ(at(b, 88) >> 16, 0xFFFFu);          // qp -1 covers the qs field
    EXPECT_EQ(at(b, 120), 0x05D90012u);           // swizzle, MB perf; uncompressed
}

class H264HeaderTest : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        ASSERT_EQ(mm.Init(server, 0, 320, 240, 4), 0u);
    }
    void TearDown() override {
        for (MM_ALLOCATION_V7Q& a : allocations) mm.DestroyAllocation(&a);
        mm.Destroy();
        ChipDeviceTest::TearDown();
    }
    MM_ALLOCATION_V7Q* allocate(uint32_t size) {
        allocations.emplace_back();
        EXPECT_EQ(mm.CreateAllocation(&allocations.back(), size, 4, 1, 1, 0), CORE_OK);
        return &allocations.back();
    }
    void expectAddress(const uint32_t* header, uint32_t dword, MM_ALLOCATION_V7Q* a, uint64_t offset = 0,
                       uint32_t usage = VPM_USAGE_VIDEO_MEMORY) {
        uint32_t words[2];
        vpmAddressWords(a, offset, usage, words);
        EXPECT_EQ(header[dword], words[0]) << "dword " << dword;
        EXPECT_EQ(header[dword + 1], words[1]) << "dword " << dword + 1;
    }

    VPM9_MemMan_v7q mm;
    std::deque<MM_ALLOCATION_V7Q> allocations;
};

TEST_F(H264HeaderTest, HeaderAddressesAndControlWords) {
    H264HeaderInputs in{};
    in.command = allocate(204800);
    in.bitstream = allocate(4096);
    in.main = allocate(65536);
    in.offsetType9 = 0x100;
    in.offsetType11 = 0x900;
    in.offsetType21 = 0x2000;
    in.offsetType26 = 0x2400;
    in.initRefList = allocate(1536);
    in.buf4k = allocate(96);
    in.current = allocate(8192);
    MM_ALLOCATION_V7Q* ref = allocate(8192);
    in.references[2] = ref;
    in.pictureCounter = 7;
    in.sliceCount = 4;
    in.cabac = true;
    in.forceInitForHwMatch = false;
    uint32_t h[H264_BLOCK_DWORDS] = {};
    BuildH264PictureHeader(&mm, h, in);
    expectAddress(h, 0, in.bitstream);
    EXPECT_EQ(h[2], 0xA000u);  // CABAC program
    EXPECT_EQ(h[3], 40u);
    expectAddress(h, 4, in.main, 0x100);
    EXPECT_EQ(h[8], 0u);  // no MB statistics without MbPerfDump
    expectAddress(h, 12, in.command);
    expectAddress(h, 14, in.initRefList);
    expectAddress(h, 16, in.buf4k);
    expectAddress(h, 18, in.main, 0x2400);
    expectAddress(h, 20, in.buf4k);
    expectAddress(h, 22, in.main, 0x2000);  // slice results of a multi-slice picture
    expectAddress(h, 24, in.command);
    EXPECT_EQ(h[26], 7u);
    EXPECT_EQ(h[27], 1u);
    EXPECT_EQ(h[30], 0u);
    EXPECT_EQ(memcmp(h + 32, kH264CodingTableB.bytes, 128), 0);  // CABAC without forced initialisation
    expectAddress(h, 128, in.current);
    // Every unused slot points at the first used reference, plus k / 5.
    for (uint32_t k = 0; k < 16; ++k) expectAddress(h, 130 + 2 * k, ref, k / 5, H264_REFERENCE_USAGE);
    expectAddress(h, 162, in.main, 0x900);

    // One slice, CAVLC, no references.
    in.sliceCount = 1;
    in.cabac = false;
    for (auto*& r : in.references) r = nullptr;
    uint32_t one[H264_BLOCK_DWORDS] = {};
    BuildH264PictureHeader(&mm, one, in);
    EXPECT_EQ(one[2], 0x5000u);
    EXPECT_EQ(one[22], 0u);
    EXPECT_EQ(one[23], 0u);
    EXPECT_EQ(one[27], 0u);
    EXPECT_EQ(one[130], 0u);  // no reference at all: address 0
    EXPECT_EQ(memcmp(one + 32, kH264CodingTableC.bytes, 128), 0);
}

TEST_F(H264HeaderTest, MacroblockEndEntry) {
    MM_ALLOCATION_V7Q* table = allocate(6400);
    MM_ALLOCATION_V7Q* bits = allocate(4096);
    MM_ALLOCATION_V7Q* main = allocate(65536);
    H264MbEndEntry entries[3] = {};
    WriteH264MbEndEntry(&mm, entries, 1, 0x300, table, bits, main, 0x2000);
    EXPECT_EQ(entries[1].location, 0x300u);
    EXPECT_EQ(entries[1].index, 1u);
    uint32_t words[2];
    vpmAddressWords(bits, 0, VPM_USAGE_VIDEO_MEMORY, words);
    EXPECT_EQ(entries[1].bitstreamAddress[0], words[0]);
    vpmAddressWords(main, 0x2000, VPM_USAGE_VIDEO_MEMORY, words);
    EXPECT_EQ(entries[1].resultAddress[0], words[0]);
    EXPECT_EQ(entries[1].zero[0], 0u);
    EXPECT_EQ(entries[0].location, 0u);
}

TEST(H264EngineBlocks, CodingTables) {
    EXPECT_EQ(vpmi9_H264CodingTable(false, true), kH264CodingTableC.bytes);
    EXPECT_EQ(vpmi9_H264CodingTable(true, true), kH264CodingTableA.bytes);
    EXPECT_EQ(vpmi9_H264CodingTable(true, false), kH264CodingTableB.bytes);
    EXPECT_EQ(kH264CodingTableA.bytes[16], 0x1e);
    EXPECT_EQ(kH264CodingTableB.bytes[16], 0x21);
    EXPECT_EQ(kH264CodingTableA.bytes[31], 0x1b);
    EXPECT_EQ(kH264CodingTableA.bytes[32], 0xCC);  // filler from byte 32
    EXPECT_EQ(kH264CodingTableC.bytes[79], 0x43);
    EXPECT_EQ(kH264CodingTableC.bytes[80], 0xCC);  // filler from byte 80
    EXPECT_EQ(kH264CodingTableC.bytes[127], 0xCC);
    EXPECT_EQ(kH264Sur4KBufTable[0], 0x0b);
    EXPECT_EQ(kH264Sur4KBufTable[95], 0x0d);
}

TEST(H264EngineBlocks, SyntaxLimitsOfA1088LineFrame) {
    H264SyntaxLimitTable t = kH264SyntaxLimitsInitial;
    EXPECT_EQ(t.words[1], 65535u << 4 | 1);
    EXPECT_EQ(t.words[16], 255u << 4);
    vpmi9_H264SetSyntaxLimits(&t, 8160, 120, 68);
    EXPECT_EQ(t.words[1], 8160u << 4 | 1);
    EXPECT_EQ(t.words[8], 7680u << 4 | 1);
    EXPECT_EQ(t.words[9], 4352u << 4 | 1);
    EXPECT_EQ(t.words[2], kH264SyntaxLimitsInitial.words[2]);
}

TEST(H264EngineBlocks, EstimateDecodeTime) {
    EXPECT_EQ(vpmi9_H264EstimateDecodeTime(1, 1), 124449u);
    EXPECT_EQ(vpmi9_H264EstimateDecodeTime(8161, 8160), 36447480u);
    EXPECT_EQ(vpmi9_H264EstimateDecodeTime(100, 0), 60000000u);
}

TEST(H264EngineBlocks, ReferenceListTableWords) {
    DXVA_PicParams_H264 p = picture();
    p.RefFrameList[0] = 0x00;
    p.RefFrameList[1] = 0x80;  // long-term
    const uint8_t mapped[16] = {0x05, 0x86, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    H264RefInfo info[H264_REF_INFO_ENTRIES] = {};
    info[5] = {3, 5, 6, 0, 4, 4};
    info[6] = {3, 6, 7, 0, 1, 1};
    H264PocRecord poc[H264_POC_RECORDS] = {};
    poc[5] = {0, 1, {}, 6, -7};
    poc[6] = {0, 2, {}, 2, 3};
    H264InitialLists lists{};
    memset(lists.entries, 0xFF, sizeof lists.entries);
    lists.entries[0] = 5;
    lists.entries[1] = 6;
    lists.counts[0] = 2;
    H264RefListTable t;
    memset(&t, 0xAB, sizeof t);  // left over from an earlier picture
    BuildH264RefListTable(&t, lists, p, mapped, info, 16, poc);
    const H264RefListEntry& e0 = t.lists[0][0];
    EXPECT_EQ(e0.entry, 5);
    EXPECT_EQ(e0.flags, 4);  // short-term, bottom count negative
    EXPECT_EQ(e0.structure, 1);
    EXPECT_EQ(e0.position, 0);
    EXPECT_EQ(e0.number[0], 4);
    EXPECT_EQ(e0.topOrder, 12);
    EXPECT_EQ(e0.bottomOrder, -13);
    const H264RefListEntry& e1 = t.lists[0][1];
    EXPECT_EQ(e1.flags, 1);  // long-term
    EXPECT_EQ(e1.structure, 2);
    EXPECT_EQ(e1.position, 1);
    EXPECT_EQ(e1.number[0], 1);
    // The end marker matches the unused entries' 0xFF and the walk goes on:
    // byte 0 is rewritten, the rest stays from before.
    EXPECT_EQ(t.lists[0][2].entry, 0xFF);
    EXPECT_EQ(t.lists[0][2].flags, 0xAB);
    EXPECT_EQ(t.lists[2][31].entry, 0xFF);
}

// Range checks: each row breaks one field of a valid picture.
struct RejectCase {
    const char* message;
    void (*breakIt)(DXVA_PicParams_H264&, H264CheckLimits&);
};

const RejectCase kRejects[] = {
    {"Picture parameter PicWidthInMB value :21 is out of range, it should be in the range 8,20\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.wFrameWidthInMbsMinus1 = 20; }},
    {"Picture parameter PicHeightInMB value :16 is out of range, it should be in the range 0,15\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.wFrameHeightInMbsMinus1 = 15; }},
    {"Picture parameter PicWidthInMB value :20 is out of range, it should be in the range 0,11\n",
     [](DXVA_PicParams_H264&, H264CheckLimits& l) { l.targetWidth = 176; }},
    {"Picture parameter pPicParam->wFrameWidthInMbsMinus1 value :256 is out of range, it should be in the range < "
     "255\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits& l) {
         p.wFrameWidthInMbsMinus1 = 256;
         l.scriptDriven = true;
     }},
    {"Picture parameter pPicParam->wFrameHeightInMbsMinus1 value :144 is out of range, it should be in the range < "
     "143\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits& l) {
         p.wFrameHeightInMbsMinus1 = 144;
         l.scriptDriven = true;
     }},
    {"Picture parameter pPicParam->CurrPic.Index7Bits value :4 is out of range, it should be in the range 0,3\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.CurrPic = 4; }},
    {"Picture parameter pPicParam->RefFrameList[i].Index7Bits value :9 is out of range, it should be in the range "
     "0,3\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.RefFrameList[3] = 0x89; }},
    {"Picture parameter pPicParam->CurrPic.AssociatedFlag value :1 is out of range, it should be in the range 0,0\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.CurrPic = 0x80; }},
    {"Picture parameter pPicParam->num_ref_frames value :17 is out of range, it should be in the range 0,16\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.num_ref_frames = 17; }},
    {"Picture parameter pPicParam->residual_colour_transform_flag value :1 is out of range, it should be in the range "
     "0,0\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.wBitFields |= DXVA_H264_RESIDUAL_COLOUR_TRANSFORM; }},
    {"Picture parameter pPicParam->sp_for_switch_flag value :1 is out of range, it should be in the range 0,0\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.wBitFields |= DXVA_H264_SP_FOR_SWITCH; }},
    {"Picture parameter pPicParam->chroma_format_idc value :2 is out of range, it should be in the range 0,1\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) {
         p.wBitFields =
             uint16_t((p.wBitFields & ~(3u << DXVA_H264_CHROMA_FORMAT_SHIFT)) | 2u << DXVA_H264_CHROMA_FORMAT_SHIFT);
     }},
    {"Picture parameter pPicParam->weighted_bipred_idc value :3 is out of range, it should be in the range 0,2\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.wBitFields |= 3u << DXVA_H264_WEIGHTED_BIPRED_SHIFT; }},
    {"Picture parameter pPicParam->MbsConsecutiveFlag value :0 is out of range, it should be in the range 1,1\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) {
         p.wBitFields &= uint16_t(~DXVA_H264_MBS_CONSECUTIVE);
         p.num_slice_groups_minus1 = 1;
     }},
    {"Picture parameter pPicParam->bit_depth_luma_minus8 value :3 is out of range, it should be in the range < 2\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.bit_depth_luma_minus8 = 3; }},
    {"Picture parameter pic_chroma_qp_index_offset value :-13 is out of range, it should be in the range -12,12\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.chroma_qp_index_offset = -13; }},
    {"Picture parameter pic_pic_init_qp_minus26 value :26 is out of range, it should be in the range -26,25\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.pic_init_qp_minus26 = 26; }},
    {"Picture parameter pPicParam->num_ref_idx_l1_active_minus1 value :32 is out of range, it should be in the range "
     "< 31\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.num_ref_idx_l1_active_minus1 = 32; }},
    {"Picture parameter pPicParam->log2_max_frame_num_minus4 value :13 is out of range, it should be in the range < "
     "12\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.log2_max_frame_num_minus4 = 13; }},
    {"Picture parameter pPicParam->pic_order_cnt_type value :3 is out of range, it should be in the range < 2\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.pic_order_cnt_type = 3; }},
    {"Picture parameter pPicParam->log2_max_pic_order_cnt_lsb_minus4 value :13 is out of range, it should be in the "
     "range < 12\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.log2_max_pic_order_cnt_lsb_minus4 = 13; }},
    {"Picture parameter pPicParam->entropy_coding_mode_flag value :2 is out of range, it should be in the range < 1\n",
     [](DXVA_PicParams_H264& p, H264CheckLimits&) { p.entropy_coding_mode_flag = 2; }},
};

H264CheckLimits limits() { return {320, 240, 320, 240, 4, 16, false}; }

TEST(H264PictureChecks, RejectedValuesAndTheirMessages) {
    for (const RejectCase& c : kRejects) {
        DXVA_PicParams_H264 p = picture();
        H264CheckLimits l = limits();
        c.breakIt(p, l);
        const H264ParameterReject r = vpmi9_H264CheckPictureParameters(p, l);
        ASSERT_TRUE(r.rejected) << c.message;
        char text[256];
        vpmi9_H264FormatReject(r, text, sizeof text);
        EXPECT_STREQ(text, c.message);
    }
}

TEST(H264PictureChecks, AcceptedEdges) {
    DXVA_PicParams_H264 p = picture();
    EXPECT_FALSE(vpmi9_H264CheckPictureParameters(p, limits()).rejected);
    p.num_ref_frames = 16;  // equal to the render-target count
    EXPECT_FALSE(vpmi9_H264CheckPictureParameters(p, limits()).rejected);
    p.pic_order_cnt_type = 1;
    p.log2_max_pic_order_cnt_lsb_minus4 = 13;  // only checked for order-count type 0
    EXPECT_FALSE(vpmi9_H264CheckPictureParameters(p, limits()).rejected);
    DXVA_PicParams_H264 wide = picture();
    wide.wFrameWidthInMbsMinus1 = 255;  // 4096 samples
    H264CheckLimits l = limits();
    l.scriptDriven = true;
    EXPECT_FALSE(vpmi9_H264CheckPictureParameters(wide, l).rejected);
}

TEST(H264PictureChecks, PicturesBelow128SamplesPass) {
    // 112x64: the lower bound of the size check is 0 there instead of a
    // wrapped 28-bit value that refused every small stream.
    DXVA_PicParams_H264 p = picture();
    p.wFrameWidthInMbsMinus1 = 6;
    p.wFrameHeightInMbsMinus1 = 3;
    const H264CheckLimits small{112, 64, 112, 64, 4, 16, false};
    EXPECT_FALSE(vpmi9_H264CheckPictureParameters(p, small).rejected);
    p.wFrameWidthInMbsMinus1 = 7;  // 128 samples on a 112-sample device
    const H264ParameterReject r = vpmi9_H264CheckPictureParameters(p, small);
    ASSERT_TRUE(r.rejected);
    char text[256];
    vpmi9_H264FormatReject(r, text, sizeof text);
    EXPECT_STREQ(text, "Picture parameter PicWidthInMB value :8 is out of range, it should be in the range 0,7\n");
}

}  // namespace
