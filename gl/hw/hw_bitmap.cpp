// glBitmap in GL_RENDER mode, drawn by the chip. The order: the bitmap's
// bytes (from client memory or the unpack buffer, made compact when the
// unpack state pads or skips), expanded to a byte a pixel; the texture (from
// the cache, or made and filled by a copy from a staging resource over the
// expanded bytes); then the quad, drawn through the context's own commands
// with the state reduced to what a bitmap's fragments see, while the
// fragment stage keeps only the fragments over set bits.
#include "gl/hw/hw_bitmap.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/active_dispatch.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_sampler_words.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pixel_store.h"
#include "gl/pixel/pixel_unpack.h"
#include "gl/shader/shader_context.h"

namespace {

// The state the quad's commands save and restore: current values, the
// enables, transform, viewport, depth and stencil, accumulation, lighting,
// pixel modes, polygon and line state and the stipple.
constexpr uint32_t kBitmapAttribBits = 0x3B7D;
constexpr Hw_Surf_Format kBitmapFormat = HSF_R8_UNORM;
constexpr uint32_t kGlNever = 0x0200, kGlNearest = 0x2600, kGlClampToEdge = 0x812F;

HwBitmapCache* cacheOf(HwContext* hw) { return hw && hw->textures ? &hw->textures->bitmaps : nullptr; }

void freeEntry(HwContext* hw, BitmapCacheEntry* e) {
    if (!e) return;
    hwFreeView(e->view);
    hwDestroyResourceBlock(&hw->part, e->texture);
    free(e->texels);
    free(e);
}

// The bitmap's rows as the unpack state lays them out, and whether they
// are already compact (rows of (width + 7) / 8 bytes one after another).
struct Layout {
    uint64_t extent;  // bytes read from the first byte; 0 when it does not fit
    bool compact;
};

Layout layoutOf(const PixelStoreRecord& u, int32_t width, int32_t height) {
    Layout l{0, false};
    if (u.rowLength < 0 || u.skipRows < 0 || u.skipPixels < 0 || u.alignment <= 0) return l;
    const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    const uint64_t rowPixels = uint64_t(u.rowLength > 0 ? u.rowLength : width);
    const uint64_t align = uint64_t(u.alignment);
    const uint64_t stride = ((rowPixels + 7) / 8 + align - 1) / align * align;
    l.extent = (uint64_t(u.skipRows) + uint64_t(height) - 1) * stride + (uint64_t(u.skipPixels) + width + 7) / 8;
    l.compact = rowBytes % align == 0 && u.rowLength == 0 && u.skipRows == 0 && u.skipPixels == 0 && !u.lsbFirst;
    return l;
}

// Where the bitmap's bytes are: client memory, or the unpack buffer (its
// application mapping when it has one, else locked here).
struct Source {
    const uint8_t* bytes = nullptr;
    HwBufferLockRequest lock{};
    bool locked = false;
};

bool openSource(HwContext* hw, BufferObject* unpack, const uint8_t* bitmap, uint64_t extent, Source* s) {
    if (!unpack) {
        s->bytes = bitmap;
        return bitmap != nullptr;
    }
    // The bitmap argument is an offset into the buffer: the whole extent
    // must lie inside it.
    const uint64_t offset = reinterpret_cast<uintptr_t>(bitmap);
    if (extent == 0 || unpack->size < 0 || offset > uint64_t(unpack->size) || extent > uint64_t(unpack->size) - offset)
        return false;
    if (unpack->mapped && unpack->mapPointer) {
        const uint64_t first = uint64_t(unpack->mapOffset), length = uint64_t(unpack->mapLength);
        if (offset < first || offset - first > length || extent > length - (offset - first)) return false;
        s->bytes = static_cast<const uint8_t*>(unpack->mapPointer) + (offset - first);
        return true;
    }
    auto* buffer = static_cast<HwBuffer*>(unpack->hardware);
    if (!buffer || !buffer->resource) return false;
    s->lock.buffer = buffer;
    s->lock.lockWord = HW_LOCK_READ;
    if (!hwBufferLock(hw, &s->lock) || !s->lock.pointer) return false;
    s->locked = true;
    s->bytes = static_cast<const uint8_t*>(s->lock.pointer) + offset;
    return true;
}

void closeSource(HwContext* hw, Source* s) {
    if (s->locked) hwBufferUnlock(hw, &s->lock);
    s->locked = false;
}

// One byte a pixel, 255 for a set bit, rows from the bitmap's bottom row
// up, the leftmost pixel in each byte's top bit.
uint8_t* expand(const uint8_t* bits, int32_t width, int32_t height) {
    const size_t rowBytes = (size_t(width) + 7) / 8;
    auto* texels = static_cast<uint8_t*>(malloc(size_t(width) * size_t(height)));
    if (!texels) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + size_t(y) * rowBytes;
        uint8_t* out = texels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80u >> (x & 7))) ? 0xFF : 0x00;
    }
    return texels;
}

