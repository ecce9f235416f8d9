// The shuffled shadow of a buffer: a second buffer holding the buffer's
// elements regrouped so that each group of rows is stored column by column,
// the layout a kernel reads a structured buffer in when each of its lanes
// takes one row. The shadow is kept while the row length, element size and
// group height stay, and copied from the buffer on the CPU.
#include <cstdlib>
#include <cstring>

#include "opencl/runtime/clrt_platform.h"

namespace {

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

RM_RESOURCE_V7Q* resourceOf(const ClDeviceMem* d) { return d->viewOf ? d->viewOf->resource : d->resource; }

void destroyShadow(CIL2Server_v7q* server, ClrtShuffledShadow* shadow) {
    if (!shadow) return;
    clrtDestroyDeviceMem(server, shadow->memory);
    std::free(shadow);
}

}  // namespace

extern "C" {

cl_int clrtPrepareShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t rowBytes, int wideElements,
                                 int tallGroups, ClrtShuffledShadow** out) {
    const uint32_t elementBytes = wideElements ? 4 : 2;
    const uint32_t groupRows = tallGroups ? 64 : 32;
    // A row must hold whole elements, or the columns would not tile it.
    if (!rowBytes || rowBytes % elementBytes) return CL_OUT_OF_RESOURCES;
    auto* shadow = static_cast<ClrtShuffledShadow*>(d->shuffledShadow);
    if (shadow && shadow->rowBytes == rowBytes && shadow->elementBytes == elementBytes &&
        shadow->groupRows == groupRows) {
        *out = shadow;
        return CL_SUCCESS;
    }
    destroyShadow(server, shadow);
    d->shuffledShadow = nullptr;
    const uint64_t rows = ceilDiv(d->size, rowBytes);
    const uint64_t groups = ceilDiv(rows, groupRows);
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(groups * groupRows, uint64_t(rowBytes), &bytes) || !bytes) return CL_OUT_OF_RESOURCES;
    shadow = static_cast<ClrtShuffledShadow*>(std::calloc(1, sizeof(ClrtShuffledShadow)));
    if (!shadow) return CL_OUT_OF_HOST_MEMORY;
    if (const cl_int status = clrtCreateRuntimeBuffer(server, bytes, &shadow->memory)) {
        std::free(shadow);
        return status;
    }
    shadow->rowBytes = rowBytes;
    shadow->elementBytes = elementBytes;
    shadow->groupRows = groupRows;
    d->shuffledShadow = shadow;
    *out = shadow;
    return CL_SUCCESS;
}

cl_int clrtSyncShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d, int toShadow) {
    auto* shadow = static_cast<ClrtShuffledShadow*>(d->shuffledShadow);
    if (!shadow) return CL_SUCCESS;
    ClrtLockRequest shadowLock{shadow->memory, uint32_t(toShadow ? CLRT_LOCK_WRITE : CLRT_LOCK_READ), nullptr};
    if (!clrtLockResource(server, &shadowLock)) return CL_OUT_OF_HOST_MEMORY;
    ClrtLockRequest bufferLock{d, uint32_t(toShadow ? CLRT_LOCK_READ : CLRT_LOCK_WRITE), nullptr};
    if (!resourceOf(d) || !clrtLockResource(server, &bufferLock)) {
        clrtUnlockResource(server, &shadowLock);
        return CL_OUT_OF_HOST_MEMORY;
    }
    uint8_t* buffer = bufferLock.cpu + d->offset;
    uint8_t* regrouped = shadowLock.cpu + shadow->memory->offset;
    const uint64_t R = shadow->rowBytes, E = shadow->elementBytes, G = shadow->groupRows;
    const uint64_t rows = ceilDiv(d->size, R);
    for (uint64_t first = 0; first < rows; first += G) {
        const uint64_t groupRows = rows - first < G ? rows - first : G;
        for (uint64_t k = 0; k < groupRows; ++k)
            for (uint64_t j = 0; j < R / E; ++j) {
                const uint64_t at = first * R + k * R + j * E;
                // The buffer's last row may end inside it.
                if (at + E > d->size) break;
                uint8_t* there = regrouped + first * R + j * G * E + k * E;
                if (toShadow)
                    std::memcpy(there, buffer + at, E);
                else
                    std::memcpy(buffer + at, there, E);
            }
    }
    clrtUnlockResource(server, &bufferLock);
    clrtUnlockResource(server, &shadowLock);
    return CL_SUCCESS;
}

void clrtDestroyShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d) {
    destroyShadow(server, static_cast<ClrtShuffledShadow*>(d->shuffledShadow));
    d->shuffledShadow = nullptr;
}

}  // extern "C"
