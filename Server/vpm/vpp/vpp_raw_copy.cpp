// Raw fills and copies of allocations on the VPP: the allocation is viewed
// as a surface of at most 8,192 x 8,192 pixels and filled or copied by one
// plain blit whose register image is written field by field.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_line_buffer.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_lock.h"
#include "core/server/server_v7q.h"
#include "core/services/mm.h"

namespace {

constexpr uint64_t kSmallClear = 8193ull * 1024;  // below this a clear is 256 pixels wide
constexpr uint32_t kMaxExtent = 8192;
constexpr uint32_t kPitchStep = 256;
constexpr uint32_t kRgbaCode = 2;  // the VPP code of R8G8B8A8

// The arbitration constants of a raw blit.
constexpr VppFieldValue kRawArbitration[] = {
    {gb_lbadiw, 0},        {gb_lbasclyuvw, 1},   {gb_lbasclaw, 3},    {gb_lbasruvw, 7},     {gb_lba_bank_mode, 0},
    {gb_lbasryw, 15},      {gb_lbasraw, 31},     {gb_lbadir, 0},      {gb_lbadirefr, 1},    {gb_lbascrr, 3},
    {gb_lbasclyuvr, 231},  {gb_lbasclar, 239},   {gb_lbasruvr, 7},    {gb_lbasryr, 39},     {gb_lbasrar, 103},
    {gb_vppcntout, 0},     {gb_vpparbmode, 0},   {gb_mifarb_reg, 0},  {gb_mifarb_ydiff, 1}, {gb_mifarb_ld, 3},
    {gb_mifarb_cptr, 7},   {gb_mifarb_mtdr, 15}, {gb_mifarb_mob, 31}, {gb_mifarb_mtdw, 63}, {gb_mifarb_hdrr, 127},
    {gb_mifarb_hdrw, 255},
};

void writeCommon(Vpp_Global_regs* regs, uint32_t width, uint32_t rows) {
    regs->setAll(kRawArbitration);
    regs->set(gb_cl_left, 0);
    regs->set(gb_cl_right, width - 1);
    regs->set(gb_cl_top, 0);
    regs->set(gb_cl_bottom, rows - 1);
}

// The slices of a raw blit: the line buffer's support width, at most the
// image width.
void writeSlices(Vpp_Global_regs* regs, uint32_t hwFormat, uint32_t width) {
    VATStageParams params{};
    uint64_t multipass = 0, mask = 0;
    const uint32_t support = std::min(VPPCalcLineBuffer(regs, &params, hwFormat, &multipass, &mask, 0, 0), width);
    regs->set(gb_slice_width, support);
    regs->set(gb_slice_pixel_num, support);
    regs->set(gb_slice_width_1st, support);
    regs->set(gb_slice_pixel_num_1st, support);
}

// The largest pitch from `start` down, in steps of 256 bytes, that divides
// size; 0 when none above 256 bytes does.
uint32_t dividingPitch(uint64_t size, uint32_t start) {
    for (uint32_t pitch = start; pitch > kPitchStep; pitch -= kPitchStep)
        if (size % pitch == 0) return pitch;
    return 0;
}

uint32_t submit(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VPP_Kickoff_Param* param, const Vpp_Global_regs* regs,
                MM_ALLOCATION_V7Q* src, MM_ALLOCATION_V7Q* dst, bool flush) {
    const uint32_t start = VPPAddRegisterProgram(param, regs);
    if (start >= VPP_KICKOFF_MAX_WORDS) return VPP_ERR_FAILED;
    if (src) VPPReferenceRegister(memMan, start, g_VppRegFields[gb_src_sf_base].reg, src, VPP_SLOT_READ, 0, 0);
    VPPReferenceRegister(memMan, start, g_VppRegFields[gb_scl_dst_sf_base].reg, dst, VPP_SLOT_WRITE, 1, 0);
    param->srcAllocation = src;
    param->dstAllocation = dst;
    param->compressionFlush = flush;
    return vpm9_Kickoff_v7q(server, memMan, param);
}

// What a copy knows of one side.
struct Side {
    const RM_RESOURCE_V7Q* r;
    uint32_t code, bpp;
    bool tiled, compressed;
};

Side sideOf(const MM_ALLOCATION_V7Q* a) {
    const RM_RESOURCE_V7Q* r = a->pResource;
    if (!r) return {nullptr, 0, 0, false, false};
    return {r, VPPSurfaceCode(r), VPPBytesPerPixel(r->Format), vppTiled(r), !vppForceUncompress(r)};
}

}  // namespace

