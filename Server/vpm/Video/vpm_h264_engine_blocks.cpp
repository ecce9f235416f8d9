// H.264 engine formats: picture header, slice blocks, reference list table,
// macroblock-end table, syntax limits, and the picture-parameter checks
// that decide whether a picture goes to the engine at all.
#include "Server/vpm/Video/vpm_h264_engine_blocks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"

namespace {

// A coding table: its bytes, then the 0xCC filler up to 128 bytes.
template <size_t N>
constexpr H264CodingTable codingTable(const uint8_t (&rows)[N]) {
    H264CodingTable t{};
    for (size_t i = 0; i < H264_CODING_TABLE_BYTES; ++i) t.bytes[i] = i < N ? rows[i] : 0xCC;
    return t;
}

constexpr uint8_t kRowsA[] = {
    0x04, 0x08, 0x0b, 0x0e, 0x11, 0x14, 0x18, 0x1b, 0x1e, 0x22, 0x28, 0x2c,
    0x32, 0x38, 0x3b, 0x3e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e,  //
    0x04, 0x07, 0x0a, 0x0d, 0x10, 0x14, 0x18, 0x1b,
};
constexpr uint8_t kRowsB[] = {
    0x04, 0x08, 0x0b, 0x0e, 0x11, 0x14, 0x18, 0x1b, 0x1e, 0x22, 0x28, 0x2c,
    0x32, 0x38, 0x3b, 0x3e, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21,  //
    0x04, 0x07, 0x0b, 0x0e, 0x11, 0x15, 0x1b, 0x1e,
};
constexpr uint8_t kRowsC[] = {
    0x03, 0x07, 0x0b, 0x0f, 0x13, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
    0x03, 0x07, 0x0c, 0x10, 0x14, 0x18, 0x1c, 0x20, 0x24, 0x28, 0x2c, 0x30, 0x34, 0x38, 0x3c, 0x40,
    0x03, 0x07, 0x0b, 0x0f, 0x13, 0x17, 0x1b, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
    0x03, 0x08, 0x0d, 0x12, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x03, 0x08, 0x0d, 0x12, 0x17, 0x1c, 0x21, 0x27, 0x2c, 0x31, 0x37, 0x3c, 0x41, 0x43, 0x43, 0x43,
};
constexpr uint32_t word(uint32_t value, uint32_t code) { return value << 4 | code; }

void put32(uint8_t* block, uint32_t offset, uint32_t value) { memcpy(block + offset, &value, 4); }

uint32_t bit(bool set, uint32_t position) { return set ? 1u << position : 0; }

constexpr uint32_t kDefaultUsage = VPM_USAGE_VIDEO_MEMORY;

void address(VPM9_MemMan_v7q* memMan, uint32_t* header, MM_ALLOCATION_V7Q* buffer, uint32_t dword,
             MM_ALLOCATION_V7Q* target, uint32_t usage, bool written, uint32_t offset = 0) {
    if (target == nullptr) return;
    memMan->WriteAddressPair(header, 0, buffer, dword, target, usage, written ? 1 : 0, offset, 0, nullptr, 0, 0, 0);
}

}  // namespace

const H264CodingTable kH264CodingTableA = codingTable(kRowsA);
const H264CodingTable kH264CodingTableB = codingTable(kRowsB);
const H264CodingTable kH264CodingTableC = codingTable(kRowsC);

const uint8_t kH264Sur4KBufTable[H264_4KBUF_BYTES] = {
    0x0b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0a, 0xff, 0xff, 0xff, 0x0c, 0xff, 0x01, 0x02, 0x07,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0d, 0xff, 0xff, 0xff, 0x0e, 0xff, 0x03, 0x05, 0x00,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x04, 0xff, 0xff, 0xff, 0x08, 0xff, 0x06, 0x09, 0x0f,
    0x00, 0x02, 0x04, 0x0a, 0x08, 0x0c, 0xff, 0x0e, 0x03, 0xff, 0x0f, 0x06, 0x07, 0x09, 0xff, 0x0b,
    0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x05, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0d,
};

