// Buffer sets of a drawable: creation, release, the formats of their
// buffers from the drawable's visual, and the check that brings a set's
// buffers up to the drawable's size.
#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/dri/drawable.h"

namespace {

// Colour FormatIndex by colour bits and alpha bits (-1: any alpha).
struct ColorFormatRow {
    int32_t colorBits;
    int32_t alphaBits;
    uint32_t index;
};
constexpr ColorFormatRow kColorFormats[] = {
    {8, 8, 44},      // alpha 8
    {8, -1, 54},     // luminance 8
    {16, 4, 136},    // RGBA 4-4-4-4
    {16, 1, 137},    // RGB 5-5-5 with 1-bit alpha
    {16, -1, 127},   // RGB 5-6-5
    {24, -1, 366},   // BGR 8-8-8
    {32, 8, 175},    // BGRA 8-8-8-8
    {32, -1, 0},     // RGB 8-8-8 (stored as RGB 8-8-8 in 32 bits)
    {64, -1, 158},   // RGBA 16-bit float
    {96, -1, 19},    // RGB 32-bit float
    {128, -1, 165},  // RGBA 32-bit float
};

struct BitsFormatRow {
    int32_t bits;
    uint32_t index;
};
constexpr BitsFormatRow kDepthFormats[] = {{16, 78}, {24, 80}, {32, 82}};
constexpr BitsFormatRow kStencilFormats[] = {{8, 83}};
constexpr BitsFormatRow kAccumFormats[] = {{48, 12}, {64, 158}, {128, 165}};

uint32_t colorIndexOf(const VisualConfig& v) {
    for (const ColorFormatRow& row : kColorFormats)
        if (row.colorBits == v.colorBits && (row.alphaBits < 0 || row.alphaBits == v.alphaBits)) return row.index;
    return kFormatNone;
}

template <size_t N>
uint32_t indexByBits(const BitsFormatRow (&rows)[N], int32_t bits) {
    for (const BitsFormatRow& row : rows)
        if (row.bits == bits) return row.index;
    return kFormatNone;
}

DrawableFormatPair pairOf(const DrawableRecord* r, uint32_t index) {
    uint32_t device = index;
    if (index != kFormatNone && r->device && r->device->callbacks.mapFormatIndex)
        device = r->device->callbacks.mapFormatIndex(index);
    return {index, device};
}

int32_t bytesPerPixelOf(int32_t bits) { return bits > 0 ? (bits - 1) / 8 + 1 : 0; }

void describe(DrawableBuffer& b, const DrawableBufferSet& set, int32_t bits, int32_t bytes,
              const DrawableFormatPair& pair) {
    b.width = set.width;
    b.height = set.height;
    b.bitsPerPixel = bits;
    b.bytesPerPixel = bytes;
    b.formatIndex = pair.index;
    b.deviceFormat = pair.device;
}

void describeColor(DrawableBuffer& b, const DrawableRecord* r, const DrawableBufferSet& set) {
    describe(b, set, r->visual.colorBits, bytesPerPixelOf(r->visual.colorBits), set.color);
}

// Which colour records a context's check describes.
void describeColorBuffers(GLContext* context, DrawableRecord* r, DrawableBufferSet* set) {
    DrawableBuffer* b = set->buffers;
    if (!context) {
        describeColor(b[kBufFrontLeft], r, *set);
    } else if (context->api == kApiGles1) {
        describeColor(b[kBufBackLeft], r, *set);
    } else {
        const uint32_t count =
            context->limits.maxDrawBuffers < uint32_t(kBufDraw) ? context->limits.maxDrawBuffers : uint32_t(kBufDraw);
        for (uint32_t i = 0; i < count; ++i) describeColor(b[i], r, *set);
    }
    if (r->visual.doubleBuffered) describeColor(b[kBufBackLeft], r, *set);
    describeColor(b[kBufDraw], r, *set);
}

void describeAncillary(DrawableRecord* r, DrawableBufferSet* set) {
    const VisualConfig& v = r->visual;
    if (v.hasDepthBuffer) {
        const int32_t bytes = v.depthBits == 24 ? 4 : bytesPerPixelOf(v.depthBits);
        describe(set->buffers[kBufDepth], *set, v.depthBits, bytes, set->depth);
    }
    if (v.hasStencilBuffer)
        describe(set->buffers[kBufStencil], *set, v.stencilBits, bytesPerPixelOf(v.stencilBits), set->stencil);
    if (v.hasAccumBuffer)
        describe(set->buffers[kBufAccum], *set, v.accumBits, bytesPerPixelOf(v.accumBits), set->accum);
}

}  // namespace