uint32_t VPPVideoClear(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* allocation, uint32_t value) {
    if (!server || !memMan || !allocation) return VPP_ERR_FAILED;
    if (allocation->pResource) {
        vpmi9_DebugPrintf(":VPP:e:VPPVideoClear: support raw allocation only.\n");
        return VPP_ERR_FAILED;
    }
    const uint64_t size = allocation->desc.size;
    if (size % 1024) {
        vpmi9_DebugPrintf(":VPP:e:VPPVideoClear: allocation size should be 1k aligned.\n");
        return VPP_ERR_FAILED;
    }
    VppRecord<Vpp_Global_regs> regs;
    VppRecord<VPP_Kickoff_Param> param;
    if (!regs || !param) return VPP_ERR_OUT_OF_MEMORY;
    uint32_t pitch = 1024;
    if (size >= kSmallClear) {
        pitch = dividingPitch(size, 32768);
        if (!pitch) {
            vpmi9_DebugPrintf(":VPP:e:VPPVideoClear: out of range 8192 can't be hack! P\n");
            return VPP_ERR_FAILED;
        }
    }
    const uint64_t rows = size / pitch;
    if (rows == 0 || rows > kMaxExtent) {
        vpmi9_DebugPrintf(":VPP:e:VPPVideoClear: out of range 8192 can't be hack!\n");
        return VPP_ERR_FAILED;
    }
    const uint32_t width = pitch / 4;
    Vpp_Global_regs* r = regs.get();
    writeCommon(r, width, uint32_t(rows));
    r->set(gb_src_width, width);
    r->set(gb_src_fmt, kRgbaCode);
    r->set(gb_src_tile, 0);
    r->set(gb_src_height, (rows + 1) & ~1ull);
    r->set(gb_src_pitch, pitch / 32);
    r->set(gb_scl_dst_sf_base, VPPAllocAddr256(allocation));
    r->set(gb_scl_dst_fmt, kRgbaCode);
    r->set(gb_scl_dst_height, rows);
    r->set(gb_scl_dst_pitch, pitch / 32);
    r->set(gb_scl_dst_width, width);
    r->set(gb_scl_dst_sf_height, rows);
    r->set(gb_dst_sf_width, width);
    r->set(gb_dst_tile, 0);
    r->set(gb_blt_mode, 1);
    r->set(gb_fixcolor_mode, 1);
    r->set(gb_fixcolor_value, value);
    r->set(gb_mob_blending_en, 0);
    writeSlices(r, HSF_R8G8B8A8_UNORM, width);
    return submit(server, memMan, param.get(), r, nullptr, allocation, false);
}