// QPc as a function of qPI (the chroma quantiser table of the standard).
const uint32_t kH264ChromaQpTable[52] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39,
};

const H264SyntaxLimitTable kH264SyntaxLimitsInitial = {{
    word(0, 0),     word(65535, 1), word(30, 1),   word(48, 1),  word(25, 1), word(3, 1),  word(65535, 1),
    word(12, 1),    word(8192, 1),  word(2048, 1), word(26, 1),  word(15, 1), word(15, 1), word(48, 1),
    word(65535, 1), word(7, 1),     word(255, 0),  word(128, 1), word(31, 1), word(2, 1),  word(6, 1),
    word(52, 1),    word(31, 1),    word(0, 0),    word(0, 0),
}};

void vpmi9_H264SetSyntaxLimits(H264SyntaxLimitTable* table, uint32_t picMbs, uint32_t wmb, uint32_t hmb) {
    auto set = [table](uint32_t i, uint32_t value) { table->words[i] = (value << 4) | (table->words[i] & 0xF); };
    set(1, picMbs);
    set(8, wmb * 64);
    set(9, hmb * 64);
}

H264PictureSize vpmi9_H264PictureSize(const DXVA_PicParams_H264& p) {
    H264PictureSize s{};
    s.wmb = uint32_t(p.wFrameWidthInMbsMinus1) + 1;
    s.hmb = uint32_t(p.wFrameHeightInMbsMinus1) + 1;
    s.picMbs = s.wmb * s.hmb;
    if (p.field_pic()) s.picMbs /= 2;
    const bool frameMbsOnly = p.flag(DXVA_H264_FRAME_MBS_ONLY);
    s.mapUnits = s.wmb * (s.hmb / (frameMbsOnly ? 1 : 2));
    return s;
}

const uint8_t* vpmi9_H264CodingTable(bool cabac, bool forceInitForHwMatch) {
    if (!cabac) return kH264CodingTableC.bytes;
    return forceInitForHwMatch ? kH264CodingTableA.bytes : kH264CodingTableB.bytes;
}

void BuildH264PictureHeader(VPM9_MemMan_v7q* memMan, uint32_t header[H264_BLOCK_DWORDS], const H264HeaderInputs& in) {
    MM_ALLOCATION_V7Q* const self = in.command;
    auto put = [&](uint32_t dword, MM_ALLOCATION_V7Q* target, bool written, uint32_t offset = 0,
                   uint32_t usage = kDefaultUsage) {
        address(memMan, header, self, dword, target, usage, written, offset);
    };
    put(H264_HDR_BITSTREAM, in.bitstream, false);
    header[H264_HDR_PROGRAM] = in.cabac ? H264_PROGRAM_CABAC : H264_PROGRAM_PREPASS;
    header[H264_HDR_CONSTANT] = 40;
    put(H264_HDR_MAIN_TYPE9, in.main, true, in.offsetType9);
    put(H264_HDR_MB_STATS1, in.mbStats1, true);
    put(H264_HDR_COMMAND, in.command, false);
    put(H264_HDR_INIT_REF_LIST, in.initRefList, false);
    put(H264_HDR_4KBUF, in.buf4k, false);
    put(H264_HDR_MAIN_TYPE26, in.main, true, in.offsetType26);
    put(H264_HDR_4KBUF_AGAIN, in.buf4k, false);
    if (in.sliceCount > 1) put(H264_HDR_MAIN_TYPE21, in.main, true, in.offsetType21);
    put(H264_HDR_COMMAND_AGAIN, in.command, false);
    header[H264_HDR_PICTURE_COUNTER] = in.pictureCounter;
    header[H264_HDR_MULTI_SLICE] = in.sliceCount > 1 ? 1 : 0;
    put(H264_HDR_MB_STATS3, in.mbStats3, true);
    put(H264_HDR_YSUM, in.ysum, true);
    memcpy(header + H264_CODING_TABLE_DWORD, vpmi9_H264CodingTable(in.cabac, in.forceInitForHwMatch),
           H264_CODING_TABLE_BYTES);
    put(H264_HDR_CURRENT, in.current, true);
    // An unused reference slot points at the first used one; the engine
    // tells the slots apart by the small value added to the address.
    MM_ALLOCATION_V7Q* firstUsed = nullptr;
    for (MM_ALLOCATION_V7Q* r : in.references)
        if (r != nullptr) {
            firstUsed = r;
            break;
        }
    for (uint32_t k = 0; k < 16; ++k) {
        MM_ALLOCATION_V7Q* r = in.references[k] != nullptr ? in.references[k] : firstUsed;
        put(H264_HDR_REFERENCES + 2 * k, r, false, k / 5, H264_REFERENCE_USAGE);
    }
    put(H264_HDR_MAIN_TYPE11, in.main, true, in.offsetType11);
}