// An R8 texture of the bitmap's size holding the texels: the copy from a
// staging resource over them has landed when this returns.
bool makeTexture(HwContext* hw, int32_t width, int32_t height, const uint8_t* texels, HwResourceBlock** texture,
                 RM_VIEW_V7Q** view) {
    RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, kBitmapFormat, 0};
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) return false;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = RM_POOL_INTERNAL;
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->Width = uint32_t(width);
    r->Height = uint32_t(height);
    r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Usage = RM_USAGE_SHADER_RESOURCE;
    r->Format = kBitmapFormat;
    if (!hwCreateBlockResource(&hw->part, block)) return false;
    HwResourceBlock* staging = hwMakeTexelStaging(&hw->part, r, texels);
    const bool copied = staging && hwCopyWholeImage(&hw->part, staging->resource, r);
    // The copy reads the staging memory when the chip runs it.
    if (copied) hwFlushAndWaitIdle(&hw->part);
    hwDestroyResourceBlock(&hw->part, staging);
    RM_VIEW_V7Q* v =
        copied ? hwCreateResourceViewFor(&hw->part, block, kBitmapFormat, RESOURCE_DIMENSION_2D, 0, 1, 0, 1) : nullptr;
    if (!v) {
        hwDestroyResourceBlock(&hw->part, block);
        return false;
    }
    *texture = block;
    *view = v;
    return true;
}

// The texture of a bitmap: a cached one, or a new one that the cache keeps
// while it has room for small bitmaps. *owned says the caller destroys it.
BitmapCacheEntry* textureFor(HwContext* hw, int32_t width, int32_t height, uint8_t* texels, bool* owned) {
    HwBitmapCache* cache = cacheOf(hw);
    *owned = false;
    const bool small = width <= kHwBitmapCacheSize && height <= kHwBitmapCacheSize;
    if (small && cache && cache->count >= kHwBitmapCacheLimit)
        if (BitmapCacheEntry* hit = hwBitmapCacheLookup(hw, width, height, texels)) return hit;
    auto* e = static_cast<BitmapCacheEntry*>(calloc(1, sizeof(BitmapCacheEntry)));
    if (!e) return nullptr;
    e->width = width;
    e->height = height;
    if (!makeTexture(hw, width, height, texels, &e->texture, &e->view)) {
        free(e);
        return nullptr;
    }
    e->texels = texels;
    if (cache && width < kHwBitmapCacheSize && height < kHwBitmapCacheSize && cache->count < kHwBitmapCacheLimit) {
        e->next = cache->head;
        cache->head = e;
        ++cache->count;
    } else {
        *owned = true;
    }
    return e;
}

TransformFeedbackObject* activeFeedback(GLContext* context) {
    TransformFeedbackState* s = context->modules.transformFeedback;
    TransformFeedbackObject* o = s ? s->bound : nullptr;
    return o && (o->head.state & (kXfbActive | kXfbPaused)) == kXfbActive ? o : nullptr;
}

uint32_t currentProgramName(const GLContext* context) {
    const ProgramState* p = context->modules.programs;
    return p && p->current ? p->currentName : 0;
}

