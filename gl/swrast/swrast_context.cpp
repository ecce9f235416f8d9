// The software rasterizer's part of a context: its record (slot 18 of the
// software-raster table), the table's entries, and the rendering fallback
// that the draw dispatcher runs while the software table is active.
#include "gl/swrast/swrast_context.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/swrast/swrast_pixel_rect.h"
#include "gl/swrast/swrast_validate.h"
#include "gl/swrast/vertex_clip_state.h"
#include "gl/swrast/context_modules.h"

struct BufferObject;

namespace {

constexpr size_t kSpanColorBytes = 65536;  // 2,048 entries of 32 bytes
constexpr size_t kCoverageBytes = 256;     // one bit per span entry

template <typename F>
void* slotOf(F function) {
    return reinterpret_cast<void*>(function);
}

int swrastMakeCurrent(GLContext* context, void*, int) {
    swrastBindDrawBuffers(context);
    return 1;
}

int swrastUnbind(GLContext*, void*, int) { return 1; }

void validateIfDirty(GLContext* context) {
    if (context->swDirty.groups) swrast_validate_state(context);
}

bool colourRectangle(uint32_t format) {
    return format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX && format != GL_DEPTH_COMPONENT &&
           format != GL_DEPTH_STENCIL;
}

// The software path writes the colour record of the first draw buffer. A
// colour rectangle drawn into a framebuffer object goes to each of its
// enabled draw buffers (GL_NONE entries get nothing), under that buffer's
// colour mask: the rectangle is drawn once per buffer, the record bound to
// it in the first place. Every pass but the last writes no depth and no
// stencil, so each pass's tests read the values the rectangle found and
// the rectangle changes them once.
void drawPixelsIntoEachBuffer(GLContext* context, FramebufferObject* fb, int32_t width, int32_t height, uint32_t format,
                              uint32_t type, const void* pixels) {
    ColorBufferState& colour = context->state.colorBuffer;
    uint32_t enabled[kFramebufferColorAttachments];
    uint32_t count = 0;
    const uint32_t slots = std::min<uint32_t>(fb->drawBufferCount, kFramebufferColorAttachments);
    for (uint32_t i = 0; i < slots; ++i)
        if (fb->drawBuffers[i] != GL_NONE) enabled[count++] = i;
    if (count == 0 || (count == 1 && enabled[0] == 0)) {
        swrastDrawPixelsImpl(context, width, height, format, type, pixels);
        return;
    }
    const uint32_t keptFirst = fb->drawBuffers[0];
    uint8_t keptMask[4];
    std::copy(colour.colorWriteMask[0], colour.colorWriteMask[0] + 4, keptMask);
    const uint8_t keptDepthWrites = context->state.depth.writeMask;
    StencilState& stencil = context->state.stencil;
    const uint32_t keptStencil[4] = {stencil.separate[0].writeMask, stencil.separate[1].writeMask,
                                     stencil.twoSide[0].writeMask, stencil.twoSide[1].writeMask};
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = enabled[k];
        const bool last = k + 1 == count;
        fb->drawBuffers[0] = fb->drawBuffers[slot];
        std::copy(colour.colorWriteMask[slot], colour.colorWriteMask[slot] + 4, colour.colorWriteMask[0]);
        if (slot == 0) std::copy(keptMask, keptMask + 4, colour.colorWriteMask[0]);
        context->state.depth.writeMask = last ? keptDepthWrites : 0;
        stencil.separate[0].writeMask = last ? keptStencil[0] : 0;
        stencil.separate[1].writeMask = last ? keptStencil[1] : 0;
        stencil.twoSide[0].writeMask = last ? keptStencil[2] : 0;
        stencil.twoSide[1].writeMask = last ? keptStencil[3] : 0;
        swrastChooseFragmentState(context);
        swrastDrawPixelsImpl(context, width, height, format, type, pixels);
        fb->drawBuffers[0] = keptFirst;
        std::copy(keptMask, keptMask + 4, colour.colorWriteMask[0]);
    }
    context->state.depth.writeMask = keptDepthWrites;
    stencil.separate[0].writeMask = keptStencil[0];
    stencil.separate[1].writeMask = keptStencil[1];
    stencil.twoSide[0].writeMask = keptStencil[2];
    stencil.twoSide[1].writeMask = keptStencil[3];
    swrastChooseFragmentState(context);
}