void BuildH264SliceBlock(const DXVA_PicParams_H264& p, const DXVA_Qmatrix_H264& scaling, const H264SliceInputs& in,
                         uint8_t block[H264_BLOCK_BYTES]) {
    const H264PictureSize size = vpmi9_H264PictureSize(p);
    const uint32_t wmb = size.wmb;
    const bool cabac = p.entropy_coding_mode_flag != 0;
    const bool mbaff = p.mbaff_frame();
    const bool fieldPic = p.field_pic();
    const uint32_t chroma = p.chroma_format_idc();
    const uint32_t l0 = p.num_ref_idx_l0_active_minus1, l1 = p.num_ref_idx_l1_active_minus1;
    const bool constrained = p.flag(DXVA_H264_CONSTRAINED_INTRA_PRED);

    put32(block, H264_SLC_LOCATION, in.location);
    if (in.last) {
        put32(block, H264_SLC_SEMAPHORE, 0x8C000001u | (in.semaphoreQueue & 31) << 7);
        put32(block, H264_SLC_SEMAPHORE + 4, (in.fenceCounter + 1) & 0xFFFF);
    }
    put32(block, H264_SLC_NEXT_LOCATION, in.nextLocation);
    put32(block, H264_SLC_BIT_DEPTH,
          (p.bit_depth_luma_minus8 & 3u) | (p.bit_depth_chroma_minus8 & 3u) << 2 |
              bit(p.bit_depth_luma_minus8 != 0 || p.bit_depth_chroma_minus8 != 0, 30));
    put32(block, H264_SLC_WIDTH_HIGH, (wmb >> 8) & 0xFF);
    put32(block, H264_SLC_PICTURE_FLAGS,
          bit(l0 != 0, 6) | bit(l1 != 0, 7) | bit(mbaff, 8) | bit(cabac && fieldPic, 11) |
              bit(p.flag(DXVA_H264_TRANSFORM_8X8), 12) | chroma << 14 | (p.bit_depth_luma_minus8 + 8u) << 16 |
              (p.bit_depth_chroma_minus8 + 8u) << 20 | bit(p.direct_8x8_inference_flag != 0, 25));
    if (cabac)
        put32(block, H264_SLC_SIZE_FLAGS,
              (wmb & 0xFF) << 16 | bit(constrained, 24) | bit(mbaff, 28) | ((wmb >> 8) & 1) << 29 | chroma << 30);
    else
        put32(block, H264_SLC_SIZE_FLAGS, (wmb & 0xFF) << 16 | bit(constrained, 24) | chroma << 28 | bit(mbaff, 30));
    put32(block, H264_SLC_BYTES, in.bytes + 1);
    put32(block, H264_SLC_REF_COUNTS, l0 | l1 << 8 | wmb << 16 | bit(fieldPic, 24) | bit((p.CurrPic & 0x80) != 0, 25));
    const uint32_t frameNum = fieldPic ? 2u * p.frame_num + 1 : p.frame_num;
    put32(block, H264_SLC_SEQ_FLAGS,
          bit(p.flag(DXVA_H264_FRAME_MBS_ONLY), 0) | bit(p.pic_order_present_flag != 0, 1) |
              bit(p.redundant_pic_cnt_present_flag != 0, 2) | bit(p.flag(DXVA_H264_WEIGHTED_PRED), 3) | bit(cabac, 4) |
              bit(p.deblocking_filter_control_present_flag != 0, 5) | bit(p.delta_pic_order_always_zero_flag != 0, 6) |
              bit(constrained, 7) | frameNum << 8);
    put32(block, H264_SLC_SEQ_FIELDS,
          (p.log2_max_frame_num_minus4 & 0xFu) | (p.pic_order_cnt_type & 3u) << 4 |
              (p.log2_max_pic_order_cnt_lsb_minus4 & 0xFu) << 6 | p.weighted_bipred_idc() << 10 | chroma << 12 |
              (p.num_slice_groups_minus1 & 7u) << 14 | (p.slice_group_map_type & 7u) << 18 | bit(mbaff, 21) |
              (in.index & 0xFF) << 24);
    const uint32_t rate = uint32_t(p.slice_group_change_rate_minus1) + 1;
    const uint32_t cycle = (size.mapUnits + rate - 1) / rate;
    put32(block, H264_SLC_QP,
          vpmi9_CeilLog2(cycle + 1) | uint32_t(int32_t(p.pic_init_qp_minus26)) << 16 |
              uint32_t(int32_t(p.pic_init_qs_minus26)) << 24);
    put32(block, H264_SLC_CHROMA_QP,
          (uint32_t(p.chroma_qp_index_offset) & 31) << 3 | (uint32_t(p.second_chroma_qp_index_offset) & 31) << 8 |
              l0 << 16 | l1 << 24);
    put32(block, H264_SLC_MAP_UNITS, size.mapUnits);
    put32(block, H264_SLC_CURRENT, bit(p.direct_8x8_inference_flag != 0, 0) | (in.mappedCurrPic & 0x7Fu) << 1);
    put32(block, H264_SLC_CURR_POC_TOP, uint32_t(p.CurrFieldOrderCnt[0]));
    put32(block, H264_SLC_CURR_POC_BOTTOM, uint32_t(p.CurrFieldOrderCnt[1]));
    put32(block, H264_SLC_CONTROL,
          H264_SLC_CONTROL_BASE | bit(in.enable4KBMemSwizzle, 26) | bit(in.video48KBSram, 25) | bit(in.ysumOutput, 5) |
              bit(in.mbPerfDump, 4) | bit(!in.uncompressedTarget, 31));
    put32(block, H264_SLC_FRAME_SIZE, ((16 * wmb - 1) & 0xFFF) | (16 * size.hmb - 1) << 12);
    memcpy(block + H264_SLC_SCALING_4X4, scaling.bScalingLists4x4, sizeof scaling.bScalingLists4x4);
    memcpy(block + H264_SLC_SCALING_8X8, scaling.bScalingLists8x8, sizeof scaling.bScalingLists8x8);
    for (uint32_t q = 0; q < 52; ++q) put32(block, H264_SLC_CHROMA_QP_TABLE + 4 * q, kH264ChromaQpTable[q]);
}

