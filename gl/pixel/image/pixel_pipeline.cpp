// The stage list of a memory-to-memory conversion: an optional byte swap of
// the source, the unpack by the source's type, the expansion of the
// source's components to RGBA (and the read-back reassignment of luminance
// and intensity), the write side's base expansion, a clamp before the
// packed normalised types, the selection of the write side's components,
// the pack by the write side's type and an optional swap of the result.
// Depth, depth-stencil and stencil images keep their one or two elements.
// A ReadPixels clamp (GL_CLAMP_READ_COLOR) limits float and half-float
// destinations; the other packs clamp by themselves. Pixel-transfer and
// imaging stages are not placed here.
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <initializer_list>

#include "gl/objects/format_desc.h"
#include "gl/pixel/imaging/imaging_stages.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/stages/packed_layouts.h"
#include "gl/pixel/stages/pixel_stages.h"

namespace {

constexpr uint32_t kTypeDepth24Low = 0x2FFFF;
constexpr uint32_t kTypeDepth24High = 0x4FFFF;

// The type word a stage is chosen by: the element type, or the private
// codes of a 24-bit depth in the low bits of a word and of luminance-alpha
// nibbles in one byte.
uint32_t typeCode(const FormatDesc& d) {
    if (d.baseFormat == GL_DEPTH_COMPONENT && d.elementType == GL_UNSIGNED_INT && d.depth.bits == 24)
        return kTypeDepth24Low;
    if (d.baseFormat == GL_LUMINANCE_ALPHA && d.bitsPerPixel == 8 && d.elementsPerPixel == 1)
        return kTypeLuminance4Alpha4;
    return d.elementType;
}

bool integerChannel(const FormatChannel& c) { return c.bits && (c.type == GL_INT || c.type == GL_UNSIGNED_INT); }

// Colour integers and stencil indices take the integer path.
bool integerPath(const FormatDesc& d) {
    if (d.baseFormat == GL_STENCIL_INDEX) return true;
    return integerChannel(d.red) || integerChannel(d.green) || integerChannel(d.blue) || integerChannel(d.alpha) ||
           integerChannel(d.luminance) || integerChannel(d.intensity);
}

bool depthOrStencil(uint32_t base) {
    return base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL || base == GL_STENCIL_INDEX;
}

bool rgbaOrdered(uint32_t base) {
    return base == GL_RGBA || base == GL_RGBA_INTEGER || base == kBaseRgbx || base == kBaseRgbxReversed;
}

uint32_t componentCount(const FormatDesc& d) {
    uint32_t n = 0;
    for (const FormatChannel* c : {&d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.intensity})
        n += c->bits ? 1 : 0;
    return n;
}

struct StageList {
    PixelImage* image;
    bool full = false;
    void add(PixelStage stage) {
        if (image->stageCount >= kPixelFinalStage) {
            full = true;
            return;
        }
        image->stages[image->stageCount++] = stage;
    }
};

PixelStage swapStage(int32_t elementSize, bool destination) {
    if (elementSize == 2) return destination ? byteSwap16Dest : byteSwap16;
    if (elementSize == 4 || elementSize == 8) return destination ? byteSwap32Dest : byteSwap32;
    return nullptr;
}

PixelStage normalizedPack(uint32_t type, int32_t* elements) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return stagePackUbyte;
    case GL_BYTE: return stagePackByte;
    case GL_UNSIGNED_SHORT: return stagePackUshort;
    case GL_SHORT: return stagePackShort;
    case GL_UNSIGNED_INT: return stagePackUint;
    case GL_INT: return stagePackInt;
    case GL_HALF_FLOAT: return stagePackHalf;
    default: break;
    }
    if (const PackedLayout* layout = packedLayout(type)) {
        *elements = layout->components;
        return choosePackedNormalized(type);
    }
    return nullptr;
}

