// The colour-space conversion matrix: studio-range YCbCr of a standard to
// full-range RGB, with the procamp's brightness, contrast, saturation and
// hue applied. Rows are R, G, B; columns Y, Cb, Cr and the constant term,
// for components in [0, 1].
#include <cmath>

#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/common/qv_log.h"

namespace {

struct Standard {
    VdpColorStandard standard;
    float kr;
    float kb;
};
constexpr Standard kStandards[] = {
    {VDP_COLOR_STANDARD_ITUR_BT_601, 0.299f, 0.114f},
    {VDP_COLOR_STANDARD_ITUR_BT_709, 0.2126f, 0.0722f},
    {VDP_COLOR_STANDARD_SMPTE_240M, 0.212f, 0.087f},
};

constexpr float kLumaScale = 255.0f / 219.0f;
constexpr float kChromaScale = 255.0f / 224.0f;
constexpr float kLumaFloor = 16.0f / 255.0f;
constexpr float kChromaMid = 128.0f / 255.0f;

}  // namespace

VdpStatus qv_vdp_generate_csc_matrix(VdpProcamp* procamp, VdpColorStandard standard, VdpCSCMatrix* csc_matrix) {
    if (csc_matrix == nullptr) {
        qv_log_error("invalid input! %p" QV_AT, static_cast<void*>(csc_matrix), QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    const Standard* chosen = nullptr;
    for (const Standard& s : kStandards)
        if (s.standard == standard) chosen = &s;
    if (chosen == nullptr) {
        qv_log_error("invalid color standard: %d!" QV_AT, int(standard), QV_WHERE);
        return VDP_STATUS_INVALID_VALUE;
    }
    if (procamp != nullptr && procamp->struct_version != VDP_PROCAMP_VERSION) {
        qv_log_error("invalid procamp version: %u!" QV_AT, procamp->struct_version, QV_WHERE);
        return VDP_STATUS_INVALID_VALUE;
    }
    const VdpProcamp neutral{VDP_PROCAMP_VERSION, 0.0f, 1.0f, 1.0f, 0.0f};
    const VdpProcamp& p = procamp ? *procamp : neutral;

    const float kr = chosen->kr, kb = chosen->kb, kg = 1.0f - kr - kb;
    // Each output's weights of Cb and Cr before the procamp.
    const float chroma[3][2] = {
        {0.0f, 2.0f * (1.0f - kr)},
        {-2.0f * (1.0f - kb) * kb / kg, -2.0f * (1.0f - kr) * kr / kg},
        {2.0f * (1.0f - kb), 0.0f},
    };
    const float luma = p.contrast * kLumaScale;
    const float uv = p.contrast * p.saturation * kChromaScale;
    const float c = std::cos(p.hue), s = std::sin(p.hue);
    for (int row = 0; row < 3; ++row) {
        // The hue turns the (Cb, Cr) plane before the weights apply.
        const float cb = uv * (chroma[row][0] * c + chroma[row][1] * s);
        const float cr = uv * (chroma[row][1] * c - chroma[row][0] * s);
        (*csc_matrix)[row][0] = luma;
        (*csc_matrix)[row][1] = cb;
        (*csc_matrix)[row][2] = cr;
        (*csc_matrix)[row][3] = p.brightness - luma * kLumaFloor - (cb + cr) * kChromaMid;
    }
    return VDP_STATUS_OK;
}
