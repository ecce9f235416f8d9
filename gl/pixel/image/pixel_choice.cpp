// The choice of a conversion's stages. The build first records its
// decisions (byte swaps, alignment, per-type and per-format work, clamp,
// zoom, the transfer in force) in the request, then tries the fast path of
// its transfer kind: one stage (or none) for uploads between the byte and
// bit-field layouts of the fast tables, and for reads of 8-bit colour
// copies. Anything else takes the general pipeline.
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/imaging/imaging_stages.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/stages/packed_layouts.h"
#include "gl/pixel/stages/fast_convert.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/imaging_state.h"

static_assert(std::has_unique_object_representations_v<PixelReadChoiceKey>,
              "a read's choice key has no padding: keys compare byte for byte");

namespace {

constexpr uint32_t kHalfFloatOes = 0x8D61;  // GL ES's half-float type

constexpr FormatIndex kFormatRgb8 = 0;
constexpr FormatIndex kFormatRgba8 = 146;
constexpr FormatIndex kFormatBgra8 = 175;
constexpr FormatIndex kFormatRgba8888 = 204;
constexpr FormatIndex kFormatBgra8888 = 193;
constexpr FormatIndex kFormatSrgba8 = 170;
constexpr FormatIndex kFormatRgba1010102 = 140;

bool known(FormatIndex f) { return f < kFormatEmpty; }

bool bitmapFormat(FormatIndex f) { return f == kFormatEmpty || (known(f) && formatDesc(f).elementType == GL_BITMAP); }

// The base format a side is judged by; the colour-index bitmap counts as
// GL_COLOR_INDEX.
uint32_t baseOf(FormatIndex f) {
    if (f == kFormatEmpty) return GL_COLOR_INDEX;
    return known(f) ? formatDesc(f).baseFormat : 0;
}

uint32_t typeOf(FormatIndex f) { return known(f) ? formatDesc(f).elementType : 0; }

bool compressedFormat(FormatIndex f) { return known(f) && formatDesc(f).compression != kCompressionNone; }

bool colorBase(uint32_t base) {
    return (base >= GL_RED && base <= GL_LUMINANCE_ALPHA) || base == GL_ABGR_EXT || base == GL_INTENSITY ||
           base == GL_BGR || base == GL_BGRA || base == GL_RG;
}

bool normalized(const FormatChannel& c, uint32_t type) { return c.bits && c.type == type; }

bool anyChannelOfType(FormatIndex f, uint32_t type) {
    if (!known(f)) return false;
    const FormatDesc& d = formatDesc(f);
    return normalized(d.red, type) || normalized(d.green, type) || normalized(d.blue, type) ||
           normalized(d.alpha, type) || normalized(d.luminance, type) || normalized(d.intensity, type) ||
           normalized(d.depth, type);
}

int32_t elementsPerPixel(FormatIndex f) { return known(f) ? int32_t(formatDesc(f).elementsPerPixel) : 0; }

bool misaligned(const void* data, int32_t alignment, FormatIndex f) {
    if (bitmapFormat(f) || alignment <= 1) return false;
    return uintptr_t(data) % uint32_t(alignment) != 0;
}

// The float-colour flag of a framebuffer: a framebuffer object's own, the
// window system's none (its visuals have fixed-point colour).
uint8_t framebufferFloat(const void* framebuffer) {
    const auto* fb = static_cast<const FramebufferObject*>(framebuffer);
    return fb && fb->head.name != 0 ? fb->floatAttachment : 0;
}

// Rule R of the clamp: whether a value range limits the destination.
uint8_t clampRule(const PixelImage* image, const PixelPipelineRequest& r) {
    if (r.dstInteger) return 0;
    const uint32_t type = typeOf(image->dstFormat);
    const bool floatType = type == GL_FLOAT || type == GL_HALF_FLOAT || type == kHalfFloatOes ||
                           type == GL_UNSIGNED_INT_10F_11F_11F_REV || type == GL_UNSIGNED_INT_5_9_9_9_REV ||
                           type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
    if (floatType && (r.transferKind == kPixelTransferCopyTex || r.transferKind == kPixelTransferSimple)) return 0;
    return r.dstKind != kPixelSideFramebuffer ? 1 : 0;
}

uint8_t chooseClamp(const PixelImage* image, const PixelPipelineRequest& r, const PixelPathDerived* derived) {
    if (!image->clampToDest) return 0;
    if (image->dstFormat == kFormatEmpty)
        return r.primaryTransfer || r.imaging || !r.unpackTypes ? clampRule(image, r) : 0;
    const uint32_t base = baseOf(image->dstFormat);
    if (base == GL_DEPTH_STENCIL) return 0;
    if (base == GL_DEPTH_COMPONENT)
        return (derived && derived->depthTransferActive) || !r.unpackTypes ? clampRule(image, r) : 0;
    if (r.primaryTransfer || r.imaging) return base == GL_STENCIL_INDEX ? 0 : clampRule(image, r);
    if (r.unpackTypes) return 0;
    return base == GL_STENCIL_INDEX ? 0 : clampRule(image, r);
}

// The read clamp of GL_CLAMP_READ_COLOR for colour destinations.
uint8_t readClamp(const GLContext* context, const PixelImage* image, uint8_t clamp) {
    const uint32_t base = baseOf(image->dstFormat);
    if (image->dstFormat != kFormatEmpty &&
        (base == GL_STENCIL_INDEX || base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL))
        return clamp;
    const uint32_t state = context ? context->state.colorBuffer.clampReadColor : GL_FIXED_ONLY;
    if (state == GL_FIXED_ONLY)
        return anyChannelOfType(image->srcFormat, GL_UNSIGNED_NORMALIZED) ||
                       anyChannelOfType(image->srcFormat, GL_SIGNED_NORMALIZED)
                   ? 1
                   : 0;
    return state != GL_FALSE ? 1 : 0;
}

void fillRequest(GLContext* context, PixelImage* image, PixelPipelineRequest& r) {
    const PixelPathDerived* derived = context ? pixelPathDerivedOf(context) : nullptr;
    r.srcSwap = image->srcStore.swapBytes && image->srcElementSize > 1;
    r.dstSwap = image->dstStore.swapBytes && image->dstElementSize > 1;
    r.srcInteger = pixelFormatSkipsTransfer(image->srcFormat) && image->srcFormat != kFormatEmpty;
    r.dstInteger = pixelFormatSkipsTransfer(image->dstFormat) && image->dstFormat != kFormatEmpty;
    r.readFloat = context ? framebufferFloat(context->readFramebuffer) : 0;
    r.drawFloat = context ? framebufferFloat(context->drawFramebuffer) : 0;
    r.srcMisaligned = misaligned(image->srcData, image->srcStore.alignment, image->srcFormat);
    r.dstMisaligned = misaligned(image->dstData, image->dstStore.alignment, image->dstFormat);
    const float zoomX = context ? context->state.pixelMode.zoomX : 1.0f;
    const bool drawing = r.dstKind == kPixelSideFramebuffer;
    r.zoomWithinUnit = !drawing || (zoomX >= -1.0f && zoomX <= 1.0f);
    r.zoomAtLeastUnit = !drawing || zoomX <= -1.0f || zoomX >= 1.0f;
    r.shrinkX = drawing && zoomX > -1.0f && zoomX < 1.0f && !bitmapFormat(image->srcFormat);

    const uint32_t srcType = typeOf(image->srcFormat), dstType = typeOf(image->dstFormat);
    // Float rows are already what the later stages take, but for stencil
    // indices, which they take as integers.
    const uint32_t srcBase = baseOf(image->srcFormat), dstBase = baseOf(image->dstFormat);
    if ((srcType == GL_FLOAT && srcBase != GL_STENCIL_INDEX) || image->rawElements)
        r.unpackTypes = 0;
    else
        r.unpackTypes = r.transferKind == kPixelTransferSimple || !bitmapFormat(image->dstFormat);
    r.packTypes = !((r.srcInteger && r.dstInteger) || dstType == GL_FLOAT || image->rawElements ||
                    (r.transferKind != kPixelTransferSimple && bitmapFormat(image->dstFormat)));

    r.primaryTransfer = r.indexTransfer = r.imaging = 0;
    // A texture read back into memory is not processed by pixel transfer.
    const bool textureReadBack = r.transferKind == kPixelTransferSimple && image->readback;
    if (image->applyTransfer && derived && !textureReadBack) {
        const uint32_t base = baseOf(image->srcFormat);
        if (base == GL_COLOR_INDEX) {
            r.primaryTransfer = derived->depthTransferActive;
            r.indexTransfer = derived->indexTransferActive;
        } else if (base == GL_STENCIL_INDEX) {
            r.indexTransfer = derived->indexTransferActive;
        } else if (base == GL_DEPTH_COMPONENT) {
            r.primaryTransfer = derived->depthTransferActive;
        } else if (colorBase(base)) {
            r.primaryTransfer = derived->colorTransferActive;
            r.imaging = (derived->imagingOps & kImagingOpsColor) != 0;
        } else if (base == GL_DEPTH_STENCIL) {
            r.primaryTransfer = derived->depthTransferActive;
            r.indexTransfer = derived->indexTransferActive;
        }
    }
    if (r.primaryTransfer || r.indexTransfer)
        r.unpackFormats = 1;
    else
        r.unpackFormats = !(image->srcFormat == image->dstFormat || (srcBase == GL_LUMINANCE && dstBase == GL_RED) ||
                            (srcBase == GL_RED && dstBase == GL_LUMINANCE));
    r.packFormats = r.unpackFormats;
    r.expand =
        image->srcFormat != image->dstFormat && elementsPerPixel(image->dstFormat) > elementsPerPixel(image->srcFormat);
    r.clamp = chooseClamp(image, r, derived);
    if (r.transferKind == kPixelTransferRead) r.clamp = readClamp(context, image, r.clamp);
}

struct Appender {
    PixelImage* image;
    bool add(PixelStage stage) {
        if (!stage) return true;
        if (image->stageCount >= kPixelFinalStage) return false;
        image->stages[image->stageCount++] = stage;
        return true;
    }
};

// The swaps that end a fast path; the sides' swap flags are cleared so no
// later layout swaps again.
bool fastTail(PixelImage* image, const PixelPipelineRequest& r) {
    Appender list{image};
    if (r.srcSwap) {
        if (!list.add(image->srcElementSize == 2 ? byteSwap16 : byteSwap32)) return false;
        image->srcStore.swapBytes = 0;
    }
    if (r.dstSwap) {
        if (!list.add(image->dstElementSize == 2 ? byteSwap16Dest : byteSwap32Dest)) return false;
        image->dstStore.swapBytes = 0;
    }
    return true;
}

// Texture uploads and the like: one table stage between layouts that need
// no per-component work.
bool uploadFastPath(PixelImage* image, const PixelPipelineRequest& r) {
    if (r.primaryTransfer || r.indexTransfer || r.imaging || r.srcMisaligned || r.dstMisaligned || r.clamp ||
        image->tableScaleBiasActive)
        return false;
    // A luminance level kept in an RGBA format reads back as its red alone
    // (the general pipeline's remap); the table stages take every channel.
    if (image->readback && image->textureLuminance) return false;
    Appender list{image};
    if (image->srcFormat == image->dstFormat) {
        // Equal block-compressed formats copy their block rows without a
        // stage (the general pipeline's block handling).
        if (compressedFormat(image->srcFormat)) return false;
        return list.add(stageCopySameFormat) && fastTail(image, r);
    }
    if (r.srcSwap) return false;
    if (compressedFormat(image->srcFormat)) return false;
    if (compressedFormat(image->dstFormat)) {
        // The compressors read four source rows themselves; a row narrower
        // than the source's rows is gathered first. Four rows must fit one
        // step's pixel count.
        if (int64_t(image->width) * 4 > INT32_MAX) return false;
        image->srcBlockRows = 4;
        image->dstBlockRows = 1;
        image->pixelsPerCall = image->width * 4;
        if (image->width < image->srcStore.rowLength && !list.add(gatherBlockRows)) return false;
    }
    if (r.expand) {
        const FastConvertRecord* widen =
            fastConvertFind(fastWideningTable, kFastWideningRecords, image->srcFormat, image->dstFormat);
        if (!widen || !list.add(widen->convert)) return false;
    }
    const FastConvertRecord* convert =
        fastConvertFind(fastConvertTable, kFastConvertRecords, image->srcFormat, image->dstFormat);
    if (!convert || !list.add(convert->convert)) return false;
    return fastTail(image, r);
}

bool rgbaOrderBytes(FormatIndex f) {
    return f == kFormatRgba8 || f == kFormatBgra8 || f == kFormatRgba8888 || f == kFormatBgra8888;
}

// Reads of the read-back copy: its 8-bit layouts reordered by one stage.
bool readFastPath(PixelImage* image, const PixelPipelineRequest& r) {
    if (r.shrinkX || r.primaryTransfer || r.indexTransfer || r.imaging || r.srcMisaligned || r.dstMisaligned)
        return false;
    const FormatIndex copy = image->readData ? image->readFormat : image->srcFormat;
    // The read clamp of a normalised buffer (GL_FIXED_ONLY) leaves every
    // unsigned normalised byte read into unsigned normalised bytes as it
    // was: those reorderings take their one stage under it too.
    const bool bytes = copy == image->srcFormat && rgbaOrderBytes(copy) &&
                       (rgbaOrderBytes(image->dstFormat) || image->dstFormat == kFormatRgb8);
    if (r.clamp && !bytes) return false;
    const uint32_t copyBase = baseOf(copy);
    // Depth read as unsigned integers, the depth alone.
    if (image->dstFormat == kFormatDepth32 && copy == image->srcFormat) {
        Appender list{image};
        const PixelStage depth = readDepthToUint32Of(copy);
        return depth && list.add(depth) && fastTail(image, r);
    }
    if (copy == kFormatEmpty || copyBase == GL_COLOR_INDEX || copyBase == GL_STENCIL_INDEX ||
        copyBase == GL_DEPTH_STENCIL)
        return false;
    if (copy != image->srcFormat) return false;
    Appender list{image};
    const FormatIndex dst = image->dstFormat;
    bool applies = false;
    if (rgbaOrderBytes(dst) && rgbaOrderBytes(copy)) {
        // The byte order of the copy to the byte order asked for (none for
        // the same order).
        applies = list.add(fastConverterOf(copy, dst));
    } else if (dst == kFormatRgb8 && (copy == kFormatRgba8 || copy == kFormatBgra8)) {
        applies = list.add(copy == kFormatRgba8 ? readRgba8ToRgb8 : readBgra8ToRgb8);
    } else if (dst == kFormatRgba32f && image->readStorageFormat == kFormatSrgba8 &&
               image->readAttachment == GL_RENDERBUFFER) {
        applies = list.add(readSrgbToLinearFloat);
    } else if (dst == kFormatRgba1010102 && (copy == kFormatRgba1010102 || copy == kFormatRgb10A2)) {
        applies = list.add(fastConverterOf(copy, dst));
    }
    return applies && fastTail(image, r);
}

// The type word the per-type unpack is chosen by (the private code of the
// 4-bit luminance-alpha layout included).
uint32_t unpackTypeOf(FormatIndex f) {
    const FormatDesc& d = formatDesc(f);
    if (d.baseFormat == GL_LUMINANCE_ALPHA && d.bitsPerPixel == 8 && d.elementsPerPixel == 1)
        return kTypeLuminance4Alpha4;
    return d.elementType;
}

// DrawPixels of RGB or RGBA bytes into a visual of 8-bit red, green and
// blue: no per-pixel arithmetic; the byte span writer looks each byte up in
// the active tables (the colour transfer's byte tables, else the visual's
// channel tables). Only a shrinking zoom needs a stage (the pixels the zoom
// keeps).
bool drawBytesFastPath(GLContext* context, PixelImage* image, const PixelPipelineRequest& r) {
    if (!context || r.imaging || !known(image->srcFormat)) return false;
    const FormatDesc& d = formatDesc(image->srcFormat);
    const bool rgb = d.baseFormat == GL_RGB && d.elementsPerPixel == 3;
    const bool rgba = d.baseFormat == GL_RGBA && d.elementsPerPixel == 4;
    if (d.elementType != GL_UNSIGNED_BYTE || (!rgb && !rgba)) return false;
    // The tables are the window's: a framebuffer object's colour buffer
    // has channels of its own, which the general stages scale to.
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (fb && fb->head.name != 0) return false;
    const VisualConfig& visual = context->drawDrawable ? context->drawDrawable->visual : context->visual;
    if (visual.redBits != 8 || visual.greenBits != 8 || visual.blueBits != 8) return false;
    PixelPathDerived* derived = pixelPathDerivedOf(context);
    const PixelSpanWriters* writers = pixelSpanWritersOf(context);
    if (!derived || !writers) return false;
    if (r.primaryTransfer && !derived->byteLutValid) buildTransferByteLut(context);
    float* const* tables = r.primaryTransfer ? derived->byteLut : derived->channelLut;
    if ((r.primaryTransfer && !derived->byteLutValid) || !tables[0] || !tables[1] || !tables[2] || !tables[3])
        return false;
    const int v = r.zoomWithinUnit ? 1 : 0;
    const PixelStage writer = r.primaryTransfer ? (rgb ? writers->byteRgbTransfer[v] : writers->byteRgbaTransfer[v])
                                                : (rgb ? writers->byteRgb[v] : writers->byteRgba[v]);
    if (!writer) return false;
    Appender list{image};
    if (!(image->srcPlain && r.zoomAtLeastUnit)) list.add(rgb ? drawCopyZoomed24 : drawCopyZoomed32);
    for (int c = 0; c < 4; ++c) derived->activeByteLut[c] = tables[c];
    image->stages[kPixelFinalStage] = writer;
    return true;
}

// Framebuffer destinations: the byte fast path, else the source side's
// stages, a clamp, the span writer.
bool chooseDrawPipeline(GLContext* context, PixelImage* image, PixelPipelineRequest* request) {
    if (request->transferKind == kPixelTransferDraw && request->srcKind == kPixelSideMemory &&
        drawBytesFastPath(context, image, *request))
        return true;
    if (request->srcKind == kPixelSideMemory) choose_unpack_by_type(image, request);
    if (request->imaging && context) {
        bool sink = false;
        if (!pixelChooseImagingStages(context, image, &sink)) return false;
        if (sink) {
            // Nothing reaches the framebuffer behind a sink.
            image->stages[kPixelFinalStage] = pixelStageNop;
            return true;
        }
    }
    chooseSpanWriter(context, image, request);
    for (int32_t i = 0; i < image->stageCount; ++i)
        if (!image->stages[i]) return false;
    return image->stageCount < kPixelFinalStage;
}

}  // namespace

