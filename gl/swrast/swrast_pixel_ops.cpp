// glDrawPixels, glReadPixels and glCopyPixels through the software table:
// the buffers of the operation are mapped around it, the rectangle is set
// up and clipped, and the rows either take one of the direct 16-bit paths
// or run through the pixel-image pipeline into the span writers.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/pixel/pixel_image.h"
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
    if (!pixelRectClip(context, image)) return false;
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
// the span writers. The pipeline of drawing runs is not in this driver yet:
// such rectangles draw nothing.
void runDrawPipeline(GLContext*, PixelImage*) {}

// The buffers one operation writes or tests: the draw colour buffer, the
// depth and stencil buffers the format names, and those the active
// fragment tests read (a colour rectangle under the depth test reads and
// writes depth).
struct DrawMaps {
    uint32_t kinds[3];
    int count;
};

DrawMaps mapsFor(GLContext* context, uint32_t format) {
    const SwrastContext* s = swrastOf(context);
    const uint32_t access = s->bufferAccess | s->testsWord;
    DrawMaps m{};
    m.kinds[m.count++] = GL_RGBA;
    if ((access & 0x20) || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL)
        m.kinds[m.count++] = GL_DEPTH_COMPONENT;
    if ((access & 0x40) || format == GL_STENCIL_INDEX || format == GL_DEPTH_STENCIL)
        m.kinds[m.count++] = GL_STENCIL_INDEX;
    return m;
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

// The source rectangle of a read clipped to the read buffer (the draw
// drawable's size; rows counted from the top when the source rows run
// down), what it removes counted in the destination skips; false when
// nothing is left.
bool clipToReadBuffer(GLContext* context, PixelImage* image) {
    const DrawableRecord* d = context->drawDrawable;
    const int64_t bw = d ? d->width : 0, bh = d ? d->height : 0;
    int64_t x = int64_t(image->srcX), y = int64_t(image->srcY), w = image->width, h = image->height;
    image->dstStore.skipPixels = image->dstStore.skipRows = 0;
    if (x < 0) {
        image->dstStore.skipPixels = int32_t(-x);
        w += x;
        x = 0;
    }
    if (x + w > bw) w = bw - x;
    if (image->rowStep < 0) {
        // Rows run from y downward: the first rows are the highest.
        if (y >= bh) {
            image->dstStore.skipRows = int32_t(y - bh + 1);
            h -= y - bh + 1;
            y = bh - 1;
        }
        if (y - h + 1 < 0) h = y + 1;
    } else {
        if (y < 0) {
            image->dstStore.skipRows = int32_t(-y);
            h += y;
            y = 0;
        }
        if (y + h > bh) h = bh - y;
    }
    if (w <= 0 || h <= 0) return false;
    image->srcX = float(x);
    image->srcY = float(y);
    image->width = int32_t(w);
    image->height = int32_t(h);
    return true;
}

// The copy rows through the pixel-image pipeline into the span writers;
// not in this driver yet: such copies draw nothing.
void runCopyPipeline(GLContext*, PixelImage*) {}

}  // namespace

void swrastReadPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                          uint32_t type, void* pixels) {
    PixelImage* image = contextPixelImage(context);
    if (!image) return;
    pixelImageReset(image);
    pixelRectSetupRead(context, image, x, y, width, height, format, type, pixels);
    // Only rows the hardware staged can be converted here: the framebuffer
    // source of the pipeline is not in this driver yet.
    if (!image->srcData || width <= 0 || height <= 0) return;
    pixelImageSourceLayout(context, image);
    pixel_image_layout(context, image);
    pixelImageConvertRead(context, image);
}

void swrastCopyPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
    SwrastContext* s = swrastOf(context);
    PixelImage* image = contextPixelImage(context);
    if (!s || !image) return;
    computeScissorClipRect(context);
    swrastChooseFragmentState(context);
    pixelImageReset(image);
    pixelRectSetupCopy(context, image, x, y, width, height, format);
    if (!clipToReadBuffer(context, image) || !pixelRectPlanCopy(context, image)) return;
    const DrawMaps maps = mapsFor(context, GL_RGBA);
    if (!mapAll(context, maps)) return;
    if (swrastMapRenderbuffer(context, format, 1)) {
        runCopyPipeline(context, image);
        swrastUnmapRenderbuffer(context, format, 1);
    }
    unmapAll(context, maps);
}
