// Kernel contexts of a service record: one per engine with its command buffer
// and lists, DI contexts, engine choice by context priority and the
// hardware-context save buffers.
#pragma once

#include <cstdint>

#include "core/services/svc_service.h"

// A hardware-context save buffer as the client names it.
struct __SvcHwCtxBufferInfoRec {
    uint32_t buffer;  // identifier handed to the kernel
    uint32_t kind;    // the client's allocation kind
};

extern "C" {

// Creates a kernel context and the buffers of every wanted engine below the
// engine count, then selects the default engine. 1, or 0 at the first failure
// with the engines made so far left for svcDestroyContext.
int svcCreateContext(__ServiceRec* service);
// Destroys the kernel context and frees the buffers of every created engine.
void svcDestroyContext(__ServiceRec* service);

// 1 with the DI context's index (below 4) and handle, else 0 with index 4 and
// handle 0.
int svcCreateDiContext(__ServiceRec* service, uint32_t* index, uint32_t* handle);
void svcDestroyDiContext(__ServiceRec* service, uint32_t handle);

// Selects the engine for the commands that follow by context priority
// (__SvcGPUContextPriorityEnum, or 0 for the default engine).
void svcBindServiceGPUContext(__ServiceRec* service, uint32_t priority);

int svcGetHwContext(__ServiceRec* service, void* info);  // not served here: 0
// Registers / drops a save buffer on the current engine's kernel context; 1 or 0.
int svcAddHWCtxBuffer(__ServiceRec* service, const __SvcHwCtxBufferInfoRec* info);
int svcRemoveHWCtxBuffer(__ServiceRec* service, const __SvcHwCtxBufferInfoRec* info);

}  // extern "C"
