// The first register stage of a register-script surface: where the
// destination lies (the slot's rectangle inside the run's window and the
// output), which source rectangle its scale factors ask for, and every
// surface register that follows from the slot's surfaces. Also the two CPU
// copies into and out of an allocation the stages use.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vat_state.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"
#include "core/services/mm.h"

namespace {

bool is420(uint32_t f) { return f == HSF_NV12 || f == HSF_P010 || f == HSF_YV12; }
bool isPacked422(uint32_t f) { return f == HSF_YUYV || f == HSF_UYVY; }
uint32_t even(uint32_t v) { return v & ~1u; }
uint32_t lo16(uint64_t w) { return uint32_t(w) & 0xffff; }
uint32_t hi16(uint64_t w) { return (uint32_t(w) >> 16) & 0xffff; }

float wordAsFloat(uint32_t w) {
    float f;
    memcpy(&f, &w, sizeof f);
    return f;
}
uint32_t floatAsWord(float f) {
    uint32_t w;
    memcpy(&w, &f, sizeof w);
    return w;
}

// A pixel count from the caller's scale factors: truncated toward zero;
// what no surface can hold (negative, not a number, past 2^24) is cut, so
// the rectangle checks below see it instead of a wrapped value.
uint32_t extentOf(double v) {
    if (!(v > 0.0)) return 0;
    return v >= double(1u << 24) ? 1u << 24 : uint32_t(v);
}

uint32_t baseOf(const RM_RESOURCE_V7Q* r) { return VPPAllocAddr256(vppSubAllocation(r, 0)); }
uint32_t slotIndexOf(const RM_RESOURCE_V7Q* r) {
    const MM_ALLOCATION_V7Q* a = vppSubAllocation(r, 0);
    return a ? a->BLSlotIndex : 0;
}
uint32_t codeOf(const RM_RESOURCE_V7Q* r) {
    return VPPScriptFormatCode(r->Format, (r->Flags & VPP_NV12_VU_ORDER) != 0);
}

// A range-mapping byte: bit 7 luma enable, 6:4 luma, 3 chroma enable, 2:0
// chroma; ids follow in that order.
void setRangeMap(Vpp_Global_regs* regs, RegFieldId yEnable, uint64_t byte) {
    regs->set(yEnable, (byte >> 7) & 1);
    regs->set(RegFieldId(yEnable + 1), (byte >> 4) & 7);
    regs->set(RegFieldId(yEnable + 2), (byte >> 3) & 1);
    regs->set(RegFieldId(yEnable + 3), byte & 7);
}

const VATInputSlot* slotAt(const VATVppState* state, uint32_t index) {
    return index < VAT_INPUT_SLOTS ? &state->slots[index] : nullptr;
}

uint32_t sourceWidth(const RM_RESOURCE_V7Q* src, uint32_t rotation) {
    const uint32_t rounded = (src->Width + 31) & ~31u;
    if (!vppTiled(src)) return rounded;
    return rotation == 2 || rotation == 3 ? rounded : src->Width;
}

uint32_t sourceHeight(const RM_RESOURCE_V7Q* src, uint32_t yuvClass, uint32_t rotation, bool threeField) {
    const uint32_t h = src->Height;
    if (vppTiled(src)) {
        if (yuvClass == 2) return threeField ? (even(h) + 30) & ~31u : (h + 15) & ~15u;
        return rotation == 1 || rotation == 2 ? (h + 7) & ~7u : h;
    }
    return yuvClass == 2 ? even(h + 1) : h;
}

constexpr const char* kEmpty = "****ERROR*****   SURFACE IS NULL!\n";

// What the steps of one slot's surface stage share: the slot's surfaces and
// their format codes (w source, B destination) and subsampling classes (b,
// c), the frame's switches, and the rectangles as they are worked out:
// destination P, L to M, K and source e, S to f, d.
struct SurfaceJob {
    Vpp_Global_regs* regs;
    const VATStageParams* params;
    VATInputSlot& slot;
    uint64_t* fp;
    const RM_RESOURCE_V7Q *src, *dst, *sdst;
    const VATInputSlot *oth, *ref;  // the other field's and the reference's slots
    uint32_t rotation;
    bool rot, blt, threeField;
    uint32_t w, B, b, c;
    uint32_t P = 0, L = 0, M = 0, K = 0;
    uint32_t e = 0, S = 0, f = 0, d = 0;
};

bool srcSubsampled(const SurfaceJob& j) { return is420(j.src->Format) || isPacked422(j.src->Format); }
bool srcEvenRows(const SurfaceJob& j) { return is420(j.src->Format) || (isPacked422(j.src->Format) && j.rot && j.blt); }

void alignDestination(SurfaceJob& j) {
    if (is420(j.dst->Format) || isPacked422(j.dst->Format)) {
        j.P = even(j.P);
        j.M = even(j.M);
    }
    if (is420(j.dst->Format)) {
        j.L = even(j.L);
        j.K = even(j.K);
    }
}

// The destination: the slot's rectangle inside the window and the output,
// two lines at least, whole line pairs for a turned 4:2:x source, aligned
// to the destination's chroma. False when nothing of it is left.
bool placeDestination(SurfaceJob& j, const VATVppState* state) {
    const uint32_t ws = uint32_t(j.fp[VAT_FP_WINDOW_START]), we = uint32_t(j.fp[VAT_FP_WINDOW_END]);
    const uint32_t start = j.slot.record[VAT_SLOT_DST_START], end = j.slot.record[VAT_SLOT_DST_END];
    j.P = std::max(lo16(start), lo16(ws));
    j.L = std::max(hi16(start), hi16(ws));
    j.M = std::min({lo16(end), lo16(we), state->outputWidth});
    j.K = std::min({hi16(end), hi16(we), state->outputHeight});
    // Nothing of the slot lies inside the window: no size may be derived
    // from it.
    if (j.M <= j.P || j.K <= j.L) {
        fputs(kEmpty, stderr);
        return false;
    }
    // The engine needs two destination lines; the second one stays inside
    // the output (above, when the first is the output's last). An output of
    // one line keeps its one line: nothing is written past it.
    if (j.K - j.L < 2) {
        fputs("!!!!WARNING!!!! DST height must larger than or equal to 2 when HDR enable, auto expand to 2 now!\n",
              stderr);
        j.K = j.L + 2;
        if (j.K > state->outputHeight) {
            j.K = state->outputHeight;
            j.L = j.K >= 2 ? j.K - 2 : 0;
        }
    }
    if (j.rot && (j.b == 1 || j.b == 2)) j.K = j.L + even(j.K - j.L);
    alignDestination(j);
    return true;
}

// The source rectangle the scale factors ask for, from an origin on whole
// chroma samples, cut to the source surface (the destination shrinks with
// it) and realigned after the cut.
void placeSource(SurfaceJob& j) {
    j.e = lo16(j.slot.record[VAT_SLOT_SRC_ORIGIN]);
    j.S = hi16(j.slot.record[VAT_SLOT_SRC_ORIGIN]);
    if (srcSubsampled(j)) j.e = even(j.e);
    if (srcEvenRows(j)) j.S = even(j.S);

    const float hscale = wordAsFloat(j.slot.record[VAT_SLOT_HSCALE]);
    float vscale = wordAsFloat(j.slot.record[VAT_SLOT_VSCALE]);
    uint32_t W = extentOf(double(float(j.K - j.L) * vscale) + 0.099);
    const uint32_t X = extentOf(double(float(j.M - j.P) * hscale) + 0.099);
    if (j.threeField && is420(j.src->Format) && W % 4) {
        W = (W + 3) & ~3u;
        vscale = float(W) / float(j.K - j.L);
        j.slot.record[VAT_SLOT_VSCALE] = floatAsWord(vscale);
    }

    const uint32_t sw = j.src->Width, sh = j.src->Height;
    j.f = j.rot ? j.e + W : j.e + X;
    j.d = j.rot ? j.S + X : j.S + W;
    if (j.f > sw) {
        fputs("!!!!WARNING!!!!Src width not enough for dst width, reset clip, check vector config!\n", stderr);
        j.f = sw;
        const float across = j.f > j.e ? float(j.f - j.e) : 0.0f;
        if (j.rot)
            j.K = j.L + extentOf(double(across / vscale) + 0.099);
        else
            j.M = j.P + extentOf(double(across / hscale) + 0.099);
    }
    if (j.d > sh) {
        fputs("!!!!WARNING!!!!Src height not enough for dst height, reset clip, check vector config!\n", stderr);
        j.d = sh;
        const float down = j.d > j.S ? float(j.d - j.S) : 0.0f;
        if (j.rot)
            j.M = j.P + extentOf(double(down / hscale) + 0.099);
        else
            j.K = j.L + extentOf(double(down / vscale) + 0.099);
    }
    if (srcSubsampled(j)) {
        j.e = even(j.e);
        j.f = even(j.f);
    }
    if (srcEvenRows(j)) {
        j.S = even(j.S);
        j.d = even(j.d);
    }
    alignDestination(j);
}

// The clip, the surface bases of the slot, its other field and its
// reference, and their range maps.
void writeClipAndBases(SurfaceJob& j) {
    Vpp_Global_regs* regs = j.regs;
    regs->set(gb_cl_left, j.e);
    regs->set(gb_cl_right, j.f - 1);
    regs->set(gb_cl_top, j.S);
    regs->set(gb_cl_bottom, j.d - 1);
    regs->set(gb_src_sf_base, baseOf(j.src));
    if (j.threeField && j.slot.second) regs->set(gb_src_sf_bot_base, baseOf(j.slot.second));
    setRangeMap(regs, gb_src_range_map_y_en, j.fp[VAT_FP_SRC_RANGE]);
    if (j.oth && j.oth->primary) {
        regs->set(gb_oth_sf_base, baseOf(j.oth->primary));
        if (j.threeField && j.oth->second) regs->set(gb_oth_sf_bot_base, baseOf(j.oth->second));
        setRangeMap(regs, gb_oth_range_map_y_en, j.fp[VAT_FP_OTH_RANGE]);
    }
    if (j.ref && j.ref->primary) {
        regs->set(gb_ref_sf_base, baseOf(j.ref->primary));
        if (j.threeField && j.ref->second) regs->set(gb_ref_sf_bot_base, baseOf(j.ref->second));
        setRangeMap(regs, gb_ref_range_map_y_en, j.fp[VAT_FP_REF_RANGE]);
    }
}

// The source's and the destinations' sizes, pitches and formats.
void writeGeometry(SurfaceJob& j) {
    Vpp_Global_regs* regs = j.regs;
    regs->set(gb_src_width, sourceWidth(j.src, j.rotation));
    regs->set(gb_src_tile, vppTiled(j.src));
    regs->set(gb_src_height, sourceHeight(j.src, j.b, j.rotation, j.threeField));
    regs->set(gb_src_pitch, vppPitch(j.src, 0) >> 5);
    regs->set(gb_src_fmt, j.w);
    regs->set(gb_top_bot_field_div, j.threeField);
    regs->set(gb_scl_dst_fmt, j.B);

    if (j.fp[VAT_FP_FRAME_MODE]) regs->set(gb_dst_sf_base, baseOf(j.dst));
    const bool sdstTiled = vppTiled(j.sdst);
    regs->set(gb_dst_tile, sdstTiled);
    regs->set(gb_scl_dst_sf_base, baseOf(j.sdst));
    regs->set(gb_scl_dst_height, j.K - j.L);
    regs->set(gb_scl_dst_pitch, vppPitch(j.sdst, 0) >> 5);
    regs->set(gb_scl_dst_width, j.M - j.P);
    const bool wholeTiles = sdstTiled && (j.B == 14 || VPPBytesPerPixel(j.sdst->Format) == 1);
    regs->set(gb_scl_dst_sf_height, wholeTiles ? (j.sdst->Height + 15) & ~15u : j.sdst->Height);
    regs->set(gb_dst_sf_width, j.sdst->Width);
    regs->set(gb_scl_dst_clipx, j.P);
    regs->set(gb_scl_dst_clipy, j.L);
    regs->set(gb_dst_end, regs->get(gb_scl_dst_clipx) + regs->get(gb_scl_dst_width));
}

// Blit mode and rotation; the deinterlacer, the film detector and a P010
// source do not turn. False when a rotation is asked of them.
bool writeModeAndRotation(SurfaceJob& j) {
    j.regs->set(gb_blt_mode, j.blt);
    const bool di = j.fp[VAT_FP_DEINTERLACE] != 0, fd = j.fp[VAT_FP_FILM_DETECT] != 0;
    if (j.rotation > 0 && (di || fd || j.w == 14)) {
        fputs("\nHQVPP-Mode or P010-src-fmt does not support rotation!\n\n", stderr);
        return false;
    }
    if (j.rotation > 0 || !(di || fd)) j.fp[VAT_FP_FRAME_MODE] = 0;
    j.regs->set(gb_rotation_mode, j.rotation);
    return true;
}

// Source and destination compression with their buffer-list slots; the
// fix-colour mode a compressed destination needs.
uint32_t writeCompression(SurfaceJob& j) {
    Vpp_Global_regs* regs = j.regs;
    if (vppForceUncompress(j.src)) {
        regs->set(gb_src_compress, 0);
        regs->set(gb_src_lossy_com_en, 0);
    } else {
        regs->set(gb_src_compress, 1);
        regs->set(gb_src_bl_slot_idx, slotIndexOf(j.src));
        if (j.oth && j.oth->primary) regs->set(gb_oth_bl_slot_idx, slotIndexOf(j.oth->primary));
        if (j.ref && j.ref->primary) regs->set(gb_ref_bl_slot_idx, slotIndexOf(j.ref->primary));
        if (j.threeField) {
            if (j.slot.second) regs->set(gb_src_bot_bl_slot_idx, slotIndexOf(j.slot.second));
            if (j.oth && j.oth->second) regs->set(gb_oth_bot_bl_slot_idx, slotIndexOf(j.oth->second));
            if (j.ref && j.ref->second) regs->set(gb_ref_bot_bl_slot_idx, slotIndexOf(j.ref->second));
        }
    }
    uint32_t g = 0;
    if (vppForceUncompress(j.sdst)) {
        regs->set(gb_scl_dst_compress_en, 0);
        regs->set(gb_dst_lossy_com_en, 0);
    } else {
        regs->set(gb_scl_dst_compress_en, 1);
        regs->set(gb_cpt_en, j.fp[VAT_FP_COMPRESSION_PATH]);
        regs->set(gb_dst_bl_slot_idx, slotIndexOf(j.dst));
        regs->set(gb_scl_dst_bl_slot_idx, slotIndexOf(j.sdst));
        g = j.c == 2 ? 0 : 2;
    }
    if (regs->get(gb_dst_lossy_com_en) == 1) {
        regs->set(gb_cpt_en, 1);
        if (regs->get(gb_scl_dst_compress_en) == 0)
            fputs("when lossy comp enable, dst compression and cpt must enable.\n", stderr);
    }
    return g;
}

// Source alpha and the fix colour: the caller's mode 1 only for a blit
// between equal formats, else the mode compression asks for (g).
void writeAlphaAndFixColour(SurfaceJob& j, uint32_t g) {
    const uint32_t w = j.w;
    const bool alphaCode = w == 2 || w == 3 || w == 4 || w == 10 || w == 11 || w == 12;
    j.regs->set(gb_src_en_alpha, !j.params->alphaOff && alphaCode);
    uint32_t mode = j.params->fixColorWord & 3;
    if (mode == 1) {
        if (!(j.blt && w == j.B)) {
            fputs("Fix color mode 1 should keep src-format = dst-format and only used in BLT mode.\n", stderr);
            mode = 0;
        }
    } else {
        mode = g;
    }
    j.regs->set(gb_fixcolor_mode, mode);
    j.regs->set(gb_fixcolor_value, j.params->fixColorValue);
}

}  // namespace

