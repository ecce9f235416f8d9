// The colour-space conversion matrix: studio-range YCbCr of a standard to
// full-range RGB, with the procamp's brightness, contrast, saturation and
// hue applied. Rows are R, G, B; columns Y, Cb, Cr and the constant term,
// for components in [0, 1]. And the way back: the standard and procamp a
// matrix of that form was made of, which the video processor's YUV
// adjustment carries out.
#include <cmath>

#include "Linux/video/vdpau/vdpau_mixer.h"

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

bool qv_vdp_csc_procamp(const VdpCSCMatrix& m, VdpColorStandard* standard, VdpProcamp* procamp) {
    // The luma weight is the contrast's, the same in every row.
    const float luma = m[0][0];
    if (!(luma > 0.0f) || std::fabs(m[1][0] - luma) > 1e-4f || std::fabs(m[2][0] - luma) > 1e-4f) return false;
    const float contrast = luma / kLumaScale;
    // The red row's chroma weights are uv 2(1 - kr) (sin h, cos h), the
    // blue row's uv 2(1 - kb) (cos h, -sin h): the hue, and from the ratio
    // of their lengths the standard.
    const float hue = std::atan2(m[0][1], m[0][2]);
    const float red = std::hypot(m[0][1], m[0][2]), blue = std::hypot(m[2][1], m[2][2]);
    if (!(red > 0.0f) || !(blue > 0.0f)) return false;
    for (const Standard& st : kStandards) {
        const float kr = st.kr, kb = st.kb;
        if (std::fabs(red / blue - (1.0f - kr) / (1.0f - kb)) > 2e-3f) continue;
        const float saturation = red / (2.0f * (1.0f - kr)) / (contrast * kChromaScale);
        // The brightness from the red row's constant term.
        const float brightness = m[0][3] + luma * kLumaFloor + (m[0][1] + m[0][2]) * kChromaMid;
        VdpProcamp p{VDP_PROCAMP_VERSION, brightness, contrast, saturation, hue};
        VdpCSCMatrix again;
        if (qv_vdp_generate_csc_matrix(&p, st.standard, &again) != VDP_STATUS_OK) return false;
        bool same = true;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                same = same && std::fabs(again[row][column] - m[row][column]) < 2e-3f;
        if (!same) continue;
        *standard = st.standard;
        *procamp = p;
        return true;
    }
    return false;
}
