// Pieces the cache-maintenance writers share.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

// Fence/wait pairs that let every pipe that may still write a cache drain
// before the cache is flushed.
void rmiSendCacheWaitPrefix(CIL2Server_v7q* server, uint32_t** pos);

uint32_t rmiL2FlushWord(uint32_t cacheIndex, uint32_t secondMode);
uint32_t rmiL2InvalidateWord(uint32_t cacheIndex);
