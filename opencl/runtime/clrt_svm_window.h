// The shared-virtual-memory window of the first device and the device
// memory of SVM buffers.
#pragma once

#include <cstdint>

#include "opencl/runtime/clrt_platform.h"

// The GPU address of the window's first byte.
constexpr uint64_t CLRT_SVM_GPU_BASE = 0xFF00000000ull;

struct ClrtSvmMapRequest {
    uint64_t gpuAddress;
    MM_ALLOCATION_V7Q* allocation;
};

extern "C" {

// The GPU address of a window address.
uint64_t clrtSvmGpuAddress(const ClDevice* device, const void* pointer);
// Maps the allocation at its window address on the GPU; 1.
int clrtMapSvmRange(CIL2Server_v7q* server, const ClrtSvmMapRequest* request);
// The next part of the window for an SVM buffer (its host pointer) with its
// device memory: 0, CL_MEM_OBJECT_ALLOCATION_FAILURE when the window is used
// up or the device holds none, -6, or 0x80000008 without command space.
cl_int clrtCreateSvmBufferResource(ClContext* context, uint32_t position, ClMemObject* mem);
void clrtDestroySvmBufferResource(ClContext* context, uint32_t position, ClMemObject* mem);
cl_int clrtEnqueueSVMFree(ClCommandQueue* queue, ClMemObject* allocation, cl_uint numEvents, const cl_event* waitList,
                          ClEvent* event);

}  // extern "C"