void choose_unpack_by_type(PixelImage* image, PixelPipelineRequest* request) {
    PixelPipelineRequest& r = *request;
    Appender list{image};
    const FormatIndex f = image->srcFormat;
    const bool bitmap = bitmapFormat(f);
    if (!bitmap && !known(f)) return;
    if (!bitmap) {
        const int32_t e = image->srcElementSize;
        if (r.srcSwap)
            list.add(r.shrinkX ? (e == 2 ? byteSwap16Zoomed : byteSwap32Zoomed) : (e == 2 ? byteSwap16 : byteSwap32));
        else if (r.shrinkX)
            list.add(e == 1 ? copyZoomed8 : e == 2 ? copyZoomed16 : copyZoomed32);
    }
    const uint32_t base = baseOf(f);
    const bool integerFamily =
        bitmap || base == GL_COLOR_INDEX || base == GL_STENCIL_INDEX || pixelFormatSkipsTransfer(f);
    if (r.unpackTypes) {
        int32_t elements = image->srcElements;
        if (bitmap) {
            list.add(r.zoomAtLeastUnit ? unpackBitmap : unpackBitmapZoomed);
            elements = 1;
        } else if (integerFamily) {
            const uint32_t type = typeOf(f);
            list.add(chooseUnpackInteger(type, &elements));
            if (type == GL_BYTE || type == GL_SHORT || type == GL_INT) r.signedSource = image->signedSource = 1;
        } else if (typeOf(f) != GL_FLOAT) {
            list.add(chooseUnpackNormalized(unpackTypeOf(f), &elements));
        }
        image->srcElements = elements;
    }
    // Colour indices always go through the index maps; depth values take
    // their scale and bias, stencil indices their shift, offset and map.
    if (image->colorIndexRows) {
        list.add(transferColorIndexIntegers);
        return;
    }
    if (base == GL_COLOR_INDEX) {
        if (r.unpackFormats) list.add(transferColorIndex);
        return;
    }
    if (base == GL_DEPTH_COMPONENT && r.primaryTransfer) list.add(transferDepth);
    if (base == GL_STENCIL_INDEX && r.indexTransfer) list.add(transferStencil);
    if (base == GL_DEPTH_STENCIL && (r.primaryTransfer || r.indexTransfer))
        list.add(r.primaryTransfer ? (r.indexTransfer ? transferDepthStencilBoth : transferDepthStencilDepth)
                                   : transferDepthStencilIndex);
    // The colour transfer's converter replaces the expansion to RGBA (an
    // intensity source keeps its plain expansion).
    const PixelStage transfer = r.primaryTransfer && !integerFamily ? chooseTransferToRgba(base) : nullptr;
    if (transfer) list.add(transfer);
    // The colour span writers take four components a pixel, even when the
    // source's format is the destination's (a GL_RED float row).
    else if (!bitmap && base != GL_RGBA && base != GL_RGBA_INTEGER && colorBase(base))
        list.add(chooseExpandToRgba(base, integerFamily));
}

