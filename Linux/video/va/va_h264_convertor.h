// The H.264 decode convertor: VA picture parameters, slice parameters,
// scaling lists and slice data into the PFMT, SLCT, IVQM and BITS records
// of the H.264 decode device, with a start code before every slice and
// each slice on a 128-byte boundary.
#pragma once

#include "Linux/video/va/va_convertor.h"

class H264VPMConvertorVLD final : public VPMConvertor {
public:
    H264VPMConvertorVLD();
    int32_t BeginPicture(va_context* context) override;
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;

    uint32_t prev_render_target = 0;
    int32_t prev_field_order = 0;
    int32_t num_ref_idx_l0 = 0, num_ref_idx_l1 = 0;

private:
    template <typename Layout>
    int32_t ConvertPFMTLayout(va_context* context, const Layout& params);
    template <typename Layout>
    int32_t ConvertSLCTLayout(va_context* context, qv_buffer_object* buffer);
};
