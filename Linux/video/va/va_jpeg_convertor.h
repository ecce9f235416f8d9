// The JPEG baseline decode convertor: VA picture parameters, the scan's
// slice parameters, Huffman tables, quantisation tables and the scan data
// into the PFMT, SLCT (Huffman tables), IVQM and BITS records of the JPEG
// decode device. The scan is copied as it comes, without padding.
#pragma once

#include "Linux/video/va/va_convertor.h"
#include "Linux/video/va/va_jpeg_records.h"

class JPEGVPMConvertorVLD final : public VPMConvertor {
public:
    JPEGVPMConvertorVLD();
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertBITS(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;

    JpegConvertState state{};
};
