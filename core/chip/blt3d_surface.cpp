// The blit's source texture and sampler, and its destination surface and
// viewport.
#include <algorithm>
#include <cstdlib>

#include "core/chip/blt3d_template.h"
#include "core/chip/checkerboard.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view_internal.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

using namespace blt3d;

// Patch kinds of the surface address words.
constexpr uint32_t kPatchKindSource = 51;
constexpr uint32_t kPatchKindDestination = 52;

// Bits of the client block that hold the rotation code.
constexpr uint32_t kRotationCodeByte = 32;
constexpr uint8_t kBorderBit = 0x01;
constexpr uint8_t kRotatedBit = 0x10;
constexpr uint8_t kRotationTargetBit = 0x20;

const RM_SUBRESOURCEINFO_V7Q kNoSubresource{};
const RM_SLICEINFO_V7Q kNoSlice{};
const MM_ALLOCATION_V7Q kNoAllocation{};

const MM_ALLOCATION_V7Q& allocationOf(const RM_RESOURCE_V7Q* r, const RM_SUBRESOURCEINFO_V7Q& sub) {
    const uint32_t index = (sub.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    return r->pAllocation && index < r->AllocationCount ? r->pAllocation[index] : kNoAllocation;
}
const MM_ALLOCATION_V7Q& firstAllocation(const RM_RESOURCE_V7Q* r) {
    return r->pAllocation && r->AllocationCount ? r->pAllocation[0] : kNoAllocation;
}
const RM_SLICEINFO_V7Q& sliceOf(const RM_SUBRESOURCEINFO_V7Q& sub, uint32_t slice) {
    return sub.pSliceInfo && slice < sub.SliceCount ? sub.pSliceInfo[slice] : kNoSlice;
}

uint32_t low18(uint64_t kernelWord) { return uint32_t(kernelWord) & 0x3FFFF; }

// Render-target type code of a resource, as the views write it.
uint32_t renderTargetType(const RM_RESOURCE_V7Q* r) {
    return rmview::knownDimension(r->Dimension) ? rmview::hwResourceType(r, r->Dimension) : 0;
}

constexpr uint32_t sampleMask(uint32_t msaaMode) {
    switch (msaaMode) {
    case HW_MSAA_2X: return 3;
    case HW_MSAA_4X: return 15;
    case HW_MSAA_8X: return 255;
    case HW_MSAA_16X: return 65535;
    default: return 1;
    }
}

bool oneDimensional(const RM_RESOURCE_V7Q* r) {
    return r->Dimension == RESOURCE_DIMENSION_1D || r->Dimension == RESOURCE_DIMENSION_1D_ARRAY;
}

// Texture type and count of the descriptor, with the size adjusted for the
// dimension.
struct TextureShape {
    uint32_t type, count;
};
TextureShape textureShape(const RM_RESOURCE_V7Q* r, bool surface, uint32_t* h) {
    const uint32_t arrayCount = r->ArraySize > 1 ? r->ArraySize : 0;
    switch (r->Dimension) {
    case RESOURCE_DIMENSION_BUFFER: return {0, 0};
    case RESOURCE_DIMENSION_1D:
    case RESOURCE_DIMENSION_1D_ARRAY:
        *h = 1;
        if (!surface) return {1, 0};
        return {r->ArraySize > 1 ? 5u : 2u, arrayCount};
    case RESOURCE_DIMENSION_2D:
    case RESOURCE_DIMENSION_2D_ARRAY:
        if (!surface) return {2, 0};
        return {r->ArraySize > 1 ? 6u : 2u, arrayCount};
    case RESOURCE_DIMENSION_3D: return {3, surface ? r->Depth : 0};
    case RESOURCE_DIMENSION_CUBE:
    case RESOURCE_DIMENSION_CUBE_ARRAY: return surface ? TextureShape{6, r->ArraySize} : TextureShape{2, 0};
    }
    return {0, 0};
}

}  // namespace

