// Alpha blending of the source over the destination.
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/rm_resource.h"

namespace {

enum class AlphaFrom { None, Source, Destination };

// What each blend type programs, and whose alpha it blends with.
struct BlendType {
    uint32_t mode, streamMode, diuMode;
    AlphaFrom alpha;
};
constexpr BlendType kBlendTypes[] = {
    {0, 0, 0, AlphaFrom::None},         // 0 and every type outside 1-6
    {2, 1, 0, AlphaFrom::Source},       // 1
    {2, 0, 0, AlphaFrom::Destination},  // 2
    {1, 1, 0, AlphaFrom::Source},       // 3
    {1, 0, 0, AlphaFrom::Destination},  // 4
    {0, 0, 1, AlphaFrom::Source},       // 5
    {1, 0, 1, AlphaFrom::Source},       // 6
};

bool hasAlpha(const RM_RESOURCE_V7Q* r) { return r && VPPFormatHasAlpha(r->Format); }

// The destination alpha keeps the source's (1) or the destination's (2)
// alpha only where that surface has one.
uint32_t dstAlphaMode(const VPP_BLT_INFO* b) {
    const uint32_t mode = uint32_t(b->blend.dstAlphaMode) & 3;
    if ((mode == 1 && !hasAlpha(b->srcResource)) || (mode == 2 && !hasAlpha(b->sclDstResource))) return 0;
    return mode;
}

}  // namespace

uint32_t SetVPPBld(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    const uint32_t enable = uint32_t(blit->blend.enable) & 1;
    regs->set(gb_mob_blending_en, enable);
    if (!enable) {
        regs->set(gb_mob_dst_alphamode, dstAlphaMode(blit));
        return VPP_OK;
    }
    const int32_t type = blit->blend.type;
    const BlendType& row = type >= 1 && type <= 6 ? kBlendTypes[type] : kBlendTypes[0];
    regs->set(gb_mob_blending_mode, row.mode);
    regs->set(gb_mob_blending_stream_mode, row.streamMode);
    regs->set(gb_mob_blending_diu_mode, row.diuMode);
    regs->set(gb_mob_blending_method, (type == 5 || type == 6) ? 0 : uint32_t(blit->blend.perPixelAlpha) & 1);
    regs->set(gb_mob_blending_rounding, 1);
    regs->set(gb_mob_dst_alphamode, dstAlphaMode(blit));
    regs->set(gb_mob_bldalpha, uint32_t(blit->blend.planarAlpha) & 255);
    // A source-alpha type weighed by the planar alpha (method bit 0) reads
    // no alpha from the source surface: a video picture without alpha
    // blends by its planar alpha (a player's translucent overlay) rather
    // than being drawn opaque with the blend switched off.
    const bool planarSource = (type == 1 || type == 3) && (uint32_t(blit->blend.perPixelAlpha) & 1) == 0;
    const bool missing = (row.alpha == AlphaFrom::Source && !planarSource && !hasAlpha(blit->srcResource)) ||
                         (row.alpha == AlphaFrom::Destination && !hasAlpha(blit->sclDstResource));
    if (missing) {
        vpmi9_DebugPrintf(":VPP:e:SetVPPBld: Blend mode can't match with the src/dst surface, blend disabled.\n");
        regs->set(gb_mob_blending_en, 0);
        regs->set(gb_mob_blending_diu_mode, 0);
        regs->set(gb_mob_blending_mode, 0);
    }
    return VPP_OK;
}
