// The MPEG-2 decode convertor: VA picture parameters, slice parameters,
// quantiser matrices and slice data into the PFMT, SLCT, IVQM and BITS
// records of the MPEG-2 decode device. Slice data keeps its own start
// codes and is copied as it comes; the bitstream is padded to 128 bytes at
// the end of the picture.
#pragma once

#include "Linux/video/va/va_convertor.h"

class MPEG2VPMConvertorVLD final : public VPMConvertor {
public:
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertBITS(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;

    uint32_t prev_render_target = 0xFFFFFFFF;
    int32_t prev_field_order = 0;
    int32_t field_counter = 0;  // field pictures since the last frame picture
};
