// HEVC engine formats built from picture parameters alone: the syntax-limit
// words, the initial reference lists, the tile table, the sizes of the main
// allocation's buffers and the picture-parameter checks with their
// messages. The descriptor, which needs the memory manager, is checked by
// the device test.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"
#include "core/chip/mm_chip.h"

namespace {

// A 1920 x 1080 Main picture with 64 x 64 coding tree blocks, 8 x 8 minimum
// coding blocks, no tiles, one reference set entry per set unused.
DXVA_PicParams_HEVC picture1080() {
    DXVA_PicParams_HEVC p{};
    p.PicWidthInMinCbsY = 240;
    p.PicHeightInMinCbsY = 135;
    p.wFormatAndSequenceInfoFlags = 1 | 4u << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT;
    p.log2_diff_max_min_luma_coding_block_size = 3;
    p.log2_diff_max_min_transform_block_size = 3;
    p.num_short_term_ref_pic_sets = 4;
    memset(p.RefPicList, 0xFF, sizeof p.RefPicList);
    memset(p.RefPicSetStCurrBefore, 0xFF, sizeof p.RefPicSetStCurrBefore);
    memset(p.RefPicSetStCurrAfter, 0xFF, sizeof p.RefPicSetStCurrAfter);
    memset(p.RefPicSetLtCurr, 0xFF, sizeof p.RefPicSetLtCurr);
    return p;
}

uint32_t value(const HevcSyntaxLimitTable& t, uint32_t i) { return t.words[i] >> 4; }
uint32_t code(const HevcSyntaxLimitTable& t, uint32_t i) { return t.words[i] & 0xF; }

TEST(HevcEngineBlocks, GeometryOfA1080Picture) {
    const HevcPictureGeometry g = vpmi9_HevcGeometry(picture1080());
    EXPECT_EQ(g.minCbLog2, 3u);
    EXPECT_EQ(g.ctbLog2, 6u);
    EXPECT_EQ(g.width, 1920u);
    EXPECT_EQ(g.height, 1080u);
    EXPECT_EQ(g.widthCtbs, 30u);
    EXPECT_EQ(g.heightCtbs, 17u);
    EXPECT_EQ(g.numPicTotalCurr, 0u);
    const uint32_t ceilLog2[][2] = {{0, 32}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {64, 6}, {510, 9}};
    for (const auto& row : ceilLog2) EXPECT_EQ(vpmi9_HevcCeilLog2(row[0]), row[1]) << row[0];
}

TEST(HevcEngineBlocks, SyntaxLimitWordsFollowThePicture) {
    struct Case {
        const char* what;
        uint32_t depth;  // bit_depth_luma_minus8
        int8_t initQp;
        uint8_t shortTermSets;
        uint32_t word7, word19, word21, word22;
    } cases[] = {
        {"8 bits, init_qp_minus26 25", 0, 25, 4, 51, 26, 32768, 3},
        {"8 bits, init_qp_minus26 -26", 0, -26, 4, 51, 26, 32768, 3},
        {"10 bits, init_qp_minus26 0", 2, 0, 1, 38, 32, 65536, 0},
        {"no short-term sets: 28-bit -1", 0, 0, 0, 26, 26, 32768, 0x0FFFFFFF},
    };
    for (const Case& c : cases) {
        DXVA_PicParams_HEVC p = picture1080();
        p.wFormatAndSequenceInfoFlags |= uint16_t(c.depth << HEVC_FMT_BIT_DEPTH_LUMA_SHIFT);
        p.init_qp_minus26 = c.initQp;
        p.num_short_term_ref_pic_sets = c.shortTermSets;
        HevcSyntaxLimitTable t = kHevcSyntaxLimitsInitial;
        vpmi9_HevcSetSyntaxLimits(&t, p, vpmi9_HevcGeometry(p));
        EXPECT_EQ(value(t, 7), c.word7) << c.what;
        EXPECT_EQ(value(t, 19), c.word19) << c.what;
        EXPECT_EQ(value(t, 21), c.word21) << c.what;
        EXPECT_EQ(value(t, 22), c.word22) << c.what;
        EXPECT_EQ(t.words[23], kHevcSyntaxLimitsInitial.words[23]) << c.what << ": no tiles, no wavefronts";
        for (uint32_t i = 0; i < HEVC_SYNTAX_LIMIT_WORDS; ++i)
            EXPECT_EQ(code(t, i), code(kHevcSyntaxLimitsInitial, i)) << c.what << ": code of word " << i;
    }
    // Word 23: wavefronts count CTB rows (per tile column), tiles alone count tiles.
    struct Rows {
        bool wavefronts, tiles;
        uint32_t word23;
    } rows[] = {{true, false, 16}, {true, true, 4 * 17 - 1}, {false, true, 4 * 2 - 1}};
    for (const Rows& r : rows) {
        DXVA_PicParams_HEVC p = picture1080();
        if (r.wavefronts) p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_ENTROPY_CODING_SYNC;
        if (r.tiles) p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_TILES;
        p.num_tile_columns_minus1 = 3;
        p.num_tile_rows_minus1 = 1;
        HevcSyntaxLimitTable t = kHevcSyntaxLimitsInitial;
        vpmi9_HevcSetSyntaxLimits(&t, p, vpmi9_HevcGeometry(p));
        EXPECT_EQ(value(t, 23), r.word23);
    }
    // The initial table as the engine first receives it.
    const uint32_t initial[HEVC_SYNTAX_LIMIT_WORDS][2] = {
        {0, 0},  {63, 1}, {2, 1},     {32, 1},    {15, 1},   {14, 1},    {4, 1},   {99, 1},    {12, 1},
        {6, 1},  {31, 1}, {256, 1},   {7, 1},     {128, 1},  {14, 1},    {512, 1}, {32767, 1}, {15, 1},
        {15, 1}, {32, 1}, {32768, 1}, {65536, 1}, {7680, 1}, {16384, 1}, {32, 0},
    };
    for (uint32_t i = 0; i < HEVC_SYNTAX_LIMIT_WORDS; ++i)
        EXPECT_EQ(kHevcSyntaxLimitsInitial.words[i], initial[i][0] << 4 | initial[i][1]) << "word " << i;
}

// Stand-ins for the allocations of the pictures: only their addresses matter.
MM_ALLOCATION_V7Q pictures[17];

TEST(HevcEngineBlocks, OneShortTermReferenceFillsEveryPosition) {
    DXVA_PicParams_HEVC p = picture1080();
    p.RefPicList[0] = 0;
    p.PicOrderCntValList[0] = 7;
    p.RefPicSetStCurrBefore[0] = 0;
    uint8_t mapped[16];
    memset(mapped, 0xFF, sizeof mapped);
    mapped[0] = 0x05;  // surface index 5
    MM_ALLOCATION_V7Q* references[16] = {&pictures[0]};
    HevcRefListTable table;
    MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS];
    vpmi9_HevcBuildRefLists(p, mapped, references, &pictures[16], false, &table, slots);
    for (uint32_t k = 0; k < 15; ++k) {
        EXPECT_EQ(table.l0Entry[k], 0x05u | k << 8) << "L0 position " << k << " names the picture";
        EXPECT_EQ(table.l0OrderCount[k], 7) << k;
        EXPECT_EQ(table.l1Entry[k], 0x05u) << "L1 position " << k << ": L0 position 0 holds the same picture";
        EXPECT_EQ(table.l1OrderCount[k], 7) << k;
    }
    EXPECT_EQ(table.l0Entry[15], 0u);
    EXPECT_EQ(table.l1Entry[15], 0u);
    for (uint32_t k = 0; k < HEVC_REFERENCE_SLOTS; ++k) EXPECT_EQ(slots[k], &pictures[0]) << "slot " << k;
}

