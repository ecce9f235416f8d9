#include "platform/heapfault/calloc_fault.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __real_calloc(size_t count, size_t size);
void* __wrap_calloc(size_t count, size_t size);
}

namespace {

// Calls left before the failing one (0: none armed); atomic because the
// simulated platform's threads allocate too.
std::atomic<uint32_t> g_countdown{0};
std::atomic<int> g_failed{0};

}  // namespace

extern "C" {

void vantaCallocFailAt(uint32_t nth) {
    g_failed = 0;
    g_countdown = nth;
}

int vantaCallocFailed(void) { return g_failed; }

void* __wrap_calloc(size_t count, size_t size) {
    uint32_t left = g_countdown.load();
    while (left != 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {}
    if (left == 1) {
        g_failed = 1;
        return nullptr;
    }
    return __real_calloc(count, size);
}

}  // extern "C"
