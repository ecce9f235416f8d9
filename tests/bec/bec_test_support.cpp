#include "bec_test_support.h"

#include <cstdlib>
#include <cstring>

namespace bectest {

size_t refusedMallocSize = 0;

AllocLog& allocLog() {
    static AllocLog log;
    return log;
}

void resetAllocLog(uint64_t failAt) {
    // Live blocks stay live: another fixture may still hold them.
    AllocLog& l = allocLog();
    l.calls = 0;
    l.releases = 0;
    l.largest = 0;
    l.failAt = failAt;
}

uint32_t countingAllocate(uint64_t size, uint32_t tag, void** out) {
    AllocLog& l = allocLog();
    if (size > l.largest) l.largest = size;
    if (++l.calls == l.failAt || size == 0) return 3;
    void* p = std::calloc(size, 1);
    if (!p) return 3;
    l.live[p] = tag;
    *out = p;
    return 0;
}

void countingRelease(void* p) {
    AllocLog& l = allocLog();
    ++l.releases;
    auto it = l.live.find(p);
    if (it == l.live.end()) std::abort();  // not ours, or freed twice
    l.live.erase(it);
    std::free(p);
}

uint32_t countingGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize) {
    void** buffer = static_cast<void**>(record);
    void* p = nullptr;
    if (countingAllocate((*count + increment) * elementSize, 0x31595644, &p) != 0) return 7;
    if (*buffer) {
        std::memcpy(p, *buffer, *count * elementSize);
        countingRelease(*buffer);
    }
    *buffer = p;
    *count += increment;
    return 0;
}

size_t outstanding() { return allocLog().live.size(); }

ScmClientInfo countingClient(uint32_t kind, uint32_t chipCode) {
    ScmClientInfo c{};
    c.chipCode = chipCode;
    c.clientKind = kind;
    c.allocate = countingAllocate;
    c.release = countingRelease;
    c.grow = countingGrow;
    return c;
}

}  // namespace bectest

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    if (bectest::refusedMallocSize && size == bectest::refusedMallocSize) return nullptr;
    return __real_malloc(size);
}
