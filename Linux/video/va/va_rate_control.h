// Rate control of the encode contexts: the bit rate, frame rate and minimum
// QP the application gives in misc-parameter buffers, kept per convertor,
// and the per-picture step that hands them to the encode device in the
// 48-byte rate-control record together with the intra period measured from
// the stream.
#pragma once

#include <cstdint>

struct VPM_ENCODE_RC_RECORD;

class RateControl {
public:
    RateControl();
    // Takes a new bit rate, minimum QP and frame rate; nothing happens when
    // bit rate and frame rate are those already held.
    void Reset(uint32_t bitRate, int32_t minQp, float frameRate);
    // The VA frame-rate word: numerator in the low 16 bits, denominator in
    // the high 16 bits.
    void SetVAParameterFrameRate(uint32_t word);
    void SetVAParameterRateControl(uint32_t bitsPerSecond, uint32_t minQp);

    float fps = 0;
    uint32_t bit_rate = 0;
    int32_t min_qp = 0;
    int32_t max_qp = 35;
};

// One picture's rate-control step: in, the previous coded buffer, the
// picture kind (2 intra, 1 other) and the default QP; out, two QPs and the
// state (0 no record written, 2 record written).
struct RateControlPicture {
    uint32_t prev_coded_buf;
    int32_t kind;
    int32_t default_qp;
    int32_t qp[2];
    int32_t state;
};

enum : int32_t {
    QV_RC_NONE = 0,
    QV_RC_WRITTEN = 2,
};

// The intra period measured from the stream (the convertor's fields).
struct RateControlPeriod {
    int32_t* intra_period;
    int32_t* frame_in_period;
    int32_t* period_state;
};

// VAEncMiscParameterBufferType: makes *rc on first use and takes the block
// (bytes of the buffer). 0, or -1 for a buffer too short for its block or
// when out of memory.
int32_t qv_convert_misc(RateControl** rc, const void* data, uint32_t bytes);
// The per-picture step: without a RateControl nothing is written; with one
// the period is tracked and the record filled.
void qv_update_rate_control(const RateControl* rc, RateControlPeriod period, RateControlPicture* picture,
                            VPM_ENCODE_RC_RECORD* record);
