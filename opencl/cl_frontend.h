// The OpenCL C front end, an outside library ("tovioclcompiler.so") the driver
// loads on first use: the record that describes a device to it, its entry
// points as the driver calls them and the completion it calls back.
#pragma once

#include <cstdint>

#include "opencl/cl_headers.h"

struct ClDevice;

// Passed by address as the first argument of every entry point.
struct ClCompilerVersionTarget {
    uint32_t version;  // OpenCL C version code: 0x1000, 0x1100, 0x1200, 0x2000, or 0
    uint32_t target;   // the device's compiler target
};
static_assert(sizeof(ClCompilerVersionTarget) == 8);

// Results of one build, compile or link, indexed like the device ids: a
// program binary or null, a compiled object or null with its size, a log or
// null. mode 1 for a compile's results, 0 or 2 otherwise.
using ClcCompletion = void (*)(void* program, void* userData, uint32_t count, const cl_device_id* devices,
                               void* const* results, void* const* objects, const uint32_t* objectSizes,
                               char* const* logs, uint32_t mode);

// Each returns a front-end status: 0 to 2 success, 3 to 9 the failures the
// driver maps to OpenCL errors.
using ClcBuildWithSource = uint32_t (*)(const ClCompilerVersionTarget* record, uint32_t deviceCount,
                                        const cl_device_id* devices, uint64_t sourceCount, const char* const* sources,
                                        const char* options, uint32_t synchronous, ClcCompletion completion,
                                        void* program, void* userData);
using ClcCompileWithSource = uint32_t (*)(const ClCompilerVersionTarget* record, uint32_t deviceCount,
                                          const cl_device_id* devices, uint64_t sourceCount, const char* const* sources,
                                          const char* options, uint32_t synchronous, uint32_t headerCount,
                                          const char* const* headers, const char* const* includeNames,
                                          ClcCompletion completion, void* program, void* userData);
using ClcLinkWithBitcode = uint32_t (*)(const ClCompilerVersionTarget* record, uint32_t deviceCount,
                                        const cl_device_id* devices, uint32_t objectCount, const void* const* objects,
                                        const uint32_t* objectSizes, const char* options, uint32_t synchronous,
                                        ClcCompletion completion, void* program, void* userData);

extern "C" {

// The front end's file name, found through the dynamic loader's search path.
extern const char* const g_clFrontEndFileName;

// Each opens the front end when it is not loaded (a failed open is tried
// again by the next use) and returns the entry point, or null. The three the
// driver calls are cached until the front end is unloaded.
ClcBuildWithSource cliResolveClcBuildWithSource(void);
void* cliResolveClcRebuildWithBinary(void);
ClcCompileWithSource cliResolveClcCompileWithSource(void);
ClcLinkWithBitcode cliResolveClcLinkWithBitcode(void);
void* cliResolveClcFreeWrapMemory(void);
// Forgets the cached entry points.
void cliForgetFrontEndEntries(void);

void cliGetCompilerVersionAndTarget(ClDevice* device, ClCompilerVersionTarget* record);
// The OpenCL error of a front-end status.
cl_int cliCompilerStatusToError(uint32_t status);

}  // extern "C"
