// JPEG encode: the picture, scan, Huffman, quantisation and packed-header
// buffers of a picture into the JPEG encode device's picture record
// (PFMT), Huffman tables (SLCT), quantisation tables (IVQM) and source
// picture (IDCT); the coded buffer bound to the device; and the image's
// headers written at the start of the coded buffer, in front of the scan
// the device appends (the end-of-image marker follows it when the coded
// buffer is read).
#pragma once

#include <cstdint>

#include "Linux/video/va/va_convertor.h"
#include "Linux/video/va/va_jpeg_enc_records.h"

// The records of a JPEG encode context.
enum : int32_t {
    QV_JPEGE_RECORD_IDCT = 0,
    QV_JPEGE_RECORD_PFMT = 1,
    QV_JPEGE_RECORD_SLCT = 2,
    QV_JPEGE_RECORD_IVQM = 3,
};

class JPEGEncVPMConvertor : public VPMConvertor {
public:
    JPEGEncVPMConvertor();
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertEPHP(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertEPHD(va_context* context, qv_buffer_object* buffer) override;
    int32_t EndPicture(va_context* context) override;

    JpegEncState state;

private:
    // The picture's source; null before the picture parameters.
    qvdrv_surface* source_ = nullptr;
};