TEST(HevcEngineBlocks, ListsOfABPictureWithALongTermReference) {
    // RefPicList: 0 and 1 short-term before, 2 after, 3 long-term.
    DXVA_PicParams_HEVC p = picture1080();
    const uint8_t before[] = {1, 0}, after[] = {2}, longTerm[] = {3};
    memcpy(p.RefPicSetStCurrBefore, before, sizeof before);
    memcpy(p.RefPicSetStCurrAfter, after, sizeof after);
    memcpy(p.RefPicSetLtCurr, longTerm, sizeof longTerm);
    const uint8_t mapped[16] = {0x10, 0x11, 0x12, 0x93, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    MM_ALLOCATION_V7Q* references[16] = {&pictures[0], &pictures[1], &pictures[2], &pictures[3]};
    for (uint32_t i = 0; i < 4; ++i) p.PicOrderCntValList[i] = int32_t(10 * i);
    HevcRefListTable t;
    MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS];
    vpmi9_HevcBuildRefLists(p, mapped, references, &pictures[16], false, &t, slots);
    // Four rounds of four, the last cut at 15: B (1, 0), A (2), L (3).
    const uint32_t l0[15] = {
        0x011, 0x110, 0x212, 0x393,  // round 1
        0x411, 0x510, 0x612, 0x793,  // round 2
        0x811, 0x910, 0xA12, 0xB93,  // round 3
        0xC11, 0xD10, 0xE12,         // round 4, full
    };
    // A (2) at its L0 place (after B's two), then B (1, 0) at theirs, then
    // L (3) naming its own L1 position.
    const uint32_t l1[15] = {
        0x212, 0x011, 0x110, 0x393,  // round 1
        0x212, 0x011, 0x110, 0x793,  // round 2
        0x212, 0x011, 0x110, 0xB93,  // round 3
        0x212, 0x011, 0x110,         // round 4, full
    };
    for (uint32_t k = 0; k < 15; ++k) {
        EXPECT_EQ(t.l0Entry[k], l0[k]) << "L0 " << k;
        EXPECT_EQ(t.l1Entry[k], l1[k]) << "L1 " << k;
    }
    EXPECT_EQ(t.l0OrderCount[0], 10);
    EXPECT_EQ(t.l0OrderCount[3], 30);
    EXPECT_EQ(t.l1OrderCount[0], 20);
    EXPECT_EQ(slots[0], &pictures[1]);
    EXPECT_EQ(slots[2], &pictures[2]);
    EXPECT_EQ(slots[3], &pictures[3]);
    EXPECT_EQ(slots[15], &pictures[1]) << "the default reference is the first list entry";
}

