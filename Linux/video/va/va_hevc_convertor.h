// The HEVC decode convertor: VA picture parameters, slice parameters,
// scaling lists and slice data into the PFMT, SLCT, IVQM and BITS records of
// the HEVC decode device, with a start code before every slice (no padding
// between slices). At the end of a picture it rebuilds the record's
// reference list from the first slice's lists, parsing that slice's header
// when the stream modifies its lists, and binds each reference at its list
// position.
#pragma once

#include "Linux/video/va/va_convertor.h"

class HEVCVPMConvertorVLD final : public VPMConvertor {
public:
    HEVCVPMConvertorVLD();
    int32_t BeginPicture(va_context* context) override;
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;

    // 0 when the first slice header was parsed up to its list
    // modifications, -1 otherwise (the slice parameters' lists then serve).
    int32_t TryToRecoverVARefPicList(va_context* context);
    // Binds ReferenceFrames[vaIndex] at list position and enters it in the
    // record. 0, -1 when binding fails, 1 when its set is full.
    int32_t UpdatePFMTRef(va_context* context, uint32_t vaIndex, uint32_t position);

    uint16_t pic_width = 0, pic_height = 0;
    uint32_t st_rps_bits = 0;
    uint8_t slice_ref_lists[2][15] = {};
    uint8_t modified_l0 = 0, modified_l1 = 0;
    uint32_t list_entry_l0[32] = {}, list_entry_l1[32] = {};
    uint32_t num_entries_l0 = 0, num_entries_l1 = 0;
    uint32_t count_st_before = 0, count_st_after = 0, count_lt = 0;
    uint32_t ref_ids[15] = {};
    int32_t ref_pocs[15] = {};
    uint32_t ref_flags[15] = {};

private:
    template <typename Layout>
    int32_t ConvertPFMTLayout(va_context* context, const Layout& params);
    template <typename Layout>
    int32_t ConvertSLCTLayout(va_context* context, qv_buffer_object* buffer);
    // The reference list of the record, after the slices are written: the
    // modifications parsed while the bitstream is still mapped, then the
    // bitstream released, then the references bound and listed.
    int32_t RebuildReferenceList(va_context* context);
};
