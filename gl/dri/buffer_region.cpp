// Buffer regions of the draw drawable.
#include "gl/dri/buffer_region.h"

#include <algorithm>
#include <cstdlib>

#include "core/services/core_types.h"
#include "gl/context/drawable.h"
#include "gl/context/format_numbering.h"
#include "gl/context/gl_context.h"
#include "gl/context/make_current.h"
#include "gl/dri/drawable.h"

namespace {

constexpr uint32_t kAllKinds = (1u << kRegionKinds) - 1;
constexpr uint32_t kNoFormat = kFormatNone;

BufferRegionList* listOf(const GLContext* context) {
    return context->drawDrawable ? context->drawDrawable->regions : nullptr;
}

void flushPending(GLContext* context) {
    if (context->beginEnd != kBeginEndOutside) ctxFlushVertices(context);
}

BufferRegion* find(BufferRegionList* list, uint32_t id) {
    if (!list) return nullptr;
    for (BufferRegion* r = list->head; r != &list->sentinel; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

void unlink(BufferRegionList* list, BufferRegion* region) {
    for (BufferRegion** link = &list->head; *link != &list->sentinel; link = &(*link)->next) {
        if (*link == region) {
            *link = region->next;
            return;
        }
    }
}

// What the draw framebuffer holds of one kind now: its size is the buffer
// set's, the colour format the drawable's. The colour buffer rendered to is
// the front one when the context draws to the front, else the back one; both
// share the set's size and format.
BufferRegionBuffer describe(const GLContext* context, uint32_t kind) {
    BufferRegionBuffer b{};
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    if (set) {
        b.width = set->width;
        b.height = set->height;
    }
    const DriDrawable* d = context->drawDrawable ? drawableOf(context->drawDrawable) : nullptr;
    b.format = kind == kRegionColor && d ? d->colorFormatIndex : kNoFormat;
    return b;
}

bool sizeChanged(const GLContext* context, const BufferRegion* region) {
    for (uint32_t kind = 0; kind < kRegionKinds; ++kind) {
        if (!(region->mask & (1u << kind))) continue;
        const BufferRegionBuffer now = describe(context, kind);
        if (now.width != region->buffers[kind].width || now.height != region->buffers[kind].height) return true;
    }
    return false;
}

// The size of the region: that of its first buffer.
void regionSize(const BufferRegion* region, int32_t* width, int32_t* height) {
    *width = *height = 0;
    for (uint32_t kind = 0; kind < kRegionKinds; ++kind) {
        if (region->mask & (1u << kind)) {
            *width = region->buffers[kind].width;
            *height = region->buffers[kind].height;
            return;
        }
    }
}

int32_t framebufferHeight(const GLContext* context) {
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    return set ? set->height : 0;
}

// A window rectangle of the framebuffer, its y counted from the top.
CIL2_RECT windowRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t height) {
    return CIL2_RECT{x0, height - y1, x1, height - y0};
}

void freeRegion(GLContext* context, BufferRegionList* list, BufferRegion* region) {
    if (context->hooks.DeleteBufferRegion) context->hooks.DeleteBufferRegion(context, region);
    unlink(list, region);
    free(region);
}

}  // namespace

bool drawableCreateRegionList(DrawableRecord* drawable) {
    if (!drawable) return false;
    if (drawable->regions) return true;
    auto* list = static_cast<BufferRegionList*>(calloc(1, sizeof(BufferRegionList)));
    if (!list) return false;
    list->sentinel.next = &list->sentinel;
    list->head = &list->sentinel;
    drawable->regions = list;
    return true;
}

void drawableFreeRegionList(DrawableRecord* drawable) {
    BufferRegionList* list = drawable ? drawable->regions : nullptr;
    if (!list) return;
    for (BufferRegion* r = list->head; r != &list->sentinel;) {
        BufferRegion* next = r->next;
        free(r);
        r = next;
    }
    free(list);
    drawable->regions = nullptr;
}

uint32_t ctxNewBufferRegion(GLContext* context, uint32_t typeMask) {
    flushPending(context);
    BufferRegionList* list = listOf(context);
    if (!list || !(typeMask & kAllKinds)) return 0;
    BufferRegion* region = nullptr;
    for (uint32_t kind = 0; kind < kRegionKinds; ++kind) {
        if (!(typeMask & (1u << kind))) continue;
        if (!region) {
            region = static_cast<BufferRegion*>(calloc(1, sizeof(BufferRegion)));
            if (!region) return 0;
            region->id = uint32_t(++list->idCounter);
            region->next = list->head;
            list->head = region;
            region->mask = typeMask;
        }
        if (kind == kRegionAccum && !context->drawDrawable->visual.hasAccumBuffer) {
            region->mask &= ~(1u << kind);
            continue;
        }
        region->buffers[kind] = describe(context, kind);
    }
    if (!region) return 0;
    if (context->hooks.NewBufferRegion && context->hooks.NewBufferRegion(context, region)) return region->id;
    unlink(list, region);
    free(region);
    return 0;
}

void ctxDeleteBufferRegion(GLContext* context, uint32_t id) {
    flushPending(context);
    BufferRegionList* list = listOf(context);
    if (BufferRegion* region = find(list, id)) freeRegion(context, list, region);
}

uint32_t ctxReadBufferRegion(GLContext* context, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    BufferRegionList* list = listOf(context);
    BufferRegion* region = find(list, id);
    if (!region) return 0;
    flushPending(context);
    if (sizeChanged(context, region)) {
        for (uint32_t kind = 0; kind < kRegionKinds; ++kind)
            if (region->mask & (1u << kind)) region->buffers[kind] = describe(context, kind);
        if (!context->hooks.NewBufferRegion || !context->hooks.NewBufferRegion(context, region)) {
            unlink(list, region);
            free(region);
            return 0;
        }
    }
    int32_t regionWidth, regionHeight;
    regionSize(region, &regionWidth, &regionHeight);
    const int32_t x0 = std::clamp(x, 0, regionWidth), y0 = std::clamp(y, 0, regionHeight);
    const int32_t x1 = int32_t(std::clamp<int64_t>(int64_t(x) + width, x0, regionWidth));
    const int32_t y1 = int32_t(std::clamp<int64_t>(int64_t(y) + height, y0, regionHeight));
    if (x0 >= x1 || y0 >= y1) return 0;
    const CIL2_RECT window = windowRect(x0, y0, x1, y1, framebufferHeight(context));
    const CIL2_RECT inRegion{x0, y0, x1, y1};
    if (context->hooks.ReadBufferRegion) context->hooks.ReadBufferRegion(context, region, &window, &inRegion);
    return 1;
}

uint32_t ctxDrawBufferRegion(GLContext* context, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t destX, int32_t destY) {
    BufferRegion* region = find(listOf(context), id);
    if (!region) return 0;
    flushPending(context);
    if (sizeChanged(context, region)) return 0;
    int32_t regionWidth, regionHeight;
    regionSize(region, &regionWidth, &regionHeight);
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    const int64_t fbWidth = set ? set->width : 0, fbHeight = set ? set->height : 0;
    // Clip the source against the region and the destination against the
    // framebuffer, moving the other rectangle's corners with each cut.
    int64_t sx0 = x, sy0 = y, sx1 = int64_t(x) + width, sy1 = int64_t(y) + height;
    int64_t dx0 = destX, dy0 = destY;
    auto cut = [](int64_t& a0, int64_t& a1, int64_t& b0, int64_t lo, int64_t hi) {
        if (a0 < lo) {
            b0 += lo - a0;
            a0 = lo;
        }
        a1 = std::min(a1, hi);
    };
    cut(sx0, sx1, dx0, 0, regionWidth);
    cut(sy0, sy1, dy0, 0, regionHeight);
    int64_t dx1 = dx0 + (sx1 - sx0), dy1 = dy0 + (sy1 - sy0);
    cut(dx0, dx1, sx0, 0, fbWidth);
    cut(dy0, dy1, sy0, 0, fbHeight);
    sx1 = sx0 + (dx1 - dx0);
    sy1 = sy0 + (dy1 - dy0);
    if (sx0 >= sx1 || sy0 >= sy1) return 0;
    const CIL2_RECT window = windowRect(int32_t(dx0), int32_t(dy0), int32_t(dx1), int32_t(dy1), int32_t(fbHeight));
    const CIL2_RECT inRegion{int32_t(sx0), int32_t(sy0), int32_t(sx1), int32_t(sy1)};
    if (context->hooks.DrawBufferRegion) context->hooks.DrawBufferRegion(context, region, &window, &inRegion);
    return 1;
}
