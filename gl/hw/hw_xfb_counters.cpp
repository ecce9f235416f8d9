// CPU access to the counter copy of a transform-feedback record.
#include "gl/hw/hw_xfb_counters.h"

#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_transform_feedback.h"

namespace {

constexpr uint8_t kLockForReading = 0x02;

__SvcAllocation* resultsAllocation(const HwTransformFeedback* record) {
    const RM_RESOURCE_V7Q* results = record ? record->results : nullptr;
    return results && results->pAllocation ? results->pAllocation->hAllocation : nullptr;
}

}  // namespace

int hwXfbLockCounters(GLContext* context, HwTransformFeedback* record, const uint8_t** out) {
    HwContext* hw = hwctxOf(context);
    __SvcAllocation* allocation = resultsAllocation(record);
    // A copy the last end could not make leaves an earlier capture's counts.
    if (!hw || !allocation || !out || !record->resultsCurrent) return 0;
    // The copy is written by a command that may not have run yet.
    if (hw->part.service && cmCheckAllocationState(hw->part.service, 0, allocation) != 0) cmFlush(hw->part.service, 0);
    MMARG_LOCK lock{};
    lock.allocation = allocation;
    lock.flagsL = kLockForReading;
    if (mmLock_v7q(&hw->part.server, &lock) != CORE_OK || !lock.cpuAddress) return 0;
    *out = reinterpret_cast<const uint8_t*>(uintptr_t(lock.cpuAddress));
    return 1;
}

void hwXfbUnlockCounters(GLContext* context, HwTransformFeedback* record) {
    HwContext* hw = hwctxOf(context);
    __SvcAllocation* allocation = resultsAllocation(record);
    if (!hw || !allocation) return;
    MMARG_UNLOCK unlock{1, &allocation};
    mmUnlock_v7q(&hw->part.server, &unlock);
}
