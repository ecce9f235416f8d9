#include "core/chip/hwm_cmd_space.h"

#include <cassert>

#include "core/chip/mm_chip.h"

HwmCmdSpace::HwmCmdSpace(CIL2Server_v7q* server, uint32_t** callerPos, uint32_t dwords, uint32_t kernelEntries,
                         uint32_t patchEntries)
    : server_(server) {
    if (callerPos) {
        if (*callerPos)
            pos_ = callerPos;
        else
            status_ = CORE_ERR_FAILED;  // a caller space without a write position
        return;
    }
    if (!server || !server->pService) {
        status_ = CORE_ERR_FAILED;
        return;
    }
    uint32_t* writePos = nullptr;
    CMARG_GETSPACE arg{int64_t(dwords), kernelEntries, patchEntries, &writePos, 0};
    const CORE_STATUS st = cmGetSpace(server->pService, &arg);
    if (coreFailed(st) || !writePos) {
        status_ = coreFailed(st) ? st : CORE_ERR_FAILED;
        return;
    }
    own_ = start_ = writePos;
    reserved_ = dwords;
    pos_ = &own_;
}

void HwmCmdSpace::commit(bool splitPoint) {
    if (!start_) return;
    assert(own_ >= start_ && own_ - start_ <= int64_t(reserved_) && "more dwords written than reserved");
    CMARG_RELEASESPACE arg{0, int64_t(own_ - start_)};
    cmReleaseSpace(server_->pService, &arg);
    if (splitPoint) cmAddSplitPoint(server_->pService, 0);
    start_ = nullptr;
    pos_ = nullptr;
}

uint32_t hwmAddressHighByte(const MM_ALLOCATION_V7Q* allocation) {
    return uint32_t(allocation->desc.gpuAddress >> 32) & 0xFF;
}

namespace {

// Registers the dword at `at` for patching with the allocation's address at
// offset; nothing without a service or an allocation.
void registerAddress(CIL2Server_v7q* server, uint32_t* at, const MM_ALLOCATION_V7Q* allocation, uint64_t offset,
                     uint32_t kind, bool write) {
    if (!server || !server->pService || !allocation->hAllocation) return;
    CMARG_ADDALLOCATION arg{allocation->hAllocation,
                            uint8_t(write ? CM_ALLOCATION_WRITE : 0),
                            kind < MM_SLOT_KINDS ? SlotBase[kind] : 0,
                            kind,
                            offset,
                            at};
    cmAddAllocation(server->pService, &arg);
}

}  // namespace

void hwmPutAddress(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* allocation, uint64_t offset,
                   uint32_t kind, bool write) {
    uint32_t* at = (*pos)++;
    *at = uint32_t(allocation->desc.gpuAddress + offset);
    registerAddress(server, at, allocation, offset, kind, write);
}

uint32_t hwmSetSurfaceAddress(CIL2Server_v7q* server, uint32_t* at, const MM_ALLOCATION_V7Q* allocation,
                              uint64_t offset, uint32_t kind, bool write) {
    *at = uint32_t((allocation->desc.gpuAddress + offset) >> 8);
    registerAddress(server, at, allocation, offset, kind, write);
    return *at;
}
