// The GL context record: everything one GL rendering context holds, in the
// order its blocks are laid out. The front end owns the layout; each GL
// module fills the block it owns. Blocks whose modules are not built yet are
// marked where they go.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"
#include "gl/dri/dri_config.h"
#include "gl/dri/dri_services.h"
#include "gl/dri/driver_hook_table.h"
#include "gl/dri/gl_limits.h"

struct GLContext;
struct DrawableRecord;

// The operations through which the DRI layer and the hardware layer drive a
// context, in their fixed order; each takes the context first.
struct GLContextOps {
    void* destroy;
    void* loseCurrent;
    void* makeCurrent;
    void* shareObjects;
    void* copyContext;
    void* bindDrawables;
    void* unbindDrawables;
    void* postEvent;
    void* setVertexCacheOff;
    void* drawableConfigChanged;
    void* setVersion;
    void* contextOp46;
    void* setTexBuffer;
    void* releaseTexBuffer;
    void* newBufferRegion;
    void* deleteBufferRegion;
    void* readBufferRegion;
    void* drawBufferRegion;
    void* getDriverFlags;
    void* contextOpHooks[8];
    void* flushVertices;
    void* nothing;
    void* createImageFromObject;
    void* freeImageInfo;
    void* externalObjects[5];
};
static_assert(sizeof(GLContextOps) == 36 * sizeof(void*));

// Status word bits.
enum : uint32_t {
    kCtxStatusFirstMakeCurrent = 0x1,
    kCtxStatusNoClientMemoryTracking = 0x2,
    kCtxStatusFrontBufferRendering = 0x10,
    kCtxStatusIncompleteDefaultFramebuffer = 0x40000,
    kCtxStatusFrontFlushInProgress = 0x100000,
};

// Context flags.
enum : uint32_t {
    kCtxFlagDebug = 0x2,
    kCtxFlagNoError = 0x8,
};

struct GLContext {
    DriServices services;  // copied at creation
    GLContextOps ops;
    DrawableRecord* readDrawable;
    DrawableRecord* drawDrawable;
    void* readBuffers;  // per-context framebuffer records of the drawables
    void* drawBuffers;
    VisualConfig visual;
    int32_t api;  // kApi*
    int32_t major, minor;
    int32_t driFlags;
    int32_t profileMask;  // 1 core, 2 compatibility, 0 GL ES
    uint8_t shared, forwardCompatible, coreProfile;
    GLLimits limits;
    ContextDispatch dispatch;  // active offset, saved offset, the seven table copies
    DispatchTable* callTable;  // the copy the context's own code calls GL through
    DispatchTable* es1Table;
    DispatchTable* es2Table;
    uint32_t renderMode;  // GL_RENDER, GL_SELECT or GL_FEEDBACK
    // GL state, dirty bits, Begin/End state, name tables, bound framebuffers
    // and the hardware-context set-up area follow here as their modules are
    // built.
    uint32_t vdpauDevice;
    void* vdpauGetProcAddress;
    DriverHookTable hooks;
    void* copyRoutine;  // the C library's "mesa_memcpy" when it has one
    void* swrastTable[21];
    void* pixelPathTable;
    int32_t vertexCacheOff;
    uint32_t status;        // kCtxStatus*
    uint32_t pendingError;  // the first GL error since the last glGetError
    uint32_t pendingEvent;
    uint8_t created;
    uint8_t validateArguments;
    void* debugCallback;
    void* debugUserParam;
    uint32_t contextFlags;  // kCtxFlag*
    void* attachments;
    uint32_t attachmentCapacity;
    uint64_t driverOptions;
    int32_t workaroundCode;
    int32_t slotIndex;
    void* sharedObjects;
    int32_t shareCount;
    uint8_t destroyPending;
    void* flushRecord;
    uint8_t drawPath[2];
};
