#include "core/chip/hwm_extfence.h"

#include <sched.h>

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

bool usable(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* allocation) {
    return server && pos && *pos && allocation;
}

void put64(CIL2Server_v7q* server, uint32_t** pos, uint64_t value, const MM_ALLOCATION_V7Q* allocation, uint64_t offset,
           uint32_t kind) {
    *(*pos)++ = HWM_EXTFENCE64_HEADER;
    hwmPutAddress(server, pos, allocation, offset, kind, true);
    uint32_t* p = *pos;
    p[0] = hwmAddressHighByte(allocation);
    p[1] = uint32_t(value);
    p[2] = uint32_t(value >> 32);
    *pos = p + 3;
}

}  // namespace

extern "C" {

CORE_STATUS hwmSendExternalFence_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t value,
                                     MM_ALLOCATION_V7Q* allocation, uint32_t slot) {
    if (!usable(server, pos, allocation)) return CORE_ERR_REFUSED;
    put64(server, pos, value, allocation, uint64_t(slot) * HWM_EXTFENCE_SLOT_BYTES, HWM_PATCH_KIND_FENCE);
    return CORE_OK;
}

CORE_STATUS hwmSendExternalFence64_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t value,
                                       MM_ALLOCATION_V7Q* allocation, uint32_t offset) {
    if (!usable(server, pos, allocation)) return CORE_ERR_REFUSED;
    put64(server, pos, value, allocation, offset, HWM_PATCH_KIND_FENCE);
    return CORE_OK;
}

CORE_STATUS hwmSendExternalFence32_v7q(CIL2Server_v7q* server, uint32_t** pos, uint32_t value,
                                       MM_ALLOCATION_V7Q* allocation, uint32_t offset) {
    if (!usable(server, pos, allocation)) return CORE_ERR_REFUSED;
    *(*pos)++ = HWM_EXTFENCE32_HEADER;
    hwmPutAddress(server, pos, allocation, offset, HWM_PATCH_KIND_QUERY, true);
    uint32_t* p = *pos;
    p[0] = hwmAddressHighByte(allocation);
    p[1] = value;
    *pos = p + 2;
    return CORE_OK;
}

CORE_STATUS hwmWaitExternalFence_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t target,
                                     MM_ALLOCATION_V7Q* allocation, uint32_t slot) {
    (void)pos;
    if (!server || !allocation || !allocation->hAllocation) return 1;
    const uint64_t offset = uint64_t(slot) * HWM_EXTFENCE_SLOT_BYTES;
    if (allocation->desc.size && offset + sizeof(uint64_t) > allocation->desc.size) return 1;
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    if (coreFailed(mmLock_v7q(server, &lock)) || !lock.cpuAddress) return 1;
    // The GPU writes the slot behind our back: read it from memory each time.
    const volatile uint64_t* value =
        reinterpret_cast<const volatile uint64_t*>(uintptr_t(lock.cpuAddress) + uintptr_t(offset));
    while (*value < target) sched_yield();
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock_v7q(server, &unlock);
    return CORE_OK;
}

void hwmSendDummyExtFenceBeforeAutoClear(CIL2Server_v7q* server, uint32_t** pos) {
    // Without the dummy allocation the writes would land at GPU address 0.
    if (!server || !pos || !*pos || !server->dummyExtFence.hAllocation) return;
    uint64_t value = 0;
    for (uint32_t g = 0; g < HWM_DUMMY_FENCE_GROUPS; ++g)
        for (uint32_t i = 0; i < HWM_DUMMY_FENCES_PER_GROUP; ++i)
            put64(server, pos, value++, &server->dummyExtFence, uint64_t(g) * HWM_DUMMY_FENCE_GROUP_BYTES,
                  HWM_PATCH_KIND_QUERY);
}

}  // extern "C"
