// glBitmap through the software table: the client bitmap made compact
// (rows of ceil(width / 8) bytes, leftmost pixel in the top bit), then the
// feedback token in GL_FEEDBACK, nothing in GL_SELECT, and in GL_RENDER
// one fragment of the raster position's colour and depth per set bit. The
// raster position's advance is the command's.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pixel_store.h"
#include "gl/pixel/pixel_unpack.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_validate.h"

namespace {

bool compactUnpack(const PixelStoreRecord& u) {
    return u.alignment == 1 && u.rowLength == 0 && u.skipRows == 0 && u.skipPixels == 0 && !u.lsbFirst;
}

// Bytes the bitmap reads from its first byte under the unpack state; 0 when
// the sum does not fit.
uint64_t clientExtent(const PixelStoreRecord& u, int32_t width, int32_t height) {
    if (u.rowLength < 0 || u.skipRows < 0 || u.skipPixels < 0 || u.alignment <= 0) return 0;
    const uint64_t rowPixels = uint64_t(u.rowLength > 0 ? u.rowLength : width);
    const uint64_t align = uint64_t(u.alignment);
    const uint64_t rowBytes = ((rowPixels + 7) / 8 + align - 1) / align * align;
    return (uint64_t(u.skipRows) + uint64_t(height) - 1) * rowBytes +
           (uint64_t(u.skipPixels) + uint64_t(width) + 7) / 8;
}

// The GL_RENDER branch: the buffers the fragments reach are mapped around
// the drawing.
void drawBits(GLContext* context, int32_t width, int32_t height, const uint8_t* bits, float xorig, float yorig) {
    SwrastContext* s = swrastOf(context);
    SwrastVertex v;
    swrastRasterPosVertex(context, &v);
    // Bitmap fragments go through the ownership test from now on.
    s->features |= SWRAST_OWNERSHIP_TEST;
    const SwrastFragment base = swrastPointFragment(context, &v, true, true);
    bool mapped[3] = {};
    const uint32_t kinds[3] = {GL_RGBA, GL_DEPTH_COMPONENT, GL_STENCIL_INDEX};
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && !(s->testsWord & 0x20)) continue;
        if (i == 2 && !(s->testsWord & 0x40)) continue;
        mapped[i] = swrastMapRenderbuffer(context, kinds[i], 0);
        if (!mapped[i]) {
            for (int j = 0; j < i; ++j)
                if (mapped[j]) swrastUnmapRenderbuffer(context, kinds[j], 0);
            return;
        }
    }
    const int32_t* clip = context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : nullptr;
    const bool flipped = swrastRowsFromTop(context);
    const int64_t x0 = bitmapCornerPixel(v.position[0], xorig);
    const int64_t h = swrastDrawHeight(context);
    const int64_t y0 =
        flipped ? h - bitmapCornerPixel(double(h) - v.position[1], yorig) - 1 : bitmapCornerPixel(v.position[1], yorig);
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    SwrastFragment f = base;
    for (int32_t j = 0; j < height; ++j) {
        const int64_t y = flipped ? y0 - j : y0 + j;
        if (clip && (y < clip[1] || y >= clip[3])) continue;
        const uint8_t* row = bits + j * rowBytes;
        for (int32_t i = 0; i < width; ++i) {
            if (!(row[i >> 3] & (0x80u >> (i & 7)))) continue;
            const int64_t x = x0 + i;
            if (clip && (x < clip[0] || x >= clip[2])) continue;
            f.x = int32_t(x);
            f.y = int32_t(y);
            if (s->fragmentTests) s->fragmentTests(context, s->drawColor, &f);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (mapped[i]) swrastUnmapRenderbuffer(context, kinds[i], 0);
}

}  // namespace

void swrastDrawBitmapSpans(GLContext* context, const SwrastBitmapDesc* desc, const uint8_t* bits) {
    if (!context->state.current.rasterPosValid) return;
    if (context->renderMode == GL_SELECT) return;
    if (context->renderMode == GL_FEEDBACK) {
        SwrastVertex v;
        swrastRasterPosVertex(context, &v);
        swrastFeedbackBitmapToken(context, &v);
        return;
    }
    if (context->renderMode == GL_RENDER && bits && swrastOf(context))
        drawBits(context, desc->width, desc->height, bits, desc->xorig, desc->yorig);
}

void swrastDrawBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap, float xorig,
                      float yorig, float, float) {
    if (width <= 0 || height <= 0) return;
    const SwrastBitmapDesc desc{width, height, xorig, yorig};
    const PixelStoreRecord& unpack = unpackStateInForce(context);
    PixelBufferMemory memory(context, bitmap, kBufferPixelUnpack);
    if (memory.bufferNamed() && (!memory.bufferBound() || !memory.holds(clientExtent(unpack, width, height)) ||
                                 clientExtent(unpack, width, height) == 0))
        return;
    const uint8_t* data = memory.start();
    if (!data) return;
    if (compactUnpack(unpack)) {
        swrastDrawBitmapSpans(context, &desc, data);
        return;
    }
    const uint32_t bytes = imageByteSize(width, height, GL_COLOR_INDEX, GL_BITMAP);
    if (!bytes) return;
    auto* compact = static_cast<uint8_t*>(calloc(1, bytes));
    if (!compact) return glRecordErrorIn(context, kGLOutOfMemory);
    copyClientImage2DCompact(context, width, height, GL_COLOR_INDEX, GL_BITMAP, data, compact);
    swrastDrawBitmapSpans(context, &desc, compact);
    free(compact);
}

intptr_t swrastBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap, BufferObject*,
                      float xorig, float yorig, float xmove, float ymove) {
    if (context->swDirty.groups) swrast_validate_state(context);
    swrastDrawBitmap(context, width, height, bitmap, xorig, yorig, xmove, ymove);
    return 1;
}
