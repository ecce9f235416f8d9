// What the call-sequence fuzz targets share: the input read as bytes, and
// client memory placed at the end of a guarded mapping so that any access
// past what a call may touch faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace fuzzsupport {

// The input, read as bytes; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Client memory: each block ends where a PROT_NONE page begins. Blocks live
// until the arena is cleared (the end of the input), since a non-blocking
// command may still write into them after the call.
template <size_t MaxBlock>
class GuardedArena {
public:
    static constexpr size_t kMaxBlock = MaxBlock;
    GuardedArena() = default;
    GuardedArena(const GuardedArena&) = delete;
    GuardedArena& operator=(const GuardedArena&) = delete;
    ~GuardedArena() { clear(); }
    void* block(size_t bytes) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t span = (bytes + page - 1) / page * page + page;
        auto* base =
            static_cast<uint8_t*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) std::abort();
        if (mprotect(base + span - page, page, PROT_NONE) != 0) std::abort();
        maps_.push_back({base, span});
        return base + span - page - bytes;
    }
    void clear() {
        for (auto& [base, span] : maps_) munmap(base, span);
        maps_.clear();
    }

private:
    std::vector<std::pair<uint8_t*, size_t>> maps_;
};

}  // namespace fuzzsupport
