// Program-scope pointer variables. The binary gives such a variable's
// initial value as the place of its target among the program's variables
// and a byte offset, which means nothing to the GPU; the variable's memory
// receives the target's real address instead. The GPU writes it, through a
// 64-bit memory write ahead of the launch, because only the kernel knows
// where both allocations finally lie: it patches the variable's address and
// the value words from the two allocation entries.
#include <cstdlib>

#include "core/chip/hwm_extfence.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

// The patch kind (and slot) of addresses the dispatch's constant words hold.
constexpr uint32_t kPatchConstAddress = 55;

RM_RESOURCE_V7Q* resourceOf(const ClDeviceMem* d) { return d->viewOf ? d->viewOf->resource : d->resource; }

void listAllocation(__ServiceRec* service, MM_ALLOCATION_V7Q* a, uint64_t offset, uint32_t* location, bool written) {
    CMARG_ADDALLOCATION add{};
    add.allocation = a->hAllocation;
    add.flags = written ? CM_ALLOCATION_WRITE : 0;
    add.slot = SlotBase[kPatchConstAddress];
    add.kind = kPatchConstAddress;
    add.offset = offset;
    add.location = location;
    cmAddAllocation(service, &add);
}

}  // namespace

extern "C" {

int clrtDecodeGlobalPointer(const ClProgram* program, const ClProgramGlobal* variable, uint32_t* target,
                            uint32_t* offset) {
    // Only the first eight bytes are relocated: an aggregate whose later
    // members point elsewhere cannot be told apart from plain data.
    if (!variable->data || variable->size < 8) return 0;
    const auto* bytes = static_cast<const uint8_t*>(variable->data);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    const uint32_t index = uint32_t(value >> 32);
    const uint32_t at = uint32_t(value);
    // One past the end is a pointer C allows; further is not.
    if (index >= program->globalCount || at > program->globals[index].size) return 0;
    *target = index;
    *offset = at;
    return 1;
}

cl_int clrtWriteGlobalPointer(ClDeviceQueue* queue, ClDeviceMem* variable, ClDeviceMem* target, uint32_t offset) {
    RM_RESOURCE_V7Q* vr = resourceOf(variable);
    RM_RESOURCE_V7Q* tr = resourceOf(target);
    if (!vr || !tr || !vr->pAllocation || !tr->pAllocation) return CL_OUT_OF_RESOURCES;
    MM_ALLOCATION_V7Q* va = &vr->pAllocation[0];
    MM_ALLOCATION_V7Q* ta = &tr->pAllocation[0];
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{HWM_EXTFENCE64_DWORDS, 2, 2, &pos, 0};
    if (cmGetSpace(queue->service, &get) != CORE_OK || !pos) return CL_OUT_OF_RESOURCES;
    uint32_t* w = pos;
    const uint64_t where = va->desc.gpuAddress + variable->offset;
    const uint64_t value = ta->desc.gpuAddress + target->offset + offset;
    *w++ = HWM_EXTFENCE64_HEADER;
    listAllocation(queue->service, va, variable->offset, w, true);
    *w++ = uint32_t(where);
    *w++ = uint32_t(where >> 32) & 0xFF;
    listAllocation(queue->service, ta, target->offset + offset, w, false);
    // The sum is split after it is made, so that a carry out of the low
    // word reaches the high one.
    *w++ = uint32_t(value);
    *w++ = uint32_t(value >> 32);
    const CMARG_RELEASESPACE release{0, int64_t(w - pos)};
    cmReleaseSpace(queue->service, &release);
    return CL_SUCCESS;
}

}  // extern "C"
