// HEVC encode (VAEntrypointEncSlice): the sequence, picture, slice and misc
// parameters of a picture into the encode device's picture record (PFMT,
// 124 bytes), its QP tables (LTBL), its rate-control record (RC) and its
// input picture (IDCT); the reconstructed picture, the coded buffer and the
// reference bound to the device; and the stream headers the driver writes
// itself (VPS, SPS, PPS and the slice's NAL unit header) at the start of
// the coded buffer, in front of the slice data the device appends.
#pragma once

#include <cstdint>

#include "Linux/video/va/va_convertor.h"
#include "Linux/video/va/va_hevc_enc_records.h"

// The records of an HEVC encode context.
enum : int32_t {
    QV_HEVCE_RECORD_IDCT = 0,
    QV_HEVCE_RECORD_PFMT = 1,
    QV_HEVCE_RECORD_RC = 2,
    QV_HEVCE_RECORD_LTBL = 3,
};

class HEVCEncVPMConvertor : public VPMConvertor {
public:
    HEVCEncVPMConvertor();
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    int32_t EndPicture(va_context* context) override;

    int32_t GetSequenceParameter(qv_buffer_object* buffer);
    int32_t GetPictureParameter(va_context* context, qv_buffer_object* buffer);
    // Append their NAL units to the coded buffer's first segment.
    void WriteVPSSPS(BitWriter* writer, qv_buffer_object* coded);
    void WritePPS(BitWriter* writer, int32_t qp, qv_buffer_object* coded);
    void WriteSliceHeader(BitWriter* writer, qv_buffer_object* coded, uint32_t nalType);

    HevcEncFields fields;
    uint32_t sps_pending = 0;
    uint32_t prev_coded_buf = 0;
    uint32_t frame_count = 0;
};
