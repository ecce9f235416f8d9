// glDrawPixels, glReadPixels and glCopyPixels through the software table:
// the buffers of the operation are mapped around it, the rectangle is set
// up and clipped, and the rows either take one of the direct 16-bit paths
// or run through the pixel-image pipeline into the span writers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pixel_store.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_pixel_rect.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_validate.h"

namespace {

// SWRAST_DEPTH_TEST, SWRAST_TEXTURE, SWRAST_POLYGON_STIPPLE,
// SWRAST_STENCIL_TEST, the logic op, blending, a partial colour mask and
// the ownership test: any of them needs the fragment path.
constexpr uint32_t kFastPathBlockers = 0x4009BC;

bool unitOrMirror(float zoom) { return zoom == 1.0f || zoom == -1.0f; }

bool fastPathAllowed(GLContext* context, uint32_t type) {
    const SwrastContext* s = swrastOf(context);
    const PixelModeState& p = context->state.pixelMode;
    return type == GL_UNSIGNED_BYTE && !(s->features & kFastPathBlockers) && unitOrMirror(p.zoomX) &&
           unitOrMirror(p.zoomY) && !p.mapColor && p.redBias == 0 && p.greenBias == 0 && p.blueBias == 0 &&
           p.alphaBias == 0 && p.redScale == 1 && p.greenScale == 1 && p.blueScale == 1 && p.alphaScale == 1 &&
           p.indexShift == 0 && p.indexOffset == 0;
}

uint32_t accessBitsOf(uint32_t format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: return 0x20;
    case GL_DEPTH_STENCIL: return 0x60;
    case GL_STENCIL_INDEX: return 0x40;
    default: return 0;
    }
}

// The rectangle set up, clipped and laid out; false when nothing is left.
bool prepareDraw(GLContext* context, PixelImage* image, int32_t width, int32_t height, uint32_t format, uint32_t type,
                 const void* pixels) {
    pixelImageReset(image);
    pixelRectSetupDraw(context, image, width, height, format, type, pixels);
    // Rows of no known layout have no stages to convert them: the span
    // writers would read the client's bytes as floats.
    if (image->srcFormat == kFormatNone || !pixelRectClip(context, image)) return false;
    pixelImageSourceLayout(context, image);
    return true;
}

// The direct paths; true when one ran.
bool drawFast(GLContext* context, PixelImage* image, uint32_t format) {
    const SwrastContext* s = swrastOf(context);
    if (!s->drawColor || s->drawColor->bytesPerPixel != 2) return false;
    const bool dither = (s->features & SWRAST_DITHER) != 0, alphaTest = (s->features & SWRAST_ALPHA_TEST) != 0;
    const bool rgba = format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT;
    if (!dither && alphaTest && rgba) {
        swrastDrawPixelsRgbaAlphaTest16(context, image);
        return true;
    }
    if (!alphaTest && format == GL_RGB) {
        if (dither)
            swrastDrawPixelsRgbDither16(context, image);
        else
            swrastDrawPixelsRgb16(context, image);
        return true;
    }
    return false;
}

// The rows of a rectangle through the pixel-image pipeline, which ends in
// the span writers.
void runDrawPipeline(GLContext* context, PixelImage* image) {
    pixelImageSetupDraw(context, image, kPixelSideFramebuffer);
}

// The buffers one operation writes or tests: the draw colour buffer, the
// depth and stencil buffers the format names, and those the active
// fragment tests read (a colour rectangle under the depth test reads and
// writes depth). A framebuffer object without a colour buffer (draw
// buffer GL_NONE) has no colour record: its depth and stencil are still
// drawn, the fragments' colour goes nowhere.
struct DrawMaps {
    uint32_t kinds[3];
    int count;
};

