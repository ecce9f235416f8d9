// The VP8 register-script encoder's quantisers: the VP8 quantiser
// derivation (RFC 6386) of the encoder's three parameters, with the
// encoder's reciprocals and rounding.
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"

namespace {

// The quantiser index of each encoder parameter.
constexpr uint8_t kQuantIndex[64] = {0,  1,  2,  3,  4,  5,  7,   8,   9,   10,  12,  13,  15,  17,  18,  19,
                                     20, 21, 23, 24, 25, 26, 27,  28,  29,  30,  31,  33,  35,  37,  39,  41,
                                     43, 45, 47, 49, 51, 53, 55,  57,  59,  61,  64,  67,  70,  73,  76,  79,
                                     82, 85, 88, 91, 94, 97, 100, 103, 106, 109, 112, 115, 118, 121, 124, 127};
constexpr uint32_t kLastIndex = 127;

void entry(VPM_VP8_QUANT* r, uint32_t i, uint32_t q, uint32_t index) {
    r->quantiser[i] = uint16_t(q);
    r->reciprocal[i] = uint16_t(65536 / q);
    r->rounding[i] = uint16_t(q * vpmi9_Vp8RoundingFactor(index) / 128);
}

}  // namespace

uint32_t vpmi9_Vp8QuantIndex(uint32_t parameter) {
    // A parameter comes from the script's picture parameters: one past the
    // table reads as the last.
    const uint32_t index = kQuantIndex[parameter < 64 ? parameter : 63];
    return index < kLastIndex ? index : kLastIndex;
}

uint32_t vpmi9_Vp8RoundingFactor(uint32_t index) { return index <= 3 || index == 6 || index == 7 ? 56 : 48; }

void vpmi9_Vp8QuantTable(CIL2DecodeDevice*, VPM_VP8_QUANT* r, uint32_t qY, uint32_t qY2dc, uint32_t qUV) {
    if (!r) return;
    const uint32_t y = vpmi9_Vp8QuantIndex(qY), y2 = vpmi9_Vp8QuantIndex(qY2dc), uv = vpmi9_Vp8QuantIndex(qUV);
    const uint32_t y2ac = kVp8AcQuant[y] * 155 / 100;
    const uint32_t uvdc = kVp8DcQuant[uv];
    entry(r, 0, kVp8DcQuant[y], y);
    entry(r, 1, kVp8AcQuant[y], y);
    entry(r, 2, 2 * kVp8DcQuant[y2], y2);
    entry(r, 3, y2ac < 8 ? 8 : y2ac, y);
    entry(r, 4, uvdc < 132 ? uvdc : 132, uv);
    entry(r, 5, kVp8AcQuant[uv], uv);
}
