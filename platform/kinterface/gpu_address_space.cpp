#include "platform/kinterface/gpu_address_space.h"

#include <iterator>

namespace simgpu {

void GpuAddressSpace::reset() {
    free_.clear();
    free_.emplace(kBase, kEnd - kBase);
    inUse_ = 0;
}

uint64_t GpuAddressSpace::allocate(uint64_t size, uint64_t alignment) {
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0) return 0;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        const uint64_t start = it->first, length = it->second;
        const uint64_t aligned = (start + alignment - 1) & ~(alignment - 1);
        if (aligned < start || aligned - start > length || length - (aligned - start) < size) continue;
        const uint64_t tail = length - (aligned - start) - size;
        free_.erase(it);
        if (aligned > start) free_.emplace(start, aligned - start);
        if (tail > 0) free_.emplace(aligned + size, tail);
        inUse_ += size;
        return aligned;
    }
    return 0;
}

void GpuAddressSpace::release(uint64_t address, uint64_t size) {
    if (size == 0) return;
    inUse_ -= size;
    auto next = free_.lower_bound(address);
    uint64_t start = address, length = size;
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == address) {
            start = prev->first;
            length += prev->second;
            free_.erase(prev);
        }
    }
    if (next != free_.end() && address + size == next->first) {
        length += next->second;
        free_.erase(next);
    }
    free_.emplace(start, length);
}

}  // namespace simgpu
