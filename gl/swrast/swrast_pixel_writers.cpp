// The last stage of a DrawPixels or CopyPixels row: the row repeated over
// the destination rows it covers (vertical zoom) and each element over the
// columns it covers (horizontal zoom), every destination pixel handed to
// the pixel-fragment function, or for depth and stencil data straight to
// the buffer's operations. No pixel outside the clipped columns
// [firstCol, endCol) is written, whatever the row and the repeat counts
// hold.
#include "gl/swrast/swrast_pixel_rect.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

// Columns of one destination row, in writing order.
struct Columns {
    int32_t x, dir, count;
};

Columns columnsOf(const PixelImage* image) {
    const int32_t dir = image->xDir < 0 ? -1 : 1;
    const int64_t span = (int64_t(image->dstXEnd) - image->dstX0) * dir;
    return {image->dstX0, dir, span > 0 ? int32_t(std::min<int64_t>(span, INT32_MAX)) : 0};
}

// Calls put(x, element) for every destination column of the row. Unit
// zoom: one element per column; zoomed: element i over |zoomRuns[i]|
// columns.
template <typename Put>
void writeRow(const PixelImage* image, bool zoomed, Put put) {
    const Columns c = columnsOf(image);
    const int32_t elements = image->width > 0 ? image->width : 0;
    int32_t x = c.x, done = 0;
    if (!zoomed) {
        for (int32_t i = 0; i < elements && done < c.count; ++i, ++done, x += c.dir) put(x, i);
        return;
    }
    const int32_t runs = std::min<int32_t>(elements, int32_t(sizeof image->zoomRuns / sizeof image->zoomRuns[0]));
    for (int32_t i = 0; i < runs && done < c.count; ++i) {
        const int32_t repeat = std::abs(int32_t(image->zoomRuns[i]));
        for (int32_t k = 0; k < repeat && done < c.count; ++k, ++done, x += c.dir) put(x, i);
    }
}

// The rows the current source row covers: from firstRow toward the
// truncation of rasterY + zoomY, while rows remain.
template <typename Row>
void repeatRows(PixelImage* image, Row row) {
    const int32_t endRow = int32_t(image->drawY + image->zoomY);
    if (image->clipY == endRow) return;
    if (image->clipRows > 0) {
        const int32_t dir = image->yDir < 0 ? -1 : 1;
        int32_t y = image->clipY;
        do {
            --image->clipRows;
            row(y);
            y += dir;
        } while (y != endRow && image->clipRows > 0);
    }
    image->clipY = endRow;
}

SwrastRenderbuffer* drawColor(GLContext* context) { return swrastOf(context)->drawColor; }

void emit(GLContext* context, SwrastFragment* f) {
    SwrastContext* s = swrastOf(context);
    if (s->pixelFragment) s->pixelFragment(context, drawColor(context), f);
}

// The tables the byte fast path made active (the transfer's or the
// visual's), else the renderbuffer's own.
const float* lookup(GLContext* context, int c) {
    const PixelPathDerived* d = pixelPathDerivedOf(context);
    return d && d->activeByteLut[c] ? d->activeByteLut[c] : swrastOf(context)->byteToColour[c];
}

template <int Bytes, bool Zoomed>
void byteWriter(GLContext* context, PixelImage* image, const void* input, void*) {
    const auto* row = static_cast<const uint8_t*>(input);
    const float* t[4] = {lookup(context, 0), lookup(context, 1), lookup(context, 2), lookup(context, 3)};
    repeatRows(image, [&](int32_t y) {
        SwrastFragment f{};
        f.y = y;
        f.z = image->drawZ;
        writeRow(image, Zoomed, [&](int32_t x, int32_t i) {
            const uint8_t* p = row + int64_t(i) * Bytes;
            f.x = x;
            f.color.rgba[0] = t[0][p[0]];
            f.color.rgba[1] = t[1][p[1]];
            f.color.rgba[2] = t[2][p[2]];
            f.color.rgba[3] = t[3][Bytes == 4 ? p[3] : 255];
            emit(context, &f);
        });
    });
}

