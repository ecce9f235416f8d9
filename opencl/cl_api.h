// The frame every exported OpenCL entry runs in: the OpenCL headers with the
// driver's exports made visible, the global API mutex with its enter and exit
// hooks, the single error-return point and the load and unload steps of the
// library.
#pragma once

#include "opencl/cl_headers.h"

#include <cstdint>

#include "opencl/cl_objects.h"

extern "C" {

// ---- Library frame.
// Load: the registry mutex, then cliRuntimeInit; 1 when that succeeded.
int cliLibraryInit(void);
// Unload: cliRuntimeFini, then the library registry and its mutex; 1, or 0
// when the runtime could not be torn down (everything else is then kept).
int cliLibraryFini(void);
int cliRuntimeInit(void);
int cliRuntimeFini(void);
int cliApiMutexInit(void);
int cliApiMutexDestroy(void);
void cliApiMutexLock(void);
void cliApiMutexUnlock(void);
// 1 when the calling thread holds the API mutex.
int cliApiMutexHeld(void);
// Application functions may call the API, and the API mutex is not
// recursive: a function due while the calling thread holds the mutex is kept
// and called, in the order of the requests, once the thread's entry has let
// the mutex go; without the mutex it is called at once. 0, or -6 when it
// cannot be kept (it is then not called).
cl_int cliCallWithoutApiMutex(void (*function)(void* a, void* b), void* a, void* b);
void cliRunDeferredCalls(void);
// Called with the entry's own address right after the mutex is taken and
// right before it is released; a place for a debugger to stop.
const void* cliApiEnterHook(const void* entry, uintptr_t reserved);
const void* cliApiExitHook(const void* entry, uintptr_t reserved);
// Every error an entry or an internal routine produces passes here.
cl_int cliErrorReturn(cl_int code);

// Image-format table order (kept by the image code); 1 on success.
int cliSortImageFormatTable(void);

// ---- The two ICD dispatch tables (cl_icd_dispatch.cpp). The traced one is
// handed out while the switch file exists.
const cl_icd_dispatch* cliPlainDispatch(void);
const cl_icd_dispatch* cliTracedDispatch(void);
// The table a pointer stored now should take: traced when the switch file
// "/etc/Enable_clPerfEvent" exists.
const cl_icd_dispatch* cliCurrentDispatch(void);

// ---- Platform and devices (cl_platform.cpp).
ClPlatform* cliPlatformFromId(cl_platform_id id);  // null id: the platform
cl_platform_id cliPlatformToId(ClPlatform* platform);
ClDevice* cliDeviceFromId(cl_device_id id);
cl_device_id cliDeviceToId(ClDevice* device);
// 1 when id is one of the platform's device records.
int cliValidateDeviceId(cl_device_id id);
uint32_t cliDeviceIsAvailable(const ClDevice* device);
bool cliSameDevice(const ClDevice* a, const ClDevice* b);
bool cliDeviceTypeIsValid(cl_device_type type);
void cliDeviceListByType(ClPlatform* platform, cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                         cl_uint* numDevices);
// Names of the rows both listed and enabled, blank-separated; size includes
// the terminator (1 for an empty string). table may be null.
void cliBuildExtensionString(const ClExtension* table, char* buffer, size_t* size);

// 1 when pointer lies in the device's SVM window (base to base + 64 MiB,
// both ends included).
int cliSvmIsInRange(const ClDevice* device, const void* pointer);
// Enters an SVM allocation in the device's page table under its host
// pointer; 1, or 0 when the device has no window or the pointer lies outside.
int cliSvmRegister(ClDevice* device, ClMemObject* allocation);
// Takes the allocation out of the page table again, when it is there.
void cliSvmUnregister(ClDevice* device, ClMemObject* allocation);
// The SVM allocation of the device that holds pointer, with the pointer's
// offset in it stored as its origin; null when none does.
ClMemObject* cliSvmFindAllocation(ClDevice* device, const void* pointer);

// CL/GL sharing: the image format of a GL internal format and type ({0, 0}
// for a pair no image takes); a sharing context's set-up through the EGL
// library (0, -59 or -6; the library stays loaded with the context) and its
// tear-down.
cl_image_format cliGLFormatToImageFormat(uint32_t internalFormat, uint32_t type);
cl_int cliGLSharingSetUp(ClContext* context);
void cliGLSharingTearDown(ClContext* context);

// The vendor extension that hands a command to the device's player; an
// application may bind it by name as well as through the ICD loader.
__attribute__((visibility("default"))) cl_int CL_API_CALL clPlayerCommandVY(void* object, cl_uint command,
                                                                            void* argument);

}  // extern "C"

// Holds the API mutex for one entry: lock and enter hook now, exit hook and
// unlock on every return path.
class ClApiFrame {
public:
    template <typename Fn>
    explicit ClApiFrame(Fn* entry) : entry_(reinterpret_cast<const void*>(entry)) {
        cliApiMutexLock();
        cliApiEnterHook(entry_, 0);
    }
    ~ClApiFrame() {
        cliApiExitHook(entry_, 0);
        cliApiMutexUnlock();
        cliRunDeferredCalls();
    }
    ClApiFrame(const ClApiFrame&) = delete;
    ClApiFrame& operator=(const ClApiFrame&) = delete;

private:
    const void* entry_;
};

// A creator's failure: the code into errcode_ret (when given), null back.
template <typename T>
T cliCreateFailed(cl_int* errcodeRet, cl_int code) {
    if (errcodeRet) *errcodeRet = code;
    return nullptr;
}

// Writes a query answer of size bytes: -30 when value is given with less room
// (nothing written), else the bytes (when value is given) and the size (when
// sizeRet is given).
cl_int cliAnswerQuery(const void* answer, size_t size, size_t valueSize, void* value, size_t* sizeRet);
