// The surface stages of a VPP pass: where the pictures lie and how they are
// laid out, the line-buffer and memory-arbiter defaults, the VC-1 range
// mapping and the fill colour.
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"

namespace {

uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

uint32_t baseOf(const RM_RESOURCE_V7Q* r, uint32_t sub) { return VPPAllocAddr256(vppSubAllocation(r, sub)); }

uint32_t slotOf(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    const MM_ALLOCATION_V7Q* a = vppSubAllocation(r, sub);
    return a ? a->BLSlotIndex : 0;
}

// The clip rectangle is inclusive.
void setClip(Vpp_Global_regs* regs, const int32_t* rect) {
    regs->set(gb_cl_left, uint32_t(rect[0]));
    regs->set(gb_cl_right, uint32_t(rect[2] - 1));
    regs->set(gb_cl_top, uint32_t(rect[1]));
    regs->set(gb_cl_bottom, uint32_t(rect[3] - 1));
}

void setBases(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const VPP_INTERNAL* in = b->internal;
    regs->set(gb_src_sf_base, baseOf(b->srcResource, b->srcSubResource));
    if (in->othResource) regs->set(gb_oth_sf_base, baseOf(in->othResource, in->othSubResource));
    if (in->refResource) regs->set(gb_ref_sf_base, baseOf(in->refResource, in->refSubResource));
    if (b->dst2Resource && b->twoFrameOutput) regs->set(gb_dst_sf_base, baseOf(b->dst2Resource, b->dst2SubResource));
    regs->set(gb_scl_dst_sf_base, baseOf(b->sclDstResource, b->sclDstSubResource));
}

// The engine reads whole 32-pixel groups of a linear source, and of a tiled
// one it reads across (a rotation that starts at the right edge).
uint32_t sourceWidth(const RM_RESOURCE_V7Q* src, int32_t rotation) {
    if (!vppTiled(src) || rotation == 3 || rotation == 4) return roundUp(src->Width, 32);
    return src->Width;
}

// Rows the engine may read: whole chroma rows, whole tiles of a tiled 4:2:0
// source (two field surfaces: whole 32-row groups of the frame), whole
// 8-row groups of a tiled source read from the bottom.
uint32_t sourceHeight(const RM_RESOURCE_V7Q* src, uint32_t code, int32_t rotation, bool separateFields) {
    const uint32_t h = src->Height;
    const bool tiled = vppTiled(src);
    if (VPPYuvClass(code) == 2) {
        if (!tiled) return roundUp(h, 2);
        return separateFields ? ((h & ~1u) + 30) & ~31u : roundUp(h, 16);
    }
    if (tiled && (rotation == 2 || rotation == 3)) return roundUp(h, 8);
    return h;
}

void setSourceGeometry(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const RM_RESOURCE_V7Q* src = b->srcResource;
    const int32_t rotation = b->internal->rotation;
    const uint32_t code = VPPSurfaceCode(src);
    regs->set(gb_src_width, sourceWidth(src, rotation));
    regs->set(gb_src_fmt, code);
    regs->set(gb_src_tile, vppTiled(src));
    regs->set(gb_src_height, sourceHeight(src, code, rotation, b->separateFields != 0));
    regs->set(gb_src_pitch, vppPitch(src, b->srcSubResource) >> 5);
}

void setDestinationGeometry(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const RM_RESOURCE_V7Q* dst = b->sclDstResource;
    const int32_t* d = b->dstRect;
    const bool tiled = vppTiled(dst);
    regs->set(gb_scl_dst_pitch, vppPitch(dst, b->sclDstSubResource) >> 5);
    regs->set(gb_scl_dst_fmt, VPPSurfaceCode(dst));
    regs->set(gb_dst_tile, tiled);
    regs->set(gb_scl_dst_height, uint32_t(d[3] - d[1]));
    regs->set(gb_scl_dst_width, uint32_t(d[2] - d[0]));
    // A tiled 4:2:0 destination holds whole tiles of luma rows.
    const bool wholeTiles = tiled && (VPPBytesPerPixel(dst->Format) == 1 || dst->Format == HSF_P010);
    regs->set(gb_scl_dst_sf_height, wholeTiles ? roundUp(dst->Height, 16) : dst->Height);
    regs->set(gb_dst_sf_width, dst->Width);
    regs->set(gb_scl_dst_clipx, uint32_t(d[0]));
    regs->set(gb_scl_dst_clipy, uint32_t(d[1]));
    regs->set(gb_dst_end, uint32_t(d[2]));
}

void setCompression(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const VPP_INTERNAL* in = b->internal;
    if (!vppForceUncompress(b->srcResource)) {
        regs->set(gb_src_compress, 1);
        regs->set(gb_src_bl_slot_idx, slotOf(b->srcResource, b->srcSubResource));
        if (in->othResource) regs->set(gb_oth_bl_slot_idx, slotOf(in->othResource, in->othSubResource));
        if (in->refResource) regs->set(gb_ref_bl_slot_idx, slotOf(in->refResource, in->refSubResource));
        if (b->separateFields) {
            if (b->srcBotResource) regs->set(gb_src_bot_bl_slot_idx, slotOf(b->srcBotResource, b->srcBotSubResource));
            if (in->othBotResource)
                regs->set(gb_oth_bot_bl_slot_idx, slotOf(in->othBotResource, in->othBotSubResource));
            if (in->refBotResource)
                regs->set(gb_ref_bot_bl_slot_idx, slotOf(in->refBotResource, in->refBotSubResource));
        }
    } else {
        regs->set(gb_src_compress, 0);
    }
    if (!vppForceUncompress(b->sclDstResource)) {
        regs->set(gb_scl_dst_compress_en, 1);
        regs->set(gb_cpt_en, 1);
        regs->set(gb_scl_dst_bl_slot_idx, slotOf(b->sclDstResource, b->sclDstSubResource));
        if (b->dst2Resource) regs->set(gb_dst_bl_slot_idx, slotOf(b->dst2Resource, b->dst2SubResource));
    } else {
        regs->set(gb_scl_dst_compress_en, 0);
    }
}

void setSeparateFields(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const VPP_INTERNAL* in = b->internal;
    regs->set(gb_top_bot_field_div, 1);
    if (b->srcBotResource) regs->set(gb_src_sf_bot_base, baseOf(b->srcBotResource, b->srcBotSubResource));
    if (in->othBotResource) regs->set(gb_oth_sf_bot_base, baseOf(in->othBotResource, in->othBotSubResource));
    if (in->refBotResource) regs->set(gb_ref_sf_bot_base, baseOf(in->refBotResource, in->refBotSubResource));
}

// Line-buffer arbitration masks and memory-arbiter priorities.
constexpr VppFieldValue kLineBufferDefaults[] = {
    {gb_lbadiw, 0},       {gb_lbasclyuvw, 1},    {gb_lbasclaw, 3},      {gb_lbasruvw, 7},     {gb_lbasryw, 15},
    {gb_lbasraw, 31},     {gb_lbadir, 0},        {gb_lbadirefr, 1},     {gb_lbascrr, 3},      {gb_lbasclyuvr, 231},
    {gb_lbasclar, 239},   {gb_lbasruvr, 7},      {gb_lbasryr, 39},      {gb_lbasrar, 103},    {gb_mifarb_reg, 0},
    {gb_mifarb_ydiff, 1}, {gb_mifarb_ld, 3},     {gb_mifarb_cptr, 7},   {gb_mifarb_mtdr, 15}, {gb_mifarb_mob, 31},
    {gb_mifarb_mtdw, 63}, {gb_mifarb_hdrr, 127}, {gb_mifarb_hdrw, 255}, {gb_vppcntout, 0},    {gb_vpparbmode, 0},
};

struct RangeMapFields {
    RegFieldId yEnable, y, uvEnable, uv;
};

void setRangeMap(Vpp_Global_regs* regs, const RangeMapFields& f, uint32_t word) {
    regs->set(f.yEnable, (word >> 7) & 1);
    regs->set(f.y, (word >> 4) & 7);
    regs->set(f.uvEnable, (word >> 3) & 1);
    regs->set(f.uv, word & 7);
}

}  // namespace