// The pixel entries: in GL_FEEDBACK DrawPixels and CopyPixels write their
// token for the current raster position, in GL_SELECT nothing, in
// GL_RENDER they draw.
intptr_t swrastDrawPixels(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                          const void* pixels) {
    validateIfDirty(context);
    if (context->renderMode == GL_FEEDBACK) {
        SwrastVertex v;
        swrastRasterPosVertex(context, &v);
        swrastFeedbackDrawPixelsToken(context, &v);
    } else if (context->renderMode == GL_RENDER) {
        auto* fb = static_cast<FramebufferObject*>(context->drawFramebuffer);
        if (fb && fb->head.name != 0 && colourRectangle(format))
            drawPixelsIntoEachBuffer(context, fb, width, height, format, type, pixels);
        else
            swrastDrawPixelsImpl(context, width, height, format, type, pixels);
    }
    return 1;
}

intptr_t swrastCopyPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
    validateIfDirty(context);
    if (context->renderMode == GL_FEEDBACK) {
        SwrastVertex v;
        swrastRasterPosVertex(context, &v);
        swrastFeedbackCopyPixelsToken(context, &v);
    } else if (context->renderMode == GL_RENDER) {
        swrastCopyPixelsImpl(context, x, y, width, height, format);
    }
    return 1;
}

int swrastReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, uint32_t, void* pixels, uint8_t*) {
    validateIfDirty(context);
    swrastReadPixelsImpl(context, x, y, width, height, format, type, pixels);
    return 1;
}

bool allocateSpanBuffers(SwrastContext* s) {
    s->colors = static_cast<SwrastColorEntry*>(calloc(1, kSpanColorBytes));
    s->secondaryColors = static_cast<SwrastColorEntry*>(calloc(1, kSpanColorBytes));
    s->coverageMask = static_cast<uint8_t*>(calloc(1, kCoverageBytes));
    // One save area and one destination array per context: contexts that
    // render on different threads never share them.
    s->destColors = static_cast<SwrastColorEntry*>(calloc(1, kSpanColorBytes));
    s->saveArea = static_cast<SwrastColorEntry*>(calloc(1, kSpanColorBytes));
    return s->colors && s->secondaryColors && s->coverageMask && s->destColors && s->saveArea;
}

void freeSwrast(SwrastContext* s) {
    swrastFreeUserTargets(s);
    free(s->colors);
    free(s->secondaryColors);
    free(s->coverageMask);
    free(s->destColors);
    free(s->saveArea);
    free(s->source.bufferIndices);
    free(s);
}

// The writers the pixel-image pipeline ends drawing and copying rows in:
// [0] for an x zoom beyond 1 (elements repeated over columns), [1] else.
void installPixelSpanWriters(GLContext* context) {
    PixelSpanWriters w{};
    w.color[0] = swrastRenderbufferWriter1;
    w.color[1] = swrastRenderbufferWriter2;
    w.depth[0] = swrastRenderbufferWriter5;
    w.depth[1] = swrastRenderbufferWriter6;
    w.stencil[0] = swrastRenderbufferWriter13;
    w.stencil[1] = swrastRenderbufferWriter14;
    w.depthStencil[0] = swrastRenderbufferWriter15;
    w.depthStencil[1] = swrastRenderbufferWriter16;
    w.byteRgb[0] = swrastZoomSpanWriterEntry2;
    w.byteRgb[1] = swrastZoomSpanWriterEntry4;
    w.byteRgba[0] = swrastZoomSpanWriterEntry6;
    w.byteRgba[1] = swrastZoomSpanWriterEntry8;
    w.byteRgbTransfer[0] = swrastZoomSpanWriter1;
    w.byteRgbTransfer[1] = swrastZoomSpanWriter3;
    w.byteRgbaTransfer[0] = swrastZoomSpanWriter5;
    w.byteRgbaTransfer[1] = swrastZoomSpanWriter7;
    pixelSetSpanWriters(context, &w);
}

void initSwrastContext(GLContext* context, SwrastContext* s) {
    s->clip = context->modules.vertexClip;
    s->reservedWord = 0;
    s->alphaTableSize = 256;
    s->roundingBias = 0.5f;
    s->primitiveFunction = swrastNoopPrimitive;
    s->culledFace = kFaceNone;
    s->faceOfNegativeArea = kFaceBack;
    s->polygonMode[0] = s->polygonMode[1] = kFaceFill;
    s->pixelFragment = swrastPixelFragment;
    s->span.colors = s->colors;
    s->span.secondaryColors = s->secondaryColors;
    s->span.mask = reinterpret_cast<uint32_t*>(s->coverageMask);
    s->spanRunner = swrastSpanNoOp;
    s->fragmentTests = s->fragmentFollow = swrastDiscardFragment;
}

}  // namespace