TEST(HevcEngineBlocks, IntraAndReplayPicturesKeepTheListsEmpty) {
    for (bool replay : {false, true}) {
        DXVA_PicParams_HEVC p = picture1080();
        p.RefPicSetStCurrBefore[0] = 0;
        if (!replay) p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_INTRA;
        uint8_t mapped[16] = {0x01};
        MM_ALLOCATION_V7Q* references[16] = {&pictures[0]};
        HevcRefListTable t;
        memset(&t, 0x55, sizeof t);
        MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS];
        vpmi9_HevcBuildRefLists(p, mapped, references, &pictures[16], replay, &t, slots);
        const HevcRefListTable empty{};
        EXPECT_EQ(memcmp(&t, &empty, sizeof t), 0) << replay;
        for (uint32_t k = 0; k < 15; ++k) EXPECT_EQ(slots[k], nullptr) << k;
        EXPECT_EQ(slots[15], &pictures[16]) << "the current picture";
    }
}

TEST(HevcEngineBlocks, TileEnds) {
    struct Case {
        const char* what;
        bool tiles, uniform;
        uint8_t columnsMinus1, rowsMinus1;
        uint16_t widths[4], heights[3];
        uint16_t columnEnds[5], rowEnds[4];
    } cases[] = {
        // 30 CTBs in four columns: 7, 8, 7, 8; 17 rows in three: 5, 6, 6.
        {"uniform", true, true, 3, 2, {}, {}, {448, 960, 1408, 1920}, {320, 704, 1080}},
        {"explicit", true, false, 2, 1, {9, 4}, {10}, {640, 960, 1920}, {704, 1080}},
        {"no tiles: one tile", false, false, 3, 2, {}, {}, {1920, 0xEEEE}, {1080, 0xEEEE}},
    };
    for (const Case& c : cases) {
        DXVA_PicParams_HEVC p = picture1080();
        if (c.tiles) p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_TILES;
        if (c.uniform) p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_UNIFORM_SPACING;
        p.num_tile_columns_minus1 = c.columnsMinus1;
        p.num_tile_rows_minus1 = c.rowsMinus1;
        memcpy(p.column_width_minus1, c.widths, sizeof c.widths);
        memcpy(p.row_height_minus1, c.heights, sizeof c.heights);
        HevcTileTable t;
        memset(&t, 0xEE, sizeof t);
        vpmi9_HevcBuildTileTable(p, vpmi9_HevcGeometry(p), false, &t);
        const uint32_t columns = c.tiles ? c.columnsMinus1 + 1u : 2u, rows = c.tiles ? c.rowsMinus1 + 1u : 2u;
        for (uint32_t k = 0; k < columns; ++k) EXPECT_EQ(t.columnEnd[k], c.columnEnds[k]) << c.what << " column " << k;
        for (uint32_t k = 0; k < rows; ++k) EXPECT_EQ(t.rowEnd[k], c.rowEnds[k]) << c.what << " row " << k;
        EXPECT_EQ(t.zScan[0].x, 0xEE) << c.what << ": the Z-scan table only with error detection";
    }
    DXVA_PicParams_HEVC p = picture1080();
    HevcTileTable t{};
    vpmi9_HevcBuildTileTable(p, vpmi9_HevcGeometry(p), true, &t);
    // Pair k: x from bits 0, 2, 4 of k, y from bits 1, 3, 5.
    const uint8_t pairs[][3] = {{0, 0, 0}, {1, 1, 0},  {2, 0, 1},  {3, 1, 1},
                                {4, 2, 0}, {11, 1, 3}, {45, 3, 6}, {63, 7, 7}};
    for (const auto& r : pairs) {
        EXPECT_EQ(t.zScan[r[0]].x, r[1]) << int(r[0]);
        EXPECT_EQ(t.zScan[r[0]].y, r[2]) << int(r[0]);
    }
}