DrawMaps mapsFor(GLContext* context, uint32_t format) {
    const SwrastContext* s = swrastOf(context);
    const uint32_t access = s->bufferAccess | s->testsWord;
    DrawMaps m{};
    if (s->drawColor) m.kinds[m.count++] = GL_RGBA;
    if ((access & 0x20) || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL)
        m.kinds[m.count++] = GL_DEPTH_COMPONENT;
    if ((access & 0x40) || format == GL_STENCIL_INDEX || format == GL_DEPTH_STENCIL)
        m.kinds[m.count++] = GL_STENCIL_INDEX;
    return m;
}

// What a copy writes: the draw side of mapsFor's colour rectangle, and the
// depth and stencil images a depth or stencil copy writes where they are
// not the ones it reads (those the read mapping reaches).
DrawMaps copyMapsFor(GLContext* context, uint32_t format) {
    const SwrastContext* s = swrastOf(context);
    DrawMaps m = mapsFor(context, GL_RGBA);
    auto add = [&m](uint32_t kind) {
        for (int i = 0; i < m.count; ++i)
            if (m.kinds[i] == kind) return;
        m.kinds[m.count++] = kind;
    };
    const bool depth = format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
    const bool stencil = format == GL_STENCIL_INDEX || format == GL_DEPTH_STENCIL;
    if (depth && s->buffers.depth && s->buffers.depth != s->readDepth) add(GL_DEPTH_COMPONENT);
    if (stencil && s->buffers.stencil && s->buffers.stencil != s->readStencil) add(GL_STENCIL_INDEX);
    return m;
}

// The levels a textured rectangle samples are read on the CPU: a level the
// chip holds gets its CPU copy back first (the copy is dropped once the
// chip has the level).
void readyTexturesForCpu(GLContext* context) {
    const SwrastContext* s = swrastOf(context);
    if (!(s->features & SWRAST_TEXTURE) || !context->hooks.EnsureTextureStorage) return;
    for (uint32_t u = 0; u < 8; ++u) {
        if (!(context->state.texture.enabledTextureUnitMask & (1u << u))) continue;
        const uint32_t kind = context->state.enables.unitEnables[u].enabledTarget;
        if (kind == 0 || kind > kTextureTargets) continue;
        TextureObject* texture = boundTexture(context, u, TextureTargetIndex(kind - 1));
        if (!texture) continue;
        const int32_t base = std::max(texture->params.baseLevel, 0);
        const int32_t last = std::min<int64_t>(texture->params.maxLevel, int64_t(texture->levelCount) - 1);
        for (int32_t level = base; level <= last; ++level)
            context->hooks.EnsureTextureStorage(context, texture, uint32_t(level));
    }
}

bool mapAll(GLContext* context, const DrawMaps& m) {
    for (int i = 0; i < m.count; ++i) {
        if (swrastMapRenderbuffer(context, m.kinds[i], 0)) continue;
        for (int j = i - 1; j >= 0; --j) swrastUnmapRenderbuffer(context, m.kinds[j], 0);
        return false;
    }
    return true;
}

void unmapAll(GLContext* context, const DrawMaps& m) {
    for (int i = 0; i < m.count; ++i) swrastUnmapRenderbuffer(context, m.kinds[i], 0);
}

}  // namespace

void pixelRectDrawRows(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                       const void* pixels) {
    PixelImage* image = contextPixelImage(context);
    if (!image || !prepareDraw(context, image, width, height, format, type, pixels)) return;
    runDrawPipeline(context, image);
}

void swrastDrawPixelsImpl(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                          const void* pixels) {
    SwrastContext* s = swrastOf(context);
    PixelImage* image = contextPixelImage(context);
    if (!s || !image) return;
    // The drawable's buffer set may have been replaced since the last
    // validation: bind its records and choose their functions again.
    computeScissorClipRect(context);
    swrastChooseFragmentState(context);
    const uint32_t savedAccess = s->bufferAccess;
    s->bufferAccess |= accessBitsOf(format);
    readyTexturesForCpu(context);
    const DrawMaps maps = mapsFor(context, format);
    if (!mapAll(context, maps)) {
        s->bufferAccess = savedAccess;
        return;
    }
    bool done = false;
    if (fastPathAllowed(context, type)) {
        if (!prepareDraw(context, image, width, height, format, GL_UNSIGNED_BYTE, pixels))
            done = true;
        else
            done = drawFast(context, image, format);
    }
    if (!done) pixelRectDrawRows(context, width, height, format, type, pixels);
    unmapAll(context, maps);
    s->bufferAccess = savedAccess;
}