// Depth, depth-stencil and stencil sides: the unpacked span holds one or
// two elements; only pairs of the same kind convert.
bool chooseDepthStencil(StageList& list, PixelImage* image, const FormatDesc& s, const FormatDesc& d,
                        bool integerSource, const PixelPipelineRequest* request) {
    const uint32_t srcBase = s.baseFormat, dstBase = d.baseFormat, dstType = typeCode(d);
    // Depth scale and bias, index shift, offset and map, right after the
    // unpack.
    const bool depthTransfer = request->primaryTransfer, indexTransfer = request->indexTransfer;
    if (srcBase == GL_DEPTH_COMPONENT && depthTransfer && !integerSource) list.add(transferDepth);
    if (srcBase == GL_STENCIL_INDEX && indexTransfer) list.add(transferStencil);
    if (srcBase == GL_DEPTH_STENCIL && (depthTransfer || indexTransfer))
        list.add(depthTransfer ? (indexTransfer ? transferDepthStencilBoth : transferDepthStencilDepth)
                               : transferDepthStencilIndex);
    // The stencil of a depth-stencil source is read on its own too.
    if (srcBase == GL_DEPTH_STENCIL && dstBase == GL_STENCIL_INDEX) {
        const PixelStage pack = choosePackInteger(dstType, false);
        if (!pack) return false;
        image->dstElements = 1;
        list.add(stageStencilOfPairs);
        list.add(pack);
        return true;
    }
    if (srcBase == GL_STENCIL_INDEX || dstBase == GL_STENCIL_INDEX) {
        if (srcBase != dstBase || !integerSource) return false;
        image->dstElements = 1;
        list.add(choosePackInteger(dstType, image->signedSource));
        return true;
    }
    const bool pairs = srcBase == GL_DEPTH_STENCIL;
    if (dstBase == GL_DEPTH_STENCIL) {
        image->dstElements = 2;
        if (dstType == GL_UNSIGNED_INT_24_8) {
            list.add(pairs ? stagePackDepth24Stencil8 : stagePackDepth24NoStencil);
            return true;
        }
        if (dstType == GL_FLOAT_32_UNSIGNED_INT_24_8_REV && pairs) {
            list.add(stagePackDepth32FStencil8);
            return true;
        }
        return false;
    }
    if (dstBase != GL_DEPTH_COMPONENT) return false;
    image->dstElements = 1;
    switch (dstType) {
    case kTypeDepth24Low: list.add(pairs ? stagePackDepth24LowFromPairs : stagePackDepth24Low); return true;
    case kTypeDepth24High: list.add(pairs ? stagePackDepth24HighFromPairs : stagePackDepth24High); return true;
    default: break;
    }
    if (pairs) list.add(chooseSelectComponents(GL_DEPTH_COMPONENT, true, false, nullptr));
    if (dstType == GL_FLOAT) return true;
    int32_t unused = 0;
    const PixelStage pack = normalizedPack(dstType, &unused);
    if (!pack || packedLayout(dstType)) return false;
    list.add(pack);
    return true;
}

// `blocks`: the write side is block-compressed; its byte pack and
// compressor (or BC6H store) take the place of the pack by type.
bool chooseColor(StageList& list, PixelImage* image, int32_t kind, const FormatDesc& s, const FormatDesc& d,
                 bool integerSource, bool integerDest, const CompressedDestStages* blocks = nullptr,
                 bool clampRead = false, GLContext* context = nullptr, const PixelPipelineRequest* request = nullptr,
                 bool* sink = nullptr) {
    const uint32_t srcBase = s.baseFormat, dstBase = d.baseFormat, dstType = typeCode(d);
    // The colour transfer's converter takes the place of the expansion to
    // RGBA (an intensity source keeps its plain expansion).
    const PixelStage transfer =
        request && request->primaryTransfer && !integerSource ? chooseTransferToRgba(srcBase) : nullptr;
    // An RGB image kept with a padding element reads its alpha as 1.
    if (transfer)
        list.add(transfer);
    else if (srcBase == kBaseRgbx || srcBase == kBaseRgbxReversed)
        list.add(chooseBaseExpand(GL_RGB, integerSource));
    else if (!rgbaOrdered(srcBase)) {
        const PixelStage expand = chooseExpandToRgba(srcBase, integerSource);
        if (!expand) return false;
        list.add(expand);
    }
    // An imaging table's own scale and bias while it is loaded.
    if (image->tableScaleBiasActive && !integerSource) list.add(stageTableScaleBiasRgba);
    if (request && request->imaging && context && !integerSource) {
        if (!pixelChooseImagingStages(context, image, sink)) return false;
        // Nothing is stored behind a sink.
        if (*sink) return true;
    }
    // A framebuffer object's luminance, luminance-alpha or intensity
    // colour buffer is read as a texture image is: its value in red.
    const PixelStage remap =
        image->readback || image->readAttachment
            ? chooseReadBackRemap(image->readback && image->textureLuminance ? image->textureLuminance : srcBase,
                                  integerSource)
            : nullptr;
    if (remap) list.add(remap);
    // The remapped pixel is already the RGBA the read sees: spreading its
    // red into green and blue again would count a luminance three times in
    // the luminance sum of a read.
    if (!remap && componentCount(s) < componentCount(d))
        if (const PixelStage expand = chooseBaseExpand(dstBase, integerDest)) list.add(expand);
    int32_t elements = 4;
    PixelStage select = nullptr;
    if (!rgbaOrdered(dstBase)) {
        select = chooseSelectComponents(dstBase, false, kind == kPixelTransferRead && !integerDest, &elements);
        if (!select) return false;
    }
    image->dstElements = elements;
    if (blocks) {
        if (select) list.add(select);
        if (blocks->pack) list.add(blocks->pack);
        list.add(blocks->compress);
        return true;
    }
    PixelStage pack = nullptr;
    if (integerDest) {
        pack = choosePackInteger(dstType, image->signedSource);
        if (!pack) return false;
    } else if (dstType == GL_UNSIGNED_INT_10F_11F_11F_REV || dstType == GL_UNSIGNED_INT_5_9_9_9_REV) {
        pack = dstType == GL_UNSIGNED_INT_5_9_9_9_REV ? stagePackRGB9E5 : stagePackR11G11B10F;
    } else if (dstType != GL_FLOAT) {
        pack = normalizedPack(dstType, &elements);
        if (!pack) return false;
    }
    if (select) list.add(select);
    if (integerSource && !integerDest) list.add(image->signedSource ? stageSignedIntToFloat : stageIntToFloat);
    // The packed normalised stages neither clamp nor round.
    if (!integerDest && packedLayout(dstType)) list.add(clampDst01);
    if (clampRead && !integerDest && (dstType == GL_FLOAT || dstType == GL_HALF_FLOAT)) list.add(clampDst01);
    image->dstElements = elements;
    if (pack) list.add(pack);
    return true;
}

