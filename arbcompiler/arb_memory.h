// Plain allocation of the ARB compiler: the tagged heap functions the pools sit
// on, and the size-prefixed allocator of the scanners and the hash table.
#pragma once

#include <cstddef>
#include <cstdint>

// Tag of every heap block, the letters D, V, Y, 1 in memory order.
constexpr uint32_t kArbMemTag = 'D' | 'V' << 8 | 'Y' << 16 | '1' << 24;

uint32_t arbAllocMem(size_t size, uint32_t tag, void** out);
uint32_t arbFreeMem(void* p);
uint32_t arbReallocMem(void* p, size_t oldSize, size_t newSize, void** out);
uint32_t arbGrowArray(void** array, uint32_t* capacity, uint32_t growBy, size_t elementSize);

void* arbScanAlloc(size_t size);
void arbScanFree(void* p);
void* arbScanRealloc(void* p, size_t size);
int arbScanIsInteractive();
