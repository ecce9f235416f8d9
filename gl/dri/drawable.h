// Drawables: the driver private of a __DRIdrawable (DriDrawable) and the
// DrawableRecord the GL side renders into, with its list of buffer sets
// (one per generation of the drawable's size; the head is the newest and
// the one new contexts bind).
#pragma once

#include <pthread.h>

#include <cstdint>

#include "core/services/kinterface.h"
#include "gl/dri/dri_config.h"
#include "gl/dri/dri_records.h"

struct GLContext;
struct GLDevice;
struct DrawableRecord;
struct BufferRegionList;

// A buffer set ("da" in the driver's messages): what one context renders
// into for one size of the drawable.
struct DrawableBufferSet {
    int32_t refCount;       // contexts holding the set
    int32_t width, height;  // the size last applied
    DrawableBufferSet* prev;
    DrawableBufferSet* next;
};

// Texture-from-pixmap binding of a drawable.
struct DrawableTexBinding {
    uint8_t bound;
    uint32_t target;
    uint32_t internalFormat;
    uint32_t renderFormat;
    uint32_t formatIndex;
};

// Record flags.
enum : uint32_t {
    kDrawableYFlipped = 0x1,
    kDrawableResized = 0x2,
    kDrawableTexture = 0x4,
};

struct DrawableRecord {
    int32_t refCount;
    __DRIdrawable* dri;
    VisualConfig visual;
    int32_t width, height;
    DrawableTexBinding* texBinding;
    DrawableBufferSet* bufferSets;  // head: the newest
    uint32_t flags;                 // kDrawable*
    GLDevice* device;
    uint32_t generation;        // raised whenever the buffers change
    BufferRegionList* regions;  // null: the drawable keeps no buffer regions
};

struct DriDrawable {
    DrawableRecord* record;
    pthread_mutex_t lock;
    uint32_t colorFormatIndex;
    uint32_t imageFormat;  // __DRI_IMAGE_FORMAT_* of the colour format
    QV_BO* front;
    QV_BO* back;
};

// The default drawable visual: RGB 8-8-8, no alpha, 24 colour bits.
VisualConfig drawableDefaultVisual();

// The driver record's CreateBuffer and DestroyBuffer.
bool driCreateBuffer(__DRIscreen* screen, __DRIdrawable* drawable, const VisualConfig* visual, bool isPixmap);
void driDestroyBuffer(__DRIdrawable* drawable);

// The drawable's lock (its DriDrawable mutex).
void drawableLock(DrawableRecord* record);
void drawableUnlock(DrawableRecord* record);
// The DriDrawable of a record.
DriDrawable* drawableOf(const DrawableRecord* record);

// Buffer sets: a new head; freeing one unlinks it.
DrawableBufferSet* drawableNewFramebufferRecord(DrawableRecord* record);
void drawableFreeFramebufferRecord(DrawableRecord* record, DrawableBufferSet* set);
// Applies the drawable's size to the set; true when the size changed.
bool drawableCheckResize(GLContext* context, DrawableRecord* record, DrawableBufferSet* set);

// Fetches the drawable's colour buffers from the loader (image loader when
// the screen has one and a context is bound, else the DRI2 loader).
void driGetDrawableBuffers(__DRIdrawable* drawable);