template <bool Zoomed>
void colorWriter(GLContext* context, PixelImage* image, const void* input, void*) {
    const auto* row = static_cast<const float*>(input);
    const float* max = swrastOf(context)->channelMax;
    repeatRows(image, [&](int32_t y) {
        SwrastFragment f{};
        f.y = y;
        f.z = image->drawZ;
        writeRow(image, Zoomed, [&](int32_t x, int32_t i) {
            f.x = x;
            for (int c = 0; c < 4; ++c) f.color.rgba[c] = row[int64_t(i) * 4 + c] * max[c];
            emit(context, &f);
        });
    });
}

void rasterColour(GLContext* context, float* out) {
    const CurrentState& cur = context->state.current;
    const CurrentAttribSlot* c = cur.rasterColorSelected ? cur.rasterColorSelected : &cur.rasterColor[0];
    const float* max = swrastOf(context)->channelMax;
    out[0] = c->x * max[0], out[1] = c->y * max[1], out[2] = c->z * max[2], out[3] = c->w * max[3];
}

uint32_t fixedDepth(const SwrastRenderbuffer* d, float value, bool viaDouble) {
    const double v = viaDouble ? double(d->depthMax) * double(value) : double(float(d->depthMax) * value);
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

template <bool Zoomed>
void depthWriter(GLContext* context, PixelImage* image, const void* input, void*) {
    const auto* row = static_cast<const float*>(input);
    SwrastRenderbuffer* d = swrastOf(context)->buffers.depth;
    if (!d) return;
    float colour[4];
    rasterColour(context, colour);
    repeatRows(image, [&](int32_t y) {
        writeRow(image, Zoomed, [&](int32_t x, int32_t i) {
            // Depth pixels are fragments with the raster colour: they go
            // through the fragment tests and write colour where they pass,
            // zoomed or not.
            SwrastFragment f{};
            f.x = x, f.y = y;
            f.z = fixedDepth(d, row[i], !Zoomed);
            std::memcpy(f.color.rgba, colour, sizeof colour);
            emit(context, &f);
        });
    });
}

uint32_t stencilMaskOf(const GLContext* context) {
    const VisualConfig* visual = swrastDrawVisual(context);
    const int32_t bits = visual ? visual->stencilBits : 8;
    return bits >= 8 || bits <= 0 ? 0xFFu : ((1u << bits) - 1);
}

// Stencil indices as floats: truncated, masked to the buffer's bits.
uint32_t stencilIndex(float v, uint32_t mask) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return mask;
    return uint32_t(v) & mask;
}

// Stencil rows hold the indices as the pipeline's integer unpacking
// delivers them (32-bit integers, not floats); each is masked to the
// buffer's bits.
template <bool Zoomed>
void stencilWriter(GLContext* context, PixelImage* image, const void* input, void*) {
    const auto* row = static_cast<const uint32_t*>(input);
    SwrastRenderbuffer* st = swrastOf(context)->buffers.stencil;
    if (!st || !st->writeStencil) return;
    const uint32_t mask = stencilMaskOf(context);
    repeatRows(image, [&](int32_t y) {
        writeRow(image, Zoomed, [&](int32_t x, int32_t i) {
            if (swrastPixelInBounds(st, x, y)) st->writeStencil(context, st, x, y, row[i] & mask);
        });
    });
}

template <bool Zoomed>
void depthStencilWriter(GLContext* context, PixelImage* image, const void* input, void*) {
    const auto* row = static_cast<const float*>(input);
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* d = s->buffers.depth;
    SwrastRenderbuffer* st = s->buffers.stencil;
    const uint32_t mask = stencilMaskOf(context);
    repeatRows(image, [&](int32_t y) {
        writeRow(image, Zoomed, [&](int32_t x, int32_t i) {
            const float depth = row[int64_t(i) * 2], stencil = row[int64_t(i) * 2 + 1];
            if (d && d->storeDepth && swrastPixelInBounds(d, x, y)) d->storeDepth(d, x, y, fixedDepth(d, depth, true));
            // The unpacking delivers the stencil normalised to [0, 1]: both
            // writers scale it back to an index.
            if (st && st->writeStencil && swrastPixelInBounds(st, x, y))
                st->writeStencil(context, st, x, y, stencilIndex(float(mask) * stencil, mask));
        });
    });
}

}  // namespace

