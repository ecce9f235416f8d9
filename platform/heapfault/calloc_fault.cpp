#include "platform/heapfault/calloc_fault.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __real_calloc(size_t count, size_t size);
void* __wrap_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __wrap_realloc(void* block, size_t size);
}

namespace {

// Calls left before the failing one (0: none armed); atomic because the
// simulated platform's threads allocate too.
struct Countdown {
    std::atomic<uint32_t> left{0};
    std::atomic<int> failed{0};

    void arm(uint32_t nth) {
        failed = 0;
        left = nth;
    }
    // Whether this call is the one that fails.
    bool strikes() {
        uint32_t now = left.load();
        while (now != 0 && !left.compare_exchange_weak(now, now - 1)) {}
        if (now != 1) return false;
        failed = 1;
        return true;
    }
};

Countdown g_calloc, g_realloc;

}  // namespace

extern "C" {

void vantaCallocFailAt(uint32_t nth) { g_calloc.arm(nth); }

int vantaCallocFailed(void) { return g_calloc.failed; }

void vantaReallocFailAt(uint32_t nth) { g_realloc.arm(nth); }

int vantaReallocFailed(void) { return g_realloc.failed; }

void* __wrap_calloc(size_t count, size_t size) {
    if (g_calloc.strikes()) return nullptr;
    return __real_calloc(count, size);
}

// A failing realloc leaves the block where it was, as the C library does.
void* __wrap_realloc(void* block, size_t size) {
    if (g_realloc.strikes()) return nullptr;
    return __real_realloc(block, size);
}

}  // extern "C"