void chooseSpanWriter(GLContext* context, PixelImage* image, PixelPipelineRequest* request) {
    Appender list{image};
    if (request->clamp) list.add(clampDst01);
    const PixelSpanWriters* writers = context ? pixelSpanWritersOf(context) : nullptr;
    const int v = request->zoomWithinUnit ? 1 : 0;
    image->stages[kPixelFinalStage] = nullptr;
    if (!writers || image->dstFormat == kFormatEmpty || !known(image->dstFormat)) return;
    const uint32_t base = baseOf(image->dstFormat);
    PixelStage writer = nullptr;
    if (colorBase(base) || base == GL_RGBA_INTEGER)
        writer = writers->color[v];
    else if (base == GL_DEPTH_COMPONENT)
        writer = writers->depth[v];
    else if (base == GL_STENCIL_INDEX)
        writer = writers->stencil[v];
    else if (base == GL_DEPTH_STENCIL)
        writer = writers->depthStencil[v];
    image->stages[kPixelFinalStage] = writer;
}

bool pixelScaleBiasActive(const float* scales, const float* biases) {
    for (int c = 0; c < 4; ++c)
        if (scales[c] != 1.0f || biases[c] != 0.0f) return true;
    return false;
}

void pixelPathDeriveState(GLContext* context) {
    PixelPathDerived* d = pixelPathDerivedOf(context);
    if (!d) return;
    const PixelModeState& p = context->state.pixelMode;
    d->indexLutValid = 0;
    d->indexTransferActive = p.mapStencil || p.indexShift != 0 || p.indexOffset != 0;
    d->depthTransferActive = p.depthScale != 1.0f || p.depthBias != 0.0f;
    const float scales[4] = {p.redScale, p.greenScale, p.blueScale, p.alphaScale};
    const float biases[4] = {p.redBias, p.greenBias, p.blueBias, p.alphaBias};
    if (p.mapColor) {
        d->colorTransferActive = 1;
        d->byteLutValid = 0;
        const float at[4] = {p.redBias, p.greenBias, p.blueBias, p.alphaScale + p.alphaBias};
        for (int c = 0; c < 4; ++c) {
            // R_TO_R .. A_TO_A are maps 6 to 9; an entry is taken unclamped.
            const PixelMap* map = pixelMap(context, uint32_t(6 + c));
            if (!map || map->size <= 0 || !map->values) {
                d->missingDefaults[c] = c == 3 ? 1.0f : 0.0f;
                continue;
            }
            float index = std::nearbyint(float(map->size - 1) * at[c] + 0.5f);
            if (!(index >= 0.0f)) index = 0.0f;
            if (index > float(map->size - 1)) index = float(map->size - 1);
            d->missingDefaults[c] = static_cast<const float*>(map->values)[int32_t(index)];
        }
    } else if (!pixelScaleBiasActive(scales, biases)) {
        d->colorTransferActive = 0;
        d->missingDefaults[0] = d->missingDefaults[1] = d->missingDefaults[2] = 0.0f;
        d->missingDefaults[3] = 1.0f;
    } else {
        d->colorTransferActive = 1;
        d->byteLutValid = 0;
        const float values[4] = {p.redBias, p.greenBias, p.blueBias, p.alphaScale + p.alphaBias};
        for (int c = 0; c < 4; ++c)
            d->missingDefaults[c] = values[c] < 0.0f ? 0.0f : values[c] > 1.0f ? 1.0f : values[c];
    }

    const EnableState& e = context->state.enables;
    const ImagingState& im = context->imaging;
    uint32_t ops = 0;
    uint8_t proxy = 0;
    auto tableInUse = [&](uint8_t enabled, uint32_t target) {
        const ColorTable* t = enabled ? getColorTableState(context, target, &proxy) : nullptr;
        return t && t->width >= 1;
    };
    if (tableInUse(e.colorTable, GL_COLOR_TABLE)) ops |= kImagingOpColorTable;
    if (tableInUse(e.postConvolutionColorTable, GL_POST_CONVOLUTION_COLOR_TABLE))
        ops |= kImagingOpPostConvolutionColorTable;
    if (tableInUse(e.postColorMatrixColorTable, GL_POST_COLOR_MATRIX_COLOR_TABLE))
        ops |= kImagingOpPostColorMatrixColorTable;
    if (e.convolution1D || e.convolution2D || e.separable2D) ops |= kImagingOpConvolution;
    if (pixelScaleBiasActive(p.postConvolutionScale, p.postConvolutionBias)) ops |= kImagingOpPostConvolutionScaleBias;
    if (const MatrixStacks* stacks = context->modules.matrixStacks) {
        const MatrixStack& colour = stacks->stacks[kMatrixColor];
        if (colour.entries && colour.entries[colour.top].type != MATRIX_IDENTITY) ops |= kImagingOpColorMatrix;
    }
    if (pixelScaleBiasActive(p.postColorMatrixScale, p.postColorMatrixBias)) ops |= kImagingOpPostColorMatrixScaleBias;
    if (e.histogram && im.histogram.width >= 1) ops |= kImagingOpHistogram;
    if (e.minmax) ops |= kImagingOpMinmax;
    d->imagingOps = ops;

    d->filter1D = nullptr;
    d->filter2D = nullptr;
    d->reduceWidth1D = d->reduceWidth2D = d->reduceHeight2D = 0;
    if (e.convolution1D) {
        const ConvolutionFilter* f = &im.convolutionFilters[0];
        d->filter1D = f;
        if (f->width > 0 && f->borderMode == GL_REDUCE) d->reduceWidth1D = 1 - f->width;
    }
    const ConvolutionFilter* f2 = e.convolution2D ? &im.convolutionFilters[1]
                                  : e.separable2D ? &im.convolutionFilters[2]
                                                  : nullptr;
    if (f2) {
        d->filter2D = f2;
        if (f2->borderMode == GL_REDUCE) {
            if (f2->width > 0) d->reduceWidth2D = 1 - f2->width;
            if (f2->height > 0) d->reduceHeight2D = 1 - f2->height;
        }
    }
}

