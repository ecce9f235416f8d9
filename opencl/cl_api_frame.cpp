// The library's load and unload steps, the global API mutex around every
// entry, and the one point every error code passes.
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "opencl/cl_api.h"
#include "opencl/cl_library_registry.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

// Not recursive: no code under it calls an exported entry.
pthread_mutex_t g_apiMutex = PTHREAD_MUTEX_INITIALIZER;
thread_local bool t_holdsApiMutex = false;

struct DeferredCall {
    void (*function)(void*, void*);
    void* a;
    void* b;
    DeferredCall* next;
};
thread_local DeferredCall* t_deferredHead = nullptr;
thread_local DeferredCall* t_deferredTail = nullptr;

}  // namespace

extern "C" {

int cliApiMutexInit(void) {
    pthread_mutex_init(&g_apiMutex, nullptr);
    return 1;
}

int cliApiMutexDestroy(void) {
    pthread_mutex_destroy(&g_apiMutex);
    return 1;
}

void cliApiMutexLock(void) {
    pthread_mutex_lock(&g_apiMutex);
    t_holdsApiMutex = true;
}

void cliApiMutexUnlock(void) {
    t_holdsApiMutex = false;
    pthread_mutex_unlock(&g_apiMutex);
}

int cliApiMutexHeld(void) { return t_holdsApiMutex ? 1 : 0; }

cl_int cliCallWithoutApiMutex(void (*function)(void*, void*), void* a, void* b) {
    if (!t_holdsApiMutex) {
        function(a, b);
        return CL_SUCCESS;
    }
    auto* call = static_cast<DeferredCall*>(std::calloc(1, sizeof(DeferredCall)));
    if (!call) return CL_OUT_OF_HOST_MEMORY;
    *call = {function, a, b, nullptr};
    if (t_deferredTail)
        t_deferredTail->next = call;
    else
        t_deferredHead = call;
    t_deferredTail = call;
    return CL_SUCCESS;
}

void cliRunDeferredCalls(void) {
    // A call may enter the API again and add calls of its own; they run in
    // this loop too.
    while (DeferredCall* call = t_deferredHead) {
        t_deferredHead = call->next;
        if (!t_deferredHead) t_deferredTail = nullptr;
        call->function(call->a, call->b);
        std::free(call);
    }
}

// Kept out of line so that a breakpoint on them sees every entry.
__attribute__((noinline)) const void* cliApiEnterHook(const void* entry, uintptr_t) { return entry; }

__attribute__((noinline)) const void* cliApiExitHook(const void* entry, uintptr_t) { return entry; }

__attribute__((noinline)) cl_int cliErrorReturn(cl_int code) { return code; }

int cliRuntimeInit(void) {
    cliApiMutexInit();
    cliHandlePoolInit();
    if (!cliSortImageFormatTable()) return 0;
    return clrtPlatformInit(int32_t(getpid()));
}

int cliRuntimeFini(void) {
    // No thread of the driver may outlive the records it looks at.
    clrtStopCallbackThreads();
    if (!clrtIsVmiMode()) {
        cliHandlePoolReleaseAll();
        if (!clrtPlatformFini()) return 0;
        // Stale handles must fail validation while the library is loaded; the
        // records that stood for them go now.
        cliHandlePoolFreeHeap();
    }
    cliApiMutexDestroy();
    return 1;
}

int cliLibraryInit(void) {
    driMutexInitRef(&g_clLibraryRegistryMutex);
    return cliRuntimeInit();
}

int cliLibraryFini(void) {
    if (!cliRuntimeFini()) return 0;
    cliLibraryRegistryFree();
    driMutexReleaseRef(&g_clLibraryRegistryMutex);
    return 1;
}

}  // extern "C"

cl_int cliAnswerQuery(const void* answer, size_t size, size_t valueSize, void* value, size_t* sizeRet) {
    if (value) {
        if (valueSize < size) return cliErrorReturn(CL_INVALID_VALUE);
        // An empty answer (a context made without properties) may have no
        // bytes behind it at all.
        if (size) memcpy(value, answer, size);
    }
    if (sizeRet) *sizeRet = size;
    return CL_SUCCESS;
}
