// Drawables: the driver private of a __DRIdrawable (DriDrawable) and the
// DrawableRecord the GL side renders into, with its list of buffer sets
// (one per generation of the drawable's size; the head is the newest and
// the one new contexts bind).
#pragma once

#include <pthread.h>

#include <cstdint>

#include "core/services/kinterface.h"
#include "gl/context/dri_config.h"
#include "gl/context/dri_records.h"
#include "gl/context/format_remap.h"
#include "gl/context/hw_drawable_buffers.h"

struct GLContext;
struct GLDevice;
struct DrawableRecord;
struct BufferRegionList;

// Buffers of a set, by index.
enum DrawableBufferIndex : int {
    kBufFrontLeft = 0,
    kBufFrontRight = 1,
    kBufBackLeft = 2,
    kBufBackRight = 3,
    kBufAux0 = 4,     // 4 .. 7
    kBufDraw = 8,     // the driver's own draw buffer of window drawables
    kBufFurther = 9,  // 9 .. 17: further colour buffers
    kBufAccum = 18,
    kBufDepth = 19,
    kBufStencil = 20,
    kBufCount = 21,
};
constexpr int kAuxBufferCount = 4;
constexpr int kLoaderBufferCount = 8;

// A FormatIndex and the format the device stores for it.
struct DrawableFormatPair {
    uint32_t index;
    uint32_t device;
};

// What the hardware layer's window-framebuffer code renders into.
struct DrawableBufferState {
    uint8_t valid;
    HwDrawableResources* front;      // buffer 0
    HwDrawableResources** drawSlot;  // buffer 0's resources field (loader and offscreen drawables), else buffer 8's
    HwDrawableResources** slots[7];  // buffers 1 .. 7
    uint8_t hasDepth, hasStencil;
    HwDrawableResources* depth;
    HwDrawableResources* stencil;
};

// A buffer set ("da" in the driver's messages): what one context renders
// into for one size of the drawable.
struct DrawableBufferSet {
    int32_t refCount;       // contexts holding the set
    int32_t width, height;  // the size last applied
    DrawableFormatPair color, depth, stencil, accum;
    DrawableBuffer buffers[kBufCount];
    DrawableBuffer shared;  // the shared-present buffer
    uint8_t sharedOpened;
    int32_t sharedFence;  // descriptor, -1 when none
    DrawableBufferState* state;
    // Multisampled loader drawables: the loader's own buffers (0 front,
    // 2 back), which receive the resolve of buffers 0 and 2.
    DrawableBuffer loaderBuffers[kLoaderBufferCount];
    // The software rasterizer's records of the set's buffers, and the
    // function that frees them with the set.
    void* swrastPrivate;
    void (*swrastDestroy)(DrawableBufferSet* set);
    DrawableBufferSet* prev;
    DrawableBufferSet* next;
};

// Texture-from-pixmap binding of a drawable: what the last bind asked for,
// and the context and texture name it is bound to (compared, never reached
// through: either may be gone).
struct DrawableTexBinding {
    uint8_t bound;
    uint32_t target;
    uint32_t internalFormat;
    uint32_t renderFormat;
    uint32_t formatIndex;
    const GLContext* boundContext;
    uint32_t textureName;
};

// Record flags.
enum : uint32_t {
    kDrawableYFlipped = 0x1,
    kDrawableResized = 0x2,
    kDrawableTexture = 0x4,
};

// Drawable modes.
enum : int32_t {
    kDrawableWindow = 0,
    kDrawableOffscreen = 1,  // no window: the driver makes every buffer
};

// The drawable services: what the drawable's buffer code asks of the
// drawable's owner.
struct DrawableServices {
    void (*lock)(DrawableRecord* record);
    void (*unlock)(DrawableRecord* record);
    void (*beforePresent)(DrawableRecord* record);
    void (*afterPresent)(DrawableRecord* record);
    void (*screenNumber)(DrawableRecord* record, uint32_t words[2]);
    // Presents through the loader; none in this system.
    int (*presentThroughLoader)(DrawableRecord* record, uint32_t kernelHandle, int32_t out[4], int chip30);
    void (*queryBuffers)(DrawableRecord* record, uint32_t flags, uint32_t out[4]);
    uint32_t (*takeNewBufferFlags)(DrawableRecord* record);
    void (*refreshBuffers)(DrawableRecord* record);
};

// Notifications a client may install on a drawable; empty here.
struct DrawableNotifications {
    void (*setCreated)(DrawableRecord* record, DrawableBufferSet* set);
    void (*stateFreed)(DrawableRecord* record, DrawableBufferSet* set);
    void (*resized)(DrawableRecord* record, DrawableBufferSet* set);
    void (*buffersReplaced)(DrawableRecord* record, DrawableBufferSet* set);
};

struct DrawableOps;

struct DrawableRecord {
    int32_t refCount;
    __DRIdrawable* dri;
    DrawableTexBinding* texBinding;
    VisualConfig visual;
    int32_t x, y, width, height;
    uint32_t usageWord;  // passed into every buffer request
    uint32_t sharedId;   // the shared buffer's identifier
    int32_t mode;        // kDrawableWindow or kDrawableOffscreen
    uint32_t monitorOverlap;
    uint8_t flipAllowed, flipping, flipCapable, presentFromFront;
    uint32_t sharedNoWait;  // 0: the shared present waits for the shared buffer's fence
    DrawableServices services;
    DrawableNotifications notify;
    DrawableOps* ops;
    DrawableBufferSet* bufferSets;  // head: the newest
    int32_t exclusiveMonitor;
    uint32_t subDevice;
    GLDevice* device;
    uint32_t presentCount;
    uint8_t loaderBuffers;      // the colour buffers come from the loader
    uint8_t frontBufferDirty;   // rendered into the front buffer since the loader last took it
    uint8_t drawBufferDirty;    // window drawables: their own draw buffer rendered into since the last present
    uint32_t flags;             // kDrawable*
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
