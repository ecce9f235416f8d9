// Rotation codes, fixed point, format classes, slice granules, base
// addresses and the colour-management curve of the VPP stages.
#include "Server/vpm/vpp/vpp_support.h"

#include <algorithm>
#include <cmath>

#include "Server/vpm/Video/vpm_debug.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"

uint32_t RotationDegreeVPP2CIL2(uint64_t mode) {
    if (mode <= 3) return uint32_t(mode) + 1;
    vpmi9_DebugPrintf(":VPP:e:RotationDegreeVPP2CIL2: Unknown VPP Rotation mode:%d, set to default identity.\n",
                      int(mode));
    return 1;
}

uint64_t RotationDegreeCIL22VPP(uint32_t degree) {
    if (degree <= 1) return 0;
    if (degree <= 4) return degree - 1;
    vpmi9_DebugPrintf(":VPP:e:RotationDegreeCIL22VPP: Unknown CIL2_TRANSFORM degree: %d, set to default 0.\n",
                      int(degree));
    return 0;
}

uint64_t VPPFloatToFixed(uint32_t a, uint32_t b, float x) {
    if (std::isnan(x)) return 0;
    const uint32_t w = a + b;
    const uint64_t max = (uint64_t(1) << w) - 1;
    const float limit = float(uint64_t(1) << a);
    const float scale = float(uint64_t(1) << b);
    if (x >= 0.0f) {
        if (x >= limit) return max;
        return uint64_t(x * scale) & max;
    }
    if (-x >= limit) return uint64_t(1) << w;
    const uint64_t m = uint64_t(-x * scale) & max;
    return (uint64_t(1) << (w + 1)) - m;
}

bool VPPFormatHasAlpha(uint32_t hwFormat) {
    switch (hwFormat) {
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_R8G8B8A8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_AYUV_VIDEO:
    case HSF_UYVA1010102_VIDEO: return true;
    default: return false;
    }
}

uint32_t VPPYuvClass(uint32_t code) {
    switch (code) {
    case 5:
    case 6: return 1;
    case 7:
    case 8:
    case 9:
    case 14: return 2;
    default: return 0;
    }
}

uint32_t VPPSliceGranule(uint32_t dstCode, bool firstAttempt, bool thirdAttempt, bool dstTiled) {
    if (thirdAttempt) return 2;
    struct Row {
        uint32_t firstLinear, firstTiled, laterLinear, laterTiled;
    };
    static constexpr Row k422AndRgb565{128, 8, 16, 4};  // codes 1, 5, 14
    static constexpr Row kFourBytes{64, 8, 8, 4};       // codes 2, 3, 4, 10, 11, 12
    static constexpr Row kNv12{16, 16, 32, 8};          // code 7
    static constexpr Row kOther{16, 16, 8, 8};
    const Row* row = &kOther;
    switch (dstCode) {
    case 1:
    case 5:
    case 14: row = &k422AndRgb565; break;
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12: row = &kFourBytes; break;
    case 7: row = &kNv12; break;
    default: break;
    }
    if (firstAttempt) return dstTiled ? row->firstTiled : row->firstLinear;
    return dstTiled ? row->laterTiled : row->laterLinear;
}

uint32_t VPPAllocAddr256(const MM_ALLOCATION_V7Q* allocation) {
    if (!allocation) return 0;
    constexpr uint64_t kAddressBits = (uint64_t(1) << 40) - 1;
    return uint32_t((allocation->desc.gpuAddress & kAddressBits) >> 8);
}

namespace {

// N! / (i! (N - i)!) in 32-bit words, as the curve has always been computed
// (exact for the seven points the stages use).
uint32_t binomial(uint32_t n, uint32_t i) {
    auto factorial = [](uint32_t k) {
        uint32_t f = 1;
        for (uint32_t j = 2; j <= k; ++j) f *= j;
        return f;
    };
    const uint32_t d = factorial(i) * factorial(n - i);
    return d ? factorial(n) / d : 0;
}

}  // namespace

float BernsteinEval(uint32_t n, const float* v, float t) {
    if (n == 0 || !v) return 0.0f;
    const uint32_t last = n - 1;
    float sum = 0.0f;
    for (uint32_t i = 0; i <= last; ++i) {
        const float up = float(std::pow(double(t), double(i)));
        const float down = float(std::pow(double(1.0f - t), double(last - i)));
        const float weight = up * down * float(binomial(last, i));
        sum = std::fma(weight, v[i], sum);
    }
    return sum;
}

void BuildCmLutGrid(const float gains[6], float out[81]) {
    float control[7];
    for (int i = 0; i < 6; ++i) control[i] = (gains[i] + 1.0f) * 0.125f;
    control[6] = control[0];  // the curve closes on itself
    float sample[9];
    for (int k = 0; k < 9; ++k) sample[k] = BernsteinEval(7, control, float(k) * 0.125f);
    for (int j = 0; j < 9; ++j) out[j] = 0.0f;
    for (int j = 9; j < 81; ++j) out[j] = std::min(out[j - 9] + sample[j % 9], 1.0f);
}
