// GPU/CPU and cross-process synchronisation: kernel sync objects with 64-bit
// fence values, fence file descriptors, and the implicit fences of shared
// dma-buf buffers. The command manager's two access operations choose between
// sync objects and buffer fences per allocation.
//
// "Context" below is the kernel context of the service's current engine.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/svc_service.h"

struct __SvcAllocation;

struct __SvcCreateSyncObjectInfoRec {
    uint64_t type;    // in
    uint64_t value;   // out
    uint32_t handle;  // out
};

struct __SvcDestroySyncObjectInfoRec {
    uint32_t handle;
};

struct __SvcSignalSyncObjectInfoRec {
    uint32_t first;  // the GL driver passes 1
    uint32_t handle;
};

constexpr uint32_t SVC_MAX_WAIT_OBJECTS = 32;
// Status of a wait whose kernel call failed; otherwise the status is the
// kernel's (QV_WAIT_STATUS_*).
constexpr uint32_t SVC_WAIT_STATUS_FAILED = 0xFFFFFFFFu;

struct __SvcWaitSyncObjectInfoRec {
    uint32_t count;  // callers pass 1: only the first object goes to the kernel
    uint32_t mode;
    uint32_t status;  // out
    uint32_t handles[SVC_MAX_WAIT_OBJECTS];
    uint64_t values[SVC_MAX_WAIT_OBJECTS];
    uint64_t timeout;
};

enum : uint32_t {
    SVC_FENCE_VALUE_SET = 1,
    SVC_FENCE_VALUE_GET = 2,
};

struct __SvcFenceValue {
    uint32_t operation;  // SVC_FENCE_VALUE_*
    uint32_t handle;
    uint64_t value;           // in for set, out for get
    uint32_t kernelWords[2];  // out
    uint32_t passedWord;
};

struct __SvcCreateFenceFD {
    uint64_t type;    // in
    int32_t fd;       // out, -1 until success; the caller closes it (svcDestroyFenceFD)
    uint64_t value;   // out
    uint32_t handle;  // out
};

struct __SvcWaitFenceFD {
    int32_t fenceFd;
    uint32_t word;
    int32_t timeout;
    uint32_t result;  // out
};

struct __SvcWaitBufferFence {
    int32_t bufferFd;  // the dma-buf fd standing for the buffer
    uint32_t word;
    int32_t timeout;
    uint32_t readOnly;  // set: only the writer's fence is waited for
};

struct __SvcSetBufferFence {
    int32_t bufferFd;
    int32_t fenceFd;
    uint32_t write;  // set: the writer's fence, clear: a reader's
};

// Told of every access point inserted for a shared allocation: for a sync
// object (handle, the allocation's callback word, new fence value, user data),
// for a buffer fence (fence handle, fence value, fence type, user data).
// Non-zero refuses the access point.
typedef int (*CM_ACCESS_POINT_CALLBACK)(uint32_t handle, uint64_t word, uint64_t value, void* userData);

// Fence type of the access points attached to shared buffers.
constexpr uint64_t CM_ACCESS_FENCE_TYPE = 30;

extern "C" {

// 1 on success, else 0 (handle and value are copied back either way).
int svcCreateSyncObject2(__ServiceRec* service, __SvcCreateSyncObjectInfoRec* rec);
int svcDestroySyncObject2(__ServiceRec* service, const __SvcDestroySyncObjectInfoRec* rec);
// Signals the object from the CPU; the kernel's status (0 = success).
int svcSignalSyncObject2(__ServiceRec* service, const __SvcSignalSyncObjectInfoRec* rec);
// Waits for the first object to reach its value; the outcome is in status.
void svcWaitSyncObject2(__ServiceRec* service, __SvcWaitSyncObjectInfoRec* info);
// Sets or reads a sync object's value; 1, or 0 when the kernel fails.
int svcFenceValue2(__ServiceRec* service, __SvcFenceValue* rec);

int svcCreateFenceFD(__ServiceRec* service, __SvcCreateFenceFD* rec);  // 1 or 0
int svcDestroyFenceFD(__ServiceRec* service, int fd);                  // closes fd; 1
int svcDupFenceFD(__ServiceRec* service, int fd);
int svcWaitFenceFD(__ServiceRec* service, __SvcWaitFenceFD* rec);  // 1 or 0
// 1 when every fence that needed waiting for was waited for, else 0.
int svcWaitBufferFence(__ServiceRec* service, const __SvcWaitBufferFence* rec);
int svcSetBufferFence(__ServiceRec* service, const __SvcSetBufferFence* rec);  // 1 or 0

// Waits for a sync object on the kernel context of engine; 0 (also for handle
// 0, without a kernel call), or CORE_ERR_FAILED when the wait fails or times out.
CORE_STATUS cmSetWaitObjectFence(__ServiceRec* service, uint32_t handle, uint32_t engine, uint64_t value);
CORE_STATUS cmContextSyncWait(__ServiceRec* service, void* arg);  // nothing to do: 0
void cmAllocationAttachBufferFd(__SvcAllocation* allocation, int32_t fd);
int cmAllocationNeedSync(const __SvcAllocation* allocation);
// Waits until earlier access to a shared allocation is done (bit 1 of flags:
// also wait for readers). 0, or CORE_ERR_FAILED when a wait fails.
CORE_STATUS cmWaitAllocationAccessFinished(__ServiceRec* service, __SvcAllocation* allocation, uint32_t mode,
                                           uint32_t flags, int64_t timeout);
// Marks the point after commands that access a shared allocation (bit 1 of
// flags: the commands only read it). 0 or CORE_ERR_FAILED.
CORE_STATUS cmInsertAllocationAccessFinishedPoint(__ServiceRec* service, __SvcAllocation* allocation, uint32_t flags,
                                                  CM_ACCESS_POINT_CALLBACK callback, void* userData);

}  // extern "C"