// The fragment stage's bitmap mode: on with the texture in the bitmap slot
// and the bitmap's lower-left pixel, or off.
void setBitmapMode(GLContext* context, HwContext* hw, RM_VIEW_V7Q* view, int32_t x0, int32_t y0, int32_t height) {
    HwShaderStages& st = hw->shaderStages;
    HwTextureUnits& units = hw->textureUnits;
    st.bitmapMode = view ? 1 : 0;
    if (view && (st.bitmapX0 != x0 || st.bitmapY0 != y0 || st.bitmapTargetHeight != height)) {
        st.bitmapX0 = x0;
        st.bitmapY0 = y0;
        st.bitmapTargetHeight = height;
    }
    units.views[kHwBitmapUnit] = view;
    if (view) {
        HwSamplerParams p{};
        p.compareFunc = kGlNever;
        p.wrapS = p.wrapT = p.wrapR = kGlClampToEdge;
        p.minFilter = p.magFilter = kGlNearest;
        HwSamplerSlot sampler{};
        hwSetSamplerWords(sampler.words, p);
        units.samplers[kHwBitmapUnit] = sampler;
    }
    constexpr uint64_t kUnitBit = 1ull << (kHwBitmapUnit % 64);
    hw->dirty.resourceMasks[kHwBitmapUnit / 64] |= kUnitBit;
    hw->dirty.resourceMasks[2 + kHwBitmapUnit / 64] |= kUnitBit;
    // The fragment key follows at the quad's draw; a new instance brings
    // the slot list, built here too for a stage that keeps its instance.
    hwBuildStageSlotList(context, hw, kHwStageFragment);
}

// The quad over the bitmap's pixels at the raster depth, in the raster
// colours, drawn at its glEnd.
void drawQuad(GLContext* context, int32_t x0, int32_t y0, int32_t width, int32_t height) {
    const CurrentState& cur = context->state.current;
    const CurrentAttribSlot& colour = cur.rasterColorSelected ? *cur.rasterColorSelected : cur.rasterColor[0];
    const CurrentAttribSlot& secondary =
        cur.rasterSecondaryColorSelected ? *cur.rasterSecondaryColorSelected : cur.rasterSecondaryColor[0];
    ACTIVE_GL(context, glColor4f, colour.x, colour.y, colour.z, colour.w);
    ACTIVE_GL(context, glSecondaryColor3f, secondary.x, secondary.y, secondary.z);
    // The raster position's window depth, as the clip depth that lands there
    // under the depth range of 0 to 1 the caller set.
    const float w = cur.rasterClipPos[3] != 0.0f ? cur.rasterClipPos[3] : 1.0f;
    const float z = (2.0f * cur.rasterPos[2] - 1.0f) * w;
    float left, right, bottom, top;
    ndcXFromWindow(context, &left, w, float(x0));
    ndcXFromWindow(context, &right, w, float(x0 + width));
    ndcYFromWindow(context, &bottom, w, float(y0));
    ndcYFromWindow(context, &top, w, float(y0 + height));
    const float corners[4][4] = {{left, bottom, z, w}, {left, top, z, w}, {right, top, z, w}, {right, bottom, z, w}};
    const uint8_t join = context->imm.joinPrimitives;
    context->imm.joinPrimitives = 0;
    ACTIVE_GL(context, glBegin, GL_QUADS);
    for (const float* c : corners) ACTIVE_GL(context, glVertex4fv, c);
    ACTIVE_GL(context, glEnd);
    context->imm.joinPrimitives = join;
}

uint32_t boardOf(const HwContext* hw) {
    return hw->part.device && hw->part.device->hw ? hw->part.device->hw->adapter.deviceId : 0;
}

// The board that defers bitmaps: the overlay exists from the first
// glBitmap on, and bitmaps are deferred while the draw target is no larger
// than the overlay may be.
void updateDeferral(GLContext* context, HwContext* hw, int32_t targetWidth, int32_t targetHeight) {
    if (boardOf(hw) != kHwBitmapOverlayBoard) {
        context->deferredBitmap = 0;
        return;
    }
    if (!context->bitmapOverlay) {
        auto* overlay = static_cast<BitmapOverlay*>(calloc(1, sizeof(BitmapOverlay)));
        if (!overlay) return;
        overlay->pending = 1;
        context->bitmapOverlay = overlay;
    }
    context->deferredBitmap =
        targetWidth <= kHwBitmapOverlayMaxWidth && targetHeight <= kHwBitmapOverlayMaxHeight ? 1 : 0;
}

