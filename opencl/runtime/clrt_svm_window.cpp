// Coarse-grain shared virtual memory: each SVM buffer takes the next part of
// the first device's 64 MiB window of CPU address space and is mapped into
// the GPU's address space at the same place relative to the window's GPU
// base, so that a window address means the same memory on both sides. The
// window's parts are never handed out twice in a process.
#include <cstdlib>

#include "core/chip/hwm_escape.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/escape_channel.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/services/svc_svm.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_svm_window.h"

namespace {

constexpr uint64_t kShareAlignment = 0x10000;
constexpr uint32_t kEscapeSvmMap = 19;
// The allocation goes with the next submission (so the kernel knows and
// maps it) without an address patched into the commands.
constexpr uint64_t kListOnlyOffset = QV_PATCH_LIST_ONLY;

ClDeviceQueue* internalQueueOf(ClContext* context, uint32_t position) {
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
    return record ? record->internalQueue : nullptr;
}

}  // namespace

extern "C" {

uint64_t clrtSvmGpuAddress(const ClDevice* device, const void* pointer) {
    const uint64_t bias = device->svm->base - CLRT_SVM_GPU_BASE;
    return reinterpret_cast<uint64_t>(pointer) - bias;
}

int clrtMapSvmRange(CIL2Server_v7q* server, const ClrtSvmMapRequest* request) {
    struct {
        uint32_t handle;
        uint32_t zero;
        uint64_t gpuAddress;
    } block{mmGetAllocationRTHandle(server->pService, request->allocation->hAllocation, 0), 0, request->gpuAddress};
    static_assert(sizeof block == 16);
    _QV_ESCAPE_V7Q payload{};
    payload.magic = QV_ESCAPE_MAGIC;
    payload.subCode = kEscapeSvmMap;
    payload.input = &block;
    payload.inputSize = sizeof block;
    ServerEscape(server, &payload);
    return 1;
}

cl_int clrtCreateSvmBufferResource(ClContext* context, uint32_t position, ClMemObject* mem) {
    ClDevice* device = context->devices[position].device;
    ClDeviceQueue* queue = internalQueueOf(context, position);
    // Only the platform's first device holds a window, and the window is
    // used up in parts that never come back.
    if (!device->svm || !queue) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    const uint64_t size = mem->size;
    const uint64_t share = (size + kShareAlignment - 1) / kShareAlignment * kShareAlignment;
    if (size == 0 || share > SVC_SVM_WINDOW_SIZE - device->svmNextOffset) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    void* where = reinterpret_cast<void*>(device->svm->base + device->svmNextOffset);
    void* host = svcCommitCPUVirtualAddress(where, size);
    if (!host) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    device->svmNextOffset += share;
    auto* record = static_cast<ClDeviceMem*>(std::calloc(1, sizeof(ClDeviceMem)));
    if (!record) {
        svcDecommitCPUVirtualAddress(host, size);
        return CL_OUT_OF_HOST_MEMORY;
    }
    record->flagsA = CLRT_MEM_A_RUNTIME;
    record->flagsB = CLRT_MEM_HOST_VISIBLE;
    record->kind = CLRT_MEM_HOST;
    record->size = size;
    record->hostPtr = host;
    if (const cl_int status = clrtCreateResourceForMem(queue->server, &record)) {
        std::free(record);
        svcDecommitCPUVirtualAddress(host, size);
        return status;
    }
    MM_ALLOCATION_V7Q* allocation = &record->resource->pAllocation[0];
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{2, 1, 1, &pos, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !pos) {
        clrtDestroyDeviceMem(queue->server, record);
        svcDecommitCPUVirtualAddress(host, size);
        return int32_t(0x80000008u);
    }
    CMARG_ADDALLOCATION add{};
    add.allocation = allocation->hAllocation;
    add.kind = 0;
    add.offset = kListOnlyOffset;
    add.location = pos;
    cmAddAllocation(queue->service, &add);
    *pos = 0;
    const CMARG_RELEASESPACE release{0, 1};
    cmReleaseSpace(queue->service, &release);
    const ClrtSvmMapRequest request{clrtSvmGpuAddress(device, host), allocation};
    clrtMapSvmRange(queue->server, &request);
    mem->hostPtr = host;
    mem->deviceResources[position] = record;
    return CL_SUCCESS;
}

void clrtDestroySvmBufferResource(ClContext* context, uint32_t position, ClMemObject* mem) {
    auto* record = static_cast<ClDeviceMem*>(mem->deviceResources[position]);
    if (mem->hostPtr) {
        // Look-ups must not find the allocation once its memory is gone.
        cliSvmUnregister(context->devices[position].device, mem);
        svcDecommitCPUVirtualAddress(mem->hostPtr, mem->size);
        mem->hostPtr = nullptr;
    }
    if (!record) return;
    ClDeviceQueue* queue = internalQueueOf(context, position);
    if (queue) clrtDestroyDeviceMem(queue->server, record);
    mem->deviceResources[position] = nullptr;
}

cl_int clrtEnqueueSVMFree(ClCommandQueue* queue, ClMemObject* allocation, cl_uint numEvents, const cl_event* waitList,
                          ClEvent* event) {
    clrtCommandBegin(queue, queue->deviceQueue, CL_FALSE, numEvents, waitList, event);
    clrtDestroySvmBufferResource(queue->context, queue->deviceIndex, allocation);
    clrtCommandEnd(queue, queue->deviceQueue, CL_FALSE, numEvents, waitList, event);
    return CL_SUCCESS;
}

}  // extern "C"