SwrastContext* swrastOf(const GLContext* context) {
    return static_cast<SwrastContext*>(context->swrastTable[kSwrastContext]);
}

void* swrastTableOf(GLContext* context) { return context->swrastTable; }

void swrastNoop(GLContext*) {}

void swrast_create_context(GLContext* context) {
    auto* s = static_cast<SwrastContext*>(calloc(1, sizeof(SwrastContext)));
    // A context without its record or span buffers cannot rasterize: it is
    // reported out of memory and its table stays empty.
    if (!s || !allocateSpanBuffers(s)) {
        if (s) freeSwrast(s);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    initSwrastContext(context, s);
    installPixelSpanWriters(context);
    void** t = context->swrastTable;
    t[kSwrastMakeCurrent] = slotOf(&swrastMakeCurrent);
    t[kSwrastLoseCurrent] = slotOf(&swrastUnbind);
    t[kSwrastDestroyContext] = slotOf(&swrastDestroyContext);
    t[kSwrastRenderFallback] = slotOf(&swrastMapBuffers);
    t[kSwrastDrawPixels] = slotOf(&swrastDrawPixels);
    t[kSwrastReadPixels] = slotOf(&swrastReadPixels);
    t[kSwrastCopyPixels] = slotOf(&swrastCopyPixels);
    t[kSwrastBitmap] = slotOf(&swrastBitmap);
    t[kSwrastRenderPrimitives] = slotOf(&swrastRenderPrimitives);
    t[kSwrastDrawableResized] = slotOf(&swrastUpdateFramebuffer);
    t[kSwrastDisplayChanged] = slotOf(&swrastNoop);
    t[kSwrastContext] = s;
    t[kSwrastEmitDraw] = slotOf(&swrastChooseRenderFunction);
    t[kSwrastFreeTextureData] = slotOf(&swrastFreeTextureSamplingRecord);
    for (int unused : {3, 13, 14, 15}) t[unused] = nullptr;
}

int swrastDestroyContext(GLContext* context) {
    if (SwrastContext* s = swrastOf(context)) freeSwrast(s);
    context->swrastTable[kSwrastContext] = nullptr;
    // The writers reach the record freed above.
    pixelSetSpanWriters(context, nullptr);
    return 1;
}

void clipStateResetPointers(void*, VertexClipState* clip) {
    clip->outVertexBase = reinterpret_cast<float*>(clip->outVertexBuffer);
    clip->outIndexBase = clip->outIndexBuffer;
    clip->outEdgeFlagBase = clip->outEdgeFlagBuffer;
}

// Renderbuffers are mapped for GL_RENDER only, and no GL_RENDER draw
// reaches this path: selection and feedback run the primitive function on
// the capture alone.
intptr_t swrastMapBuffers(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return 0;
    // An instanced draw's captured instances run one after the other, each
    // described as a capture of its own.
    const CapturedVertexStream whole = context->capture;
    const uint32_t instances = whole.valid ? std::max(whole.instances, 1u) : 1;
    for (uint32_t k = 0; k < instances; ++k) {
        if (k > 0) {
            CapturedVertexStream& c = context->capture;
            const uint64_t at = uint64_t(k) * whole.vertexCount;
            c.vertices = whole.vertices + at * (whole.stride / 4);
            c.clipCodes = whole.clipCodes + at;
            c.rawPositions = whole.rawPositions ? whole.rawPositions + at * 4 : nullptr;
            c.clipAnd = whole.vertexCount ? ~0u : 0;
            c.clipOr = 0;
            for (uint32_t i = 0; i < whole.vertexCount; ++i) {
                c.clipAnd &= c.clipCodes[i];
                c.clipOr |= c.clipCodes[i];
            }
            swrastChooseRenderFunction(context, context->draw.primitive);
        }
        if (s->clipAnd) continue;
        if (s->clipOr && s->clip) clipStateResetPointers(nullptr, s->clip);
        if (s->primitiveFunction) s->primitiveFunction(context);
    }
    context->capture = whole;
    return 0;
}