namespace blt3d {

const RM_SUBRESOURCEINFO_V7Q& subresource(const RM_RESOURCE_V7Q* r, uint32_t index) {
    return r && r->pSubResourceInfo && index < r->SubResourceCount ? r->pSubResourceInfo[index] : kNoSubresource;
}

uint32_t rotationCode(const RM_RESOURCE_V7Q* r) {
    uint32_t code;
    __builtin_memcpy(&code, r->ClientBlock + kRotationCodeByte, sizeof code);
    return code;
}
bool isRotated(const RM_RESOURCE_V7Q* r) { return (r->bBorder & kRotatedBit) != 0; }
bool isRotationTarget(const RM_RESOURCE_V7Q* r) { return (r->bBorder & kRotationTargetBit) != 0; }
bool hasBorder(const RM_RESOURCE_V7Q* r) { return (r->bBorder & kBorderBit) != 0; }

bool usesSurfaceForm(const RM_RESOURCE_V7Q* r) {
    // Only a compressed surface needs the whole-resource description: the
    // texture unit and render target find its compression data from it.
    return r->HwCompressFormat != 0 && !rmGetHwSurfFormatbBlockCompressed_v7q(r->Format) &&
           !rmGetHwSurfFormatbASTC_v7q(r->Format) && r->Dimension != RESOURCE_DIMENSION_BUFFER &&
           !(r->Usage & RM_USAGE_SHARED_LAYOUT) && !(r->Dimension == RESOURCE_DIMENSION_3D && !rmIsTiled(r));
}

uint32_t viewportWord(int32_t nearEdge, int32_t farEdge) {
    // Edges are signed 16-bit pixel positions; past the 16-bit range the
    // register takes all ones.
    const uint32_t n = nearEdge > 65535 ? 0xFFFF : uint32_t(_3dblt_cpumFloatToFXnDotm(float(nearEdge), 16, 0)) & 0xFFFF;
    const uint32_t f =
        farEdge > 65535 ? 0xFFFF : uint32_t(_3dblt_cpumFloatToFXnDotm(float(farEdge), 16, 0) - 1) & 0xFFFF;
    return n | f << 16;
}

}  // namespace blt3d

namespace {

// The source's steps, in the order rmi3DBltSetSrc_v7q takes them.

// A compressed surface, or a volume copied slice by slice, is described
// whole; anything else as the one subresource the request reads.
bool describedWhole(const RMARG_BLT_V7Q* arg) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    return (src->Dimension == RESOURCE_DIMENSION_3D && (arg->pathFlags & RM_BLT_PATH_VOLUME_AS_SLICES)) ||
           usesSurfaceForm(src);
}

// The size, type and slice count the descriptor gives the texture unit.
struct SourceExtent {
    uint32_t w, h;
    TextureShape shape;
};

SourceExtent sourceExtent(const RMARG_BLT_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& sub, bool whole) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const uint32_t srcFormat = uint32_t(arg->srcFormat);
    const bool border = arg->sampleFlags & RM_BLT_SAMPLE_BORDER;
    uint32_t w = whole ? src->Width : sub.Width;
    uint32_t h = whole ? src->Height : sub.Height;
    if (whole && isRotated(src) && (rotationCode(src) == 2 || rotationCode(src) == 4)) std::swap(w, h);
    if (!border) {
        if ((arg->sampleFlags & RM_BLT_SAMPLE_USE_ALIGNED_SIZE) || hasBorder(src)) {
            w = whole ? src->Pitch0InPixels : sub.PitchInPixels;
            h = whole ? src->AlignedHeight0 : sub.AlignedHeight;
        }
        if ((arg->pathFlags & RM_BLT_PATH_RAW_COPY) && srcFormat != src->Format) {
            // A raw copy reads elements of srcFormat across the same bytes.
            const uint32_t bits = srcFormat < HSF_FORMAT_COUNT ? BitCountTable[srcFormat] : 0;
            w = bits ? uint32_t(uint64_t(w) * src->BitCount / bits) : 0;
        }
    }
    TextureShape shape = textureShape(src, whole, &h);
    if (border) {
        // The border ring around the texels is not sampled.
        w -= 2;
        if (src->Dimension != RESOURCE_DIMENSION_BUFFER && !oneDimensional(src)) h -= 2;
        if (whole && src->Dimension == RESOURCE_DIMENSION_3D) shape.count -= 2;
    }
    return {w, h, shape};
}

