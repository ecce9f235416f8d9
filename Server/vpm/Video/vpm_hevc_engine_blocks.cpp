// HEVC engine formats: picture descriptor, reference list table, tile
// table, syntax limits, the main allocation's buffer sizes, and the
// picture-parameter checks.
#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"

#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"

namespace {

constexpr uint32_t word(uint32_t value, uint32_t code) { return value << 4 | code; }
constexpr uint32_t bit(bool set, uint32_t position) { return set ? 1u << position : 0; }
// A value cut to a field of the given width at the given position.
constexpr uint32_t field(uint32_t value, uint32_t position, uint32_t width) {
    return (value & ((1u << width) - 1)) << position;
}
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

constexpr uint32_t kDefaultUsage = VPM_USAGE_VIDEO_MEMORY;

// The record holds 19 column widths, and the checks let a picture name up
// to 31 columns: the widths past the array are the bytes that follow it in
// the record (the row heights).
uint32_t columnWidthMinus1(const DXVA_PicParams_HEVC& p, uint32_t k) {
    uint16_t v = 0;
    const size_t at = offsetof(DXVA_PicParams_HEVC, column_width_minus1) + 2 * size_t(k);
    if (at + 2 <= sizeof p) memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + at, 2);
    return v;
}

}  // namespace

const HevcZScanPair kHevcZScanTable[64] = {
    {0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {3, 1},  //
    {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 2}, {3, 2}, {2, 3}, {3, 3},  //
    {4, 0}, {5, 0}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {6, 1}, {7, 1},  //
    {4, 2}, {5, 2}, {4, 3}, {5, 3}, {6, 2}, {7, 2}, {6, 3}, {7, 3},  //
    {0, 4}, {1, 4}, {0, 5}, {1, 5}, {2, 4}, {3, 4}, {2, 5}, {3, 5},  //
    {0, 6}, {1, 6}, {0, 7}, {1, 7}, {2, 6}, {3, 6}, {2, 7}, {3, 7},  //
    {4, 4}, {5, 4}, {4, 5}, {5, 5}, {6, 4}, {7, 4}, {6, 5}, {7, 5},  //
    {4, 6}, {5, 6}, {4, 7}, {5, 7}, {6, 6}, {7, 6}, {6, 7}, {7, 7},
};

const HevcSyntaxLimitTable kHevcSyntaxLimitsInitial = {{
    word(0, 0),     word(63, 1),   word(2, 1),     word(32, 1), word(15, 1),  word(14, 1), word(4, 1),
    word(99, 1),    word(12, 1),   word(6, 1),     word(31, 1), word(256, 1), word(7, 1),  word(128, 1),
    word(14, 1),    word(512, 1),  word(32767, 1), word(15, 1), word(15, 1),  word(32, 1), word(32768, 1),
    word(65536, 1), word(7680, 1), word(16384, 1), word(32, 0),
}};

uint32_t vpmi9_HevcCeilLog2(uint32_t n) {
    if (n == 0) return 32;
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t(1) << bits) < n) ++bits;
    return bits;
}

namespace {

// The entries of a reference set before its first 0xFF.
uint32_t setLength(const uint8_t set[HEVC_RPS_ENTRIES]) {
    uint32_t n = 0;
    while (n < HEVC_RPS_ENTRIES && set[n] != 0xFF) ++n;
    return n;
}

}  // namespace

HevcPictureGeometry vpmi9_HevcGeometry(const DXVA_PicParams_HEVC& p) {
    HevcPictureGeometry g{};
    g.minCbLog2 = p.log2_min_luma_coding_block_size_minus3 + 3u;
    g.ctbLog2 = g.minCbLog2 + p.log2_diff_max_min_luma_coding_block_size;
    // The checks keep both sizes small; a larger one is cut rather than
    // shifted past the word.
    if (g.minCbLog2 > 15) g.minCbLog2 = 15;
    if (g.ctbLog2 > 15) g.ctbLog2 = 15;
    g.width = uint32_t(p.PicWidthInMinCbsY) << g.minCbLog2;
    g.height = uint32_t(p.PicHeightInMinCbsY) << g.minCbLog2;
    g.ctbSize = 1u << g.ctbLog2;
    g.widthCtbs = ceilDiv(g.width, g.ctbSize);
    g.heightCtbs = ceilDiv(g.height, g.ctbSize);
    g.numPicTotalCurr =
        setLength(p.RefPicSetStCurrBefore) + setLength(p.RefPicSetStCurrAfter) + setLength(p.RefPicSetLtCurr);
    return g;
}

