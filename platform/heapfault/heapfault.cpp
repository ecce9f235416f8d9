#include "platform/heapfault/heapfault.h"

#include <mutex>
#include <unordered_set>

#include "core/services/os.h"

extern "C" {
uint32_t __real_osAllocMem(uint32_t size, uint32_t tag, void** out);
uint32_t __real_osFreeMem(void* p);
uint32_t __wrap_osAllocMem(uint32_t size, uint32_t tag, void** out);
uint32_t __wrap_osFreeMem(void* p);
}

namespace {

struct HeapState {
    std::mutex lock;
    uint32_t calls = 0;
    uint32_t failAt = 0;  // call number that fails, 0 = none
    std::unordered_set<void*> live;
};

HeapState& state() {
    static HeapState s;
    return s;
}

}  // namespace

extern "C" {

void vantaHeapReset(void) {
    HeapState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.calls = 0;
    s.failAt = 0;
    s.live.clear();
}

void vantaHeapFailAlloc(uint32_t nth) {
    HeapState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.failAt = nth ? s.calls + nth : 0;
}

uint32_t vantaHeapAllocCount(void) {
    HeapState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.calls;
}

uint32_t vantaHeapLiveBlocks(void) {
    HeapState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return uint32_t(s.live.size());
}

uint32_t __wrap_osAllocMem(uint32_t size, uint32_t tag, void** out) {
    HeapState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        ++s.calls;
        if (s.calls == s.failAt && size != 0) {
            s.failAt = 0;
            *out = nullptr;
            return OS_ERR_NO_MEMORY;
        }
    }
    const uint32_t status = __real_osAllocMem(size, tag, out);
    if (status == OS_OK) {
        std::lock_guard<std::mutex> g(s.lock);
        s.live.insert(*out);
    }
    return status;
}

uint32_t __wrap_osFreeMem(void* p) {
    if (p) {
        HeapState& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        s.live.erase(p);
    }
    return __real_osFreeMem(p);
}

}  // extern "C"