void setSourceAddress(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& sub, bool whole,
                      uint32_t* t) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    if (whole) {
        hwmSetSurfaceAddress(server, t, &firstAllocation(src), 0, kPatchKindSource, false);
    } else {
        const uint32_t offset = sliceOf(sub, arg->srcSlice).SliceOffset;
        hwmSetSurfaceAddress(server, t, &allocationOf(src, sub), offset, kPatchKindSource, false);
    }
}

void writeTextureSize(const RM_RESOURCE_V7Q* src, const SourceExtent& e, uint32_t* t) {
    if (src->Dimension == RESOURCE_DIMENSION_BUFFER) {
        // A buffer's element count spans both size fields.
        t[1] = setBits(setBits(t[1], 0, 14, e.w & 0x7FFF), 15, 29, (e.w >> 15) & 0x7FFF);
    } else {
        t[1] = setBits(setBits(t[1], 0, 14, e.w), 15, 29, e.h);
    }
    t[2] = setBits(setBits(t[2], 0, 11, e.shape.count), 24, 27, e.shape.type);
    t[3] = setBits(t[3], 0, 0, src->MipLevels > 1 ? 1 : 0);
}

// One subresource is one slice of one level; a whole surface starts and
// ends at the level and slice the subresource names.
void selectLevels(const RMARG_BLT_V7Q* arg, bool whole, uint32_t* cmd) {
    uint32_t* t = &cmd[kWordTexture];
    if (!whole) {
        t[2] = setBits(t[2], 0, 11, 1);
        cmd[kWordSampler + 3] = setBits(setBits(cmd[kWordSampler + 3], 0, 11, 0), 12, 23, 1);
    } else {
        const uint32_t mips = arg->pSrc->MipLevels ? arg->pSrc->MipLevels : 1;
        const uint32_t mip = arg->srcSubresource % mips, index = arg->srcSubresource / mips;
        t[3] = setBits(setBits(t[3], 2, 5, mip), 6, 9, mip);
        t[3] = setBits(setBits(t[3], 10, 20, index), 21, 31, index);
    }
}

void writeTextureFormat(const RMARG_BLT_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& sub, uint32_t* t) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    t[2] = setBits(t[2], 12, 20, _3DBlt_iRemapDepthStencilFormat_v7q(arg, uint32_t(arg->srcFormat)));
    t[2] = setBits(t[2], 21, 23, src->MsaaMode);
    t[3] = setBits(t[3], 1, 1, rmIsTiled(src) ? 0 : 1);
    t[4] = setBits(setBits(t[4], 0, 17, low18(allocationOf(src, sub).kernelWord)), 31, 31, hasBorder(src) ? 1 : 0);
    t[5] = (t[5] & ~0x977u) | (1u << 3 | 1u << 7 | 1u << 9 | 1u << 10 | 1u << 19);
    t[5] = setBits(t[5], 12, 17, src->HwCompressFormat);
    if (arg->pathFlags & RM_BLT_PATH_RAW_COPY) t[3] = 0;
}

// Point sampling where texels map one to one (or for a fill), linear for a
// stretch; a resolve while sampling filters over the samples.
void writeFiltering(const RMARG_BLT_V7Q* arg, uint32_t* s) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const bool integer = isIntegerFormat(uint32_t(arg->srcFormat));
    const bool sameSize =
        std::abs(arg->srcBox.right - arg->srcBox.left) == std::abs(arg->dstBox.right - arg->dstBox.left) &&
        std::abs(arg->srcBox.bottom - arg->srcBox.top) == std::abs(arg->dstBox.bottom - arg->dstBox.top);
    uint32_t filterByte;
    if (sameSize || (arg->copyMode & RM_BLT_COPY_FILL)) {
        if (arg->sampleFlags & RM_BLT_SAMPLE_RESOLVE_SOURCE) {
            filterByte = integer ? 0x40 : 0x94;
            s[1] = setBits(s[1], 16, 21, 0x12);
            const bool layered = src->Dimension == RESOURCE_DIMENSION_3D ||
                                 src->Dimension == RESOURCE_DIMENSION_2D_ARRAY ||
                                 (src->Dimension == RESOURCE_DIMENSION_2D && src->ArraySize > 1);
            if (layered) s[1] = (s[1] & ~(1u << 22 | 1u << 24)) | 1u << 23;
        } else {
            filterByte = 0x40;
        }
    } else {
        filterByte = (arg->filter == 1 || integer) ? 0x40 : 0x94;
    }
    s[3] = (s[3] & 0x03FFFFFFu) | filterByte << 24;
}

