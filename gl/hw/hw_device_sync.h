// The device-level syncs the DRI front end offers EGL: fences, native fence
// descriptors and OpenCL events, each with an HwSync where it has one. The
// callbacks may run without a context and then use the device's own GPU
// context.
#pragma once

#include <cstdint>

struct GLContext;
struct GLDevice;
struct HwSync;
struct MM_ALLOCATION_V7Q;

// EGL sync types and results.
constexpr uint32_t kEglSyncFence = 0x30F9;
constexpr uint32_t kEglSyncNativeFence = 0x3144;
constexpr uint32_t kEglSyncClEvent = 0x30FE;
constexpr uint32_t kEglSignaled = 0x30F2;
constexpr uint32_t kEglUnsignaled = 0x30F3;
constexpr uint32_t kEglTimeoutExpired = 0x30F5;
constexpr uint32_t kEglConditionSatisfied = 0x30F6;

// An OpenCL event an EGL sync waits for: a kernel sync object to wait on,
// or (handle 0) a 64-bit counter in an allocation that passes the target
// count once the event completed.
struct DevSyncClEvent {
    uint32_t handle;
    uint64_t value;
    MM_ALLOCATION_V7Q* counter;
    uint64_t targetCount;
};

// The front end's record of a device sync.
struct DevSyncRecord {
    uint32_t type;            // kEglSync*
    int32_t fdAttribute;      // native fences: the fd given, or -1 for a new one
    HwSync* hwSync;           // the slot this layer fills
    DevSyncClEvent* clEvent;  // OpenCL events
};

struct DevSyncWaitRequest {
    DevSyncRecord* sync;
    uint32_t flags;    // bit 0: submit pending commands first
    uint64_t timeout;  // nanoseconds
};

// 1 when made; 0 for an unknown type or when the record or kernel object
// could not be made (nothing is left then).
int devSyncCreate(GLContext* context, DevSyncRecord* sync);
int devSyncDestroy(GLContext* context, DevSyncRecord* sync);
// EGL_SIGNALED_KHR or EGL_UNSIGNALED_KHR for fences; for OpenCL events
// EGL_CONDITION_SATISFIED_KHR or EGL_TIMEOUT_EXPIRED_KHR; 0 on failure.
uint32_t devSyncClientWait(GLContext* context, DevSyncWaitRequest* request);
int devSyncServerWait(GLContext* context, DevSyncRecord* sync);
int devSyncDupFd(GLContext* context, DevSyncRecord* sync);
// Installs the callbacks in the device record.
void hwFillDeviceSyncOps(GLDevice* device);
