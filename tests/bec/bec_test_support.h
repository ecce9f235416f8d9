// Client records and allocation callbacks for the back end's tests: the
// callbacks count every allocation by tag, can fail the n-th one, and say
// what is still outstanding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "core/services/scm_records.h"

namespace bectest {

struct AllocLog {
    std::map<void*, uint32_t> live;  // pointer to tag
    uint64_t calls = 0;
    uint64_t failAt = 0;  // 1-based; 0 never
    uint64_t releases = 0;
    uint64_t largest = 0;  // bytes of the largest request since the reset
};

AllocLog& allocLog();
// Restarts the counts (live blocks stay listed) and sets the failing call.
void resetAllocLog(uint64_t failAt = 0);
uint32_t countingAllocate(uint64_t size, uint32_t tag, void** out);
void countingRelease(void* p);
uint32_t countingGrow(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize);
size_t outstanding();

// While set, the C library's malloc refuses requests of exactly this many
// bytes (the test executable links with malloc wrapped); 0 refuses none.
extern size_t refusedMallocSize;

// A client record with the counting callbacks.
ScmClientInfo countingClient(uint32_t kind, uint32_t chipCode = 12);

}  // namespace bectest