TEST(HevcEngineBlocks, MainBufferSizes) {
    struct Case {
        uint32_t width, height, surfaces;
        bool high;
        HevcMainBufferSizes sizes;
    } cases[] = {
        // Wm 120, Hm 68: type 9 max(32 x 121 x 68, 16 x 122 x 68 + 32 x 68) x 20.
        // Type 12: 2 x 240 + 2 x 135 + 95 = 845, down to 832. Type 13: the
        // third candidate, 256 x (34 + 68 + 240 + 60).
        {1920, 1080, 20, false, {20 * 263296, (120 + 68 + 4) * 32, 30 * 128 * 67, 832, 256 * 402}},
        {1920, 1080, 20, true, {20 * 263296, (120 + 68 + 4) * 32, 2 * 30 * 128 * 67, 832, 2 * 256 * 402}},
        // Wm 11, Hm 9: 32 x 12 x 9 against 16 x 13 x 9 + 32 x 9.
        {176, 144, 4, false, {4 * 3456, 24 * 32, 3 * 128 * 8, 160, 256 * 40}},
        // One macroblock row still lays out one deblocking row.
        {128, 16, 2, false, {2 * 288, 13 * 32, 2 * 128 * 1, 128, 256 * 21}},
    };
    for (const Case& c : cases) {
        const HevcMainBufferSizes s = vpmi9_HevcMainBufferSizes(c.width, c.height, c.surfaces, c.high);
        EXPECT_EQ(s.type9, c.sizes.type9) << c.width << "x" << c.height;
        EXPECT_EQ(s.type10, c.sizes.type10) << c.width << "x" << c.height;
        EXPECT_EQ(s.type11, c.sizes.type11) << c.width << "x" << c.height;
        EXPECT_EQ(s.type12, c.sizes.type12) << c.width << "x" << c.height;
        EXPECT_EQ(s.type13, c.sizes.type13) << c.width << "x" << c.height;
    }
}