void drawableSetColorFormat(DrawableRecord* r, DrawableBufferSet* set) {
    const VisualConfig& v = r->visual;
    set->color = pairOf(r, colorIndexOf(v));
    set->depth = pairOf(r, indexByBits(kDepthFormats, v.depthBits));
    set->stencil = pairOf(r, indexByBits(kStencilFormats, v.stencilBits));
    set->accum = pairOf(r, indexByBits(kAccumFormats, v.accumBits));
}

DrawableBufferSet* drawableNewFramebufferRecord(DrawableRecord* record) {
    auto* set = static_cast<DrawableBufferSet*>(calloc(1, sizeof(DrawableBufferSet)));
    if (!set) return nullptr;
    set->color = set->depth = set->stencil = set->accum = {kFormatNone, kFormatNone};
    set->sharedFence = -1;
    set->next = record->bufferSets;
    if (set->next) set->next->prev = set;
    record->bufferSets = set;
    if (record->ops && record->ops->allocBufferState) record->ops->allocBufferState(record, set);
    if (record->notify.setCreated) record->notify.setCreated(record, set);
    return set;
}

void drawableFreeFramebufferRecord(DrawableRecord* record, DrawableBufferSet* set) {
    if (!set) return;
    if (record && record->ops) {
        if (record->ops->destroyBuffers) record->ops->destroyBuffers(nullptr, record, set);
        if (record->notify.buffersReplaced) record->notify.buffersReplaced(record, set);
        if (record->ops->freeBufferState) record->ops->freeBufferState(record, set);
        if (record->notify.stateFreed) record->notify.stateFreed(record, set);
    }
    if (set->swrastDestroy) set->swrastDestroy(set);
    if (set->prev) set->prev->next = set->next;
    if (set->next) set->next->prev = set->prev;
    if (record && record->bufferSets == set) record->bufferSets = set->next;
    free(set->state);
    free(set);
}

bool drawableCheckResize(GLContext* context, DrawableRecord* record, DrawableBufferSet* set) {
    if (!record || !set) return false;
    const bool changed = set->width != record->width || set->height != record->height;
    set->width = record->width;
    set->height = record->height;
    drawableSetColorFormat(record, set);
    describeColorBuffers(context, record, set);
    describeAncillary(record, set);
    const bool multisampled = record->visual.sampleBuffers != 0;
    if (multisampled && record->loaderBuffers)
        for (DrawableBuffer& b : set->loaderBuffers) describeColor(b, record, *set);
    DrawableOps* ops = record->ops;
    const bool positive = set->width > 0 && set->height > 0;
    if (record->loaderBuffers) {
        if (ops && ops->updateFromLoader) ops->updateFromLoader(context, record, set, changed ? 1 : 0);
        if (changed) {
            if (record->notify.buffersReplaced) record->notify.buffersReplaced(record, set);
            if (record->notify.resized && positive) record->notify.resized(record, set);
        }
    } else if (ops) {
        if (ops->destroyBuffers) ops->destroyBuffers(context, record, set);
        if (record->notify.buffersReplaced) record->notify.buffersReplaced(record, set);
        if (ops->allocBuffers) ops->allocBuffers(context, record, set);
        if (record->notify.resized) record->notify.resized(record, set);
    }
    return changed;
}
