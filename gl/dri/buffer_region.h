// Buffer regions (GL_KTX_buffer_region): snapshots of the window's colour,
// depth, stencil and accumulation buffers that the hardware keeps and that
// can be read back and drawn later. They live in the draw drawable's region
// list; the context exposes the four operations as GLContextOps entries.
#pragma once

#include <cstdint>

struct GLContext;
struct DrawableRecord;

// Region buffer kinds, in the order New visits them; bit k of a type mask
// selects kind k.
enum : uint32_t {
    kRegionColor = 0,
    kRegionDepth = 1,
    kRegionStencil = 2,
    kRegionAccum = 3,
    kRegionKinds = 4,
};

// One buffer as the region saw it when it was made.
struct BufferRegionBuffer {
    int32_t width, height;
    uint32_t format;  // FormatIndex
    int32_t pitch;
    uint32_t hardware[10];  // the hardware layer's words
};

struct BufferRegion {
    BufferRegion* next;
    BufferRegionBuffer buffers[kRegionKinds];
    uint32_t id;
    uint32_t mask;  // bit k: buffers[k] is part of the region
};

// A drawable's regions: a circular list closed by the sentinel.
struct BufferRegionList {
    int32_t idCounter;  // the id of the newest region
    BufferRegion* head;
    BufferRegion sentinel;
};

// Gives a drawable an empty region list (id counter 0); false without memory.
bool drawableCreateRegionList(DrawableRecord* drawable);
// Frees the list and every region left in it (the hardware is not asked).
void drawableFreeRegionList(DrawableRecord* drawable);

// The region's id, or 0 (no region list, no known bit, or the hardware
// refused).
uint32_t ctxNewBufferRegion(GLContext* context, uint32_t typeMask);
void ctxDeleteBufferRegion(GLContext* context, uint32_t id);
// 1 when something was read or drawn, else 0.
uint32_t ctxReadBufferRegion(GLContext* context, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t ctxDrawBufferRegion(GLContext* context, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t destX, int32_t destY);