TEST(HevcEngineBlocks, RefusedPictureParameters) {
    HevcCheckLimits limits{};
    limits.deviceWidth = limits.targetWidth = 1920;
    limits.deviceHeight = limits.targetHeight = 1080;
    limits.subResourceCount = 1;
    for (uint32_t& n : limits.referenceSubResourceCount) n = 1;
    using Edit = void (*)(DXVA_PicParams_HEVC&);
    struct Case {
        Edit edit;
        const char* message;  // empty: accepted
    } cases[] = {
        {[](DXVA_PicParams_HEVC&) {}, ""},
        {[](DXVA_PicParams_HEVC& p) { p.PicWidthInMinCbsY = 248; },
         "Picture parameter PicWidthInMB value :124 is out of range, it should be in the range 112,120\n"},
        {[](DXVA_PicParams_HEVC& p) { p.PicHeightInMinCbsY = 70; },
         "Picture parameter PicHeightInMB value :35 is out of range, it should be in the range 56,68\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.wFormatAndSequenceInfoFlags = uint16_t((p.wFormatAndSequenceInfoFlags & ~3u) | 0);
         },
         "Picture parameter pPicParam->chroma_format_idc value :0 is out of range, it should be in the range 1,1\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.wFormatAndSequenceInfoFlags = uint16_t((p.wFormatAndSequenceInfoFlags & ~3u) | 3);
         },
         "Picture parameter pPicParam->chroma_format_idc value :3 is out of range, it should be in the range 1,1\n"},
        {[](DXVA_PicParams_HEVC& p) { p.wFormatAndSequenceInfoFlags |= HEVC_FMT_SEPARATE_COLOUR_PLANE; },
         "Picture parameter pPicParam->separate_colour_plane_flag value :1 is out of range, it should be in the range "
         "0,0\n"},
        {[](DXVA_PicParams_HEVC& p) { p.wFormatAndSequenceInfoFlags |= 3u << HEVC_FMT_BIT_DEPTH_LUMA_SHIFT; },
         "Picture parameter pPicParam->bit_depth_luma_minus8 value :3 is out of range, it should be in the range "
         "0,2\n"},
        {[](DXVA_PicParams_HEVC& p) { p.wFormatAndSequenceInfoFlags |= 13u << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT; },
         "Picture parameter pPicParam->log2_max_pic_order_cnt_lsb_minus4 value :13 is out of range, it should be in "
         "the range 0,12\n"},
        {[](DXVA_PicParams_HEVC& p) { p.CurrPic = 1; },
         "Picture parameter pPicParam->CurrPic.Index7Bits value :1 is out of range, it should be in the range 0,0\n"},
        {[](DXVA_PicParams_HEVC& p) { p.log2_diff_max_min_luma_coding_block_size = 4; },
         "Picture parameter pPicParam->log2_diff_max_min_luma_coding_block_size value :4 is out of range, it should "
         "be in the range < 3\n"},
        {[](DXVA_PicParams_HEVC& p) { p.ucNumDeltaPocsOfRefRpsIdx = 17; },
         "Picture parameter pPicParam->ucNumDeltaPocsOfRefRpsIdx value :17 is out of range, it should be in the range "
         "< 16\n"},
        {[](DXVA_PicParams_HEVC& p) { p.num_short_term_ref_pic_sets = 65; },
         "Picture parameter pPicParam->num_short_term_ref_pic_sets value :65 is out of range, it should be in the "
         "range < 64\n"},
        {[](DXVA_PicParams_HEVC& p) { p.num_ref_idx_l1_default_active_minus1 = 15; },
         "Picture parameter pPicParam->num_ref_idx_l1_default_active_minus1 value :15 is out of range, it should be in "
         "the range < 14\n"},
        {[](DXVA_PicParams_HEVC& p) { p.init_qp_minus26 = -27; },
         "Picture parameter init_qp_minus26 value :-27 is out of range, it should be in the range -26,25\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.wFormatAndSequenceInfoFlags |= 2u << HEVC_FMT_BIT_DEPTH_LUMA_SHIFT;
             p.init_qp_minus26 = -38;
         },
         ""},
        {[](DXVA_PicParams_HEVC& p) { p.pps_cr_qp_offset = 13; },
         "Picture parameter pps_cr_qp_offset value :13 is out of range, it should be in the range -12,12\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_TILES;
             p.num_tile_rows_minus1 = 22;
         },
         "Picture parameter pPicParam->num_tile_rows_minus1 value :22 is out of range, it should be in the range < "
         "21\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_TILES;
             p.num_tile_columns_minus1 = 2;
             p.column_width_minus1[0] = 3;
             p.column_width_minus1[1] = 2;
         },
         "Picture parameter pPicParam->column_width_minus1[i] value :2 is out of range, it should be in the range > "
         "3\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_TILES;
             p.num_tile_columns_minus1 = 1;
             p.column_width_minus1[0] = 3;
         },
         ""},
        {[](DXVA_PicParams_HEVC& p) { p.diff_cu_qp_delta_depth = 4; },
         "Picture parameter pPicParam->diff_cu_qp_delta_depth value :4 is out of range, it should be in the range < "
         "3\n"},
        {[](DXVA_PicParams_HEVC& p) { p.pps_tc_offset_div2 = -7; },
         "Picture parameter pps_tc_offset_div2 value :-7 is out of range, it should be in the range -6,6\n"},
        {[](DXVA_PicParams_HEVC& p) { p.RefPicList[2] = 1; },
         "Picture parameter pPicParam->RefPicList[i].Index7Bits value :1 is out of range, it should be in the range "
         "0,0\n"},
        {[](DXVA_PicParams_HEVC& p) {
             p.RefPicList[2] = 1;
             p.dwCodingSettingPicturePropertyFlags |= HEVC_PIC_INTRA;
         },
         ""},
        {[](DXVA_PicParams_HEVC& p) { p.RefPicSetStCurrAfter[1] = 16; },
         "Picture parameter pPicParam->RefPicSetStCurrAfter[i] value :16 is out of range, it should be in the range "
         "< 15\n"},
        {[](DXVA_PicParams_HEVC& p) { p.RefPicSetStCurrAfter[1] = 15; }, ""},
    };
    for (const Case& c : cases) {
        DXVA_PicParams_HEVC p = picture1080();
        c.edit(p);
        const HevcParameterReject r = vpmi9_HevcCheckPictureParameters(p, limits);
        char text[256] = "";
        if (r.rejected) vpmi9_HevcFormatReject(r, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string(c.message));
    }
}

TEST(HevcEngineBlocks, SmallPicturesPassTheSizeCheck) {
    // Below 128 samples the lower bound of the size check would wrap.
    DXVA_PicParams_HEVC p = picture1080();
    p.PicWidthInMinCbsY = 112 / 8;
    p.PicHeightInMinCbsY = 64 / 8;
    HevcCheckLimits limits{};
    limits.deviceWidth = limits.targetWidth = 112;
    limits.deviceHeight = limits.targetHeight = 64;
    limits.subResourceCount = 1;
    EXPECT_FALSE(vpmi9_HevcCheckPictureParameters(p, limits).rejected);
}

}  // namespace