namespace {

// The source reader of a copy: the read buffer's row trunc(srcY) from
// srcX in the form the span writers take (colour as four floats from 0 to
// 1, depth as a float from 0 to 1, stencil as an integer index,
// depth-stencil as depth and the stencil over its maximum). With an x zoom below 1 only the
// source pixels the zoom runs step to are read, one per destination
// column. Pixels outside the buffer read as zero.
template <typename Read>
void readRow(PixelImage* image, const SwrastRenderbuffer* rb, int channels, float* out, Read read) {
    const int32_t width = image->width > 0 ? std::min(image->width, kPixelSpanPixels) : 0;
    const int32_t x0 = int32_t(image->srcX), y = int32_t(image->srcY);
    const bool shrink = image->zoomX > -1.0f && image->zoomX < 1.0f;
    constexpr int kRuns = int(sizeof image->zoomRuns / sizeof image->zoomRuns[0]);
    int32_t at = 0;
    for (int k = 0; at < width; ++k) {
        float* o = out + int64_t(k) * channels;
        const int64_t x = int64_t(x0) + at;
        if (x >= INT32_MIN && x <= INT32_MAX && swrastPixelInBounds(rb, int32_t(x), y))
            read(int32_t(x), y, o);
        else
            for (int c = 0; c < channels; ++c) o[c] = 0.0f;
        if (!shrink) {
            ++at;
        } else {
            // A run of zero would never reach the end of the row.
            if (k >= kRuns || image->zoomRuns[k] <= 0) break;
            at += image->zoomRuns[k];
        }
    }
}

void readColorRow(GLContext* context, PixelImage* image, const void*, void* output) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* rb = s->readColor;
    if (!rb || !rb->data || !rb->readPixel) return;
    // The read buffer's own maxima: it need not be laid out as the draw
    // buffer.
    const float max[4] = {rb->redMaxF, rb->greenMaxF, rb->blueMaxF, rb->alphaMaxF};
    float scale[4];
    for (int c = 0; c < 4; ++c) scale[c] = max[c] > 0 ? 1.0f / max[c] : 0.0f;
    readRow(image, rb, 4, static_cast<float*>(output), [&](int32_t x, int32_t y, float* o) {
        rb->readPixel(context, rb, x, y, o);
        for (int c = 0; c < 4; ++c) o[c] *= scale[c];
    });
}

float depthOf(SwrastRenderbuffer* d, int32_t x, int32_t y) {
    return d->depthMask ? float(double(d->readDepth(d, x, y)) / double(d->depthMask)) : 0.0f;
}

void readDepthRow(GLContext* context, PixelImage* image, const void*, void* output) {
    SwrastRenderbuffer* d = swrastOf(context)->readDepth;
    if (!d || !d->data || !d->readDepth) return;
    readRow(image, d, 1, static_cast<float*>(output), [&](int32_t x, int32_t y, float* o) { *o = depthOf(d, x, y); });
}

// Stencil indices as 32-bit integers, the form the stencil writers take.
void readStencilRow(GLContext* context, PixelImage* image, const void*, void* output) {
    SwrastRenderbuffer* st = swrastOf(context)->readStencil;
    if (!st || !st->data || !st->readStencil) return;
    readRow(image, st, 1, static_cast<float*>(output), [&](int32_t x, int32_t y, float* o) {
        const uint32_t index = st->readStencil(st, x, y);
        std::memcpy(o, &index, 4);
    });
}