void vpmi9_HevcSetSyntaxLimits(HevcSyntaxLimitTable* table, const DXVA_PicParams_HEVC& p,
                               const HevcPictureGeometry& g) {
    auto set = [table](uint32_t i, uint32_t value) {
        table->words[i] = (value & 0x0FFFFFFFu) << 4 | (table->words[i] & 0xF);
    };
    const uint32_t depth = p.bit_depth_luma_minus8();
    set(19, 3 * depth + 26);
    const uint32_t fromBelow = uint32_t(p.init_qp_minus26 + 26 + 6 * int32_t(depth));
    const uint32_t fromAbove = uint32_t(25 - p.init_qp_minus26);
    set(7, fromBelow > fromAbove ? fromBelow : fromAbove);
    set(22, uint32_t(p.num_short_term_ref_pic_sets) - 1);
    set(21, depth == 2 ? 65536 : 32768);
    const bool tiles = p.pic(HEVC_PIC_TILES);
    if (p.pic(HEVC_PIC_ENTROPY_CODING_SYNC))
        set(23, (tiles ? (p.num_tile_columns_minus1 + 1u) * g.heightCtbs : g.heightCtbs) - 1);
    else if (tiles)
        set(23, (p.num_tile_columns_minus1 + 1u) * (p.num_tile_rows_minus1 + 1u) - 1);
}

void vpmi9_HevcBuildRefLists(const DXVA_PicParams_HEVC& p, const uint8_t mappedRefPic[16],
                             MM_ALLOCATION_V7Q* const references[16], MM_ALLOCATION_V7Q* current, bool replay,
                             HevcRefListTable* table, MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS]) {
    memset(table, 0, sizeof *table);
    for (uint32_t k = 0; k < HEVC_REFERENCE_SLOTS; ++k) slots[k] = nullptr;
    if (replay) {
        slots[15] = current;
        return;
    }
    constexpr uint32_t kFull = 15;
    int32_t first = -1;
    if (!p.pic(HEVC_PIC_INTRA)) {
        const uint8_t* before = p.RefPicSetStCurrBefore;
        const uint8_t* after = p.RefPicSetStCurrAfter;
        const uint8_t* longTerm = p.RefPicSetLtCurr;
        const uint32_t nb = setLength(before), na = setLength(after), nl = setLength(longTerm);
        uint32_t l0 = 0, l1 = 0;
        // The sets name RefPicList positions; the checks keep them below 16.
        auto addL0 = [&](uint8_t position) {
            if (l0 >= kFull) return;
            const uint32_t pos = position & 15u;
            table->l0Entry[l0] = mappedRefPic[pos] | l0 << 8;
            table->l0OrderCount[l0] = p.PicOrderCntValList[pos];
            slots[l0] = references[pos];
            if (first < 0) first = int32_t(l0);
            ++l0;
        };
        auto addL1 = [&](uint8_t position, uint32_t l0Position) {
            if (l1 >= kFull) return;
            const uint32_t pos = position & 15u;
            table->l1Entry[l1] = mappedRefPic[pos] | (l0Position & 0xFF) << 8;
            table->l1OrderCount[l1] = p.PicOrderCntValList[pos];
            ++l1;
        };
        // Short lists repeat until the engine's 15 positions are full.
        for (;;) {
            const uint32_t l0Before = l0;
            for (uint32_t i = 0; i < nb; ++i) addL0(before[i]);
            for (uint32_t i = 0; i < na; ++i) addL0(after[i]);
            for (uint32_t i = 0; i < nl; ++i) addL0(longTerm[i]);
            for (uint32_t i = 0; i < na; ++i) addL1(after[i], nb + i);
            for (uint32_t i = 0; i < nb; ++i) addL1(before[i], i);
            for (uint32_t i = 0; i < nl; ++i) addL1(longTerm[i], l1);
            if (l0 == l0Before || l0 == 0 || l0 >= kFull) break;
        }
    }
    MM_ALLOCATION_V7Q* fallback = first >= 0 ? slots[first] : nullptr;
    for (uint32_t k = 0; k < kFull; ++k)
        if (slots[k] == nullptr) slots[k] = fallback;
    slots[15] = first >= 0 ? fallback : current;
}