void BuildH264RefListTable(H264RefListTable* table, const H264InitialLists& lists, const DXVA_PicParams_H264& p,
                           const uint8_t mappedRefPic[16], const H264RefInfo info[H264_REF_INFO_ENTRIES],
                           uint32_t maxRefFrames, const H264PocRecord poc[H264_POC_RECORDS]) {
    const uint32_t infoCount = maxRefFrames < H264_REF_INFO_ENTRIES ? maxRefFrames : H264_REF_INFO_ENTRIES;
    for (uint32_t l = 0; l < 3; ++l) {
        for (uint32_t k = 0; k < H264_REF_LIST_ENTRIES; ++k) {
            H264RefListEntry& out = table->lists[l][k];
            const uint8_t e = lists.entries[l * H264_LIST_BYTES + k];
            const uint8_t index = e & 0x7F;
            out.entry = e;
            uint32_t i = 0;
            while (i < 16 && (mappedRefPic[i] & 0x7F) != index) ++i;
            if (i == 16) break;  // the list ends here
            uint32_t j = 0;
            while (j < infoCount && info[j].bufferIndex != index) ++j;
            if (j == infoCount || index >= H264_POC_RECORDS) continue;
            const H264PocRecord& r = poc[index];
            out.flags = uint8_t((p.RefFrameList[i] & 0x80 ? 1 : 0) | (r.top < 0 ? 2 : 0) | (r.bottom < 0 ? 4 : 0));
            out.structure = r.structure & 3;
            out.position = uint8_t((e & 0x80) | i);
            const int32_t number = p.field_pic() && (e & 0x80) ? info[j].bottomNum : info[j].topNum;
            out.number[0] = uint8_t(number);
            out.number[1] = uint8_t(number >> 8);
            out.number[2] = uint8_t(number >> 16);
            out.topOrder = int32_t(uint32_t(r.top) * 2);
            out.bottomOrder = int32_t(uint32_t(r.bottom) * 2 + 1);
        }
    }
}