bool pixelTransferInForce(GLContext* context) {
    pixelPathDeriveState(context);
    const PixelPathDerived* d = pixelPathDerivedOf(context);
    return d && (d->colorTransferActive || d->depthTransferActive || d->indexTransferActive ||
                 (d->imagingOps & kImagingOpsColor));
}

bool choose_pixel_pipeline(GLContext* context, PixelImage* image, PixelPipelineRequest* request) {
    PixelPipelineRequest& r = *request;
    image->stageCount = 0;
    image->transferKind = int32_t(r.transferKind);
    image->srcBlockRows = image->dstBlockRows = 1;
    image->pixelsPerCall = image->width;
    image->convFilter = nullptr;
    image->signedSource = 0;
    r.signedSource = 0;
    if (image->applyTransfer && context) pixelPathDeriveState(context);
    fillRequest(context, image, r);

    if (r.srcKind == kPixelSideMemory && r.dstKind == kPixelSideMemory) {
        if (r.transferKind == kPixelTransferSimple && uploadFastPath(image, r)) return true;
        if (r.transferKind == kPixelTransferRead && readFastPath(image, r)) return true;
        // A fast attempt that fails leaves nothing behind.
        image->stageCount = 0;
        image->srcBlockRows = image->dstBlockRows = 1;
        image->pixelsPerCall = image->width;
    }
    if (r.dstKind == kPixelSideFramebuffer) return chooseDrawPipeline(context, image, request);
    return choosePixelPipelineGeneral(context, image, request);
}

