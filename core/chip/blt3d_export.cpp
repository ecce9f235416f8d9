// The 3D blit for a caller outside the system: it places the template in its
// own command buffer, describes the copy in plain numbers and fills the
// surface addresses itself.
#include <cstring>

#include "core/chip/blt3d_template.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"

namespace {

using namespace blt3d;

// A substitute resource with its one subresource, built from numbers.
struct Substitute {
    RM_RESOURCE_V7Q resource{};
    RM_SUBRESOURCEINFO_V7Q sub{};

    Substitute(uint32_t width, uint32_t height, uint32_t pitch, uint32_t alignedHeight, uint32_t format, uint32_t bits,
               bool tiled) {
        resource.Dimension = RESOURCE_DIMENSION_2D;
        resource.Width = width;
        resource.Height = height;
        resource.Depth = resource.MipLevels = resource.ArraySize = resource.SubResourceCount = 1;
        resource.Format = Hw_Surf_Format(format);
        resource.BitCount = bits;
        if (tiled) resource.Flags |= RM_FLAG_TILED;
        resource.pSubResourceInfo = &sub;
        sub.Width = width;
        sub.Height = height;
        sub.Depth = 1;
        sub.RowBytes = uint32_t((uint64_t(width) * bits + 7) / 8);
        sub.PitchInPixels = pitch;
        sub.AlignedHeight = alignedHeight;
    }
    Substitute(const Substitute&) = delete;
    Substitute& operator=(const Substitute&) = delete;
};

uint32_t bitCount(uint32_t format) { return format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0; }

// The checkerboard cell of an outside copy: tiled surfaces have one cell,
// linear ones one per element size.
uint32_t checkerboardCode(bool tiled, uint32_t bits) {
    if (tiled) return 8;
    switch (bits) {
    case 8: return 10;
    case 16: return 11;
    case 32: return 12;
    case 64:
    case 96:
    case 128: return 13;
    default: return 0;
    }
}

bool sameSize(const CIL2_BOX& a, const CIL2_BOX& b) {
    const auto abs = [](int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); };
    return abs(a.right - a.left) == abs(b.right - b.left) && abs(a.bottom - a.top) == abs(b.bottom - b.top);
}

// The sRGB byte formats are read as their plain twins; the sampler decodes
// them.
uint32_t plainTwin(uint32_t format) {
    if (format == HSF_R8G8B8A8_UNORM_SRGB) return HSF_R8G8B8A8_UNORM;
    if (format == HSF_B8G8R8A8_UNORM_SRGB) return HSF_B8G8R8A8_UNORM;
    return format;
}

// The outside copy in the system's own terms: substitute resources for both
// surfaces and a copy request over them.
struct OutsideCopy {
    const uint32_t srcFormat;
    Substitute src, dst;
    const bool srcSrgb;
    RMARG_BLT_V7Q arg{};

    OutsideCopy(const QVGK_3DBLT_REQUEST& q, uint32_t srgbDestination)
        : srcFormat(plainTwin(q.srcFormat)),
          src(q.srcWidth, q.srcHeight, q.srcPitchInPixels, q.srcAlignedHeight, srcFormat,
              srcFormat != q.srcFormat ? 32 : bitCount(srcFormat), q.copyFlags & QVGK_3DBLT_COPY_SRC_TILED),
          dst(q.dstWidth, q.dstHeight, q.dstPitchInPixels, q.dstAlignedHeight, q.dstFormat, bitCount(q.dstFormat),
              q.copyFlags & QVGK_3DBLT_COPY_DST_TILED),
          srcSrgb(rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format(srcFormat))) {
        if (srcSrgb) src.resource.Flags |= RM_FLAG_SRGB;
        if (srgbDestination ? true : rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format(q.dstFormat)))
            dst.resource.Flags |= RM_FLAG_SRGB;
        arg.pSrc = &src.resource;
        arg.pDst = &dst.resource;
        arg.subresourceCount = 1;
        arg.srcBox = q.srcBox;
        arg.dstBox = q.dstBox;
        arg.fillColor = q.fillColor;
        arg.copyMode = uint8_t(((q.copyFlags & QVGK_3DBLT_COPY_FILL) ? RM_BLT_COPY_FILL : 0) |
                               ((q.copyFlags & QVGK_3DBLT_COPY_TRANSFORM_MASK) << 1));
        arg.passFlags = uint8_t(((q.shaderFlags & QVGK_3DBLT_SHADER_14) ? RM_BLT_PASS_SHADER_14 : 0) |
                                ((q.shaderFlags & QVGK_3DBLT_SHADER_15) ? RM_BLT_PASS_SHADER_15 : 0) |
                                ((q.shaderFlags & QVGK_3DBLT_SHADER_17) ? RM_BLT_PASS_SHADER_17 : 0));
        arg.srcFormat = int32_t(srcFormat);
        arg.dstFormat = q.dstFormat;
    }
    OutsideCopy(const OutsideCopy&) = delete;
    OutsideCopy& operator=(const OutsideCopy&) = delete;
};