// ORs the expanded bitmap into the overlay with its lower-left pixel at
// (x0, y0) of the target; the overlay takes the target's size first.
// False when it could not be resized: the bitmap is then drawn at once.
bool deferBitmap(BitmapOverlay* o, const uint8_t* texels, int32_t width, int32_t height, int32_t x0, int32_t y0,
                 int32_t targetWidth, int32_t targetHeight) {
    if (o->width != targetWidth || o->height != targetHeight || !o->data) {
        const uint32_t pitch = ((uint32_t(targetWidth) + 31) >> 5) * 4;
        const size_t bytes = size_t(pitch) * size_t(targetHeight);
        auto* data = static_cast<uint8_t*>(bytes ? calloc(1, bytes) : nullptr);
        if (!data) return false;
        free(o->data);
        o->data = data;
        o->width = targetWidth;
        o->height = targetHeight;
        o->rowPitch = pitch;
    }
    for (int32_t j = 0; j < height; ++j) {
        const int64_t y = int64_t(y0) + j;
        if (y < 0 || y >= o->height) continue;
        uint8_t* row = o->data + size_t(y) * o->rowPitch;
        const uint8_t* in = texels + size_t(j) * size_t(width);
        for (int32_t i = 0; i < width; ++i) {
            const int64_t x = int64_t(x0) + i;
            if (in[i] && x >= 0 && x < o->width) row[x >> 3] |= uint8_t(0x80u >> (x & 7));
        }
    }
    o->pending = 1;
    return true;
}

}  // namespace

BitmapCacheEntry* hwBitmapCacheLookup(HwContext* hw, int32_t width, int32_t height, const uint8_t* texels) {
    HwBitmapCache* cache = cacheOf(hw);
    for (BitmapCacheEntry* e = cache ? cache->head : nullptr; e; e = e->next)
        if (e->width == width && e->height == height && memcmp(e->texels, texels, size_t(width) * size_t(height)) == 0)
            return e;
    return nullptr;
}

void hwBitmapCacheDestroy(HwContext* hw) {
    HwBitmapCache* cache = cacheOf(hw);
    if (!cache) return;
    while (BitmapCacheEntry* e = cache->head) {
        cache->head = e->next;
        freeEntry(hw, e);
    }
    cache->count = 0;
}

