// HEVC reference list rebuilding: the record's reference list, its order
// counts and the three reference sets, in the order of the first slice's
// lists, or where the slice header's list modifications put them.
#include <cstring>
#include <initializer_list>

#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_hevc_convertor.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int32_t kPfmt = 1;
constexpr uint32_t kMaxListEntries = 15;  // num_ref_idx_lX_active_minus1 is at most 14

DXVA_PicParams_HEVC* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_HEVC*>(get_codec_buffer(context, kPfmt));
}

// Ceil(Log2(n)): the bits of the values 0..n-1.
uint32_t ceilLog2(uint32_t n) {
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t(1) << bits) < n) ++bits;
    return bits;
}

// A bit reader over a NAL unit as it lies in the bitstream: it drops the
// emulation prevention bytes (00 00 03) and never reads past the end; a
// read past it answers 0 and marks the reader overrun.
class NalBitReader {
public:
    NalBitReader(const uint8_t* data, uint32_t size) : data_(data), size_(data != nullptr ? size : 0) {}

    uint32_t bit() {
        if (bitInByte_ == 8 && !nextByte()) return 0;
        return (current_ >> (7 - bitInByte_++)) & 1;
    }
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n && !overrun_; ++i) v = v << 1 | bit();
        return overrun_ ? 0 : v;
    }
    void skip(uint32_t n) {
        for (uint32_t i = 0; i < n && !overrun_; ++i) bit();
    }
    // ue(v); codes longer than 31 bits are refused as overrun.
    uint32_t ue() {
        uint32_t zeros = 0;
        while (!overrun_ && bit() == 0)
            if (++zeros > 31) overrun_ = true;
        if (overrun_) return 0;
        const uint64_t value = (uint64_t(1) << zeros) - 1 + bits(zeros);
        return overrun_ || value > UINT32_MAX ? 0 : uint32_t(value);
    }
    bool overrun() const { return overrun_; }

private:
    bool nextByte() {
        if (position_ >= size_) {
            overrun_ = true;
            return false;
        }
        uint8_t b = data_[position_++];
        if (zeros_ >= 2 && b == 3) {
            zeros_ = 0;
            if (position_ >= size_) {
                overrun_ = true;
                return false;
            }
            b = data_[position_++];
        }
        zeros_ = b == 0 ? zeros_ + 1 : 0;
        current_ = b;
        bitInByte_ = 0;
        return true;
    }

    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    uint32_t zeros_ = 0;
    uint8_t current_ = 0;
    uint32_t bitInByte_ = 8;
    bool overrun_ = false;
};

}  // namespace

uint32_t merge_ref_pic_lists(const uint8_t first[15], const uint8_t second[15]) {
    bool seen[15] = {};
    uint32_t count = 0;
    for (const uint8_t* list : {first, second})
        for (uint32_t i = 0; i < 15; ++i)
            if (list[i] < 15 && !seen[list[i]]) {
                seen[list[i]] = true;
                ++count;
            }
    return count;
}

void append_ref_indices(const uint8_t list[15], int32_t positions[16]) {
    uint32_t p = 0;
    for (uint32_t i = 0; i < 15; ++i) {
        if (list[i] >= 15) continue;
        while (p < 16 && positions[p] != -1) ++p;
        if (p == 16) return;
        positions[p] = list[i];
    }
}