void swrastZoomSpanWriter1(GLContext* c, PixelImage* i, const void* r, void* o) { byteWriter<3, true>(c, i, r, o); }
void swrastZoomSpanWriter3(GLContext* c, PixelImage* i, const void* r, void* o) { byteWriter<3, false>(c, i, r, o); }
void swrastZoomSpanWriter5(GLContext* c, PixelImage* i, const void* r, void* o) { byteWriter<4, true>(c, i, r, o); }
void swrastZoomSpanWriter7(GLContext* c, PixelImage* i, const void* r, void* o) { byteWriter<4, false>(c, i, r, o); }
void swrastZoomSpanWriterEntry2(GLContext* c, PixelImage* i, const void* r, void* o) {
    byteWriter<3, true>(c, i, r, o);
}
void swrastZoomSpanWriterEntry4(GLContext* c, PixelImage* i, const void* r, void* o) {
    byteWriter<3, false>(c, i, r, o);
}
void swrastZoomSpanWriterEntry6(GLContext* c, PixelImage* i, const void* r, void* o) {
    byteWriter<4, true>(c, i, r, o);
}
void swrastZoomSpanWriterEntry8(GLContext* c, PixelImage* i, const void* r, void* o) {
    byteWriter<4, false>(c, i, r, o);
}
void swrastRenderbufferWriter1(GLContext* c, PixelImage* i, const void* r, void* o) { colorWriter<true>(c, i, r, o); }
void swrastRenderbufferWriter2(GLContext* c, PixelImage* i, const void* r, void* o) { colorWriter<false>(c, i, r, o); }
void swrastRenderbufferWriter5(GLContext* c, PixelImage* i, const void* r, void* o) { depthWriter<true>(c, i, r, o); }
void swrastRenderbufferWriter6(GLContext* c, PixelImage* i, const void* r, void* o) { depthWriter<false>(c, i, r, o); }
void swrastRenderbufferWriter13(GLContext* c, PixelImage* i, const void* r, void* o) {
    stencilWriter<true>(c, i, r, o);
}
void swrastRenderbufferWriter14(GLContext* c, PixelImage* i, const void* r, void* o) {
    stencilWriter<false>(c, i, r, o);
}
void swrastRenderbufferWriter15(GLContext* c, PixelImage* i, const void* r, void* o) {
    depthStencilWriter<true>(c, i, r, o);
}
void swrastRenderbufferWriter16(GLContext* c, PixelImage* i, const void* r, void* o) {
    depthStencilWriter<false>(c, i, r, o);
}

void swrastPixelFragment(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment copy = *fragment;
    const SwrastColorEntry primary = fragment->color;
    const uint32_t units = context->state.texture.enabledTextureUnitMask & 0xFFu;
    const CurrentState& cur = context->state.current;
    float coords[8][4];
    for (uint32_t u = 0; u < 8; ++u) {
        const CurrentAttribSlot& t = cur.rasterTexCoords[u];
        coords[u][0] = t.x / t.w, coords[u][1] = t.y / t.w, coords[u][2] = t.z / t.w, coords[u][3] = t.w;
        if (units & (1u << u)) swrastTexelCacheStore(context, u, coords[u]);
    }
    for (uint32_t u = 0; u < 8; ++u) {
        if (!(units & (1u << u)) || !s->sample[u][1]) continue;
        s->sample[u][1](context, copy.color.rgba, primary.rgba, coords[u], u, 1.0f);
    }
    if (context->state.enables.fog && s->fogFragment) s->fogFragment(context, &copy, cur.rasterDistance);
    if (s->fragmentTests) s->fragmentTests(context, rb, &copy);
}