// A conversion with a block-compressed side runs in steps of four pixel
// rows: one block row of the compressed side, four rows of the other. A
// compressed source is decoded (and normalised) first; an uncompressed
// source's unpack reads its four rows into one strip; a compressed
// destination ends with its byte pack and compressor; an
// uncompressed destination whose rows are not back to back gets the four
// rows placed last.
bool chooseBlocks(StageList& list, PixelImage* image, int32_t kind, const FormatDesc& s, const FormatDesc& d) {
    const bool srcBlocks = s.compression != kCompressionNone, dstBlocks = d.compression != kCompressionNone;
    if (int64_t(image->width) * 4 > INT32_MAX) return false;
    if (srcBlocks && dstBlocks && image->srcFormat == image->dstFormat) {
        // Block rows copied as they are.
        image->pixelsPerCall = (image->width + 3) / 4;
        return true;
    }
    CompressedSourceStages source{};
    CompressedDestStages dest{};
    if (srcBlocks && !chooseCompressedSource(image->srcFormat, &source)) return false;
    if (dstBlocks && !chooseCompressedDest(image->dstFormat, &dest)) return false;
    if ((!srcBlocks && (integerPath(s) || depthOrStencil(s.baseFormat) || image->srcPixelSize <= 0)) ||
        (!dstBlocks && (integerPath(d) || depthOrStencil(d.baseFormat) || image->dstPixelSize <= 0)))
        return false;
    image->pixelsPerCall = image->width * 4;
    image->srcBlockRows = srcBlocks ? 1 : 4;
    image->dstBlockRows = dstBlocks ? 1 : 4;
    if (srcBlocks) {
        list.add(source.decode);
        if (source.normalize) list.add(source.normalize);
        image->srcElements = source.elements;
    } else {
        // The unpack reads the step's rows at the source's pitch itself (a
        // float source is gathered); a swap would have to run before it.
        if (image->srcStore.swapBytes && image->srcElementSize > 1) return false;
        const uint32_t srcType = typeCode(s);
        int32_t elements = image->srcElements;
        if (srcType == GL_FLOAT) {
            list.add(gatherFloatRows);
        } else {
            const PixelStage unpack = chooseUnpackNormalized(srcType, &elements);
            if (!unpack) return false;
            list.add(unpack);
        }
    }
    if (!chooseColor(list, image, kind, s, d, false, false, dstBlocks ? &dest : nullptr)) return false;
    if (!dstBlocks) {
        if (image->dstStore.swapBytes && image->dstElementSize > 1) list.add(swapStage(image->dstElementSize, true));
        if (image->dstRowStride != int64_t(image->width) * image->dstPixelSize) list.add(scatterBlockRows);
    }
    return true;
}

