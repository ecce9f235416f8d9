// The buffer layout of a video device: its small buffers (types 0..32), each
// with renaming copies, one after the other inside one allocation.
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint32_t kLastType = VPM_BUFFER_TYPES - 1;

void reportType() { vpmi9_DebugPrintf("GetAllocationOffset:: bufType is out of range!"); }

}  // namespace

uint32_t VPM9_MemMan_v7q::SetBufferLayout(uint32_t type, uint32_t size, uint32_t alignment, uint32_t copies) {
    if (type > kLastType) {
        reportType();
        return 0;
    }
    // An alignment of 0 would divide by zero; it means no alignment.
    if (alignment == 0) alignment = 1;
    layout[type] = {alignment, layout[type].offset, utl::alignUp(size, alignment), copies};
    if (type != kLastType) return 0;

    uint32_t running = 0;
    uint32_t largest = 1;
    for (uint32_t t = 0; t < kLastType; ++t) {
        VPM_BUFFER_LAYOUT& e = layout[t];
        if (e.alignment > largest) largest = e.alignment;
        e.offset = running;
        running = utl::alignUp(running + e.copySize * e.copies, layout[t + 1].alignment);
    }
    VPM_BUFFER_LAYOUT& last = layout[kLastType];
    if (last.alignment > largest) largest = last.alignment;
    last.offset = utl::alignUp(running + last.copySize * last.copies, largest);
    return last.offset;
}

uint32_t VPM9_MemMan_v7q::GetAllocationOffset(uint32_t type, uint32_t renamingIndex) {
    if (type > kLastType) {
        reportType();
        return 0;
    }
    const VPM_BUFFER_LAYOUT& e = layout[type];
    // A copy the layout does not have would land on the next buffer: give
    // the first copy instead.
    if (renamingIndex >= e.copies) {
        vpmi9_DebugPrintf("GetAllocationOffset:: renamingIndex is out of range!");
        return e.offset;
    }
    return e.offset + renamingIndex * e.copySize;
}

uint32_t VPM9_MemMan_v7q::GetBufferSize(uint32_t type) {
    if (type > kLastType) {
        reportType();
        return 0;
    }
    return layout[type].copySize;
}
