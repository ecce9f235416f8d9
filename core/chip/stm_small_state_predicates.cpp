// Predicates of the 3D state writers: sample masks, format classes, used
// GPCs and the blend destination use.
#include <algorithm>
#include <array>

#include "core/chip/stm_small_state.h"
#include "core/services/apm_patch.h"
#include "core/server/server_v7q.h"

namespace {

template <size_t N>
bool isOneOf(uint32_t format, const std::array<Hw_Surf_Format, N>& list) {
    return std::find(list.begin(), list.end(), Hw_Surf_Format(format)) != list.end();
}

// Render-target formats the EU blends in software.
constexpr std::array<Hw_Surf_Format, 12> kEuBlendFormats = {
    HSF_R16_UNORM, HSF_R16G16_UNORM, HSF_R16G16B16X16_UNORM, HSF_R16G16B16A16_UNORM,
    HSF_R16_SNORM, HSF_R16G16_SNORM, HSF_R16G16B16X16_SNORM, HSF_R16G16B16A16_SNORM,
    HSF_R32_FLOAT, HSF_R32G32_FLOAT, HSF_R32G32B32X32_FLOAT, HSF_R32G32B32A32_FLOAT,
};
// Half-float formats blended by the EU for one application or by setting.
constexpr std::array<Hw_Surf_Format, 2> kEuBlendHalfFormats = {HSF_R16_FLOAT, HSF_R16G16_FLOAT};
constexpr std::array<Hw_Surf_Format, 4> kEuBlendFloatFormats = {HSF_R16G16B16_FLOAT, HSF_R16G16B16A16_FLOAT,
                                                                HSF_R11G11B10_FLOAT, HSF_B10G11R11_FLOAT};
// The per-application record whose half-float targets need EU blending.
constexpr uint32_t kEuBlendHalfApp = 4;

constexpr std::array<Hw_Surf_Format, 5> kFp32Formats = {HSF_R32_FLOAT, HSF_R32G32_FLOAT, HSF_R32G32B32_FLOAT,
                                                        HSF_R32G32B32A32_FLOAT, HSF_D32_FLOAT};
constexpr std::array<Hw_Surf_Format, 12> kUnormFormats = {
    HSF_R16G16B16A16_UNORM, HSF_R10G10B10A2_UNORM, HSF_R8G8B8A8_UNORM,      HSF_R8G8B8A8_UNORM_SRGB,
    HSF_R16G16_UNORM,       HSF_R8G8_UNORM,        HSF_R16_UNORM,           HSF_R8_UNORM,
    HSF_B8G8R8A8_UNORM,     HSF_B8G8R8X8_UNORM,    HSF_B8G8R8A8_UNORM_SRGB, HSF_B8G8R8X8_UNORM_SRGB,
};
constexpr std::array<Hw_Surf_Format, 6> kSnormFormats = {HSF_R16G16B16A16_SNORM, HSF_R8G8B8A8_SNORM, HSF_R16G16_SNORM,
                                                         HSF_R8G8_SNORM,         HSF_R16_SNORM,      HSF_R8_SNORM};

// Slice bits per GPC in the chip's slice mask.
constexpr uint32_t kSlicesPerGpc = 4;
constexpr uint32_t kGpcs = 32 / kSlicesPerGpc;

}  // namespace

extern "C" {

uint32_t stmGetMsaaMaskByMsaaMode(uint32_t mode) {
    switch (mode) {
    case 1: return 3;
    case 2: return 15;
    case 3: return 255;
    case 4: return 65535;
    default: return 1;
    }
}

uint32_t stmNeedEUBlendPatch_v7q(uint32_t format, const CIL2Server_v7q* server) {
    if (isOneOf(format, kEuBlendFormats)) return 1;
    const bool forFloat = server && server->options.EnableEUBForFloat;
    const bool halfApp = server && server->pAppPatch && server->pAppPatch->recordNumber == kEuBlendHalfApp;
    if (isOneOf(format, kEuBlendHalfFormats)) return forFloat || halfApp ? 1 : 0;
    return forFloat && isOneOf(format, kEuBlendFloatFormats) ? 1 : 0;
}

uint32_t stmIsFp32PerChannelFormat_v7q(uint32_t format) { return isOneOf(format, kFp32Formats) ? 1 : 0; }

uint32_t stmIsUnormOrSnormFormat_v7q(uint32_t format) {
    if (isOneOf(format, kUnormFormats)) return 1;
    if (isOneOf(format, kSnormFormats)) return 2;
    return 0;
}

void stmGetGpcUsedMask(const CIL2Server_v7q* server, uint32_t* mask) {
    if (!mask) return;
    uint32_t used = 0;
    const uint32_t slices = server ? server->sliceMask : 0;
    for (uint32_t g = 0; g < kGpcs; ++g)
        if ((slices >> (kSlicesPerGpc * g)) & 0xF) used |= 1u << g;
    *mask = used;
}

uint32_t stmGpcCount(const CIL2Server_v7q* server) {
    uint32_t mask = 0;
    stmGetGpcUsedMask(server, &mask);
    return mask ? uint32_t(__builtin_popcount(mask)) : 1;
}

uint8_t stmUpdateOmBlendStateDRwEntry_v7q(uint32_t s, uint32_t d, uint32_t op, uint32_t sa, uint32_t da, uint32_t opa) {
    const auto minMaxOrSub = [](uint32_t o) { return o == 2 || o == 4 || o == 5; };
    const auto minMax = [](uint32_t o) { return o == 4 || o == 5; };
    const bool keepColor = s == 1 && d == 2 && !minMaxOrSub(op);
    const bool keepAlpha = sa == 1 && da == 2 && !minMaxOrSub(opa);
    const bool colorUse = d != 1 || sa == 9 || sa == 10 || minMax(op) || s == 9 || s == 10;
    const bool alphaUse = s == 7 || s == 8 || s == 11 || sa == 7 || sa == 8 || da != 1 || minMax(opa);
    return uint8_t(keepColor | keepAlpha << 1 | colorUse << 2 | alphaUse << 3);
}

void stmUpdateOmBlendStateDRw_v7q(uint32_t s, uint32_t d, uint32_t op, uint32_t sa, uint32_t da, uint32_t opa,
                                  uint8_t* record) {
    if (!record) return;
    // The second and third entries read factors 14 and 15 as each of the
    // factors 1 and 2 in turn.
    const auto as = [](uint32_t f, uint32_t for14, uint32_t for15) { return f == 14 ? for14 : f == 15 ? for15 : f; };
    record[0] = stmUpdateOmBlendStateDRwEntry_v7q(s, d, op, sa, da, opa);
    record[1] = stmUpdateOmBlendStateDRwEntry_v7q(as(s, 1, 2), as(d, 1, 2), op, as(sa, 1, 2), as(da, 1, 2), opa);
    record[2] = stmUpdateOmBlendStateDRwEntry_v7q(as(s, 2, 1), as(d, 2, 1), op, as(sa, 2, 1), as(da, 2, 1), opa);
}

}  // extern "C"