void WriteH264MbEndEntry(VPM9_MemMan_v7q* memMan, H264MbEndEntry* table, uint32_t j, uint32_t location,
                         MM_ALLOCATION_V7Q* tableAllocation, MM_ALLOCATION_V7Q* bitstream, MM_ALLOCATION_V7Q* main,
                         uint32_t offsetType21) {
    H264MbEndEntry& e = table[j];
    e.location = location;
    e.index = j;
    constexpr uint32_t kDwords = sizeof(H264MbEndEntry) / 4;
    memMan->WriteAddressPair(reinterpret_cast<uint32_t*>(table), j * kDwords, tableAllocation, 2, bitstream,
                             kDefaultUsage, 0, 0, 0, main, kDefaultUsage, 1, offsetType21);
}

uint32_t vpmi9_H264EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks) {
    if (macroblocks == 0) return 60000000;
    const float x = float(macroblocks);
    const float c = float(bytes) / x;
    const float inner = std::fmaf(c, c * 0.0848f, c * 3.4804f) + 1480.4f;
    const float t = std::fmaf(x, inner, 40000.0f);
    return 3u * uint32_t(t);
}

namespace {

H264ParameterReject formA(const char* name, int32_t value, int32_t low, int32_t high) {
    return {true, name, value, low, high, false};
}
H264ParameterReject formB(const char* name, int32_t value, int32_t bound) {
    return {true, name, value, 0, bound, true};
}

}  // namespace

