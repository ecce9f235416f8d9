// Buffers shared with other processes and APIs: import by dma-buf fd, lookup
// and release by kernel handle, and the description of an opened buffer as
// the memory manager's allocation descriptor.
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"
#include "core/services/svc_service.h"

struct __SvcAllocation;

// What svcOpenResource leaves for the client (tag "DVYI"; freed with
// svcFreeOpenResourceInfo).
struct __SvcOpenResourceInfoRec {
    uint32_t hKernel;  // the opened buffer's kernel handle
    uint32_t reserved;
    MM_ALLOCATION_DESC* desc;  // its description
    // An allocation of this process opened in place: the reference taken on
    // it (mmTakeReference) goes back when the record is freed.
    __SvcAllocation* held;
};
static_assert(sizeof(__SvcOpenResourceInfoRec) == 24);

// An open request.
struct __SvcOpenResourceRec {
    uint32_t hKernel;     // in: the shared buffer's kernel handle; 0 after the open
    uint32_t openCount;   // out: 1
    uint32_t handleWord;  // out: 0
    // With the override flag set, these replace what the buffer says of itself.
    uint32_t override;
    uint32_t width;
    uint32_t height;
    uint32_t unused[2];
    uint32_t depth;
    uint32_t flagsWord;              // bit 0: the descriptor's byte 60 bit 7
    uint32_t resourceWord;           // the descriptor's word at byte 104
    __SvcOpenResourceInfoRec* info;  // out
};

// Allocation information by kernel handle.
struct __SvcAllocationInfoRec {
    uint32_t hKernel;        // in
    uint32_t gpuAddressLow;  // out, and the rest: the buffer object's words
    uint32_t flagBit1;
    uint32_t infoWord;
    uint32_t depth;
    uint32_t kernelWord[4];
};

extern "C" {

// Imports a dma-buf: the new buffer object's kernel handle, or 0 when the
// import fails. Release it with svcPutHandle.
uint32_t svcGetHandleFromFd(__ServiceRec* service, int fd);
// Drops the reference an import took; 0.
uint32_t svcPutHandle(__ServiceRec* service, uint32_t handle);
// The buffer object of a kernel handle, or null.
QV_BO* svcGetBoFromHandle(__ServiceRec* service, uint32_t handle);

// 0 with rec->info set; CORE_ERR_FAILED for an unknown handle or a failing
// kernel query, CORE_ERR_OUT_OF_MEMORY; nothing is left allocated on failure.
CORE_STATUS svcOpenResource(__ServiceRec* service, __SvcOpenResourceRec* rec);
// Frees the record and its description, and gives back the reference it
// holds on an allocation of this process.
CORE_STATUS svcFreeOpenResourceInfo(__ServiceRec* service, __SvcOpenResourceInfoRec* info);

// 0, or CORE_ERR_FAILED for an unknown handle.
CORE_STATUS svcGetAllocationInfo(__ServiceRec* service, __SvcAllocationInfoRec* info);

}  // extern "C"
