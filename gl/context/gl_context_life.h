// GL context creation and destruction: the driver record's CreateContext and
// DestroyContext, the context record's own creation (ctxCreate), its version
// switch, share-group joining and teardown.
#pragma once

#include <cstdint>

#include "gl/context/dri_records.h"

struct GLContext;
struct GLDevice;
struct DriServices;
struct VisualConfig;
struct CountedMutex;

// What SetVersion receives: the DriContext's version fields.
struct CtxVersionRecord {
    int32_t major, minor;
    int32_t driFlags;
    int32_t profileMask;  // 1 core, 2 compatibility
    uint8_t shared;
    uint8_t reserved;
    uint8_t coreProfile;
    uint8_t pad;
};

// The driver private of a __DRIcontext.
struct DriContext {
    int32_t reserved;
    int32_t driApi;  // as the loader gave it
    GLContext* context;
    CtxVersionRecord version;
    void* immediateBuffers;  // made by the first make-current
};

// The immediate-mode buffer record of a DriContext: the areas and the
// hardware context binding.
struct ImmediateBufferRecord {
    void* areas;
    void* binding;
};

struct CtxRequest {
    int32_t api;  // kApi*
    int32_t major, minor;
};

// The DRI API number's API code; -1 for numbers without one.
int32_t ctxApiFromDri(int driApi);
// Whether the device offers the version for the API (true without a device).
bool ctxVersionSupported(const GLDevice* device, int32_t api, int32_t major, int32_t minor);

// The driver record's operations.
bool driCreateContext(int driApi, const VisualConfig* visual, __DRIcontext* dri, unsigned major, unsigned minor,
                      uint32_t flags, unsigned resetStrategy, unsigned* error, DriContext* shared);
void driDestroyContext(__DRIcontext* dri);

// A context for the services (copied into its head), the visual and the
// request; null when the device refuses the version or memory runs out. A
// services record without a __DRIcontext gives a bare context: services,
// operations and version only.
GLContext* ctxCreate(const DriServices* services, const VisualConfig* visual, const CtxRequest& request);
// Takes the context down; false when the hardware or software-raster side
// refused, in which case everything is freed all the same. A context that
// other contexts still share objects through stays as their block.
bool ctxDestroy(GLContext* context);
void ctxSetVersion(GLContext* context, const CtxVersionRecord* version);
bool ctxShareObjects(GLContext* context, GLContext* share);
bool ctxIsForwardCompatible(const GLContext* context);
// Switches a desktop context to the core table (does nothing for false).
void ctxInstallCoreDispatch(GLContext* context, bool install);
void ctxInstallCoreDispatchForwardCompatible(GLContext* context, bool install);
uint64_t ctxGetDriverFlags(GLContext* context);
// The process-wide mutex every full context holds a user count on.
CountedMutex* ctxProcessMutex();
