// The performance-event channel to the kernel driver: timestamped enter and
// exit events around draws, flushes, swaps, OpenCL enqueues and memory-manager
// calls, and the kernel's profiling status that decides whether they are sent.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/services/kinterface.h"
#include "core/services/svc_service.h"

extern "C" {

// Mirrors of the kernel's profiling status (__svcCheckProfilingActive),
// refreshed by any thread's flush and read by every other's.
extern std::atomic<uint32_t> g_ProfilingActive;
extern std::atomic<uint32_t> g_MiuProfilingActive;

int __svcSendPerfEvent(int fd, const QV_PERF_EVENT* event);
// Clears status[0]; 1 when the kernel answered, else 0.
int __svcGetPerfStatus(int fd, uint32_t status[2]);
void __svcCheckProfilingActive(__ServiceRec* service);
uint32_t svcIsProfilingActive(void);
uint32_t svcIsMiuProfilingActive(void);

void svcSendGLDrawEnterPerfEvent(int fd, uint32_t a, uint32_t b);
void svcSendGLDrawExitPerfEvent(int fd, uint32_t a, uint32_t b);
void svcSendCmFlushEnterPerfEvent(int fd);
void svcSendCmFlushExitPerfEvent(int fd);
void svcSendSwapBufferEnterPerfEvent(int fd);
void svcSendSwapBufferExitPerfEvent(int fd);
void svcSendCLEnqueueNativeKernelEnterPerfEvent(int fd, uint32_t a);
void svcSendCLEnqueueNativeKernelExitPerfEvent(int fd, uint32_t a);
void svcSendCLEnqueueTaskEnterPerfEvent(int fd, uint32_t a);
void svcSendCLEnqueueTaskExitPerfEvent(int fd, uint32_t a);
void svcSendCLEnqueueNDRKernelEnterPerfEvent(int fd, uint32_t a);
void svcSendCLEnqueueNDRKernelExitPerfEvent(int fd, uint32_t a);
void svcSendmmLockEnterPerfEvent(int fd, uint32_t a);
void svcSendmmLockExitPerfEvent(int fd, uint32_t a);
void svcSendmmUnLockEnterPerfEvent(int fd, uint32_t a);
void svcSendmmUnLockExitPerfEvent(int fd, uint32_t a);
void svcSendmmAllocEnterPerfEvent(int fd);
void svcSendmmAllocExitPerfEvent(int fd, uint32_t a);
void svcSendmmFreeEnterPerfEvent(int fd, uint32_t a);
void svcSendmmFreeExitPerfEvent(int fd, uint32_t a);
// An event with the caller's code and no arguments.
void svcSendCommonPerfEvent(int fd, uint32_t code);

}  // extern "C"
