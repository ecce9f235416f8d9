// Pipes on a device: the ring buffer of each pipe, a linear resource right
// behind its record, and the pipe's entry in the context's pipe-information
// buffer, which kernels read the pipe's capacity from.
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr Hw_Surf_Format kPipeFormat = HSF_R8_UNORM;
constexpr uint64_t kFlagBuffer = 1ull << 25;
constexpr uint32_t kPoolLocal = 2;
constexpr size_t kHeaderBytes = (sizeof(ClDevicePipe) + 15) / 16 * 16;

ClContextDeviceRecord* contextRecordOf(ClContext* context, uint32_t position) {
    return static_cast<ClContextDeviceRecord*>(context->devices[position].state);
}

}  // namespace

extern "C" {

cl_int clrtCreatePipe(ClContext* context, uint32_t position, ClMemObject* mem) {
    ClContextDeviceRecord* state = contextRecordOf(context, position);
    if (!state || !state->internalQueue || !state->pipeInfo) return CL_OUT_OF_HOST_MEMORY;
    // The kernels find a pipe by its index in the information buffer: a
    // pipe past its entries has nowhere to go.
    if (state->pipeCount >= state->pipeInfo->size / CLRT_PIPE_INFO_ENTRY_BYTES) return CL_OUT_OF_RESOURCES;
    CIL2Server_v7q* server = state->internalQueue->server;
    const uint64_t capacity = uint64_t(mem->maxPackets) + 1;
    const uint64_t bufferSize = uint64_t(mem->packetSize) * capacity;
    if (bufferSize == 0 || bufferSize > UINT32_MAX) return CL_MEM_OBJECT_ALLOCATION_FAILURE;

    RMARG_CALC_V7Q calc{};
    calc.Flags = kFlagBuffer;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_BUFFER;
    calc.Format = kPipeFormat;
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    if (bytes == 0) return CL_OUT_OF_HOST_MEMORY;
    auto* pipe = static_cast<ClDevicePipe*>(std::calloc(1, kHeaderBytes + bytes));
    if (!pipe) return CL_OUT_OF_HOST_MEMORY;
    auto* r = reinterpret_cast<RM_RESOURCE_V7Q*>(reinterpret_cast<uint8_t*>(pipe) + kHeaderBytes);
    r->Pool = kPoolLocal;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = uint32_t(bufferSize);
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = kPipeFormat;
    r->BitCount = BitCountTable[kPipeFormat];
    r->Flags = calc.Flags;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        rmDestroyResource_v7q(server, r);
        std::free(pipe);
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    pipe->resource = r;
    pipe->bufferSize = bufferSize;

    ClrtLockRequest lock{state->pipeInfo, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(server, &lock)) {
        rmDestroyResource_v7q(server, r);
        std::free(pipe);
        return CL_INVALID_OPERATION;
    }
    const uint64_t entry[2] = {capacity, 0};
    std::memcpy(lock.cpu + uint64_t(state->pipeCount) * CLRT_PIPE_INFO_ENTRY_BYTES, entry, sizeof entry);
    clrtUnlockResource(server, &lock);

    pipe->index = state->pipeCount++;
    mem->deviceResources[position] = pipe;
    return CL_SUCCESS;
}

void clrtDestroyPipe(ClContext* context, uint32_t position, ClMemObject* mem) {
    auto* pipe = static_cast<ClDevicePipe*>(mem->deviceResources[position]);
    if (!pipe) return;
    ClContextDeviceRecord* state = contextRecordOf(context, position);
    std::free(pipe->unused);
    std::free(pipe->uav);
    if (state && state->internalQueue) rmDestroyResource_v7q(state->internalQueue->server, pipe->resource);
    std::free(pipe);
    mem->deviceResources[position] = nullptr;
}

}  // extern "C"
