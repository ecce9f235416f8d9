// Failure injection and block accounting for the core's heap, for tests on
// the simulated platform. Linked into a test program (see CMakeLists.txt),
// every osAllocMem and osFreeMem the core makes passes through here: a test
// can make the nth allocation from now fail as exhaustion does (status 3,
// null block), count the allocations a step makes, and see which blocks are
// still held.
//
//   vantaHeapReset();
//   ... run the step once ...
//   const uint32_t n = vantaHeapAllocCount();
//   for (uint32_t i = 1; i <= n; ++i) { vantaHeapFailAlloc(i); ... run it again, check ... }
#pragma once

#include <cstdint>

extern "C" {

// Forgets the counts and the held blocks, and any pending failure.
void vantaHeapReset(void);
// The nth osAllocMem from now (1 = the next one) fails; 0 cancels.
void vantaHeapFailAlloc(uint32_t nth);
// osAllocMem calls since the last reset (the failed one included).
uint32_t vantaHeapAllocCount(void);
// Blocks handed out since the last reset and not freed yet.
uint32_t vantaHeapLiveBlocks(void);

}  // extern "C"
