#include "core/services/svc_perf.h"

#include "core/services/svc_device.h"

extern "C" {
std::atomic<uint32_t> g_ProfilingActive{0};
std::atomic<uint32_t> g_MiuProfilingActive{0};
}

namespace {

// Event codes the kernel's profiler knows.
enum : uint32_t {
    PERF_GL_DRAW_ENTER = 0x1000,
    PERF_GL_DRAW_EXIT = 0x1001,
    PERF_CM_FLUSH_ENTER = 0x1002,
    PERF_CM_FLUSH_EXIT = 0x1003,
    PERF_SWAP_BUFFER_ENTER = 0x1004,
    PERF_SWAP_BUFFER_EXIT = 0x1005,
    PERF_CL_NATIVE_KERNEL_ENTER = 0x100F,
    PERF_CL_NATIVE_KERNEL_EXIT = 0x1010,
    PERF_CL_TASK_ENTER = 0x1011,
    PERF_CL_TASK_EXIT = 0x1012,
    PERF_CL_NDR_KERNEL_ENTER = 0x1013,
    PERF_CL_NDR_KERNEL_EXIT = 0x1014,
    PERF_MM_LOCK_ENTER = 0x1050,
    PERF_MM_LOCK_EXIT = 0x1051,
    PERF_MM_UNLOCK_ENTER = 0x1052,
    PERF_MM_UNLOCK_EXIT = 0x1053,
    PERF_MM_ALLOC_ENTER = 0x1054,
    PERF_MM_ALLOC_EXIT = 0x1055,
    PERF_MM_FREE_ENTER = 0x1056,
    PERF_MM_FREE_EXIT = 0x1057,
};

constexpr uint32_t kEventHeaderBytes = 24;

// The event record is 24 bytes plus one word per argument.
void send(int fd, uint32_t code, uint32_t argCount, uint32_t a = 0, uint32_t b = 0) {
    QV_PERF_EVENT event{};
    event.size = kEventHeaderBytes + 4 * argCount;
    event.code = code;
    event.processId = svcGetCurrentPid();
    event.threadId = svcGetCurrentTid();
    event.time = svcGetCurrentSystemTime();
    event.args[0] = a;
    event.args[1] = b;
    __svcSendPerfEvent(fd, &event);
}

}  // namespace

extern "C" {

int __svcSendPerfEvent(int fd, const QV_PERF_EVENT* event) { return kinterface_v2tovi->qvSendPerfEvent(fd, event); }

int __svcGetPerfStatus(int fd, uint32_t status[2]) {
    status[0] = 0;
    return kinterface_v2tovi->qvGetPerfStatus(fd, status) >= 0 ? 1 : 0;
}

void __svcCheckProfilingActive(__ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    uint32_t status[2] = {0, 0};
    if (dev) __svcGetPerfStatus(dev->fd, status);
    g_ProfilingActive = status[0];
    g_MiuProfilingActive = status[1];
}

uint32_t svcIsProfilingActive(void) { return g_ProfilingActive; }

uint32_t svcIsMiuProfilingActive(void) { return g_MiuProfilingActive; }

void svcSendGLDrawEnterPerfEvent(int fd, uint32_t a, uint32_t b) { send(fd, PERF_GL_DRAW_ENTER, 2, a, b); }
void svcSendGLDrawExitPerfEvent(int fd, uint32_t a, uint32_t b) { send(fd, PERF_GL_DRAW_EXIT, 2, a, b); }
void svcSendCmFlushEnterPerfEvent(int fd) { send(fd, PERF_CM_FLUSH_ENTER, 0); }
void svcSendCmFlushExitPerfEvent(int fd) { send(fd, PERF_CM_FLUSH_EXIT, 0); }
void svcSendSwapBufferEnterPerfEvent(int fd) { send(fd, PERF_SWAP_BUFFER_ENTER, 0); }
void svcSendSwapBufferExitPerfEvent(int fd) { send(fd, PERF_SWAP_BUFFER_EXIT, 0); }
void svcSendCLEnqueueNativeKernelEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_NATIVE_KERNEL_ENTER, 1, a); }
void svcSendCLEnqueueNativeKernelExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_NATIVE_KERNEL_EXIT, 1, a); }
void svcSendCLEnqueueTaskEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_TASK_ENTER, 1, a); }
void svcSendCLEnqueueTaskExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_TASK_EXIT, 1, a); }
void svcSendCLEnqueueNDRKernelEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_NDR_KERNEL_ENTER, 1, a); }
void svcSendCLEnqueueNDRKernelExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_CL_NDR_KERNEL_EXIT, 1, a); }
void svcSendmmLockEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_LOCK_ENTER, 1, a); }
void svcSendmmLockExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_LOCK_EXIT, 1, a); }
void svcSendmmUnLockEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_UNLOCK_ENTER, 1, a); }
void svcSendmmUnLockExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_UNLOCK_EXIT, 1, a); }
void svcSendmmAllocEnterPerfEvent(int fd) { send(fd, PERF_MM_ALLOC_ENTER, 0); }
void svcSendmmAllocExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_ALLOC_EXIT, 1, a); }
void svcSendmmFreeEnterPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_FREE_ENTER, 1, a); }
void svcSendmmFreeExitPerfEvent(int fd, uint32_t a) { send(fd, PERF_MM_FREE_EXIT, 1, a); }
void svcSendCommonPerfEvent(int fd, uint32_t code) { send(fd, code, 0); }

}  // extern "C"
