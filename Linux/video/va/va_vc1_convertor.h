// The VC-1 decode convertor: VA picture parameters and the picture's data
// into the PFMT, SLCT and BITS records of the VC-1 decode device. The
// device decodes the picture as one slice whatever the slice parameters
// say; advanced-profile data gets a frame start code when it has none, and
// the bitstream is padded to 128 bytes.
#pragma once

#include "Linux/video/va/va_convertor.h"

class VC1VPMConvertorVLD final : public VPMConvertor {
public:
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertBITS(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
};