uint32_t VPPVideoCopy(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, const void* /*context*/,
                      MM_ALLOCATION_V7Q* source, MM_ALLOCATION_V7Q* destination) {
    if (!server || !memMan || !source || !destination) return VPP_ERR_FAILED;
    Side s = sideOf(source), d = sideOf(destination);
    if (!s.r && !d.r) return VPP_ERR_FAILED;
    // A raw side is read or written as the other side's surface.
    if (!s.r) s = {nullptr, d.code, d.bpp, d.tiled, false};
    if (!d.r) d = {nullptr, s.code, s.bpp, s.tiled, false};
    const RM_RESOURCE_V7Q* shape = s.r ? s.r : d.r;
    const uint32_t bpp = std::max<uint32_t>(s.bpp, 1);
    uint32_t width = vppPitch(shape, 0) / bpp;
    uint32_t height = shape->Height;
    uint32_t pitch = d.r ? vppPitch(d.r, 0) : vppPitch(s.r, 0);
    const uint32_t hwFormat = d.r ? d.r->Format : s.r->Format;
    uint64_t size = std::min(source->desc.size, destination->desc.size);

    VppRecord<Vpp_Global_regs> regs;
    VppRecord<VPP_Kickoff_Param> param;
    // Nothing can be copied without the records; the callers do not check.
    if (!regs || !param) return 0;
    if (width > kMaxExtent || height > kMaxExtent) {
        if (s.tiled) size = size / 65536 * 65536;
        if (s.code == 7 || s.code == 14) {
            // 4:2:0 in 64 KB tiles: luma and chroma rows in thirds.
            const uint64_t units = size / 65536;
            if (units == 0 || units % 3) return 0;
            uint32_t e = 0;
            for (uint32_t m = 30; m >= 3 && !e; m -= 3)
                if (units % m == 0) e = m;
            pitch = uint32_t(size / (uint64_t(e) * 256));
            if (pitch > kMaxExtent) return 0;
            width = pitch;
            height = e * 256 / 3 * 2;
        } else {
            pitch = dividingPitch(size, kMaxExtent * bpp);
            if (!pitch || size / pitch > kMaxExtent) return 0;
            width = pitch / bpp;
            height = uint32_t(size / pitch);
        }
    }
    if (width == 0 || height == 0) return 0;
    Vpp_Global_regs* r = regs.get();
    writeCommon(r, width, height);
    const bool tiled420Source = s.tiled && ((s.code >= 7 && s.code <= 9) || s.code == 14);
    r->set(gb_src_sf_base, VPPAllocAddr256(source));
    r->set(gb_src_width, width);
    r->set(gb_src_fmt, s.code);
    r->set(gb_src_tile, s.tiled);
    r->set(gb_src_height, tiled420Source ? (height + 15) & ~15u : (height + 1) & ~1u);
    r->set(gb_src_pitch, pitch / 32);
    r->set(gb_scl_dst_sf_base, VPPAllocAddr256(destination));
    r->set(gb_scl_dst_fmt, d.code);
    r->set(gb_scl_dst_height, height);
    r->set(gb_scl_dst_pitch, pitch / 32);
    r->set(gb_scl_dst_width, width);
    r->set(gb_scl_dst_sf_height, d.tiled && (d.bpp == 1 || d.code == 14) ? (height + 15) & ~15u : height);
    r->set(gb_dst_sf_width, width);
    r->set(gb_dst_tile, d.tiled);
    r->set(gb_blt_mode, 1);
    r->set(gb_fixcolor_mode, 0);
    r->set(gb_fixcolor_value, 0);
    r->set(gb_mob_fixalpha, 255);
    r->set(gb_mob_dst_alphamode, 1);
    writeSlices(r, hwFormat, width);
    if (d.compressed) {
        r->set(gb_scl_dst_compress_en, 1);
        r->set(gb_scl_dst_bl_slot_idx, destination->BLSlotIndex);
    }
    if (s.compressed) {
        r->set(gb_src_compress, 1);
        r->set(gb_src_bl_slot_idx, source->BLSlotIndex);
    }
    return submit(server, memMan, param.get(), r, source, destination, d.r && d.compressed);
}

void vpmi9_VPPClearAllocation(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subResource) {
    MM_ALLOCATION_V7Q* a = vppSubAllocation(resource, subResource);
    if (!server || !server->pService || !a || !a->hAllocation) return;
    // The allocation itself is mapped: a lock of the resource would hand out
    // a linear shadow of a tiled surface, smaller than the allocation.
    MMARG_LOCK lock{};
    lock.allocation = a->hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    if (coreFailed(mmLock(server->pService, &lock)) || !lock.cpuAddress) return;
    memset(reinterpret_cast<void*>(uintptr_t(lock.cpuAddress)), 0, size_t(a->desc.size));
    __SvcAllocation* handle = a->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock(server->pService, &unlock);
}