void vpmi9_HevcBuildTileTable(const DXVA_PicParams_HEVC& p, const HevcPictureGeometry& g, bool errorDetect,
                              HevcTileTable* table) {
    // Without tiles the picture is one tile: one column end W, one row end H.
    const bool tiles = p.pic(HEVC_PIC_TILES);
    const bool uniform = p.pic(HEVC_PIC_UNIFORM_SPACING);
    auto ends = [&](uint16_t* out, uint32_t capacity, uint32_t lastIndex, uint32_t ctbs, uint32_t samples,
                    auto sizeMinus1) {
        const uint32_t n = !tiles ? 0 : lastIndex < capacity ? lastIndex : capacity - 1;
        const uint32_t parts = n + 1;
        uint16_t sum = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t ctbCount = uniform ? ((k + 1) * ctbs) / parts - (k * ctbs) / parts : sizeMinus1(k) + 1;
            sum = uint16_t(sum + (ctbCount << g.ctbLog2));
            out[k] = sum;
        }
        out[n] = uint16_t(samples);
    };
    ends(table->columnEnd, HEVC_TILE_COLUMNS, p.num_tile_columns_minus1, g.widthCtbs, g.width,
         [&p](uint32_t k) { return columnWidthMinus1(p, k); });
    ends(table->rowEnd, HEVC_TILE_ROWS, p.num_tile_rows_minus1, g.heightCtbs, g.height,
         [&p](uint32_t k) { return uint32_t(p.row_height_minus1[k]); });
    if (errorDetect) memcpy(table->zScan, kHevcZScanTable, sizeof table->zScan);
}

namespace {

void address(VPM9_MemMan_v7q* memMan, uint32_t* descriptor, MM_ALLOCATION_V7Q* self, uint32_t dword,
             MM_ALLOCATION_V7Q* target, bool written, uint32_t offset = 0, uint32_t usage = kDefaultUsage) {
    if (target == nullptr) return;
    memMan->WriteAddressPair(descriptor, 0, self, dword, target, usage, written ? 1 : 0, offset, 0, nullptr, 0, 0, 0);
}

// A signed value in two's complement, cut to its field.
uint32_t signedField(int32_t value, uint32_t position, uint32_t width) {
    return field(uint32_t(value), position, width);
}

// (WCtb << (CtbLog2 - 4)) x (HCtb << (CtbLog2 - 4)): the picture in 16 x 16
// units; a CTB below 16 samples (a stream no profile allows) counts halves.
uint32_t sixteenBlocks(uint32_t ctbs, uint32_t ctbLog2) {
    return ctbLog2 >= 4 ? ctbs << (ctbLog2 - 4) : ctbs >> (4 - ctbLog2);
}

}  // namespace