void writeSampler(const RMARG_BLT_V7Q* arg, uint32_t* s) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    // Every source clamps to its edges on all three axes: a filtered copy
    // near the box's edge reads the edge texels, never the opposite side of
    // the surface (a source with several levels kept the template's repeat).
    s[1] = setBits(s[1], 16, 21, 0x12) | 1u << 23;
    if (src->Dimension == RESOURCE_DIMENSION_2D && src->MipLevels == 1) s[0] |= 1u << 27;
    const bool srgb =
        rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format(arg->srcFormat)) && !(arg->passFlags & RM_BLT_PASS_NO_SRGB);
    s[0] = setBits(s[0], 30, 30, srgb ? 1 : 0);
    writeFiltering(arg, s);
    if (arg->sampleFlags & RM_BLT_SAMPLE_BORDER) s[1] = setBits(s[1], 16, 21, 0x1B);
}

}  // namespace

extern "C" {

void rmi3DBltSetSrc_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg, uint32_t* cmd) {
    const RM_SUBRESOURCEINFO_V7Q& sub = subresource(arg->pSrc, arg->srcSubresource);
    const bool whole = describedWhole(arg);
    const SourceExtent extent = sourceExtent(arg, sub, whole);
    setSourceAddress(server, arg, sub, whole, &cmd[kWordTexture]);
    writeTextureSize(arg->pSrc, extent, &cmd[kWordTexture]);
    selectLevels(arg, whole, cmd);
    writeTextureFormat(arg, sub, &cmd[kWordTexture]);
    writeSampler(arg, &cmd[kWordSampler]);
}