// Shader, constants, registers, vertices.
void setShaderAndVertices(uint32_t* t, RMARG_BLT_V7Q* arg) {
    const uint32_t index = _3DBlt_GetPSCodeIndex_v7q(nullptr, arg, t);
    _3DBlt_SetPsConstantBuffer_v7q(t, index, arg);
    _3DBlt_SetRegAccordPsIndex_v7q(t, index, arg);
    _3DBlt_HwFormatFilterable_v7q(arg);
    _3DBlt_SetVertexStream_v7q(arg, t);
}

// Source descriptor and sampler, the address left to the caller.
void writeSource(uint32_t* t, const QVGK_3DBLT_REQUEST& q, const RMARG_BLT_V7Q* arg, bool srcSrgb) {
    const uint32_t srcSampled = _3DBlt_iRemapDepthStencilFormat_v7q(arg, q.srcFormat);
    uint32_t* d = &t[kWordTexture];
    d[0] = 0;
    d[1] = (q.srcWidth & 0x7FFF) | (q.srcHeight & 0x7FFF) << 15;
    d[2] = setBits(setBits(setBits(setBits(d[2], 0, 11, 1), 12, 20, srcSampled), 21, 23, 0), 24, 27, 2);
    d[3] = (q.copyFlags & QVGK_3DBLT_COPY_SRC_TILED) ? 0 : 2;
    d[4] &= ~(1u << 31);
    d[5] = (d[5] & ~0x977u) | (1u << 3 | 1u << 7 | 1u << 9 | 1u << 10 | 1u << 19);
    uint32_t* s = &t[kWordSampler];
    s[0] = setBits(s[0] | 1u << 27, 30, 30, srcSrgb ? 1 : 0);
    s[1] = (setBits(s[1], 16, 21, 0x12) & ~(1u << 22 | 1u << 24)) | 1u << 23;
    const bool point = sameSize(q.srcBox, q.dstBox) || (q.copyFlags & QVGK_3DBLT_COPY_FILL) ||
                       (q.shaderFlags & QVGK_3DBLT_SHADER_POINT) || isIntegerFormat(srcSampled);
    s[3] = (s[3] & 0x03FFFFFFu) | uint32_t(point ? 0x40 : 0x94) << 24;
}

// The second texture of the two-texture shaders reads the destination.
void writeSecondTexture(uint32_t* t, const QVGK_3DBLT_REQUEST& q) {
    uint32_t* d2 = &t[kWordTexture2];
    std::memcpy(d2, &t[kWordTexture], 6 * sizeof(uint32_t));
    d2[1] = (q.dstWidth & 0x7FFF) | (q.dstHeight & 0x7FFF) << 15;
    d2[2] = setBits(setBits(d2[2], 12, 20, q.dstFormat), 21, 23, 0);
    d2[3] = setBits(d2[3], 1, 1, (q.copyFlags & QVGK_3DBLT_COPY_DST_TILED) ? 0 : 1);
}

void writeViewportAndOutput(uint32_t* t, const QVGK_3DBLT_REQUEST& q, const RMARG_BLT_V7Q* arg, uint32_t dstDrawn) {
    t[kWordViewportX] = viewportWord(q.dstBox.left, q.dstBox.right);
    t[kWordViewportY] = viewportWord(q.dstBox.top, q.dstBox.bottom);
    t[kWordOutputFormat] = outputFormatCode(dstDrawn);
    _3DBlt_SetPSOutbuf_v7q(t, arg);
}