void BuildHevcPictureDescriptor(VPM9_MemMan_v7q* memMan, uint32_t* d, const DXVA_PicParams_HEVC& p,
                                const HevcPictureGeometry& g, const HevcDescriptorInputs& in) {
    MM_ALLOCATION_V7Q* const self = in.command;
    auto put = [&](uint32_t dword, MM_ALLOCATION_V7Q* target, bool written, uint32_t offset = 0,
                   uint32_t usage = kDefaultUsage) { address(memMan, d, self, dword, target, written, offset, usage); };
    const uint32_t depthY = p.bit_depth_luma_minus8(), depthC = p.bit_depth_chroma_minus8();
    const uint32_t chroma = p.chroma_format_idc();
    const uint32_t minTb = p.log2_min_transform_block_size_minus2 + 2u;
    const uint32_t minPcm = p.tool(HEVC_TOOL_PCM_MIN_SIZE_SHIFT, 2) + 3;

    d[HEVC_DSC_ZERO] = 0;
    d[HEVC_DSC_ZERO + 1] = 0;
    put(HEVC_DSC_REF_LIST, in.refList, false);
    put(HEVC_DSC_MAIN_TYPE10, in.main, true, in.offsetType10);
    put(HEVC_DSC_MAIN_TYPE9, in.main, true, in.offsetType9);
    put(HEVC_DSC_TILE_TABLE, in.tileTable, false);
    d[HEVC_DSC_CONSTANT] = HEVC_DSC_CONSTANT_VALUE;
    d[HEVC_DSC_SIZE_FORMAT] = field(((g.width + 7) >> 3) - 1, 0, 10) | field(((g.height + 7) >> 3) - 1, 10, 10) |
                              field(depthY, 20, 3) | field(depthC, 23, 3) | field(chroma, 26, 2) |
                              bit(p.tool(HEVC_TOOL_PCM), 28) | bit(p.tool(HEVC_TOOL_TEMPORAL_MVP), 29) |
                              bit(p.tool(HEVC_TOOL_AMP), 30);
    d[HEVC_DSC_BLOCK_SIZES] = field(g.minCbLog2, 0, 3) | field(g.ctbLog2, 3, 3) | field(minTb, 6, 3) |
                              field(minTb + p.log2_diff_max_min_transform_block_size, 9, 3) |
                              field(p.max_transform_hierarchy_depth_inter, 12, 3) |
                              field(p.max_transform_hierarchy_depth_intra, 15, 3) | field(minPcm, 18, 3) |
                              field(minPcm + p.tool(HEVC_TOOL_PCM_SIZE_DIFF_SHIFT, 2), 21, 3) |
                              field(p.tool(HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT, 4) + 1, 24, 4) |
                              field(p.tool(HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT, 4) + 1, 28, 4);
    d[HEVC_DSC_PICTURE_TOOLS] =
        bit(p.pic(HEVC_PIC_CONSTRAINED_INTRA_PRED), 0) | bit(p.pic(HEVC_PIC_WEIGHTED_PRED), 1) |
        bit(p.pic(HEVC_PIC_WEIGHTED_BIPRED), 2) | bit(p.pic(HEVC_PIC_TILES), 3) |
        bit(p.pic(HEVC_PIC_LOOP_FILTER_ACROSS_TILES), 4) | field(p.diff_cu_qp_delta_depth, 5, 3) |
        field(p.log2_parallel_merge_level_minus2, 8, 4) | field(in.currentSurfaceIndex, 12, 7) |
        bit(p.pic(HEVC_PIC_TRANSFORM_SKIP), 19) | bit(p.pic(HEVC_PIC_CU_QP_DELTA), 20) |
        bit(p.pic(HEVC_PIC_TRANSQUANT_BYPASS), 28) | bit(p.pic(HEVC_PIC_ENTROPY_CODING_SYNC), 29) |
        bit(p.tool(HEVC_TOOL_DEPENDENT_SLICES), 30) | bit(p.tool(HEVC_TOOL_SIGN_DATA_HIDING), 31);
    d[HEVC_DSC_SLICE_SYNTAX] =
        bit(p.pic(HEVC_PIC_IRAP), 0) | bit(p.pic(HEVC_PIC_IDR), 1) | bit(p.tool(HEVC_TOOL_DEPENDENT_SLICES), 2) |
        field(p.tool(HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT, 3), 3, 3) | field(p.num_short_term_ref_pic_sets, 6, 7) |
        field(vpmi9_HevcCeilLog2(g.widthCtbs * g.heightCtbs), 13, 5) | field(p.separate_colour_plane_flag(), 18, 1) |
        field(p.log2_max_pic_order_cnt_lsb_minus4(), 19, 4) |
        field(vpmi9_HevcCeilLog2(p.num_short_term_ref_pic_sets), 23, 3) | field(p.ucNumDeltaPocsOfRefRpsIdx, 26, 4) |
        bit(p.tool(HEVC_TOOL_LONG_TERM_REFS), 30);
    d[HEVC_DSC_SLICE_SYNTAX2] =
        field(p.num_long_term_ref_pics_sps, 0, 6) | field(vpmi9_HevcCeilLog2(p.num_long_term_ref_pics_sps), 6, 3) |
        bit(p.tool(HEVC_TOOL_SAO), 9) | bit(p.pic(HEVC_PIC_LISTS_MODIFICATION), 10) | bit(g.numPicTotalCurr > 1, 11) |
        field(vpmi9_HevcCeilLog2(g.numPicTotalCurr) - 1, 12, 2) | bit(p.tool(HEVC_TOOL_CABAC_INIT_PRESENT), 14) |
        field(chroma, 17, 2) | field(uint32_t(p.init_qp_minus26 + 26), 19, 7) |
        bit(p.pic(HEVC_PIC_DEBLOCKING_OVERRIDE), 26) | bit(p.pic(HEVC_PIC_DEBLOCKING_DISABLED), 27) |
        bit(p.pic(HEVC_PIC_LOOP_FILTER_ACROSS_SLICES), 28) | bit(p.pic(HEVC_PIC_INTRA), 29) |
        bit(p.pic(HEVC_PIC_SLICE_HEADER_EXTENSION), 31);
    const uint32_t units = sixteenBlocks(g.widthCtbs, g.ctbLog2) * sixteenBlocks(g.heightCtbs, g.ctbLog2);
    d[HEVC_DSC_OFFSETS] = signedField(p.pps_cb_qp_offset, 0, 5) | signedField(p.pps_cr_qp_offset, 5, 5) |
                          signedField(p.pps_beta_offset_div2, 10, 4) | signedField(p.pps_tc_offset_div2, 14, 4) |
                          bit(p.tool(HEVC_TOOL_OUTPUT_FLAG_PRESENT), 18) |
                          field(p.num_ref_idx_l0_default_active_minus1, 19, 4) |
                          field(p.num_ref_idx_l1_default_active_minus1, 23, 4) |
                          bit(p.pic(HEVC_PIC_SLICE_CHROMA_QP_OFFSETS), 27) | bit(units <= 99, 28);
    d[HEVC_DSC_TILES] = field(p.num_tile_columns_minus1 + 1u, 0, 5) | field(p.num_tile_rows_minus1 + 1u, 5, 5);
    d[HEVC_DSC_CURRENT_POC] = uint32_t(p.CurrPicOrderCntVal);
    d[HEVC_DSC_CTB_ROWS] = ((g.widthCtbs > 3 ? g.widthCtbs : 3) + 1) * g.heightCtbs;
    const uint32_t kind = p.pic(HEVC_PIC_INTRA) ? 1 : (p.wFormatAndSequenceInfoFlags & HEVC_FMT_NO_BI_PRED) ? 2 : 3;
    const bool deblockingOff = !p.pic(HEVC_PIC_DEBLOCKING_OVERRIDE) && p.pic(HEVC_PIC_DEBLOCKING_DISABLED);
    d[HEVC_DSC_FILTER] = field(6 - g.ctbLog2, 1, 2) | bit(p.tool(HEVC_TOOL_STRONG_INTRA_SMOOTHING), 3) |
                         field(kind, 4, 2) | bit(p.tool(HEVC_TOOL_SCALING_LIST), 6) |
                         signedField(p.pps_cr_qp_offset, 7, 5) | signedField(p.pps_cb_qp_offset, 12, 5) |
                         bit(p.tool(HEVC_TOOL_PCM_LOOP_FILTER_DISABLED), 17) | bit(p.tool(HEVC_TOOL_SAO), 18) |
                         bit(!deblockingOff, 19) | HEVC_DSC_FILTER_ONES;
    d[HEVC_DSC_PICTURE_SIZE] = field(g.width - 1, 0, 15) | field(g.height - 1, 16, 15);
    put(HEVC_DSC_MAIN_TYPE12, in.main, true, in.offsetType12);
    put(HEVC_DSC_MAIN_TYPE11, in.main, true, in.offsetType11);
    d[HEVC_DSC_CONTROL] = HEVC_DSC_CONTROL_BASE | bit(in.enable4KBMemSwizzle, 26) | bit(in.video48KBSram, 25) |
                          bit(in.ysumOutput, 5) | bit(in.mbPerfDump, 4) | bit(!in.uncompressedTarget, 31);
    d[HEVC_DSC_BIT_DEPTH] = field(depthY, 0, 2) | field(depthC, 2, 2) | bit(depthY != 0 || depthC != 0, 30) |
                            bit((p.wFormatAndSequenceInfoFlags & HEVC_FMT_BIT15) != 0, 31);
    d[HEVC_DSC_PICTURE_COUNTER] = in.pictureCounter;
    put(HEVC_DSC_QMATRIX, in.qmatrix, false);
    put(HEVC_DSC_CURRENT, in.current, true);
    put(HEVC_DSC_MAIN_TYPE13, in.main, true, in.offsetType13);
    if (in.mbPerfDump) {
        put(HEVC_DSC_MB_STATS1, in.mbStats1, true);
        put(HEVC_DSC_MB_STATS3, in.mbStats3, true);
    }
    if (in.ysumOutput) put(HEVC_DSC_YSUM, in.ysum, true);
    // The engine tells the reference slots apart by the small value added
    // to each address.
    for (uint32_t k = 0; k < HEVC_REFERENCE_SLOTS; ++k)
        put(HEVC_DSC_REFERENCES + 2 * k, in.slots[k], false, k / 5, HEVC_REFERENCE_USAGE);
    memset(d + HEVC_DSC_FILLER, HEVC_FILLER_BYTE, 128);
    put(HEVC_DSC_SELF, in.command, false);
    d[HEVC_DSC_STREAM_BYTES] = (in.bitstreamBytes + 1 - in.firstSliceLocation) << 8;
    d[HEVC_DSC_CTB_COUNT] = g.widthCtbs * g.heightCtbs;
    d[HEVC_DSC_SEMAPHORE] = 0x8C000001u | (in.semaphoreQueue & 31) << 7;
    d[HEVC_DSC_SEMAPHORE + 1] = (in.fenceBase + 1) & 0xFFFF;
    put(HEVC_DSC_BITSTREAM, in.bitstream, false, in.firstSliceLocation);
}