intptr_t hwBitmapMeta(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap,
                      BufferObject* unpackBuffer, float xorig, float yorig, float, float) {
    HwContext* hw = hwctxOf(context);
    if (width <= 0 || height <= 0) return 1;
    if (!hw || !hw->initialised) return 1;

    // The bytes, compact.
    const PixelStoreRecord& unpack = unpackStateInForce(context);
    const Layout layout = layoutOf(unpack, width, height);
    Source source;
    if (!openSource(hw, unpackBuffer, bitmap, layout.extent, &source)) {
        closeSource(hw, &source);
        return 0;
    }
    uint8_t* compact = nullptr;
    const uint8_t* bits = source.bytes;
    if (!layout.compact) {
        const uint32_t bytes = imageByteSize(width, height, GL_COLOR_INDEX, GL_BITMAP);
        compact = bytes ? static_cast<uint8_t*>(calloc(1, bytes)) : nullptr;
        if (compact) copyClientImage2DCompact(context, width, height, GL_COLOR_INDEX, GL_BITMAP, bits, compact);
        bits = compact;
    }
    uint8_t* texels = bits ? expand(bits, width, height) : nullptr;
    free(compact);
    closeSource(hw, &source);
    if (!texels) return 1;

    // The bitmap's lower-left pixel in GL window coordinates: the raster
    // position is kept top-down while drawing into a y-inverted window.
    int32_t targetWidth = 0, targetHeight = 0;
    pixelDrawFramebufferSize(context, &targetWidth, &targetHeight);
    const float* raster = context->state.current.rasterPos;
    const float rasterY = pixelDrawInverted(context) ? float(targetHeight) - raster[1] : raster[1];
    const int32_t x0 = int32_t(bitmapCornerPixel(raster[0], xorig)), y0 = int32_t(bitmapCornerPixel(rasterY, yorig));

    updateDeferral(context, hw, targetWidth, targetHeight);
    BitmapOverlay* overlay = context->bitmapOverlay;
    if (context->deferredBitmap && overlay && !overlay->drawing &&
        deferBitmap(overlay, texels, width, height, x0, y0, targetWidth, targetHeight)) {
        free(texels);
        return 1;
    }
    bool owned = false;
    BitmapCacheEntry* entry = textureFor(hw, width, height, texels, &owned);
    if (!entry || entry->texels != texels) free(texels);
    if (!entry) return 1;

    TransformFeedbackObject* feedback = activeFeedback(context);
    if (feedback && context->hooks.PauseTransformFeedback) context->hooks.PauseTransformFeedback(context);
    const uint32_t savedError = context->pendingError;
    context->pendingError = 0;
    const uint32_t program = currentProgramName(context);

    ACTIVE_GL(context, glPushAttrib, kBitmapAttribBits);
    for (uint32_t mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glPushMatrix);
    }
    for (uint32_t cap : {GL_LIGHTING, GL_CULL_FACE}) ACTIVE_GL(context, glDisable, cap);
    ACTIVE_GL(context, glPolygonMode, GL_FRONT_AND_BACK, GL_FILL);
    for (uint32_t plane = 0; plane < 6; ++plane) ACTIVE_GL(context, glDisable, GL_CLIP_PLANE0 + plane);
    for (uint32_t cap :
         {uint32_t(GL_FOG), uint32_t(GL_VERTEX_PROGRAM_ARB), uint32_t(GL_VERTEX_SHADER_EXT), uint32_t(GL_LINE_STIPPLE)})
        ACTIVE_GL(context, glDisable, cap);
    ACTIVE_GL(context, glUseProgram, 0);
    for (uint32_t mode : {GL_MODELVIEW, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glLoadIdentity);
    }
    ACTIVE_GL(context, glViewport, 0, 0, targetWidth, targetHeight);
    ACTIVE_GL(context, glDepthRange, 0.0, 1.0);

    setBitmapMode(context, hw, entry->view, x0, y0, targetHeight);
    drawQuad(context, x0, y0, width, height);

    for (uint32_t mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glPopMatrix);
    }
    ACTIVE_GL(context, glPopAttrib);
    setBitmapMode(context, hw, nullptr, 0, 0, 0);

    const bool failed = context->pendingError != 0;
    context->pendingError = savedError;
    if (!failed) ACTIVE_GL(context, glUseProgram, program);
    if (feedback && context->hooks.ResumeTransformFeedback) context->hooks.ResumeTransformFeedback(context);

    if (owned) {
        // The quad samples the texture when the chip runs it.
        hwFlushAndWaitIdle(&hw->part);
        freeEntry(hw, entry);
    }
    return 1;
}

