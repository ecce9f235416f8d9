// The MPEG-4 part 2 decode convertor: VA picture parameters, slice
// parameters and matrices into the PFMT, SLCT and IVQM records of the
// MPEG-4 decode device. The picture's data is collected first and copied
// into the bitstream at the end of the picture; the copy is then scanned
// for the time codes that give B-VOPs their field distances and for the
// resync markers of video packets VA does not describe, each of which
// becomes one more slice entry.
#pragma once

#include "Linux/video/va/va_convertor.h"

class MPEG4VPMConvertorVLD final : public VPMConvertor {
public:
    int32_t BeginPicture(va_context* context) override;
    int32_t EndPicture(va_context* context) override;
    int32_t ConvertPFMT(va_context* context, qv_buffer_object* buffer) override;
    int32_t ConvertSLCT(va_context* context, qv_buffer_object* buffer) override;
    // Without a buffer: the default matrices unless this picture loaded its
    // own.
    int32_t ConvertIVQM(va_context* context, qv_buffer_object* buffer) override;
    // Scans the bitstream copy (bits_written bytes of the staging buffer).
    void ParseBitstream(va_context* context);

    int32_t time_base = 0, prev_time_base = 0, vop_time = 0, time_increment_bits = 0;
    int32_t ref_time = 0, b_period = 0, trd_field = 0, trb_field = 0;
    int32_t vop_word = 0, time_resolution = 0, vop_type = 0;
    int32_t iqm_loaded = 0, slice_total = 0, prev_slice_mb = 0, prev_slice_location = 0;
};