H264ParameterReject vpmi9_H264CheckPictureParameters(const DXVA_PicParams_H264& p, const H264CheckLimits& limits) {
    const uint32_t wmb = uint32_t(p.wFrameWidthInMbsMinus1) + 1, hmb = uint32_t(p.wFrameHeightInMbsMinus1) + 1;
    if (!limits.scriptDriven) {
        const uint32_t sizes[2][2] = {{limits.deviceWidth, limits.deviceHeight},
                                      {limits.targetWidth, limits.targetHeight}};
        for (const auto& s : sizes) {
            uint32_t low, high;
            if (vpmPictureSizeOutside(wmb, s[0], &low, &high))
                return formA("PicWidthInMB", int32_t(wmb), int32_t(low), int32_t(high));
            if (vpmPictureSizeOutside(hmb, s[1], &low, &high))
                return formA("PicHeightInMB", int32_t(hmb), int32_t(low), int32_t(high));
        }
    }
    const int32_t lastIndex = int32_t(limits.subResourceCount) - 1;
    const int32_t currIndex = p.CurrPic & 0x7F;
    if (p.wFrameWidthInMbsMinus1 > 255)
        return formB("pPicParam->wFrameWidthInMbsMinus1", p.wFrameWidthInMbsMinus1, 255);
    if (p.wFrameHeightInMbsMinus1 > 143)
        return formB("pPicParam->wFrameHeightInMbsMinus1", p.wFrameHeightInMbsMinus1, 143);
    if (currIndex > lastIndex) return formA("pPicParam->CurrPic.Index7Bits", currIndex, 0, lastIndex);
    for (uint8_t entry : p.RefFrameList) {
        const int32_t index = entry & 0x7F;
        if (index != DXVA_H264_UNUSED_INDEX && index > lastIndex)
            return formA("pPicParam->RefFrameList[i].Index7Bits", index, 0, lastIndex);
    }
    if (!p.field_pic() && (p.CurrPic & 0x80)) return formA("pPicParam->CurrPic.AssociatedFlag", 1, 0, 0);
    if (p.num_ref_frames > limits.maxRefFrames)
        return formA("pPicParam->num_ref_frames", p.num_ref_frames, 0, int32_t(limits.maxRefFrames));
    if (p.flag(DXVA_H264_RESIDUAL_COLOUR_TRANSFORM)) return formA("pPicParam->residual_colour_transform_flag", 1, 0, 0);
    if (p.flag(DXVA_H264_SP_FOR_SWITCH)) return formA("pPicParam->sp_for_switch_flag", 1, 0, 0);
    if (p.chroma_format_idc() > 1) return formA("pPicParam->chroma_format_idc", int32_t(p.chroma_format_idc()), 0, 1);
    if (p.weighted_bipred_idc() == 3) return formA("pPicParam->weighted_bipred_idc", 3, 0, 2);
    if (!p.flag(DXVA_H264_MBS_CONSECUTIVE) && p.num_slice_groups_minus1 != 0)
        return formA("pPicParam->MbsConsecutiveFlag", 0, 1, 1);
    if (p.bit_depth_luma_minus8 > 2) return formB("pPicParam->bit_depth_luma_minus8", p.bit_depth_luma_minus8, 2);
    if (p.bit_depth_chroma_minus8 > 2) return formB("pPicParam->bit_depth_chroma_minus8", p.bit_depth_chroma_minus8, 2);
    if (p.chroma_qp_index_offset < -12 || p.chroma_qp_index_offset > 12)
        return formA("pic_chroma_qp_index_offset", p.chroma_qp_index_offset, -12, 12);
    if (p.pic_init_qp_minus26 < -26 || p.pic_init_qp_minus26 > 25)
        return formA("pic_pic_init_qp_minus26", p.pic_init_qp_minus26, -26, 25);
    const struct {
        const char* name;
        uint32_t value;
        uint32_t bound;
        bool applies;
    } upper[] = {
        {"pPicParam->num_ref_idx_l0_active_minus1", p.num_ref_idx_l0_active_minus1, 31, true},
        {"pPicParam->num_ref_idx_l1_active_minus1", p.num_ref_idx_l1_active_minus1, 31, true},
        {"pPicParam->log2_max_frame_num_minus4", p.log2_max_frame_num_minus4, 12, true},
        {"pPicParam->pic_order_cnt_type", p.pic_order_cnt_type, 2, true},
        {"pPicParam->log2_max_pic_order_cnt_lsb_minus4", p.log2_max_pic_order_cnt_lsb_minus4, 12,
         p.pic_order_cnt_type == 0},
        {"pPicParam->delta_pic_order_always_zero_flag", p.delta_pic_order_always_zero_flag, 1, true},
        {"pPicParam->direct_8x8_inference_flag", p.direct_8x8_inference_flag, 1, true},
        {"pPicParam->entropy_coding_mode_flag", p.entropy_coding_mode_flag, 1, true},
        {"pPicParam->pic_order_present_flag", p.pic_order_present_flag, 1, true},
    };
    for (const auto& row : upper)
        if (row.applies && row.value > row.bound) return formB(row.name, int32_t(row.value), int32_t(row.bound));
    return {};
}

void vpmi9_H264FormatReject(const H264ParameterReject& r, char* out, size_t size) {
    if (r.formB)
        snprintf(out, size, "Picture parameter %s value :%d is out of range, it should be in the range < %d\n", r.name,
                 r.value, r.high);
    else
        snprintf(out, size, "Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n", r.name,
                 r.value, r.low, r.high);
}