void rmi3DBltSetDst_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t* cmd) {
    const RM_RESOURCE_V7Q* dst = arg->pDst;
    const RM_SUBRESOURCEINFO_V7Q& sub = subresource(dst, arg->dstSubresource);

    // Viewport.
    CIL2_BOX box = arg->dstBox;
    if (arg->pathFlags & RM_BLT_PATH_DST_OUTSIDE) {
        box.left = std::max(box.left, 0);
        box.top = std::max(box.top, 0);
        box.right = int32_t(std::min<int64_t>(box.right, sub.Width));
        box.bottom = int32_t(std::min<int64_t>(box.bottom, sub.Height));
    }
    if (arg->passFlags & RM_BLT_PASS_CLIP_DST) {
        box.left = std::max(box.left, arg->dstClip.left);
        box.top = std::max(box.top, arg->dstClip.top);
        box.right = std::max(box.left, std::min(box.right, arg->dstClip.right));
        box.bottom = std::max(box.top, std::min(box.bottom, arg->dstClip.bottom));
    }
    const int32_t farY = (arg->sampleFlags & RM_BLT_SAMPLE_PARAMS) ? int32_t(sub.Height) : box.bottom;
    cmd[kWordViewportX] = viewportWord(box.left, box.right);
    cmd[kWordViewportY] = viewportWord(box.top, farY);

    // Format.
    const uint32_t format = _3DBlt_iRemapDepthStencilFormat_v7q(arg, arg->dstFormat);
    cmd[kWordOutputFormat] = outputFormatCode(format);
    cmd[kWordDstFormat] =
        setBits(cmd[kWordDstFormat], 0, 8, rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format(format)));

    // Surface.
    const bool surface = usesSurfaceForm(dst);
    const uint32_t mips = dst->MipLevels ? dst->MipLevels : 1;
    if (surface) {
        const MM_ALLOCATION_V7Q& a = firstAllocation(dst);
        cmd[kWordDstFormat] = setBits(cmd[kWordDstFormat], 9, 26, low18(a.kernelWord));
        const uint32_t w = hasBorder(dst) ? dst->Pitch0InPixels : dst->Width;
        const uint32_t h = hasBorder(dst) ? dst->AlignedHeight0 : dst->Height;
        cmd[kWordDstSize] = (w & 0x7FFF) | (h & 0x7FFF) << 15;
        const bool volume = dst->Dimension == RESOURCE_DIMENSION_3D;
        uint32_t layout = setBits(0, 0, 11, volume ? dst->Depth : dst->ArraySize);
        layout = setBits(layout, 12, 15, arg->dstSubresource % mips);
        cmd[kWordDstLayout] = setBits(layout, 16, 21, dst->HwCompressFormat);
        cmd[kWordDstSlice] = setBits(1, 12, 22, volume ? arg->dstSlice : arg->dstSubresource / mips);
        hwmSetSurfaceAddress(server, &cmd[kWordDstAddress], &a, 0, kPatchKindDestination, true);
    } else {
        const MM_ALLOCATION_V7Q& a = allocationOf(dst, sub);
        const uint32_t offset = sliceOf(sub, arg->dstSlice).SliceOffset;
        hwmSetSurfaceAddress(server, &cmd[kWordDstAddress], &a, offset, kPatchKindDestination, true);
        cmd[kWordDstFormat] = setBits(cmd[kWordDstFormat], 9, 26, low18(a.kernelWord));
        cmd[kWordDstSize] = (sub.PitchInPixels & 0x7FFF) | (sub.AlignedHeight & 0x7FFF) << 15;
        cmd[kWordDstLayout] = setBits(1, 16, 21, dst->HwCompressFormat);
        cmd[kWordDstSlice] = 1;
    }
    uint32_t control = cmd[kWordDstControl] | 1u | 0xFu << 2;
    control = setBits(control, 1, 1, rmIsTiled(dst) ? 1 : 0);
    control = setBits(control, 8, 8, dst->HwCompressFormat == 0 ? 1 : 0);
    control = setBits(control, 19, 19, surface && dst->MipLevels > 1 ? 1 : 0);
    control = setBits(control, 20, 23, renderTargetType(dst));
    control = setBits(control, 29, 29, (dst->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1 : 0);
    control = setBits(control, 30, 30, (dst->MiscFlags & RM_MISC_D_L2_CACHEABLE) ? 1 : 0);
    cmd[kWordDstControl] = control;
    cmd[kWord316] = setBits(cmd[kWord316], 21, 21, rmIsTiled(dst) ? 1 : 0);
    cmd[kWord322] &= ~1u;

    // Checkerboard and samples.
    uint32_t checkerboard = 0, tileSize = 0;
    STM_CHECKBOARD_V7Q cb{};
    cb.RtCount = 1;
    cb.pRtResource[0] = const_cast<RM_RESOURCE_V7Q*>(dst);
    cb.RtFormat[0] = Hw_Surf_Format(arg->dstFormat);
    cb.pCheckBoardCode = &checkerboard;
    cb.pTileSizeCode = &tileSize;
    stmSetCheckBoardAndTileSize(server, &cb);
    const uint32_t msaa = dst->MsaaMode;
    uint32_t w434 = setBits(cmd[kWordCheckerboard], 1, 4, checkerboard);
    w434 = setBits(w434, 10, 10, msaa != 0 ? 1 : 0);
    cmd[kWordCheckerboard] = setBits(w434, 13, 28, sampleMask(msaa));
    cmd[kWordSampleCodes] = setBits(setBits(cmd[kWordSampleCodes], 0, 2, msaa), 3, 5, msaa);
    cmd[kWord318] = (setBits(cmd[kWord318], 6, 8, msaa) & ~(1u << 9 | 1u << 11)) | 1u << 10;
    cmd[kWord308] = setBits(cmd[kWord308], 6, 8, msaa);
    cmd[kWord310] = (setBits(cmd[kWord310], 27, 29, msaa) & ~(1u << 24 | 1u << 26)) | 1u | 1u << 25;
    cmd[kWord404] = (cmd[kWord404] & ~(1u << 2 | 1u << 3 | 1u << 5)) | 1u << 28;
    cmd[kWord406] = setBits(cmd[kWord406], 6, 8, 0);
}

}  // extern "C"