bool pixelImagingAtDefaults(const GLContext* context) {
    const EnableState& e = context->state.enables;
    if (e.convolution1D || e.convolution2D || e.separable2D || e.histogram || e.minmax || e.colorTable ||
        e.postConvolutionColorTable || e.postColorMatrixColorTable)
        return false;
    const PixelModeState& p = context->state.pixelMode;
    if (pixelScaleBiasActive(p.postConvolutionScale, p.postConvolutionBias) ||
        pixelScaleBiasActive(p.postColorMatrixScale, p.postColorMatrixBias))
        return false;
    if (const MatrixStacks* stacks = context->modules.matrixStacks) {
        const MatrixStack& colour = stacks->stacks[kMatrixColor];
        if (colour.entries && colour.entries[colour.top].type != MATRIX_IDENTITY) return false;
    }
    return true;
}

namespace {

// Whether pixel transfer and imaging are at their defaults, read from the
// state itself: the derived record then has nothing in force (no colour,
// depth or index transfer, no imaging operation, no filter), whatever was
// derived before, so a choice made under the defaults holds for any read
// under them.
bool transferAtDefaults(const GLContext* context) {
    const PixelModeState& p = context->state.pixelMode;
    const float scales[4] = {p.redScale, p.greenScale, p.blueScale, p.alphaScale};
    const float biases[4] = {p.redBias, p.greenBias, p.blueBias, p.alphaBias};
    return !p.mapColor && !p.mapStencil && p.indexShift == 0 && p.indexOffset == 0 && p.depthScale == 1.0f &&
           p.depthBias == 0.0f && !pixelScaleBiasActive(scales, biases) && pixelImagingAtDefaults(context);
}

PixelReadChoiceKey readChoiceKey(const GLContext* context, const PixelImage* image) {
    PixelReadChoiceKey k;
    k.pad = 0;
    k.dstRowStride = image->dstRowStride;
    k.srcStore = image->srcStore;
    k.dstStore = image->dstStore;
    k.srcFormat = image->srcFormat;
    k.dstFormat = image->dstFormat;
    k.readFormat = image->readFormat;
    k.readStorageFormat = image->readStorageFormat;
    k.readAttachment = image->readAttachment;
    k.hasReadData = image->readData ? 1 : 0;
    k.srcElementSize = image->srcElementSize;
    k.dstElementSize = image->dstElementSize;
    k.srcElements = image->srcElements;
    k.dstElements = image->dstElements;
    k.srcPixelSize = image->srcPixelSize;
    k.dstPixelSize = image->dstPixelSize;
    k.srcPlain = image->srcPlain;
    k.dstPlain = image->dstPlain;
    k.width = image->width;
    k.dimensions = image->dimensions;
    k.rawElements = image->rawElements;
    k.applyTransfer = image->applyTransfer;
    k.readback = image->readback;
    k.textureLuminance = image->textureLuminance;
    k.tableScaleBiasActive = image->tableScaleBiasActive;
    k.colorIndexRows = image->colorIndexRows;
    k.clampToDest = image->clampToDest;
    k.srcMisaligned = misaligned(image->srcData, image->srcStore.alignment, image->srcFormat);
    k.dstMisaligned = misaligned(image->dstData, image->dstStore.alignment, image->dstFormat);
    k.clampReadColor = context->state.colorBuffer.clampReadColor;
    k.readFloat = framebufferFloat(context->readFramebuffer);
    k.drawFloat = framebufferFloat(context->drawFramebuffer);
    std::memcpy(&k.zoomXBits, &context->state.pixelMode.zoomX, sizeof k.zoomXBits);
    return k;
}

void keepReadChoice(PixelKeptReadChoice* kept, const PixelReadChoiceKey& key, const PixelImage* image) {
    kept->key = key;
    std::memcpy(kept->stages, image->stages, sizeof kept->stages);
    kept->convFilter = image->convFilter;
    kept->stageCount = image->stageCount;
    kept->transferKind = image->transferKind;
    kept->srcBlockRows = image->srcBlockRows;
    kept->dstBlockRows = image->dstBlockRows;
    kept->pixelsPerCall = image->pixelsPerCall;
    kept->srcElements = image->srcElements;
    kept->dstElements = image->dstElements;
    kept->srcSwapBytes = image->srcStore.swapBytes;
    kept->dstSwapBytes = image->dstStore.swapBytes;
    kept->signedSource = image->signedSource;
    kept->valid = 1;
}

void restoreReadChoice(const PixelKeptReadChoice& kept, PixelImage* image) {
    std::memcpy(image->stages, kept.stages, sizeof image->stages);
    image->convFilter = kept.convFilter;
    image->stageCount = kept.stageCount;
    image->transferKind = kept.transferKind;
    image->srcBlockRows = kept.srcBlockRows;
    image->dstBlockRows = kept.dstBlockRows;
    image->pixelsPerCall = kept.pixelsPerCall;
    image->srcElements = kept.srcElements;
    image->dstElements = kept.dstElements;
    image->srcStore.swapBytes = kept.srcSwapBytes;
    image->dstStore.swapBytes = kept.dstSwapBytes;
    image->signedSource = kept.signedSource;
}

}  // namespace

bool pixelImageChoosePipeline(GLContext* context, PixelImage* image, int32_t kind) {
    PixelPipelineRequest request{};
    request.srcKind = kPixelSideMemory;
    request.dstKind = kPixelSideMemory;
    request.transferKind = uint32_t(kind);
    // Reads keep their choice: a probe loop reads the same way thousands of
    // times. Only a choice made under the transfer and imaging defaults is
    // kept or taken, as it reads nothing of the derived record.
    const bool keepable = kind == kPixelTransferRead && context && transferAtDefaults(context);
    if (!keepable) return choose_pixel_pipeline(context, image, &request);
    PixelKeptReadChoice& kept = image->keptReadChoice;
    const PixelReadChoiceKey key = readChoiceKey(context, image);
    if (kept.valid && std::memcmp(&kept.key, &key, sizeof key) == 0) {
        restoreReadChoice(kept, image);
        return true;
    }
    kept.valid = 0;
    if (!choose_pixel_pipeline(context, image, &request)) return false;
    keepReadChoice(&kept, key, image);
    return true;
}
