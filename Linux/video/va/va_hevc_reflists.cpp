// HEVC reference list rebuilding: the record's reference list, its order
// counts and the three reference sets, in the order of the first slice's
// lists, or where the slice header's list modifications put them; each
// reference is bound to the codec device at its list position.
#include <cstring>

#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_hevc_convertor.h"
#include "Linux/video/va/va_hevc_records.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int32_t kPfmt = 1;

DXVA_PicParams_HEVC* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_HEVC*>(get_codec_buffer(context, kPfmt));
}

}  // namespace

int32_t HEVCVPMConvertorVLD::TryToRecoverVARefPicList(va_context* context) {
    const HevcSliceHeaderInput in{static_cast<const uint8_t*>(bits_cpu),
                                  bits_written > 0 ? uint32_t(bits_written) : 0u,
                                  pictureRecord(context),
                                  pic_width,
                                  pic_height,
                                  st_rps_bits,
                                  slice_ref_lists};
    HevcListModifications m;
    const int32_t result = hevc_parse_list_modifications(in, &m);
    if (result == HEVC_PARSE_NOT_A_SLICE)
        qv_log_error("the 1st nal unit is not slice! skip to reorder reference list!" QV_AT, QV_WHERE);
    if (result != HEVC_PARSE_OK) return -1;
    modified_l0 = m.modified[0];
    modified_l1 = m.modified[1];
    num_entries_l0 = m.count[0];
    num_entries_l1 = m.count[1];
    memcpy(list_entry_l0, m.entries[0], sizeof list_entry_l0);
    memcpy(list_entry_l1, m.entries[1], sizeof list_entry_l1);
    return 0;
}

int32_t HEVCVPMConvertorVLD::UpdatePFMTRef(va_context* context, uint32_t b, uint32_t n) {
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0].role = QV_ROLE_REFERENCE;
    set.entries[0].index = int32_t(n);
    set.entries[0].surface = SurfaceOf(context, ref_ids[b]);
    // A reference that names no surface would leave the position bound to
    // whatever an earlier picture put there.
    if (set.entries[0].surface == nullptr || SetRenderTarget(&set) != 0 || !set.entries[0].bound) {
        qv_log_error("SetRenderTarget failed!" QV_AT, QV_WHERE);
        return -1;
    }
    uint32_t counts[3] = {count_st_before, count_st_after, count_lt};
    const int32_t status = hevc_enter_reference(pictureRecord(context), n, ref_pocs[b], ref_flags[b], counts);
    count_st_before = counts[0];
    count_st_after = counts[1];
    count_lt = counts[2];
    return status;
}

int32_t HEVCVPMConvertorVLD::RebuildReferenceList(va_context* context) {
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    // The header is read while the bitstream is still mapped.
    modified_l0 = modified_l1 = 0;
    num_entries_l0 = num_entries_l1 = 0;
    const bool recovered = p->pic(HEVC_PIC_LISTS_MODIFICATION) && TryToRecoverVARefPicList(context) == 0;
    if (CopyBitsEnd(context) != 0) {
        qv_log_error("CopyBitsEnd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    HevcListModifications m{};
    m.modified[0] = modified_l0;
    m.modified[1] = modified_l1;
    m.count[0] = num_entries_l0;
    m.count[1] = num_entries_l1;
    memcpy(m.entries[0], list_entry_l0, sizeof m.entries[0]);
    memcpy(m.entries[1], list_entry_l1, sizeof m.entries[1]);
    uint8_t order[15];
    const uint32_t count = hevc_select_references(slice_ref_lists, recovered ? &m : nullptr, ref_ids, ref_pocs, order);
    for (uint32_t n = 0; n < count; ++n)
        if (UpdatePFMTRef(context, order[n], n) != 0) {
            qv_log_error("UpdatePFMTRef failed!" QV_AT, QV_WHERE);
            return 1;
        }
    hevc_close_reference_list(p, count);
    return 0;
}
