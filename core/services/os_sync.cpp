// Locks, time and library loading. Critical sections hand out a handle but
// exclude nothing on this platform; the mutex operations are the core's only
// real locks. Timers and library loading are not provided here (the service
// layer loads libraries itself).
#include <unistd.h>

#include "core/services/os.h"

namespace {
// Room for the platform's critical-section object, kept so that a handle is a
// real block the caller owns and frees.
constexpr uint32_t kCriticalSectionBytes = 48;
}  // namespace

extern "C" {

uint32_t osInitCriticalSection(OS_CRITICAL_SECTION* handle) {
    if (!handle) return OS_ERR_INVALID;
    if (*handle) return OS_ERR_INVALID;
    void* block = nullptr;
    if (osAllocUserMem(kCriticalSectionBytes, OS_TAG_GENERAL, &block) != OS_OK) return OS_ERR_NO_MEMORY;
    *handle = block;
    return OS_OK;
}

uint32_t osDeleteCriticalSection(OS_CRITICAL_SECTION handle) { return osFreeUserMem(handle); }

void osEnterCriticalSection(OS_CRITICAL_SECTION) {}

void osLeaveCriticalSection(OS_CRITICAL_SECTION) {}

int osAcquireMutex(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex); }

int osReleaseMutex(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }

uint32_t osUSleep(uint32_t microseconds) {
    usleep(microseconds);
    return OS_OK;
}

uint32_t osQueryPerformanceCounter(int64_t*) { return 0; }
uint32_t osQueryPerformanceFrequency(int64_t*) { return 0; }
uint32_t osQuerySystemTicks(uint64_t*) { return 0; }
uint32_t osQuerySystemTicksFrequency(uint64_t*) { return 0; }
uint32_t osGetSystemTimes(uint64_t*, uint64_t*, uint64_t*) { return 0; }
uint32_t osiGetOSVer(void) { return 0; }

void* osLoadDLL(const char*) { return nullptr; }

void* osGetProcAddress(void*, const char*) { return nullptr; }

void osDebugBreak(void) {}

}  // extern "C"
