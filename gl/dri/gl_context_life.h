// The loader face's operations on the records of gl/context/gl_context_life.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include <mutex>

#include "gl/context/gl_context_life.h"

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
// The process-wide mutex every full context holds a user count on.
CountedMutex* ctxProcessMutex();
// Guards the share counts and the pending destruction of a share group's
// record: contexts of one group are made and destroyed on any thread.
std::mutex& ctxShareGroupLock();