void hwDrawBitmapOverlay(GLContext* context) {
    BitmapOverlay* o = context ? context->bitmapOverlay : nullptr;
    DispatchTable* exec = o ? context->execDispatch : nullptr;
    if (!exec || !context->deferredBitmap || !o->pending || o->drawing) return;
    // The overlay waits for a flush with room on both matrix stacks; the
    // flush neither records an error of its own nor leaves another matrix
    // mode current.
    const MatrixStacks* stacks = context->modules.matrixStacks;
    for (int m : {kMatrixModelview, kMatrixProjection})
        if (!stacks || stacks->stacks[m].top + 1 >= stacks->stacks[m].depth) return;
    const uint32_t matrixMode = context->state.transform.matrixMode;
    const uint32_t savedError = context->pendingError;
    context->pendingError = 0;
    const DispatchEntry* slots = exec->slots;
#define EXEC_GL(command, ...) reinterpret_cast<glsig::command*>(slots[glslot::command])(__VA_ARGS__)
    EXEC_GL(glMatrixMode, GL_PROJECTION);
    EXEC_GL(glPushMatrix);
    EXEC_GL(glLoadIdentity);
    EXEC_GL(glOrtho, -0.5, 639.5, -0.5, 479.5, -1.0, 1.0);
    EXEC_GL(glMatrixMode, GL_MODELVIEW);
    EXEC_GL(glPushMatrix);
    EXEC_GL(glLoadIdentity);
    // The raster state comes back whole, colours included: placing the
    // position again through the 640 x 480 space would move it on a
    // target of another size.
    const CurrentState saved = context->state.current;
    // The overlay's rows are tight client memory, whatever the application
    // has set for its own images.
    const PixelStoreRecord unpack = context->pixelStore.unpack;
    context->pixelStore.unpack = PixelStoreRecord{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    BufferBindingState* buffers = context->modules.buffers;
    const uint32_t unpackBuffer = buffers ? buffers->bindings[kBufferPixelUnpack].name : 0;
    if (buffers) buffers->bindings[kBufferPixelUnpack].name = 0;
    EXEC_GL(glRasterPos2i, 0, 0);
    // The overlay covers the target from its lower-left pixel at the depth
    // of (0, 0) in that space, whatever the target's size, the viewport, a
    // clip plane or a program: the position through the 640 x 480 space
    // lands there only on a target of at most 1280 x 960 the viewport fills.
    CurrentState& cur = context->state.current;
    cur.rasterPos[0] = 0.0f;
    cur.rasterPos[1] = pixelDrawInverted(context) ? float(o->height) : 0.0f;
    cur.rasterClipPos[2] = 0.0f;
    cur.rasterClipPos[3] = 1.0f;
    cur.rasterPos[2] = 0.5f;
    cur.rasterPosValid = 1;
    o->drawing = 1;
    EXEC_GL(glBitmap, o->width, o->height, 0.0f, 0.0f, 0.0f, 0.0f, o->data);
    o->drawing = 0;
    if (buffers) buffers->bindings[kBufferPixelUnpack].name = unpackBuffer;
    context->pixelStore.unpack = unpack;
    memcpy(cur.rasterClipPos, saved.rasterClipPos, sizeof cur.rasterClipPos);
    memcpy(cur.rasterPos, saved.rasterPos, sizeof cur.rasterPos);
    memcpy(cur.rasterColor, saved.rasterColor, sizeof cur.rasterColor);
    cur.rasterColorSelected = saved.rasterColorSelected;
    memcpy(cur.rasterSecondaryColor, saved.rasterSecondaryColor, sizeof cur.rasterSecondaryColor);
    cur.rasterSecondaryColorSelected = saved.rasterSecondaryColorSelected;
    memcpy(cur.rasterTexCoords, saved.rasterTexCoords, sizeof cur.rasterTexCoords);
    cur.rasterDistance = saved.rasterDistance;
    cur.rasterPointSize = saved.rasterPointSize;
    cur.rasterPosValid = saved.rasterPosValid;
    if (o->data) memset(o->data, 0, size_t(o->height) * o->rowPitch);
    o->pending = 0;
    EXEC_GL(glMatrixMode, GL_PROJECTION);
    EXEC_GL(glPopMatrix);
    EXEC_GL(glMatrixMode, GL_MODELVIEW);
    EXEC_GL(glPopMatrix);
    EXEC_GL(glMatrixMode, matrixMode);
    context->pendingError = savedError;
#undef EXEC_GL
}

void hwBitmapOverlayDestroy(GLContext* context) {
    BitmapOverlay* o = context ? context->bitmapOverlay : nullptr;
    if (!o) return;
    free(o->data);
    free(o);
    context->bitmapOverlay = nullptr;
    context->deferredBitmap = 0;
}

void hwFillBitmapHooks(DriverHookTable* table) { table->Bitmap = hwBitmapMeta; }