uint32_t VAT_VPP_SetSurfaceInfo(Vpp_Global_regs* regs, const VATStageParams* params, VATVppState* state,
                                VATFrameParams* frame, uint32_t i, MM_ALLOCATION_V7Q* ysum, CIL2Server_v7q* server) {
    if (!regs || !params || !state || !frame || i >= VAT_INPUT_SLOTS) return VPP_ERR_INVALID;
    VATInputSlot& slot = state->slots[i];
    if (!slot.primary || !state->dst || !state->sclDst) return VPP_ERR_INVALID;
    uint64_t* fp = frame->slot;
    const uint32_t rotation = uint32_t(fp[VAT_FP_ROTATION]);
    const uint32_t w = codeOf(slot.primary), B = codeOf(state->dst);
    // The other field and the reference lie 16 and 18 slots on; past the
    // last slot there is none.
    SurfaceJob j{regs,
                 params,
                 slot,
                 fp,
                 slot.primary,
                 state->dst,
                 state->sclDst,
                 slotAt(state, i + 16),
                 slotAt(state, i + 18),
                 rotation,
                 (rotation & 1) != 0,
                 fp[VAT_FP_BLT] != 0,
                 fp[VAT_FP_THREE_FIELD] != 0,
                 w,
                 B,
                 VPPYuvClass(w),
                 VPPYuvClass(B)};
    if (!placeDestination(j, state)) return VPP_ERR_INVALID;
    placeSource(j);
    // An empty rectangle on either side would wrap every size below.
    if (j.f <= j.e || j.d <= j.S || j.M <= j.P || j.K <= j.L) {
        fputs(kEmpty, stderr);
        return VPP_ERR_INVALID;
    }
    if (srcSubsampled(j) && (j.rot ? j.d - j.S : j.f - j.e) < 2)
        fputs("Error, src width mush larger than or equal to 2 when src format is yuv420 or yuv422\n", stderr);

    // The final rectangles for the later stages.
    fp[VAT_FP_SRC_START] = j.e | uint64_t(j.S) << 32;
    fp[VAT_FP_SRC_END] = j.f | uint64_t(j.d) << 32;
    fp[VAT_FP_DST_START] = j.P | uint64_t(j.L) << 32;
    fp[VAT_FP_DST_END] = j.M | uint64_t(j.K) << 32;

    writeClipAndBases(j);
    writeGeometry(j);
    if (!writeModeAndRotation(j)) return VPP_ERR_FAILED;
    regs->set(gb_mob_fixalpha, 128);
    regs->set(gb_ldrd_compress, (params->fixColorWord >> 2) & 1);
    const uint32_t g = writeCompression(j);
    writeAlphaAndFixColour(j, g);

    // The Y-sum buffer starts from the caller's values.
    if (params->hdrEnable && ysum) {
        VATWriteAllocation(server, ysum, sizeof params->ysumInit, params->ysumInit);
        regs->set(gb_ysum_mem_base, VPPAllocAddr256(ysum));
    }
    for (uint32_t id = gb_src_proc_id; id <= gb_hdr_int_proc_id; ++id) regs->SetVPPRegField(id, 0, 0);
    return 0;
}

void VATWriteAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t length, const void* bytes) {
    if (!server || !allocation || !allocation->hAllocation) return;
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    if (coreFailed(mmLock(server->pService, &lock)) || !lock.cpuAddress) return;
    if (length > 0 && length < 256 && bytes && length <= allocation->desc.size)
        memcpy(reinterpret_cast<void*>(uintptr_t(lock.cpuAddress)), bytes, length);
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock(server->pService, &unlock);
}

uint32_t VATReadAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t offset, void* destination,
                           uint32_t length) {
    if (!server || !allocation || !allocation->hAllocation || !destination) return 0;
    // Nothing past the allocation's end is read.
    if (uint64_t(offset) + length > allocation->desc.size) return 0;
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    if (coreFailed(mmLock(server->pService, &lock)) || !lock.cpuAddress) return 0;
    memcpy(destination, reinterpret_cast<const uint8_t*>(uintptr_t(lock.cpuAddress)) + offset, length);
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock(server->pService, &unlock);
    return 1;
}