void readDepthStencilRow(GLContext* context, PixelImage* image, const void*, void* output) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* d = s->readDepth;
    SwrastRenderbuffer* st = s->readStencil;
    const bool depth = d && d->data && d->readDepth, stencil = st && st->data && st->readStencil;
    const VisualConfig* visual = swrastDrawVisual(context);
    const int32_t bits = visual ? visual->stencilBits : 8;
    const float max = bits >= 8 || bits <= 0 ? 255.0f : float((1u << bits) - 1);
    SwrastRenderbuffer* bounds = depth ? d : st;
    if (!bounds) return;
    readRow(image, bounds, 2, static_cast<float*>(output), [&](int32_t x, int32_t y, float* o) {
        o[0] = depth ? depthOf(d, x, y) : 0.0f;
        o[1] = stencil && swrastPixelInBounds(st, x, y) ? float(st->readStencil(st, x, y)) / max : 0.0f;
    });
}

PixelStage sourceReaderOf(uint32_t format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: return readDepthRow;
    case GL_STENCIL_INDEX: return readStencilRow;
    case GL_DEPTH_STENCIL: return readDepthStencilRow;
    default: return readColorRow;
    }
}

// The copy rows through the pixel-image pipeline into the span writers,
// each row read from the mapped read buffer first.
void runCopyPipeline(GLContext* context, PixelImage* image, uint32_t format) {
    image->sourceReader = sourceReaderOf(format);
    pixelImageSetupCopy(context, image);
}

}  // namespace

void pixelRectConvertStaged(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width, uint32_t format,
                            uint32_t type, uint32_t client, void* pixels) {
    const int32_t sx = int32_t(image->srcX), sy = int32_t(image->srcY);
    const int32_t sw = image->destRowLength, sh = image->destImageHeight;
    if (!pixels || !image->readData || image->readFormat >= kFormatEmpty || sw <= 0 || sh <= 0 || sx < x || sy < y ||
        int64_t(sx) + sw > int64_t(x) + width)
        return;
    // The pack state gets the staged part's offset into the rectangle and
    // the rectangle's row length for the conversion, and is put back after
    // it.
    PixelStoreRecord& pack = context->pixelStore.pack;
    const PixelStoreRecord saved = pack;
    if (pack.rowLength <= 0) pack.rowLength = width;
    pack.skipPixels += sx - x;
    pack.skipRows += sy - y;
    pixelRectSetupRead(context, image, sx, sy, sw, sh, format, type, client, pixels);
    pixelImageSourceLayout(context, image);
    pixel_image_layout(context, image);
    pixelImageConvertRead(context, image);
    pack = saved;
}

// The software table's read converts what the hardware staged; it reads no
// renderbuffer of its own.
void swrastReadPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t, uint32_t format,
                          uint32_t type, void* pixels) {
    if (PixelImage* image = contextPixelImage(context)) {
        uint8_t sized = 0;
        pixelRectConvertStaged(context, image, x, y, width, format, type,
                               formatIndexFromFormatType(context, format, type, &sized), pixels);
    }
}

void swrastCopyPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
    SwrastContext* s = swrastOf(context);
    PixelImage* image = contextPixelImage(context);
    if (!s || !image) return;
    computeScissorClipRect(context);
    swrastChooseFragmentState(context);
    pixelImageReset(image);
    pixelRectSetupCopy(context, image, x, y, width, height, format);
    // The read-side clip counts what it removes in the destination skips.
    image->dstStore.skipPixels = image->dstStore.skipRows = 0;
    if (!pixelImageClipToReadBuffer(context, image) || image->width <= 0 || image->height <= 0 ||
        !pixelRectPlanCopy(context, image))
        return;
    readyTexturesForCpu(context);
    const DrawMaps maps = copyMapsFor(context, format);
    if (!mapAll(context, maps)) return;
    if (swrastMapRenderbuffer(context, format, 1)) {
        runCopyPipeline(context, image, format);
        swrastUnmapRenderbuffer(context, format, 1);
    }
    unmapAll(context, maps);
}