int32_t HEVCVPMConvertorVLD::TryToRecoverVARefPicList(va_context* context) {
    const DXVA_PicParams_HEVC& p = *pictureRecord(context);
    const uint32_t numPicTotalCurr = merge_ref_pic_lists(slice_ref_lists[0], slice_ref_lists[1]);
    if (numPicTotalCurr <= 1) return -1;
    NalBitReader r(static_cast<const uint8_t*>(bits_cpu), bits_written > 0 ? uint32_t(bits_written) : 0);
    r.skip(25);  // start code, forbidden_zero_bit
    const uint32_t nalType = r.bits(6);
    if (r.overrun() || !(nalType <= 9 || (nalType >= 16 && nalType <= 21))) {
        qv_log_error("the 1st nal unit is not slice! skip to reorder reference list!" QV_AT, QV_WHERE);
        return -1;
    }
    r.skip(9);  // nuh_layer_id, nuh_temporal_id_plus1
    modified_l0 = modified_l1 = 0;
    const bool firstSegment = r.bit() != 0;
    if (nalType >= 16 && nalType <= 23) r.skip(1);  // no_output_of_prior_pics_flag
    r.ue();                                         // slice_pic_parameter_set_id
    if (!firstSegment) {
        bool dependent = false;
        if (p.tool(HEVC_TOOL_DEPENDENT_SLICES)) dependent = r.bit() != 0;
        const uint32_t ctb =
            1u << ((p.log2_min_luma_coding_block_size_minus3 + 3 + p.log2_diff_max_min_luma_coding_block_size) & 15);
        const uint32_t ctbs = ((pic_width + ctb - 1) / ctb) * ((pic_height + ctb - 1) / ctb);
        r.skip(ceilLog2(ctbs));  // slice_segment_address
        if (dependent) return -1;
    }
    r.skip(p.tool(HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT, 3));
    const uint32_t sliceType = r.ue();
    if (p.tool(HEVC_TOOL_OUTPUT_FLAG_PRESENT)) r.skip(1);
    if (p.separate_colour_plane_flag()) r.skip(2);
    if (nalType == 19 || nalType == 20) return -1;  // IDR: no references
    const uint32_t pocBits = p.log2_max_pic_order_cnt_lsb_minus4() + 4;
    r.skip(pocBits);
    if (r.bit()) {  // short_term_ref_pic_set_sps_flag
        if (p.num_short_term_ref_pic_sets == 0) return -1;
        if (p.num_short_term_ref_pic_sets > 1) r.skip(ceilLog2(p.num_short_term_ref_pic_sets));
    } else {
        r.skip(st_rps_bits);
    }
    if (p.tool(HEVC_TOOL_LONG_TERM_REFS)) {
        const uint32_t fromSps = p.num_long_term_ref_pics_sps != 0 ? r.ue() : 0;
        const uint64_t total = uint64_t(fromSps) + r.ue();
        for (uint64_t i = 0; i < total && !r.overrun(); ++i) {
            if (i < fromSps) {
                if (p.num_long_term_ref_pics_sps > 1) r.skip(ceilLog2(p.num_long_term_ref_pics_sps));
            } else {
                r.skip(pocBits + 1);  // poc_lsb_lt, used_by_curr_pic_lt_flag
            }
            if (r.bit()) r.ue();  // delta_poc_msb_present_flag, delta_poc_msb_cycle_lt
        }
    }
    if (p.tool(HEVC_TOOL_TEMPORAL_MVP)) r.skip(1);
    if (p.tool(HEVC_TOOL_SAO)) r.skip(p.chroma_format_idc() != 0 ? 2 : 1);
    if (r.overrun() || sliceType >= 2) return -1;
    const bool bSlice = sliceType == 0;
    uint32_t l0 = p.num_ref_idx_l0_default_active_minus1 + 1u;
    uint32_t l1 = bSlice ? p.num_ref_idx_l1_default_active_minus1 + 1u : 0;
    if (r.bit()) {  // num_ref_idx_active_override_flag
        l0 = r.ue() + 1;
        if (bSlice) l1 = r.ue() + 1;
    }
    // The stream names the counts: more than the lists can hold is refused
    // before anything is read into them.
    if (r.overrun() || l0 > kMaxListEntries || l1 > kMaxListEntries) return -1;
    if (!p.pic(HEVC_PIC_LISTS_MODIFICATION)) return 0;
    const uint32_t entryBits = ceilLog2(numPicTotalCurr);
    modified_l0 = uint8_t(r.bit());
    if (modified_l0 && l0 != 0) {
        for (uint32_t i = 0; i < l0; ++i) list_entry_l0[i] = r.bits(entryBits);
        num_entries_l0 = l0;
    }
    if (bSlice) {
        modified_l1 = uint8_t(r.bit());
        if (modified_l1 && l1 != 0) {
            for (uint32_t i = 0; i < l1; ++i) list_entry_l1[i] = r.bits(entryBits);
            num_entries_l1 = l1;
        }
    }
    if (r.overrun()) {
        modified_l0 = modified_l1 = 0;
        return -1;
    }
    return 0;
}

