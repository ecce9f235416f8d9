// The drawable operations: the table every drawable carries, through which
// the front end makes and destroys the drawable's GPU buffers, takes the
// window's colour buffers from the loader, keeps the buffer state the
// hardware layer renders into, resolves and copies before a swap,
// exchanges front and back, and presents.
//
// Windows are shown by the loader here: the core's present answers without
// reaching a display, so a swap is seen as the loader's buffers and the
// command-buffer submission of the present.
#pragma once

#include <cstdint>

#include "gl/context/drawable.h"

// Presented buffers.
enum : int {
    kPresentFront = 0,
    kPresentBack = 2,
};

// The per-drawable operation record.
struct DrawableOpRecord {
    uint8_t pending;  // a present region is set
    const void* regionRects;
    uint32_t regionCount;
    uint32_t value;
};

struct DrawableOps {
    DrawableOpRecord* record;
    void (*freeOpRecord)(DrawableRecord* drawable);
    int (*allocBufferState)(DrawableRecord* drawable, DrawableBufferSet* set);
    void (*freeBufferState)(DrawableRecord* drawable, DrawableBufferSet* set);
    void (*collectResources)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    int (*allocBuffers)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    void (*destroyBuffers)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    void (*noop)(DrawableRecord* drawable);
    void (*updateFromLoader)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set, int sizeChanged);
    void (*prepareSwap)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set, int which, int force);
    void (*presentFront)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    uint32_t (*takeValue)(DrawableRecord* drawable);
    void (*setPresentRegion)(DrawableRecord* drawable, const void* rects, uint32_t count);
    void (*clearPresentRegion)(DrawableRecord* drawable);
    void (*deleteBufferRegion)(GLContext* context, void* region);
    int (*setDisplayMode)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    int (*setExclusiveDisplay)(DrawableRecord* drawable, int on);
    int (*toggleExclusive)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    int (*presentShared)(GLContext* context, DrawableRecord* drawable, int target, int swapFlag, int open,
                         uint64_t fenceValue);
    int (*present)(GLContext* context, DrawableRecord* drawable, int target, int swapFlag);
    void* cleared;
    void (*exchange)(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
    int (*createExtraResource)(GLDevice* device, int32_t width, int32_t height, uint32_t formatIndex, uint32_t unused,
                               RM_RESOURCE_V7Q** out);
    int (*destroyExtraResource)(GLDevice* device, RM_RESOURCE_V7Q* surface);
};

// The device's drawable set-up (device callback): installs the operation
// table of a drawable; share asks the core for the drawable's share data.
// 1, or 0 when the table cannot be made.
int drawableInitOps(DrawableRecord* drawable, int share);
// Frees the table and its operation record.
void drawableFreeOps(DrawableRecord* drawable);

// The operations, also called directly by the drawable code.
int drawableAllocBuffers(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
void drawableDestroyBuffers(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
void drawableFillBufferState(DrawableRecord* drawable, DrawableBufferSet* set);
void drawablePresentAlt(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set, int sizeChanged);
void drawablePrepareSwap(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set, int which, int force);
void drawableExchangeBuffers(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);
int drawablePresent(GLContext* context, DrawableRecord* drawable, int target, int swapFlag);
void hwfboCollectDrawableResources(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set);

// Level count of a texture-bound buffer: 1 without an internal format,
// else the full chain down to 1 x 1.
uint32_t drawableTextureLevels(int32_t width, int32_t height, uint32_t internalFormat);
