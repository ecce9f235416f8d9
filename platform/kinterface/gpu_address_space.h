// GPU virtual addresses of the simulated device: a 40-bit space handed out
// first-fit, with freed ranges merged back. Address 0 and the first megabyte
// are never handed out, so a zero address word always means "not patched".
#pragma once

#include <cstdint>
#include <map>

namespace simgpu {

class GpuAddressSpace {
public:
    static constexpr uint64_t kBase = 1ull << 20;
    static constexpr uint64_t kEnd = 1ull << 40;

    GpuAddressSpace() { reset(); }

    // An address aligned to alignment (a power of two) for size bytes, or 0
    // when no free range is large enough.
    uint64_t allocate(uint64_t size, uint64_t alignment);
    // Gives back a range handed out by allocate.
    void release(uint64_t address, uint64_t size);
    void reset();

    uint64_t bytesInUse() const { return inUse_; }

private:
    std::map<uint64_t, uint64_t> free_;  // start -> length
    uint64_t inUse_ = 0;
};

}  // namespace simgpu
