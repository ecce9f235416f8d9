// The rectangle side of the software pixel operations: the set-ups that
// describe a DrawPixels, ReadPixels or CopyPixels rectangle in the pixel
// image, the window and scissor clip with zoom, the CopyPixels row plan
// that never overwrites a source row before it is read, and the three
// direct paths of unsigned-byte data into 16-bit colour buffers.
#include "gl/swrast/swrast_pixel_rect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/pixel_image.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

constexpr FormatIndex kFormatRgbaFloat = 165;

// Truncation toward zero of values that may lie far outside the window
// (a raster position set anywhere, a huge zoom): limited to the 32-bit
// range first.
int32_t truncI(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

bool flipY(const GLContext* context) { return swrastRowsFromTop(context); }

uint32_t fixedRasterDepth(GLContext* context) {
    const double z = double(context->state.current.rasterPos[2]) * double(swrastOf(context)->depthScale);
    if (!(z > 0)) return 0;
    if (z >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(z);
}

void setupOrigin(GLContext* context, PixelImage* image) {
    const CurrentState& c = context->state.current;
    image->drawX = c.rasterPos[0];
    image->drawY = c.rasterPos[1];
    image->drawZ = fixedRasterDepth(context);
    image->zoomX = context->state.pixelMode.zoomX;
    image->xDir = image->zoomX > 0 ? 1 : -1;
    image->zoomY = flipY(context) ? -context->state.pixelMode.zoomY : context->state.pixelMode.zoomY;
    image->yDir = image->zoomY > 0 ? 1 : -1;
}

const int32_t* clipRectOf(GLContext* context) {
    static const int32_t kEmpty[4] = {0, 0, 0, 0};
    return context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : kEmpty;
}

// One axis of the clip: position p of the first source pixel, zoom z, w
// source pixels, clip [c0, c1). Writes the first destination index, the
// exclusive end (columns only), the count, the skipped source pixels and
// the new origin; false when nothing is left.
struct AxisClip {
    int32_t first, end, count, skip, remaining;
    float origin;
};

bool clipAxis(double p, double z, int32_t w, int32_t c0, int32_t c1, double h, AxisClip* out) {
    double lo = c0 + 0.5, hi = c1 - h;
    const double end = p + z * w;
    int32_t skip, cut;
    if (z > 0) {
        if (lo < p) lo = truncI(h + p) + 0.5;
        skip = truncI((lo - p) / z);
        if (w <= skip) return false;
        out->first = truncI(lo);
        out->skip = skip;
        w -= skip;
        out->origin = float(p + z * skip + h);
        if (hi > end) hi = truncI(end + h) - h;
        cut = truncI((end - hi) / z);
        if (w <= cut) return false;
        out->end = truncI(hi) + 1;
        out->count = out->end - out->first;
    } else {
        if (hi > p) hi = truncI(h + p) - h;
        skip = truncI((hi - p) / z);
        if (w <= skip) return false;
        out->first = truncI(hi);
        out->skip = skip;
        w -= skip;
        out->origin = float(p + z * skip + h - 1);
        if (lo < end) lo = truncI(end + h) + 0.5;
        cut = truncI((end - lo) / z);
        if (w <= cut) return false;
        out->end = truncI(lo) - 1;
        out->count = out->first - out->end;
    }
    out->remaining = w - cut;
    return out->count > 0;
}

// Bits of a channel mask.
uint32_t bitsOf(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// 4 x 4 ordered dither times 17, [y & 3][x & 3].
constexpr uint8_t kDither17[4][4] = {{0, 136, 34, 170}, {204, 68, 238, 102}, {51, 187, 17, 153}, {255, 119, 221, 85}};

template <typename Pixel>
void fastRows(GLContext* context, PixelImage* image, int32_t bytes, Pixel pixel) {
    SwrastRenderbuffer* rb = swrastOf(context)->drawColor;
    if (!rb || !rb->data || rb->bytesPerPixel != 2 || !image->srcRow) return;
    const int32_t dir = image->xDir < 0 ? -1 : 1, rowDir = image->yDir < 0 ? -1 : 1;
    const int64_t columns = (int64_t(image->dstXEnd) - image->dstX0) * dir;
    const int64_t n = std::min<int64_t>(columns, image->width);
    const uint8_t* row = image->srcRow;
    int32_t y = image->clipY;
    for (int32_t r = 0; r < image->height; ++r, y += rowDir, row += image->srcRowStride) {
        int32_t x = image->dstX0;
        const uint8_t* p = row;
        for (int64_t i = 0; i < n; ++i, x += dir, p += bytes) {
            if (!swrastPixelInBounds(rb, x, y)) continue;
            uint16_t value;
            if (!pixel(x, y, p, &value)) continue;
            std::memcpy(swrastPixelAddress(rb, x, y), &value, 2);
        }
    }
}

}  // namespace

void pixelRectSetupDraw(GLContext* context, PixelImage* image, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, const void* pixels) {
    setupOrigin(context, image);
    image->width = width;
    image->height = height;
    uint8_t sized = 0;
    // Colour indices of the other types have the layout of stencil indices
    // of the same type.
    image->colorIndexRows = format == GL_COLOR_INDEX && type != GL_BITMAP;
    if (format == GL_COLOR_INDEX && type == GL_BITMAP)
        image->srcFormat = kFormatEmpty;
    else
        image->srcFormat = formatIndexFromFormatType(image->colorIndexRows ? GL_STENCIL_INDEX : format, type, &sized);
    image->srcData = static_cast<const uint8_t*>(pixels);
    image->rowStep = 1;
    pixelImageSourceUnpackState(context, image);
    image->dstFormat =
        format == GL_COLOR_INDEX ? kFormatRgbaFloat : formatIndexFromFormatType(format, GL_FLOAT, &sized);
    image->dstData = nullptr;
    image->dstStore.swapBytes = 0;
    image->dstElementSize = 4;
}

void pixelRectSetupRead(GLContext* context, PixelImage* image, int32_t, int32_t, int32_t width, int32_t height,
                        uint32_t format, uint32_t, uint32_t client, void* pixels) {
    image->srcX = image->srcY = 0;
    image->width = width;
    image->height = height;
    image->depth = 1;
    image->rowStep = 1;
    uint8_t sized = 0;
    image->dstFormat = client;
    image->dstData = static_cast<uint8_t*>(pixels);
    image->drawX = 0;
    image->zoomX = 1.0f;
    pixelImageDestPackState(context, image);
    image->dstStore.skipImages = 0;
    if (image->readData) {
        image->srcData = image->readData;
        image->srcFormat = image->readFormat;
        // Borrowed rows lie at the pitch of the rows kept, which may be
        // wider than the staged part.
        const uint32_t bytes = image->readFormat < kFormatEmpty ? formatDesc(image->readFormat).bitsPerPixel / 8 : 0;
        const int32_t rowLength = image->readBorrowed && bytes && image->readRowBytes % int32_t(bytes) == 0
                                      ? image->readRowBytes / int32_t(bytes)
                                      : width;
        image->srcStore = PixelStoreLayout{0, 0, 0, 0, 0, rowLength, height, image->readAlignment};
    } else {
        image->srcData = nullptr;
        image->srcStore.swapBytes = 0;
        image->srcFormat = formatIndexFromFormatType(format, GL_FLOAT, &sized);
        image->srcElementSize = 4;
    }
}

void pixelRectSetupCopy(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t format) {
    setupOrigin(context, image);
    image->srcX = float(x);
    if (flipY(context)) {
        image->rowStep = -1;
        image->srcY = float(swrastDrawHeight(context) - y - 1);
    } else {
        image->rowStep = 1;
        image->srcY = float(y);
    }
    image->width = width;
    image->height = height;
    uint8_t sized = 0;
    image->srcFormat = image->dstFormat = formatIndexFromFormatType(format, 0, &sized);
    image->srcData = nullptr;
    image->dstData = nullptr;
    image->srcStore.swapBytes = image->dstStore.swapBytes = 0;
    image->srcElementSize = image->dstElementSize = 4;
}

int pixelRectClip(GLContext* context, PixelImage* image) {
    if (image->zoomX == 0 || image->zoomY == 0) return 0;
    const int32_t* c = clipRectOf(context);
    const double h = swrastOf(context)->roundingBias;
    AxisClip cols{}, rows{};
    if (!clipAxis(image->drawX, image->zoomX, image->width, c[0], c[2], h, &cols)) return 0;
    if (!clipAxis(image->drawY, image->zoomY, image->height, c[1], c[3], h, &rows)) return 0;
    image->dstX0 = cols.first;
    image->dstXEnd = cols.end;
    image->dstSpanWidth = cols.count;
    image->srcStore.skipPixels += cols.skip;
    image->drawX = cols.origin;
    image->clipY = rows.first;
    image->clipRows = rows.count;
    image->srcStore.skipRows += rows.skip;
    image->drawY = rows.origin;
    image->width = cols.remaining;
    image->height = rows.remaining;
    return 1;
}

int pixelRectPlanCopy(GLContext* context, PixelImage* image) {
    // The read side has been clipped: what it removed moves the
    // destination.
    image->srcStore.skipPixels = image->srcStore.skipRows = 0;
    image->drawX += float(image->dstStore.skipPixels) * image->zoomX;
    image->drawY += float(image->dstStore.skipRows) * image->zoomY;
    if (!pixelRectClip(context, image)) return 0;
    const bool flip = image->rowStep < 0;
    image->srcX += float(image->srcStore.skipPixels);
    image->srcY += flip ? -float(image->srcStore.skipRows) : float(image->srcStore.skipRows);
    const int32_t sx = truncI(image->srcX), r = truncI(image->srcY), w = image->width, hh = image->height;
    const double zx = image->zoomX, zy = image->zoomY;
    // Source box and destination box in window coordinates.
    const double sLeft = sx + 0.5, sRight = double(sx) + w - 0.5;
    const double sBottom = flip ? double(r) - hh + 0.5 : r + 0.5, sTop = flip ? r - 0.5 : double(r) + hh - 0.5;
    double left, right;
    if (zx > 0) {
        left = image->drawX - 0.5;
        right = left + w * zx;
    } else {
        right = image->drawX - 0.5 + 1;
        left = right + w * zx;
    }
    double E = zy > 0 ? image->drawY - 0.5 : image->drawY - 0.5 + 1;
    const double bottom = zy > 0 ? E : E + hh * zy, top = zy > 0 ? E + hh * zy : E;
    if (left > sRight || right < sLeft || sTop < bottom || sBottom > top) {
        image->twoSidedCopy = 0;
        image->copyFirstRows = hh;
        image->copySecondRows = 0;
        image->copyFirstSkip = image->copySecondSkip = 0;
        return 1;
    }
    image->twoSidedCopy = 1;
    double G = E + hh * zy;
    int32_t H, rowsA, rowsB, startA, startB;
    double J, I;
    if (flip) {
        H = r - hh + 1;
        J = E - 0.5 - r;
        I = -1 - zy;
    } else {
        H = r + hh - 1;
        J = r - (E - 0.5);
        I = zy - 1;
    }
    double K;
    if (I == 0)
        K = J > 0 ? hh : 0;
    else {
        K = J / I;
        if (!(K > 0)) K = 0;
        if (K > hh) K = hh;
    }
    const double L = std::fabs(zy);
    int32_t delayA = 0, delayB = 0;
    startA = r;
    startB = H;
    if (K == 0) {
        rowsA = L < 1 ? hh : 0;
        rowsB = L < 1 ? 0 : hh;
    } else if (K == hh) {
        rowsA = L < 1 ? 0 : hh;
        rowsB = L < 1 ? hh : 0;
    } else {
        const int32_t M = int32_t(std::ceil(K));
        const int32_t N = flip ? r - M + 1 : r + M - 1;
        const bool meetsAtM = std::floor((N - (E - 0.5)) / zy) == M - 1;
        if (L > 1) {
            rowsA = M;
            rowsB = hh - M;
            const int32_t mx = std::max(M, hh - M);
            delayA = mx - M;
            delayB = mx - (hh - M);
            if (meetsAtM) {
                if (delayB)
                    --delayB;
                else
                    ++delayA;
            }
        } else {
            rowsA = hh - M;
            rowsB = M;
            startA = flip ? r - M : r + M;
            startB = N;
            delayA = meetsAtM ? 1 : 0;
            E = E + M * zy;
            G = E;
        }
    }
    image->copyFirstRows = rowsA;
    image->copySecondRows = rowsB;
    image->copyFirstSource = startA;
    image->copySecondSource = startB;
    image->copyFirstSkip = delayA;
    image->copySecondSkip = delayB;
    image->copyFirstStart = float(zy > 0 ? E + 0.5 : E - 0.5);
    image->copySecondStart = float(zy > 0 ? G - 0.5 : G + 0.5);
    return 1;
}

void swrastDrawPixelsRgb16(GLContext* context, PixelImage* image) {
    const SwrastRenderbuffer* rb = swrastOf(context)->drawColor;
    if (!rb) return;
    const uint32_t bits[3] = {bitsOf(rb->channelMask[0]), bitsOf(rb->channelMask[1]), bitsOf(rb->channelMask[2])};
    fastRows(context, image, 3, [&](int32_t, int32_t, const uint8_t* p, uint16_t* out) {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) v |= (uint32_t(p[c]) >> (8 - bits[c])) << rb->shift[c];
        *out = uint16_t(v);
        return true;
    });
}

void swrastDrawPixelsRgbDither16(GLContext* context, PixelImage* image) {
    const SwrastRenderbuffer* rb = swrastOf(context)->drawColor;
    if (!rb) return;
    const uint32_t bits[3] = {bitsOf(rb->channelMask[0]), bitsOf(rb->channelMask[1]), bitsOf(rb->channelMask[2])};
    fastRows(context, image, 3, [&](int32_t x, int32_t y, const uint8_t* p, uint16_t* out) {
        const uint32_t d = kDither17[y & 3][x & 3];
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t ch = p[c];
            v |= (((ch << bits[c]) - ch + d) >> 8) << rb->shift[c];
        }
        *out = uint16_t(v);
        return true;
    });
}