HevcMainBufferSizes vpmi9_HevcMainBufferSizes(uint32_t w, uint32_t h, uint32_t surfaces, bool highBitDepth) {
    const uint32_t wm = ceilDiv(w, 16), hm = ceilDiv(h, 16), d = highBitDepth ? 2 : 1;
    HevcMainBufferSizes s{};
    const uint32_t vectorsA = 32 * (wm + 1) * hm, vectorsB = 16 * (wm + 2) * hm + 32 * hm;
    s.type9 = surfaces * (vectorsA > vectorsB ? vectorsA : vectorsB);
    s.type10 = (wm + hm + 4) * 32;
    s.type11 = d * ((wm + 3) >> 2) * 128 * ((hm > 2 ? hm : 2) - 1);
    s.type12 = (2 * ceilDiv(w, 8) + 2 * ceilDiv(h, 8) + 95) / 32 * 32;
    const uint32_t c1 = 256 * (2 * ((h + 31) >> 5) + ((h + 31) >> 6) + ((w + 31) >> 6) + 4 * ((w + 31) >> 5));
    const uint32_t c2 = 256 * (4 * ((h + 63) >> 6) + ((h + 63) >> 7) + ((w + 63) >> 7) + 8 * ((w + 63) >> 6));
    const uint32_t c3 = 256 * (((h + 15) >> 5) + ((h + 15) >> 4) + 2 * ((w + 15) >> 4) + ((w + 15) >> 5));
    uint32_t c = c1 > c2 ? c1 : c2;
    if (c3 > c) c = c3;
    s.type13 = d * c;
    return s;
}

