// Rate control of the encode contexts.
#include "Linux/video/va/va_rate_control.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <va/va.h>

#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr uint32_t kDefaultBitRate = 500000;
constexpr int32_t kDefaultMinQp = 10;
constexpr float kDefaultFps = 25.0f;

// The block after the misc-parameter buffer's type word, when the buffer
// holds all of its bytes.
const uint8_t* blockOf(const void* data, uint32_t bytes, uint32_t blockBytes, uint32_t* type) {
    const uint64_t header = offsetof(VAEncMiscParameterBuffer, data);
    if (data == nullptr || uint64_t(bytes) < header + blockBytes) return nullptr;
    const auto* p = static_cast<const uint8_t*>(data);
    memcpy(type, p, sizeof *type);
    return p + header;
}

}  // namespace

RateControl::RateControl() { Reset(kDefaultBitRate, kDefaultMinQp, kDefaultFps); }

void RateControl::Reset(uint32_t bitRate, int32_t minQp, float frameRate) {
    if (bit_rate == bitRate && fps == frameRate) return;
    bit_rate = bitRate;
    min_qp = minQp >= 11 && minQp <= 34 ? minQp : kDefaultMinQp;
    fps = frameRate >= 1 && frameRate <= 239 ? frameRate : kDefaultFps;
    qv_log_info("external parameter: %d-%f-%d!\n", int32_t(bit_rate), double(fps), min_qp);
    qv_log_info("%s rate control!\n", bit_rate != 0 ? "enable" : "disable");
}

void RateControl::SetVAParameterFrameRate(uint32_t word) {
    const uint32_t numerator = word & 0xFFFF, denominator = word >> 16;
    const uint32_t rate = numerator != 0 && denominator != 0 ? numerator / denominator : 25;
    Reset(bit_rate, min_qp, float(rate));
}

void RateControl::SetVAParameterRateControl(uint32_t bitsPerSecond, uint32_t minQp) {
    Reset(bitsPerSecond, int32_t(minQp > INT32_MAX ? 0 : minQp), float(uint32_t(fps)));
}

int32_t qv_convert_misc(RateControl** slot, const void* data, uint32_t bytes) {
    if (*slot == nullptr) {
        *slot = new (std::nothrow) RateControl;
        if (*slot == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    RateControl& rc = **slot;
    uint32_t type = 0;
    if (blockOf(data, bytes, 0, &type) == nullptr) {
        qv_log_error("misc parameter buffer of %u bytes!" QV_AT, bytes, QV_WHERE);
        return -1;
    }
    switch (type) {
    case VAEncMiscParameterTypeRateControl: {
        // bits_per_second and min_qp keep their places in every VA version.
        constexpr uint32_t need = offsetof(VAEncMiscParameterRateControl, min_qp) + sizeof(uint32_t);
        const uint8_t* block = blockOf(data, bytes, need, &type);
        if (block == nullptr) break;
        uint32_t bits = 0, minQp = 0;
        memcpy(&bits, block + offsetof(VAEncMiscParameterRateControl, bits_per_second), 4);
        memcpy(&minQp, block + offsetof(VAEncMiscParameterRateControl, min_qp), 4);
        rc.SetVAParameterRateControl(bits, minQp);
        return 0;
    }
    case VAEncMiscParameterTypeFrameRate: {
        const uint8_t* block = blockOf(data, bytes, sizeof(uint32_t), &type);
        if (block == nullptr) break;
        uint32_t word = 0;
        memcpy(&word, block, 4);
        rc.SetVAParameterFrameRate(word);
        return 0;
    }
    case VAEncMiscParameterTypeHRD: return 0;
    default: qv_log_info("not support misc parameter type: %d!\n", int32_t(type)); return 0;
    }
    qv_log_error("misc parameter buffer of %u bytes!" QV_AT, bytes, QV_WHERE);
    return -1;
}

void qv_update_rate_control(const RateControl* rc, RateControlPeriod period, RateControlPicture* picture,
                            VPM_ENCODE_RC_RECORD* out) {
    picture->qp[0] = picture->qp[1] = picture->default_qp;
    if (rc == nullptr) {
        picture->state = QV_RC_NONE;
        return;
    }
    int32_t& state = *period.period_state;
    int32_t& frame = *period.frame_in_period;
    int32_t& intra = *period.intra_period;
    if (picture->kind == 2) {
        if (state == 0) {
            state = 1;
            frame = 1;
        } else if (state == 1) {
            state = 2;
            intra = frame;
            frame += 1;
        } else {
            frame = 1;
        }
    } else {
        frame += 1;
    }
    VPM_ENCODE_RC_RECORD r{};
    r.bitRate = rc->bit_rate;
    r.bufferSize = VPM_ENCODE_RC_BUFFER_BITS;
    r.frameRate = uint32_t(rc->fps);
    r.initialQp = uint8_t(picture->default_qp);
    r.minQp = uint8_t(rc->min_qp);
    r.maxQp = uint8_t(rc->max_qp);
    r.intraPeriod = uint32_t(intra);
    r.intraPeriodMinus1 = uint32_t(intra - 1);
    r.measuringPeriod = state == 1 ? 1 : 0;
    *out = r;
    picture->state = QV_RC_WRITTEN;
}