void swrastDrawPixelsRgbaAlphaTest16(GLContext* context, PixelImage* image) {
    SwrastContext* s = swrastOf(context);
    const SwrastRenderbuffer* rb = s->drawColor;
    const SwrastRenderbuffer* front = s->buffers.frontLeft;
    if (!rb || !front || !front->alphaTestTable) return;
    const uint32_t bits[3] = {bitsOf(rb->channelMask[0]), bitsOf(rb->channelMask[1]), bitsOf(rb->channelMask[2])};
    // Byte positions of red, green, blue and alpha by the source's order.
    int pos[4] = {0, 1, 2, 3};
    const uint32_t base = formatDesc(image->srcFormat).baseFormat;
    if (base == GL_BGRA) pos[0] = 2, pos[2] = 0;
    if (base == GL_ABGR_EXT) pos[0] = 3, pos[1] = 2, pos[2] = 1, pos[3] = 0;
    const uint8_t* table = front->alphaTestTable;
    fastRows(context, image, 4, [&](int32_t, int32_t, const uint8_t* p, uint16_t* out) {
        if (!table[p[pos[3]]]) return false;
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) v |= (uint32_t(p[pos[c]]) >> (8 - bits[c])) << rb->shift[c];
        *out = uint16_t(v);
        return true;
    });
}