uint32_t SetVPPSurfaceInfo(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!blit || !blit->internal || !blit->srcResource || !blit->sclDstResource) return VPP_ERR_FAILED;
    setClip(regs, blit->srcRect);
    setBases(regs, blit);
    setSourceGeometry(regs, blit);
    setDestinationGeometry(regs, blit);
    setCompression(regs, blit);
    regs->set(gb_mob_fixalpha, 255);
    regs->set(gb_src_en_alpha, VPPFormatHasAlpha(blit->srcResource->Format));
    if (blit->separateFields) setSeparateFields(regs, blit);
    return VPP_OK;
}

void VPPWriteLineBufferDefaults(Vpp_Global_regs* regs, bool plainBlit) {
    regs->setAll(kLineBufferDefaults);
    regs->set(gb_lba_bank_mode, plainBlit ? 0 : 1);
}

uint32_t SetVPPLineBufferDefaults(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    VPPWriteLineBufferDefaults(regs, blit->vppMode == VPP_MODE_COPY);
    return VPP_OK;
}

uint32_t SetVPPRangeMap(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    const RM_RESOURCE_V7Q* src = blit->srcResource;
    const VPP_INTERNAL* in = blit->internal;
    if (!src || !in) return VPP_OK;
    const bool srcP010 = src->Format == HSF_P010;
    if (vppIs420(src->Format)) {
        if (const uint32_t w = vppRangeMapWord(src, blit->srcSubResource))
            setRangeMap(regs, {gb_src_range_map_y_en, gb_src_range_map_y, gb_src_range_map_uv_en, gb_src_range_map_uv},
                        w);
    }
    if (in->othResource && (in->othResource->Format == HSF_NV12 || srcP010)) {
        if (const uint32_t w = vppRangeMapWord(in->othResource, in->othSubResource))
            setRangeMap(regs, {gb_oth_range_map_y_en, gb_oth_range_map_y, gb_oth_range_map_uv_en, gb_oth_range_map_uv},
                        w);
    }
    if (in->refResource && (in->refResource->Format == HSF_NV12 || srcP010)) {
        if (const uint32_t w = vppRangeMapWord(in->refResource, in->refSubResource))
            setRangeMap(regs, {gb_ref_range_map_y_en, gb_ref_range_map_y, gb_ref_range_map_uv_en, gb_ref_range_map_uv},
                        w);
    }
    return VPP_OK;
}

uint32_t SetVPPFillColor(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (blit->fill.mode) {
        regs->set(gb_fixcolor_mode, uint32_t(blit->fill.mode) & 3);
        regs->set(gb_fixcolor_value, blit->fill.color);
    }
    return VPP_OK;
}