int32_t HEVCVPMConvertorVLD::UpdatePFMTRef(va_context* context, uint32_t b, uint32_t n) {
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0].role = QV_ROLE_REFERENCE;
    set.entries[0].index = int32_t(n);
    set.entries[0].surface = ref_ids[b] == VA_INVALID_SURFACE
                                 ? nullptr
                                 : reinterpret_cast<qv_surface_object*>(qv_object_lookup(
                                       context->driver, QV_OBJECT_SURFACE, static_cast<int32_t>(ref_ids[b])));
    // A reference that names no surface would leave the position bound to
    // whatever an earlier picture put there.
    if (set.entries[0].surface == nullptr || SetRenderTarget(&set) != 0 || !set.entries[0].bound) {
        qv_log_error("SetRenderTarget failed!" QV_AT, QV_WHERE);
        return -1;
    }
    p->PicOrderCntValList[n] = int32_t(ref_pocs[b]);
    constexpr uint32_t kSets =
        VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE | VA_PICTURE_HEVC_RPS_ST_CURR_AFTER | VA_PICTURE_HEVC_RPS_LT_CURR;
    uint8_t* set8 = nullptr;
    uint32_t* counter = nullptr;
    switch (ref_flags[b] & kSets) {
    case VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE:
        p->RefPicList[n] = 0;
        set8 = p->RefPicSetStCurrBefore;
        counter = &count_st_before;
        break;
    case VA_PICTURE_HEVC_RPS_ST_CURR_AFTER:
        p->RefPicList[n] = 0;
        set8 = p->RefPicSetStCurrAfter;
        counter = &count_st_after;
        break;
    case VA_PICTURE_HEVC_RPS_LT_CURR:
        p->RefPicList[n] = 0x80;
        set8 = p->RefPicSetLtCurr;
        counter = &count_lt;
        break;
    default: p->RefPicList[n] = 0x80; return 0;
    }
    // Each set holds eight positions.
    if (*counter >= HEVC_RPS_ENTRIES) return 1;
    set8[(*counter)++] = uint8_t(n);
    return 0;
}

int32_t HEVCVPMConvertorVLD::RebuildReferenceList(va_context* context) {
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    int32_t positions[16];
    for (int32_t& e : positions) e = -1;
    num_entries_l0 = num_entries_l1 = 0;
    if (p->pic(HEVC_PIC_LISTS_MODIFICATION) && TryToRecoverVARefPicList(context) == 0) {
        if (modified_l0)
            for (uint32_t i = 0; i < num_entries_l0 && i < 15; ++i)
                positions[list_entry_l0[i] & 15] = slice_ref_lists[0][i];
        if (modified_l1)
            for (uint32_t i = 0; i < num_entries_l1 && i < 15; ++i)
                positions[list_entry_l1[i] & 15] = slice_ref_lists[1][i];
    }
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (!modified_l0) append_ref_indices(slice_ref_lists[0], positions);
    if (!modified_l1) append_ref_indices(slice_ref_lists[1], positions);

    uint32_t placed = 0;
    auto place = [&](uint32_t b) {
        if (UpdatePFMTRef(context, b, placed) != 0) {
            qv_log_error("UpdatePFMTRef failed!" QV_AT, QV_WHERE);
            return false;
        }
        ++placed;
        return true;
    };
    for (uint32_t k = 0; k < 16; ++k) {
        const int32_t b = positions[k];
        if (b < 0 || b > 14) continue;
        bool known = false;
        for (uint32_t i = 0; i < placed && !known; ++i) known = p->PicOrderCntValList[i] == int32_t(ref_pocs[b]);
        if (known) continue;
        if (!place(uint32_t(b))) return 1;
    }
    if (placed == 0)
        for (uint32_t k = 0; k < 15; ++k)
            if (ref_ids[k] != VA_INVALID_SURFACE && !place(k)) return 1;
    p->ucNumDeltaPocsOfRefRpsIdx = uint8_t(placed);
    for (uint32_t n = placed; n < 16; ++n) {
        p->RefPicList[n] = 0xFF;
        p->PicOrderCntValList[n] = 0;
    }
    return 0;
}