// Destination surface, the address left to the caller.
void writeDestination(uint32_t* t, const QVGK_3DBLT_REQUEST& q, uint32_t dstDrawn) {
    const bool dstTiled = q.copyFlags & QVGK_3DBLT_COPY_DST_TILED;
    const uint32_t mapped = dstDrawn == 198 ? 110 : rmGetHwSurfFormatMappedDstFormat_v7q(Hw_Surf_Format(dstDrawn));
    t[kWordDstFormat] = setBits(t[kWordDstFormat], 0, 8, mapped);
    t[kWordDstSize] = (q.dstWidth & 0x7FFF) | (q.dstHeight & 0x7FFF) << 15;
    t[kWordDstLayout] = setBits(t[kWordDstLayout], 0, 15, 1);
    uint32_t control = t[kWordDstControl] | 1u | 0xFu << 2 | 1u << 8;
    control = setBits(control, 1, 1, dstTiled ? 1 : 0);
    control = setBits(setBits(setBits(control, 19, 19, 0), 20, 23, 2), 29, 30, 0);
    t[kWordDstControl] = control;
    t[kWordDstAddress] = 0;
    t[kWordDstSlice] = setBits(setBits(t[kWordDstSlice], 0, 11, 1), 12, 22, 0);
    t[kWord322] &= ~1u;
    t[kWord316] = setBits(t[kWord316], 21, 21, dstTiled ? 1 : 0);
}

// Checkerboard of a single-sampled target.
void writeCheckerboard(uint32_t* t, const QVGK_3DBLT_REQUEST& q) {
    const uint32_t code = checkerboardCode(q.copyFlags & QVGK_3DBLT_COPY_DST_TILED, bitCount(q.dstFormat));
    if (!code) return;
    t[kWordCheckerboard] = setBits(setBits(setBits(t[kWordCheckerboard], 1, 4, code), 10, 10, 0), 13, 28, 1);
    t[kWordSampleCodes] = setBits(t[kWordSampleCodes], 0, 5, 0);
    t[kWord318] = (setBits(t[kWord318], 6, 8, 0) & ~(1u << 9 | 1u << 11)) | 1u << 10;
    t[kWord308] = setBits(t[kWord308], 6, 8, 0);
    t[kWord310] = (setBits(t[kWord310], 27, 29, 0) & ~(1u << 24 | 1u << 26)) | 1u | 1u << 25;
    t[kWord404] = (t[kWord404] & ~(1u << 2 | 1u << 3 | 1u << 5)) | 1u << 28;
    t[kWord406] &= ~(1u | 0x7u << 6);
}

}  // namespace

extern "C" {

void QVGK3DBlt_v7q(const QVGK_3DBLT_REQUEST* request, uint32_t** templatePointer, uint32_t /*ignored*/,
                   uint32_t srgbDestination) {
    if (!request || !templatePointer || !*templatePointer) return;
    uint32_t* const t = *templatePointer;
    const QVGK_3DBLT_REQUEST& q = *request;
    OutsideCopy copy(q, srgbDestination);
    setShaderAndVertices(t, &copy.arg);
    writeSource(t, q, &copy.arg, copy.srcSrgb);
    if (q.shaderFlags & (QVGK_3DBLT_SHADER_14 | QVGK_3DBLT_SHADER_15)) writeSecondTexture(t, q);
    const uint32_t dstDrawn = _3DBlt_iRemapDepthStencilFormat_v7q(&copy.arg, q.dstFormat);
    writeViewportAndOutput(t, q, &copy.arg, dstDrawn);
    writeDestination(t, q, dstDrawn);
    writeCheckerboard(t, q);
}

uint32_t QVGKNeed3DBltPath_v7q(uint32_t a, uint32_t b) {
    const Hw_Surf_Format fa = Hw_Surf_Format(a), fb = Hw_Surf_Format(b);
    if (b != a && b != rmGetHwSurfFormatSuppressAlphaFormat_v7q(fa)) return 1;
    return rmGetHwSurfFormatbSrgb_v7q(fa) != rmGetHwSurfFormatbSrgb_v7q(fb) ? 1 : 0;
}

}  // extern "C"
