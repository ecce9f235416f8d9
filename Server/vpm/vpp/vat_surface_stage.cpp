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

}  // namespace

uint32_t VAT_VPP_SetSurfaceInfo(Vpp_Global_regs* regs, const VATStageParams* params, VATVppState* state,
                                VATFrameParams* frame, uint32_t i, MM_ALLOCATION_V7Q* ysum, CIL2Server_v7q* server) {
    if (!regs || !params || !state || !frame || i >= VAT_INPUT_SLOTS) return VPP_ERR_INVALID;
    VATInputSlot& slot = state->slots[i];
    const RM_RESOURCE_V7Q* src = slot.primary;
    const RM_RESOURCE_V7Q* dst = state->dst;
    const RM_RESOURCE_V7Q* sdst = state->sclDst;
    if (!src || !dst || !sdst) return VPP_ERR_INVALID;
    uint64_t* fp = frame->slot;
    const uint32_t rotation = uint32_t(fp[VAT_FP_ROTATION]);
    const bool rot = rotation & 1;
    const bool blt = fp[VAT_FP_BLT] != 0;
    const bool threeField = fp[VAT_FP_THREE_FIELD] != 0;

    // 1. Formats and their subsampling classes.
    const uint32_t w = codeOf(src), B = codeOf(dst);
    const uint32_t b = VPPYuvClass(w), c = VPPYuvClass(B);

    // 2. The destination inside the window and the output.
    const uint32_t ws = uint32_t(fp[VAT_FP_WINDOW_START]), we = uint32_t(fp[VAT_FP_WINDOW_END]);
    const uint32_t start = slot.record[VAT_SLOT_DST_START], end = slot.record[VAT_SLOT_DST_END];
    uint32_t P = std::max(lo16(start), lo16(ws));
    uint32_t L = std::max(hi16(start), hi16(ws));
    uint32_t M = std::min({lo16(end), lo16(we), state->outputWidth});
    uint32_t K = std::min({hi16(end), hi16(we), state->outputHeight});
    // Nothing of the slot lies inside the window: no size may be derived
    // from it.
    if (M <= P || K <= L) {
        fputs(kEmpty, stderr);
        return VPP_ERR_INVALID;
    }

    // 3. The engine needs two destination lines; the second one stays
    // inside the output (above, when the first is the output's last).
    if (K - L < 2) {
        fputs("!!!!WARNING!!!! DST height must larger than or equal to 2 when HDR enable, auto expand to 2 now!\n",
              stderr);
        K = L + 2;
        if (K > state->outputHeight && state->outputHeight >= 2) {
            K = state->outputHeight;
            L = K - 2;
        }
    }
    // 4. A turned 4:2:x source covers whole line pairs.
    if (rot && (b == 1 || b == 2)) K = L + even(K - L);
    // 5. Destination alignment.
    auto alignDestination = [&] {
        if (is420(dst->Format) || isPacked422(dst->Format)) {
            P = even(P);
            M = even(M);
        }
        if (is420(dst->Format)) {
            L = even(L);
            K = even(K);
        }
    };
    alignDestination();

    // 6. Source origin on whole chroma samples.
    const bool srcSub = is420(src->Format) || isPacked422(src->Format);
    const bool evenRows = is420(src->Format) || (isPacked422(src->Format) && rot && blt);
    uint32_t e = lo16(slot.record[VAT_SLOT_SRC_ORIGIN]);
    uint32_t S = hi16(slot.record[VAT_SLOT_SRC_ORIGIN]);
    if (srcSub) e = even(e);
    if (evenRows) S = even(S);

    // 7. Source extents the scale factors ask for.
    const float hscale = wordAsFloat(slot.record[VAT_SLOT_HSCALE]);
    float vscale = wordAsFloat(slot.record[VAT_SLOT_VSCALE]);
    uint32_t W = extentOf(double(float(K - L) * vscale) + 0.099);
    const uint32_t X = extentOf(double(float(M - P) * hscale) + 0.099);
    if (threeField && is420(src->Format) && W % 4) {
        W = (W + 3) & ~3u;
        vscale = float(W) / float(K - L);
        slot.record[VAT_SLOT_VSCALE] = floatAsWord(vscale);
    }

    // 8. The source rectangle, cut to the source surface; the destination
    // shrinks with it.
    const uint32_t sw = src->Width, sh = src->Height;
    uint32_t f = rot ? e + W : e + X;
    uint32_t d = rot ? S + X : S + W;
    if (f > sw) {
        fputs("!!!!WARNING!!!!Src width not enough for dst width, reset clip, check vector config!\n", stderr);
        f = sw;
        const float across = f > e ? float(f - e) : 0.0f;
        if (rot)
            K = L + extentOf(double(across / vscale) + 0.099);
        else
            M = P + extentOf(double(across / hscale) + 0.099);
    }
    if (d > sh) {
        fputs("!!!!WARNING!!!!Src height not enough for dst height, reset clip, check vector config!\n", stderr);
        d = sh;
        const float down = d > S ? float(d - S) : 0.0f;
        if (rot)
            M = P + extentOf(double(down / hscale) + 0.099);
        else
            K = L + extentOf(double(down / vscale) + 0.099);
    }
    // 9. Realigned after the cut.
    if (srcSub) {
        e = even(e);
        f = even(f);
    }
    if (evenRows) {
        S = even(S);
        d = even(d);
    }
    alignDestination();

    // 10. An empty rectangle on either side would wrap every size below.
    if (f <= e || d <= S || M <= P || K <= L) {
        fputs(kEmpty, stderr);
        return VPP_ERR_INVALID;
    }
    if (srcSub && (rot ? d - S : f - e) < 2)
        fputs("Error, src width mush larger than or equal to 2 when src format is yuv420 or yuv422\n", stderr);

    // 11. The final rectangles for the later stages.
    fp[VAT_FP_SRC_START] = e | uint64_t(S) << 32;
    fp[VAT_FP_SRC_END] = f | uint64_t(d) << 32;
    fp[VAT_FP_DST_START] = P | uint64_t(L) << 32;
    fp[VAT_FP_DST_END] = M | uint64_t(K) << 32;

    // 12. Clip, bases and range maps.
    regs->set(gb_cl_left, e);
    regs->set(gb_cl_right, f - 1);
    regs->set(gb_cl_top, S);
    regs->set(gb_cl_bottom, d - 1);
    regs->set(gb_src_sf_base, baseOf(src));
    if (threeField && slot.second) regs->set(gb_src_sf_bot_base, baseOf(slot.second));
    setRangeMap(regs, gb_src_range_map_y_en, fp[VAT_FP_SRC_RANGE]);
    // The other field and the reference lie 16 and 18 slots on; past the
    // last slot there is none.
    const VATInputSlot* oth = slotAt(state, i + 16);
    const VATInputSlot* ref = slotAt(state, i + 18);
    if (oth && oth->primary) {
        regs->set(gb_oth_sf_base, baseOf(oth->primary));
        if (threeField && oth->second) regs->set(gb_oth_sf_bot_base, baseOf(oth->second));
        setRangeMap(regs, gb_oth_range_map_y_en, fp[VAT_FP_OTH_RANGE]);
    }
    if (ref && ref->primary) {
        regs->set(gb_ref_sf_base, baseOf(ref->primary));
        if (threeField && ref->second) regs->set(gb_ref_sf_bot_base, baseOf(ref->second));
        setRangeMap(regs, gb_ref_range_map_y_en, fp[VAT_FP_REF_RANGE]);
    }

    // 13. Source geometry.
    regs->set(gb_src_width, sourceWidth(src, rotation));
    regs->set(gb_src_tile, vppTiled(src));
    regs->set(gb_src_height, sourceHeight(src, b, rotation, threeField));
    regs->set(gb_src_pitch, vppPitch(src, 0) >> 5);
    regs->set(gb_src_fmt, w);
    regs->set(gb_top_bot_field_div, threeField);
    regs->set(gb_scl_dst_fmt, B);

    // 14. Destinations.
    if (fp[VAT_FP_FRAME_MODE]) regs->set(gb_dst_sf_base, baseOf(dst));
    const bool sdstTiled = vppTiled(sdst);
    regs->set(gb_dst_tile, sdstTiled);
    regs->set(gb_scl_dst_sf_base, baseOf(sdst));
    regs->set(gb_scl_dst_height, K - L);
    regs->set(gb_scl_dst_pitch, vppPitch(sdst, 0) >> 5);
    regs->set(gb_scl_dst_width, M - P);
    const bool wholeTiles = sdstTiled && (B == 14 || VPPBytesPerPixel(sdst->Format) == 1);
    regs->set(gb_scl_dst_sf_height, wholeTiles ? (sdst->Height + 15) & ~15u : sdst->Height);
    regs->set(gb_dst_sf_width, sdst->Width);
    regs->set(gb_scl_dst_clipx, P);
    regs->set(gb_scl_dst_clipy, L);
    regs->set(gb_dst_end, regs->get(gb_scl_dst_clipx) + regs->get(gb_scl_dst_width));

    // 15, 16. Mode and rotation.
    regs->set(gb_blt_mode, blt);
    const bool di = fp[VAT_FP_DEINTERLACE] != 0, fd = fp[VAT_FP_FILM_DETECT] != 0;
    if (rotation > 0 && (di || fd || w == 14)) {
        fputs("\nHQVPP-Mode or P010-src-fmt does not support rotation!\n\n", stderr);
        return VPP_ERR_FAILED;
    }
    if (rotation > 0 || !(di || fd)) fp[VAT_FP_FRAME_MODE] = 0;
    regs->set(gb_rotation_mode, rotation);

    // 17. Fixed alpha and the compressed-output switch.
    regs->set(gb_mob_fixalpha, 128);
    regs->set(gb_ldrd_compress, (params->fixColorWord >> 2) & 1);

    // 18. Source compression.
    if (vppForceUncompress(src)) {
        regs->set(gb_src_compress, 0);
        regs->set(gb_src_lossy_com_en, 0);
    } else {
        regs->set(gb_src_compress, 1);
        regs->set(gb_src_bl_slot_idx, slotIndexOf(src));
        if (oth && oth->primary) regs->set(gb_oth_bl_slot_idx, slotIndexOf(oth->primary));
        if (ref && ref->primary) regs->set(gb_ref_bl_slot_idx, slotIndexOf(ref->primary));
        if (threeField) {
            if (slot.second) regs->set(gb_src_bot_bl_slot_idx, slotIndexOf(slot.second));
            if (oth && oth->second) regs->set(gb_oth_bot_bl_slot_idx, slotIndexOf(oth->second));
            if (ref && ref->second) regs->set(gb_ref_bot_bl_slot_idx, slotIndexOf(ref->second));
        }
    }

    // 19, 20. Destination compression; g is the fix-colour mode a compressed
    // destination needs.
    uint32_t g = 0;
    if (vppForceUncompress(sdst)) {
        regs->set(gb_scl_dst_compress_en, 0);
        regs->set(gb_dst_lossy_com_en, 0);
    } else {
        regs->set(gb_scl_dst_compress_en, 1);
        regs->set(gb_cpt_en, fp[VAT_FP_COMPRESSION_PATH]);
        regs->set(gb_dst_bl_slot_idx, slotIndexOf(dst));
        regs->set(gb_scl_dst_bl_slot_idx, slotIndexOf(sdst));
        g = c == 2 ? 0 : 2;
    }
    if (regs->get(gb_dst_lossy_com_en) == 1) {
        regs->set(gb_cpt_en, 1);
        if (regs->get(gb_scl_dst_compress_en) == 0)
            fputs("when lossy comp enable, dst compression and cpt must enable.\n", stderr);
    }

    // 21. Source alpha.
    const bool alphaCode = w == 2 || w == 3 || w == 4 || w == 10 || w == 11 || w == 12;
    regs->set(gb_src_en_alpha, !params->alphaOff && alphaCode);

    // 22. Fix colour.
    uint32_t mode = params->fixColorWord & 3;
    if (mode == 1) {
        if (!(blt && w == B)) {
            fputs("Fix color mode 1 should keep src-format = dst-format and only used in BLT mode.\n", stderr);
            mode = 0;
        }
    } else {
        mode = g;
    }
    regs->set(gb_fixcolor_mode, mode);
    regs->set(gb_fixcolor_value, params->fixColorValue);

    // 23. The Y-sum buffer starts from the caller's values.
    if (params->hdrEnable && ysum) {
        VATWriteAllocation(server, ysum, sizeof params->ysumInit, params->ysumInit);
        regs->set(gb_ysum_mem_base, VPPAllocAddr256(ysum));
    }

    // 24. Processing ids.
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
