// Drawing and copying runs of the pixel rectangles. Each source row becomes
// a span that the final stage (a span writer of the software rasterizer)
// draws from drawY to drawY + zoomY; source rows that fall into a
// destination row already covered are skipped before any stage runs. A copy
// reads each framebuffer row into spanA with the source reader first.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/pixel_rect.h"

namespace {

constexpr int32_t kZoomRunEntries = int32_t(sizeof(PixelImage::zoomRuns) / sizeof(int16_t));
constexpr size_t kConvolutionRowBytes = 524288;
constexpr int kConvolutionRows = 16;

const FramebufferObject* userFramebuffer(const void* framebuffer) {
    const auto* fb = static_cast<const FramebufferObject*>(framebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

// +1 per source row, -1 onto a y-inverted window.
float copyDirection(const GLContext* context) { return pixelDrawInverted(context) ? -1.0f : 1.0f; }

void finish(GLContext* context, PixelImage* image, const void* span) {
    if (PixelStage writer = image->stages[kPixelFinalStage]) writer(context, image, span, nullptr);
}

// Runs stages first..last from `input`, alternating between the two spans
// (starting with `out0`); returns the last output.
const void* runStages(GLContext* context, PixelImage* image, int32_t first, int32_t last, const void* input,
                      uint8_t* out0, uint8_t* out1) {
    const void* in = input;
    uint8_t* outs[2] = {out0, out1};
    for (int32_t s = first, k = 0; s <= last; ++s, ++k) {
        if (!image->stages[s]) break;
        image->stages[s](context, image, in, outs[k & 1]);
        in = outs[k & 1];
    }
    return in;
}

// The row walk: `produce` makes the span of the current source row,
// `advance` steps the source one row.
template <typename Produce, typename Advance>
void walkRows(GLContext* context, PixelImage* image, Produce produce, Advance advance) {
    float y = image->drawY;
    int32_t e = int32_t(std::trunc(y));
    for (int32_t i = 0; i < image->height;) {
        image->drawY = y;
        float y2 = y + image->zoomY;
        if (int32_t(std::trunc(y2)) == e && i != image->height - 1) {
            do {
                ++i;
                advance();
                y = y2;
                y2 = y + image->zoomY;
            } while (int32_t(std::trunc(y2)) == e && i != image->height - 1);
            image->drawY = y;
        }
        e = int32_t(std::trunc(y2));
        finish(context, image, produce());
        ++i;
        advance();
        y = y2;
    }
}

template <typename Produce>
void drawWalk(GLContext* context, PixelImage* image, Produce produce) {
    pixelZoomRuns(context, image);
    walkRows(context, image, produce, [image] { image->srcRow += image->srcRowStride; });
}

// The framebuffer row at (srcX, trunc(srcY)) into spanA.
const void* readSourceRow(GLContext* context, PixelImage* image) {
    if (image->sourceReader) image->sourceReader(context, image, image->readData, image->spanA);
    return image->spanA;
}

template <typename Convert>
void copyWalk(GLContext* context, PixelImage* image, int32_t stages, Convert convert) {
    if (image->twoSidedCopy) return copyRowsTwoSided(context, image, stages);
    pixelZoomRuns(context, image);
    const float direction = copyDirection(context);
    walkRows(
        context, image, [&] { return convert(readSourceRow(context, image)); },
        [image, direction] { image->srcY += direction; });
}

// Convolution runs: height + convExtraRows steps, the stages up to the
// filter only while it fills, then the whole list; a row is drawn whenever
// the running y reaches a new integer row.
template <typename Input, typename Advance>
void convolveRows(GLContext* context, PixelImage* image, Input input, Advance advance) {
    pixelZoomRuns(context, image);
    auto* buffers = static_cast<uint8_t*>(calloc(kConvolutionRows, kConvolutionRowBytes));
    if (!buffers) return glRecordErrorIn(context, kGLOutOfMemory);
    image->convBuffers = buffers;
    const int32_t width = image->width;
    float y = image->drawY;
    int32_t row = int32_t(std::trunc(y));
    bool first = true;
    for (int32_t i = 0; i < image->height + image->convExtraRows; ++i) {
        image->width = width;
        image->convRow = i;
        const int32_t from = i >= image->height ? image->convStageIndex : 0;
        const int32_t to = i < image->convDelayRows ? image->convStageIndex : image->stageCount - 1;
        const void* in = i >= image->height ? static_cast<const void*>(image->spanA) : input();
        const void* out = runStages(context, image, from, to, in, image->spanB, image->spanC);
        if (i >= image->convDelayRows) {
            image->drawY = y;
            y += image->zoomY;
            if (first || int32_t(std::trunc(y)) != row) finish(context, image, out);
            first = false;
            row = int32_t(std::trunc(y));
        }
        if (i < image->height) advance();
    }
    image->width = width;
    free(buffers);
    image->convBuffers = nullptr;
}

}  // namespace

// A framebuffer object's size is the one its last completeness check found:
// the check runs first (its result is cached).
void pixelReadFramebufferSize(GLContext* context, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (const FramebufferObject* fb = userFramebuffer(context->readFramebuffer)) {
        checkFramebufferCompleteness(context, static_cast<FramebufferObject*>(context->readFramebuffer));
        *width = fb->width;
        *height = fb->height;
    } else if (const DrawableRecord* d = context->readDrawable) {
        *width = d->width;
        *height = d->height;
    }
}

void pixelDrawFramebufferSize(GLContext* context, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (const FramebufferObject* fb = userFramebuffer(context->drawFramebuffer)) {
        checkFramebufferCompleteness(context, static_cast<FramebufferObject*>(context->drawFramebuffer));
        *width = fb->width;
        *height = fb->height;
    } else if (const DrawableRecord* d = context->drawDrawable) {
        *width = d->width;
        *height = d->height;
    }
}

bool pixelReadInverted(const GLContext* context) {
    return !userFramebuffer(context->readFramebuffer) && context->readDrawable &&
           context->readDrawable->visual.yInverted;
}

bool pixelDrawInverted(const GLContext* context) {
    return !userFramebuffer(context->drawFramebuffer) && context->drawDrawable &&
           context->drawDrawable->visual.yInverted;
}

void pixelZoomRuns(GLContext*, PixelImage* image) {
    const int32_t n = image->width;
    const float zoom = image->zoomX;
    if (zoom == 1.0f || zoom == -1.0f || n <= 0) return;
    int32_t count = 0;
    auto append = [image, &count](int32_t value) {
        if (count < kZoomRunEntries) image->zoomRuns[count++] = int16_t(value);
    };
    float x = image->drawX;
    if (zoom > -1.0f && zoom < 1.0f) {
        int32_t c = int32_t(std::trunc(x)), d = 0;
        for (int32_t i = 0; i < n; ++i) {
            x += zoom;
            if (int32_t(std::trunc(x)) == c) {
                do {
                    x += zoom;
                    ++i;
                } while (i < n && int32_t(std::trunc(x)) == c);
                append(i - d);
                c = int32_t(std::trunc(x));
                d = i;
            } else if (i > 0) {
                append(i - d);
                c = int32_t(std::trunc(x));
                d = i;
            } else {
                c = int32_t(std::trunc(x));
                d = 0;
            }
        }
        append(1);
        return;
    }
    int16_t p = int16_t(image->dstX0);
    for (int32_t i = 0; i < n - 1; ++i) {
        x += zoom;
        const int16_t t = int16_t(int32_t(std::trunc(x)));
        append(int16_t(t - p));
        p = t;
    }
    append(image->xDir == 1 ? int16_t(image->dstX0 + image->dstSpanWidth - p)
                            : int16_t(image->dstX0 - p - image->dstSpanWidth));
}

void drawRowsDirect(GLContext* context, PixelImage* image) {
    drawWalk(context, image, [image] { return static_cast<const void*>(image->srcRow); });
}

void drawRowsOneStage(GLContext* context, PixelImage* image) {
    drawWalk(context, image,
             [&] { return runStages(context, image, 0, 0, image->srcRow, image->spanA, image->spanB); });
}

void drawRowsTwoStages(GLContext* context, PixelImage* image) {
    drawWalk(context, image,
             [&] { return runStages(context, image, 0, 1, image->srcRow, image->spanA, image->spanB); });
}

void drawRowsChain(GLContext* context, PixelImage* image) {
    drawWalk(context, image, [&] {
        return runStages(context, image, 0, image->stageCount - 1, image->srcRow, image->spanA, image->spanB);
    });
}

void drawRowsConvolve(GLContext* context, PixelImage* image) {
    convolveRows(
        context, image, [image] { return static_cast<const void*>(image->srcRow); },
        [image] { image->srcRow += image->srcRowStride; });
}

void copyRowsDirect(GLContext* context, PixelImage* image) {
    copyWalk(context, image, 0, [](const void* span) { return span; });
}

void copyRowsOneStage(GLContext* context, PixelImage* image) {
    copyWalk(context, image, 1,
             [&](const void* span) { return runStages(context, image, 0, 0, span, image->spanB, image->spanA); });
}

void copyRowsTwoStages(GLContext* context, PixelImage* image) {
    copyWalk(context, image, 2,
             [&](const void* span) { return runStages(context, image, 0, 1, span, image->spanB, image->spanA); });
}

void copyRowsChain(GLContext* context, PixelImage* image) {
    copyWalk(context, image, image->stageCount, [&](const void* span) {
        return runStages(context, image, 0, image->stageCount - 1, span, image->spanB, image->spanA);
    });
}

void copyRowsConvolve(GLContext* context, PixelImage* image) {
    if (image->twoSidedCopy) return;
    const float direction = copyDirection(context);
    convolveRows(
        context, image, [&] { return readSourceRow(context, image); },
        [image, direction] { image->srcY += direction; });
}

void copyRowsTwoSided(GLContext* context, PixelImage* image, int32_t stageCount) {
    // The second set runs from a private copy of the descriptor: its source
    // row, direction, start row and zoom are its own.
    auto* second = static_cast<PixelImage*>(malloc(sizeof(PixelImage)));
    if (!second) return glRecordErrorIn(context, kGLOutOfMemory);
    memcpy(second, image, offsetof(PixelImage, spanA));
    second->keptReadChoice.valid = 0;
    second->srcY = float(image->copySecondSource);
    second->yDir = -image->yDir;
    second->drawY = image->copySecondStart;
    second->zoomY = -image->zoomY;
    pixelZoomRuns(context, image);
    memcpy(second->zoomRuns, image->zoomRuns, sizeof image->zoomRuns);
    image->srcY = float(image->copyFirstSource);
    image->drawY = image->copyFirstStart;
    // Each set's writer starts at the row its own start lies in: the
    // second set runs from the far end toward the first.
    image->clipY = int32_t(std::trunc(image->copyFirstStart));
    second->clipY = int32_t(std::trunc(image->copySecondStart));

    const float zoomY = image->zoomY;
    const float direction = copyDirection(context);
    struct Set {
        PixelImage* image;
        int32_t rows, wait, low, high;
        float y;
    };
    const int32_t a = int32_t(std::trunc(image->copyFirstStart)), b = int32_t(std::trunc(image->copySecondStart));
    const float e1 = image->copyFirstStart + zoomY * float(image->copyFirstRows);
    const float e2 = image->copySecondStart - zoomY * float(image->copySecondRows);
    Set sets[2] = {{image, image->copyFirstRows, image->copyFirstSkip, 0, 0, image->copyFirstStart},
                   {second, image->copySecondRows, image->copySecondSkip, 0, 0, image->copySecondStart}};
    if (zoomY > 0.0f) {
        const int32_t top = image->clipY + image->clipRows - 1;
        sets[1].low = std::max(image->clipY, int32_t(std::trunc(e2)) + 1);
        sets[1].high = std::min(b, top);
        sets[0].low = std::max(image->clipY, a);
        sets[0].high = std::min(int32_t(std::trunc(e1)) - 1, top);
    } else {
        const int32_t bottom = image->clipY - image->clipRows + 1;
        sets[1].low = std::max(bottom, b);
        sets[1].high = std::min(int32_t(std::trunc(e2)) - 1, image->clipY);
        sets[0].low = std::max(bottom, int32_t(std::trunc(e1)) + 1);
        sets[0].high = std::min(a, image->clipY);
    }
    // One row of a set: merge the rows that fall into one destination row,
    // read the last of them into `span`; false when the set has no rows
    // left.
    auto take = [&](Set& s, int k, uint8_t* span) {
        if (s.rows <= 0) return false;
        PixelImage* im = s.image;
        const float step = k == 0 ? zoomY : -zoomY;
        const float advance = k == 0 ? direction : -direction;
        float y2 = s.y + step;
        while (s.rows > 1 && int32_t(std::trunc(y2)) == int32_t(std::trunc(s.y))) {
            --s.rows;
            im->srcY += advance;
            s.y = y2;
            y2 = s.y + step;
        }
        im->drawY = s.y;
        if (im->sourceReader) im->sourceReader(context, im, im->readData, span);
        --s.rows;
        im->srcY += advance;
        s.y = y2;
        return true;
    };
    auto write = [&](Set& s, const uint8_t* span, uint8_t* other) {
        PixelImage* im = s.image;
        const int32_t row = int32_t(std::trunc(im->drawY));
        if (row < s.low || row > s.high) {
            // A row left out moves the writer's next row on as a written
            // one would.
            im->clipY = int32_t(std::trunc(im->drawY + im->zoomY));
            return;
        }
        const void* out = stageCount > 0 ? runStages(context, im, 0, stageCount - 1, span, image->spanC, other) : span;
        finish(context, im, out);
    };
    while (sets[0].rows > 0 && sets[1].rows > 0) {
        bool first = false, secondTaken = false;
        if (sets[0].wait > 0)
            --sets[0].wait;
        else
            first = take(sets[0], 0, image->spanA);
        if (sets[1].wait > 0)
            --sets[1].wait;
        else
            secondTaken = take(sets[1], 1, image->spanB);
        // Both rows are read before either is written.
        if (first) write(sets[0], image->spanA, image->spanB);
        if (secondTaken) write(sets[1], image->spanB, image->spanA);
    }
    for (int k = 0; k < 2; ++k)
        while (take(sets[k], k, image->spanA)) write(sets[k], image->spanA, image->spanB);
    free(second);
}

void pixelImageSetupDraw(GLContext* context, PixelImage* image, uint32_t destinationKind) {
    image->dimensions = 2;
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    image->stageCount = 0;
    PixelPipelineRequest request{};
    request.srcKind = kPixelSideMemory;
    request.dstKind = destinationKind;
    request.transferKind = kPixelTransferDraw;
    if (!choose_pixel_pipeline(context, image, &request)) return;
    if (image->convFilter)
        drawRowsConvolve(context, image);
    else if (image->stageCount == 0)
        drawRowsDirect(context, image);
    else if (image->stageCount == 1)
        drawRowsOneStage(context, image);
    else if (image->stageCount == 2)
        drawRowsTwoStages(context, image);
    else
        drawRowsChain(context, image);
}

void pixelImageSetupCopy(GLContext* context, PixelImage* image) {
    image->dimensions = 2;
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    image->stageCount = 0;
    PixelPipelineRequest request{};
    request.srcKind = kPixelSideFramebuffer;
    request.dstKind = kPixelSideFramebuffer;
    request.transferKind = kPixelTransferCopy;
    if (!choose_pixel_pipeline(context, image, &request)) return;
    if (image->convFilter)
        copyRowsConvolve(context, image);
    else if (image->stageCount == 0)
        copyRowsDirect(context, image);
    else if (image->stageCount == 1)
        copyRowsOneStage(context, image);
    else if (image->stageCount == 2)
        copyRowsTwoStages(context, image);
    else
        copyRowsChain(context, image);
}

int pixelImageClipToReadBuffer(GLContext* context, PixelImage* image) {
    int32_t W = 0, H = 0;
    pixelReadFramebufferSize(context, &W, &H);
    const int32_t x0 = int32_t(std::trunc(image->srcX)), y0 = int32_t(std::trunc(image->srcY));
    const int32_t w0 = image->width, h0 = image->height;
    int32_t w = w0, h = h0;
    // 64-bit sums: a rectangle near the ends of the 32-bit range does not
    // wrap.
    if (x0 < 0) {
        if (int64_t(w) < -int64_t(x0)) return 0;
        image->dstStore.skipPixels += -x0;
        image->srcX = 0.0f;
        w = x0 + w;
    }
    const int64_t r = int64_t(x0) + w0;
    if (r > W) {
        if (int64_t(w) < r - W) return 0;
        w = int32_t(w - (r - W));
    }
    if (!pixelReadInverted(context)) {
        if (y0 < 0) {
            if (int64_t(h) < -int64_t(y0)) return 0;
            image->dstStore.skipRows += -y0;
            image->srcY = 0.0f;
            h = y0 + h;
        }
        const int64_t b = int64_t(y0) + h0;
        if (b > H) {
            if (int64_t(h) < b - H) return 0;
            h = int32_t(h - (b - H));
        }
    } else {
        if (y0 >= H) {
            const int64_t o = int64_t(y0) - H + 1;
            if (int64_t(h) < o) return 0;
            image->dstStore.skipRows += int32_t(o);
            image->srcY = float(H - 1);
            h = int32_t(h - o);
        }
        const int64_t m = int64_t(y0) - h0;
        if (m < -1) {
            if (int64_t(h) < -m - 1) return 0;
            h = int32_t(h - (-m - 1));
        }
    }
    image->width = w;
    image->height = h;
    return 1;
}