// A colour-index bitmap in memory (a texture image given as GL_COLOR_INDEX
// and GL_BITMAP): the source side's chooser unpacks the bits and turns each
// index into RGBA through the index shift, offset and maps; the rows are then
// packed as RGBA floats into the destination. Only normalized and float
// colour destinations take it.
bool chooseBitmapSource(GLContext* context, PixelImage* image, int32_t kind, PixelPipelineRequest* request) {
    constexpr FormatIndex kFormatRgbaFloat = 165;
    if (!context || image->dstFormat >= kFormatEmpty) return false;
    const FormatDesc& d = formatDesc(image->dstFormat);
    if (d.compression != kCompressionNone || integerPath(d) || depthOrStencil(d.baseFormat)) return false;
    choose_unpack_by_type(image, request);
    if (image->stageCount == 0) return false;
    StageList list{image};
    // The index maps give the colour: no colour transfer or imaging follows.
    PixelPipelineRequest rgba = *request;
    rgba.primaryTransfer = rgba.imaging = 0;
    bool sink = false;
    if (!chooseColor(list, image, kind, formatDesc(kFormatRgbaFloat), d, false, false, nullptr, false, context, &rgba,
                     &sink))
        return false;
    if (image->dstStore.swapBytes && image->dstElementSize > 1) list.add(swapStage(image->dstElementSize, true));
    for (int32_t i = 0; i < image->stageCount; ++i)
        if (!image->stages[i]) return false;
    return !list.full;
}

}  // namespace

bool choosePixelPipelineGeneral(GLContext* context, PixelImage* image, PixelPipelineRequest* request) {
    const int32_t kind = int32_t(request->transferKind);
    image->stageCount = 0;
    image->signedSource = 0;
    image->pixelsPerCall = image->width;
    image->srcBlockRows = image->dstBlockRows = 1;
    if (image->srcFormat == kFormatEmpty) return chooseBitmapSource(context, image, kind, request);
    const bool bitmapSource = false;
    if (image->srcFormat >= kFormatEmpty || image->dstFormat >= kFormatEmpty) return false;
    const FormatDesc& s = formatDesc(image->srcFormat);
    const FormatDesc& d = formatDesc(image->dstFormat);
    if (s.compression != kCompressionNone || d.compression != kCompressionNone) {
        StageList list{image};
        if (!chooseBlocks(list, image, kind, s, d) || list.full) return false;
        for (int32_t i = 0; i < image->stageCount; ++i)
            if (!image->stages[i]) return false;
        return true;
    }
    const bool srcSwap = image->srcStore.swapBytes && image->srcElementSize > 1;
    const bool dstSwap = image->dstStore.swapBytes && image->dstElementSize > 1;
    // The same format on both sides: rows are copied, or swapped where one
    // side swaps.
    StageList list{image};
    // A read clamp of a float read buffer is per-pixel work too.
    const bool perPixelWork = image->tableScaleBiasActive || request->primaryTransfer || request->indexTransfer ||
                              request->imaging || (kind == kPixelTransferRead && request->clamp);
    if (image->srcFormat == image->dstFormat && !perPixelWork) {
        if (srcSwap != dstSwap) list.add(swapStage(srcSwap ? image->srcElementSize : image->dstElementSize, dstSwap));
        return image->stageCount == 0 || image->stages[0];
    }
    if (srcSwap) list.add(swapStage(image->srcElementSize, false));
    const bool integerSource = integerPath(s) || bitmapSource;
    const bool integerDest = integerPath(d);
    // The stencil of depth-stencil pairs is written as integer indexes.
    const bool stencilOfPairs = s.baseFormat == GL_DEPTH_STENCIL && d.baseFormat == GL_STENCIL_INDEX;
    if (integerSource != integerDest && !stencilOfPairs &&
        !(integerSource && kind == kPixelTransferRead && !bitmapSource))
        return false;
    const uint32_t srcType = bitmapSource ? uint32_t(GL_BITMAP) : typeCode(s);
    int32_t elements = image->srcElements;
    if (integerSource) {
        const PixelStage unpack = chooseUnpackInteger(srcType, &elements);
        if (!unpack) return false;
        list.add(unpack);
        image->signedSource = srcType == GL_BYTE || srcType == GL_SHORT || srcType == GL_INT;
        request->signedSource = image->signedSource;
    } else if (srcType != GL_FLOAT) {
        const PixelStage unpack = chooseUnpackNormalized(srcType, &elements);
        if (!unpack) return false;
        list.add(unpack);
    }
    const bool depthStencil = depthOrStencil(s.baseFormat) || depthOrStencil(d.baseFormat);
    bool sink = false;
    if (!(depthStencil ? chooseDepthStencil(list, image, s, d, integerSource, request)
                       : chooseColor(list, image, kind, s, d, integerSource, integerDest, nullptr,
                                     kind == kPixelTransferRead && request->clamp, context, request, &sink)))
        return false;
    if (dstSwap && !sink) list.add(swapStage(image->dstElementSize, true));
    for (int32_t i = 0; i < image->stageCount; ++i)
        if (!image->stages[i]) return false;
    if (list.full) return false;
    return true;
}
