// Viewport words and the depth conversions behind them.
#include "core/chip/stm_viewport.h"

#include <cmath>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/services/cpum_fixed_point.h"

namespace {

inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Round-to-nearest UNORM depth: the product is exact in double, so the
// truncation after adding one half rounds correctly for every depth value.
uint32_t unormDepth(float depth, double scale, uint32_t limit) {
    const double v = std::fma(double(depth), scale, 0.5);
    if (!(v > 0.0))  // negative, zero and NaN
        return 0;
    if (v >= double(limit)) return limit;
    return uint32_t(v);
}

// A float limit taken as a plain integer, in the low 32 bits of its two's
// complement (so -8.0 reads as 0xFFFFFFF8); NaN reads as 0.
uint32_t limitAsUnsigned(float f) {
    if (std::isnan(f)) return 0;
    constexpr double kInt64Edge = 9223372036854775807.0;
    const double d = f;
    if (d >= kInt64Edge) return 0xFFFFFFFFu;
    if (d <= -kInt64Edge) return 0;
    return uint32_t(uint64_t(int64_t(d)));
}

// Far away from any viewport, so the exponent of the distance over the half
// extent tells the rasteriser how much precision the viewport needs.
constexpr float kPrecisionOrigin = 524288.0f;

uint32_t precisionExponent(float centre, float halfExtent) {
    const float ratio = (kPrecisionOrigin - centre) / halfExtent;
    return (((bitsOf(ratio) >> 23) & 0xFF) - 127) & 0xFF;
}

}  // namespace

extern "C" {

void stmTransHwSurfFormat2HwZFormat_v7q(Hw_Surf_Format format, uint32_t* zFormat) {
    if (!zFormat) return;
    switch (format) {
    case HSF_D16_UNORM: *zFormat = 0; break;
    case HSF_D24_UNORM:
    case HSF_D24_UNORM_S8_UINT: *zFormat = 1; break;
    case HSF_D32_FLOAT: *zFormat = 2; break;
    default: break;
    }
}

void stmTransZRange2HWValue_v7q(Hw_Surf_Format format, float minDepth, float maxDepth, uint32_t* hwMin,
                                uint32_t* hwMax) {
    if (!hwMin || !hwMax) return;
    switch (format) {
    case HSF_D16_UNORM:
        *hwMin = unormDepth(minDepth, 65535.0, 0xFFFF);
        *hwMax = unormDepth(maxDepth, 65535.0, 0xFFFF);
        break;
    case HSF_D24_UNORM:
    case HSF_D24_UNORM_S8_UINT:
        *hwMin = unormDepth(minDepth, 16777215.0, 0xFFFFFF);
        *hwMax = unormDepth(maxDepth, 16777215.0, 0xFFFFFF);
        break;
    case HSF_D32_FLOAT:
    case HSF_D32_FLOAT_S8X24_UINT:
        *hwMin = bitsOf(minDepth);
        *hwMax = bitsOf(maxDepth);
        break;
    default: break;
    }
}

uint32_t stmTransFloat2FXnDotmByPrecision_v7q(float value, float low, float high, uint32_t n, uint32_t m,
                                              uint32_t minusOne) {
    const uint32_t adjust = minusOne ? 1 : 0;
    if (value >= high) return limitAsUnsigned(high) - adjust;
    if (value <= low) return limitAsUnsigned(low);
    return uint32_t(cpumFloatToFXnDotm(value, int32_t(n), int32_t(m))) - adjust;
}

void stmUpdateViewport_v7q(const STMARG_VIEWPORT_V7Q* viewport, const RM_VIEW_V7Q* depthView, uint32_t index,
                           uint32_t** ppCmd) {
    // Beyond the last bank the registers belong to other viewport values.
    if (!viewport || !ppCmd || !*ppCmd || index >= STM_MAX_VIEWPORTS) return;

    const Hw_Surf_Format depthFormat = depthView ? depthView->Format : HSF_D24_UNORM;
    uint32_t hwMin = 0, hwMax = 0;
    stmTransZRange2HWValue_v7q(depthFormat, viewport->MinDepth, viewport->MaxDepth, &hwMin, &hwMax);

    const float halfWidth = viewport->Width * 0.5f;
    const float negHalfHeight = viewport->Height * -0.5f;
    const float centreX = viewport->TopLeftX + halfWidth;
    const float centreY = viewport->TopLeftY + viewport->Height + negHalfHeight;

    uint32_t packed = precisionExponent(centreX, halfWidth) | precisionExponent(centreY, negHalfHeight) << 8;
    uint32_t mask = 0xFFFF;
    if (index & 1) {
        packed <<= 16;
        mask <<= 16;
    }

    // A flat depth range is sent as a constant depth instead of scale and offset.
    float scale, offset;
    uint32_t constDepth;
    if (hwMin == hwMax) {
        scale = 1.0f;
        offset = 0.0f;
        constDepth = bitsOf(viewport->MinDepth);
    } else {
        scale = viewport->MaxDepth - viewport->MinDepth;
        offset = viewport->MinDepth;
        constDepth = 0;
    }

    uint32_t* w = *ppCmd;
    w[0] = cmdRegWriteMasked(hwreg::Gb_Exp0.at(index / 2));
    w[1] = packed;
    w[2] = mask;
    // Each value's registers form a bank of 16, one per viewport.
    const struct {
        const HwRegister& reg;
        uint32_t value;
    } writes[] = {
        {hwreg::Viewport_Centre_X, bitsOf(centreX)},
        {hwreg::Viewport_Centre_Y, bitsOf(centreY)},
        {hwreg::Viewport_Half_Width, bitsOf(halfWidth)},
        {hwreg::Viewport_Neg_Half_Height, bitsOf(negHalfHeight)},
        {hwreg::Viewport_Depth_Offset, bitsOf(offset)},
        {hwreg::Viewport_Depth_Scale, bitsOf(scale)},
        {hwreg::Depth_Min, hwMin},
        {hwreg::Depth_Max, hwMax},
        {hwreg::Depth_Const, constDepth},
    };
    uint32_t* p = w + 3;
    for (const auto& r : writes) {
        *p++ = cmdRegWrite(r.reg.at(index));
        *p++ = r.value;
    }
    *ppCmd = w + STM_VIEWPORT_WORDS;
}

}  // extern "C"