namespace {

HevcParameterReject formA(const char* name, int32_t value, int32_t low, int32_t high) {
    return {true, name, value, low, high, HEVC_REJECT_RANGE};
}
HevcParameterReject formB(const char* name, int32_t value, int32_t bound) {
    return {true, name, value, 0, bound, HEVC_REJECT_BELOW};
}
HevcParameterReject formC(const char* name, int32_t value, int32_t bound) {
    return {true, name, value, bound, 0, HEVC_REJECT_ABOVE};
}

}  // namespace

HevcParameterReject vpmi9_HevcCheckPictureParameters(const DXVA_PicParams_HEVC& p, const HevcCheckLimits& limits) {
    const HevcPictureGeometry g = vpmi9_HevcGeometry(p);
    if (!limits.scriptDriven) {
        const uint32_t wm = ceilDiv(g.width, 16), hm = ceilDiv(g.height, 16);
        const uint32_t sizes[2][2] = {{limits.deviceWidth, limits.deviceHeight},
                                      {limits.targetWidth, limits.targetHeight}};
        for (const auto& s : sizes) {
            uint32_t low, high;
            if (vpmPictureSizeOutside(wm, s[0], &low, &high))
                return formA("PicWidthInMB", int32_t(wm), int32_t(low), int32_t(high));
            if (vpmPictureSizeOutside(hm, s[1], &low, &high))
                return formA("PicHeightInMB", int32_t(hm), int32_t(low), int32_t(high));
        }
    }
    const int32_t depthY = int32_t(p.bit_depth_luma_minus8());
    struct Row {
        const char* name;
        int32_t value, low, high;
        HevcRejectForm form;
    };
    const int32_t lastTarget = int32_t(limits.subResourceCount) - 1;
    const Row rows[] = {
        {"pPicParam->chroma_format_idc", int32_t(p.chroma_format_idc()), 1, 1, HEVC_REJECT_RANGE},
        {"pPicParam->separate_colour_plane_flag", int32_t(p.separate_colour_plane_flag()), 0, 0, HEVC_REJECT_RANGE},
        {"pPicParam->bit_depth_luma_minus8", depthY, 0, 2, HEVC_REJECT_RANGE},
        {"pPicParam->bit_depth_chroma_minus8", int32_t(p.bit_depth_chroma_minus8()), 0, 2, HEVC_REJECT_RANGE},
        {"pPicParam->log2_max_pic_order_cnt_lsb_minus4", int32_t(p.log2_max_pic_order_cnt_lsb_minus4()), 0, 12,
         HEVC_REJECT_RANGE},
        {"pPicParam->CurrPic.Index7Bits", p.CurrPic & 0x7F, 0, lastTarget, HEVC_REJECT_RANGE},
        {"pPicParam->log2_min_luma_coding_block_size_minus3", p.log2_min_luma_coding_block_size_minus3, 0, 3,
         HEVC_REJECT_BELOW},
        {"pPicParam->log2_diff_max_min_luma_coding_block_size", p.log2_diff_max_min_luma_coding_block_size, 0, 3,
         HEVC_REJECT_BELOW},
        {"pPicParam->log2_min_transform_block_size_minus2", p.log2_min_transform_block_size_minus2, 0, 3,
         HEVC_REJECT_BELOW},
        {"pPicParam->log2_diff_max_min_transform_block_size", p.log2_diff_max_min_transform_block_size, 0, 3,
         HEVC_REJECT_BELOW},
        {"pPicParam->ucNumDeltaPocsOfRefRpsIdx", p.ucNumDeltaPocsOfRefRpsIdx, 0, 16, HEVC_REJECT_BELOW},
        {"pPicParam->num_short_term_ref_pic_sets", p.num_short_term_ref_pic_sets, 0, 64, HEVC_REJECT_BELOW},
        {"pPicParam->num_long_term_ref_pics_sps", p.num_long_term_ref_pics_sps, 0, 32, HEVC_REJECT_BELOW},
        {"pPicParam->num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1, 0, 14,
         HEVC_REJECT_BELOW},
        {"pPicParam->num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1, 0, 14,
         HEVC_REJECT_BELOW},
        {"init_qp_minus26", p.init_qp_minus26, -(26 + 6 * depthY), 25, HEVC_REJECT_RANGE},
        {"pps_cb_qp_offset", p.pps_cb_qp_offset, -12, 12, HEVC_REJECT_RANGE},
        {"pps_cr_qp_offset", p.pps_cr_qp_offset, -12, 12, HEVC_REJECT_RANGE},
    };
    auto reject = [](const Row& r) {
        return r.form == HEVC_REJECT_RANGE ? formA(r.name, r.value, r.low, r.high) : formB(r.name, r.value, r.high);
    };
    for (const Row& r : rows)
        if (r.value < r.low || r.value > r.high) return reject(r);
    if (p.pic(HEVC_PIC_TILES)) {
        if (p.num_tile_columns_minus1 > 31)
            return formB("pPicParam->num_tile_columns_minus1", p.num_tile_columns_minus1, 31);
        if (p.num_tile_rows_minus1 > 21) return formB("pPicParam->num_tile_rows_minus1", p.num_tile_rows_minus1, 21);
        if (!p.pic(HEVC_PIC_UNIFORM_SPACING))
            for (uint32_t i = 0; i < p.num_tile_columns_minus1; ++i) {
                const uint32_t width = columnWidthMinus1(p, i);
                if (width < 3) return formC("pPicParam->column_width_minus1[i]", int32_t(width), 3);
            }
    }
    const Row late[] = {
        {"pPicParam->diff_cu_qp_delta_depth", p.diff_cu_qp_delta_depth, 0, p.log2_diff_max_min_luma_coding_block_size,
         HEVC_REJECT_BELOW},
        {"pps_beta_offset_div2", p.pps_beta_offset_div2, -6, 6, HEVC_REJECT_RANGE},
        {"pps_tc_offset_div2", p.pps_tc_offset_div2, -6, 6, HEVC_REJECT_RANGE},
    };
    for (const Row& r : late)
        if (r.value < r.low || r.value > r.high) return reject(r);
    if (!p.pic(HEVC_PIC_INTRA))
        for (uint32_t i = 0; i < HEVC_REF_LIST_ENTRIES; ++i) {
            const int32_t index = p.RefPicList[i] & 0x7F;
            const int32_t last = int32_t(limits.referenceSubResourceCount[i]) - 1;
            if (index != HEVC_UNUSED_INDEX && index > last)
                return formA("pPicParam->RefPicList[i].Index7Bits", index, 0, last);
        }
    const struct {
        const char* name;
        const uint8_t* set;
    } sets[] = {{"pPicParam->RefPicSetStCurrBefore[i]", p.RefPicSetStCurrBefore},
                {"pPicParam->RefPicSetStCurrAfter[i]", p.RefPicSetStCurrAfter},
                {"pPicParam->RefPicSetLtCurr[i]", p.RefPicSetLtCurr}};
    for (uint32_t i = 0; i < HEVC_RPS_ENTRIES; ++i)
        for (const auto& s : sets)
            if (s.set[i] > 15 && s.set[i] != 0xFF) return formB(s.name, s.set[i], 15);
    return {};
}

void vpmi9_HevcFormatReject(const HevcParameterReject& r, char* out, size_t size) {
    switch (r.form) {
    case HEVC_REJECT_BELOW:
        snprintf(out, size, "Picture parameter %s value :%d is out of range, it should be in the range < %d\n", r.name,
                 r.value, r.high);
        break;
    case HEVC_REJECT_ABOVE:
        snprintf(out, size, "Picture parameter %s value :%d is out of range, it should be in the range > %d\n", r.name,
                 r.value, r.low);
        break;
    default:
        snprintf(out, size, "Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n", r.name,
                 r.value, r.low, r.high);
    }
}
