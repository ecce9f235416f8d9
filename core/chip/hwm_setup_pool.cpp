// Allocation pools of the hardware manager: fixed-size items carved out of
// large GPU allocations. Blocks form a ring that a request walks from the
// block that served the last one, so freed items of earlier blocks are only
// reused once the later blocks are full; blocks are never given back before
// the pool is destroyed.
#include "core/chip/hwm.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kBlockListCapacity = 16;
constexpr uint8_t kFlagsItemMemory = 0x82;
constexpr uint8_t kLockNoCpuAccess = 0x01;  // lock flag bit 0: the pool asked for no particular CPU access

// An element of a block's item list.
struct PoolItem {
    UTL_ARRAYLIST_LINK link;
    uint32_t inUse;  // keeps a second release of an item from tearing the lists apart
};

bool mapOnDemand(const CIL2Server_v7q* server) { return server->options.DefaultPoolSettings == 1; }

HWM_POOL_BLOCK_V7Q* blockAt(HWM_ALLOC_POOL_V7Q* pool, uint32_t index) {
    if (!pool || !pool->pBlockList || index > uint32_t(INT32_MAX)) return nullptr;
    auto* block = static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(pool->pBlockList, int32_t(index)));
    // Only blocks in the ring have an item list; a free element has none.
    return block && block->pItemList ? block : nullptr;
}

PoolItem* itemAt(HWM_POOL_BLOCK_V7Q* block, uint32_t index) {
    if (!block || index > uint32_t(INT32_MAX)) return nullptr;
    return static_cast<PoolItem*>(utlArrayListGetAt(block->pItemList, int32_t(index)));
}

// Takes a free item of the block; -1 when it is full.
int32_t takeItem(const HWM_ALLOC_POOL_V7Q* pool, HWM_POOL_BLOCK_V7Q* block) {
    UTL_ARRAYLIST* items = block->pItemList;
    if (utlArrayListGetCount(items) >= pool->itemsPerBlock) return -1;
    const int32_t index = utlArrayListNew(items);
    if (index < 0) return -1;
    utlArrayListAdd(items, index, 1);
    static_cast<PoolItem*>(utlArrayListGetAt(items, index))->inUse = 1;
    return index;
}

CORE_STATUS mapBlock(CIL2Server_v7q* server, const HWM_ALLOC_POOL_V7Q* pool, HWM_POOL_BLOCK_V7Q* block) {
    MMARG_LOCK lock{};
    lock.allocation = block->allocation.hAllocation;
    lock.flagsL = pool->cpuAccess == HWM_POOL_CPU_ACCESS_DEFAULT ? kLockNoCpuAccess : 0;
    const CORE_STATUS status = mmLock_v7q(server, &lock);
    if (coreFailed(status) || lock.cpuAddress == 0) {
        block->pCpuAddress = nullptr;
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }
    block->pCpuAddress = reinterpret_cast<void*>(uintptr_t(lock.cpuAddress));
    return CORE_OK;
}

CORE_STATUS unmapBlock(CIL2Server_v7q* server, HWM_POOL_BLOCK_V7Q* block) {
    __SvcAllocation* a = block->allocation.hAllocation;
    MMARG_UNLOCK unlock{1, &a};
    block->pCpuAddress = nullptr;
    return mmUnlock_v7q(server, &unlock);
}

// Undoes a block that could not get its memory, so that no later request
// hands out an item without memory behind it.
void dropNewBlock(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, int32_t index) {
    auto* block = static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(pool->pBlockList, index));
    if (block->pCpuAddress) unmapBlock(server, block);
    if (block->allocation.hAllocation) mmFree_v7q(server, &block->allocation);
    utlArrayListDestroy(block->pItemList);
    block->pItemList = nullptr;
    utlArrayListDelete(pool->pBlockList, index);
}

// Adds a block at the end of the ring with its memory (and mapping);
// -1 when any of it cannot be had.
int32_t addBlock(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t driverId) {
    if (!pool->pBlockList) {
        pool->pBlockList = utlArrayListCreate(sizeof(HWM_POOL_BLOCK_V7Q), kBlockListCapacity);
        if (!pool->pBlockList) return -1;
    }
    UTL_ARRAYLIST* blocks = pool->pBlockList;
    const int32_t index = utlArrayListNew(blocks);
    if (index < 0) return -1;
    utlArrayListAdd(blocks, index, 1);

    auto* block = static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(blocks, index));
    block->pItemList = utlArrayListCreate(sizeof(PoolItem), pool->itemsPerBlock);
    if (!block->pItemList) {
        utlArrayListDelete(blocks, index);
        return -1;
    }

    MMARG_ALLOC_V7Q arg{};
    arg.size = pool->blockSize;
    arg.flagsA = kFlagsItemMemory;
    arg.pool = driverId == HWM_DRIVERID_MIU || driverId == HWM_DRIVERID_MIU_ALT ? 2 : 4;
    arg.usage = driverId;
    arg.allocation = &block->allocation;
    arg.range = MM_RANGE_NONE;
    if (coreFailed(mmAlloc_v7q(server, &arg)) || !block->allocation.hAllocation ||
        (!mapOnDemand(server) && coreFailed(mapBlock(server, pool, block)))) {
        dropNewBlock(server, pool, index);
        return -1;
    }

    // Close the ring: the new block is the last element of the block list.
    const int32_t head = utlArrayListGetHead(blocks);
    block->nextBlock = head;
    const int32_t prev = block->link.prev;
    if (prev != index) static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(blocks, prev))->nextBlock = index;
    return index;
}

}  // namespace

extern "C" {

HWM_ALLOC_POOL_V7Q* hwmAllocPoolInit_v7q(CIL2Server_v7q*, uint32_t blockSize, uint32_t itemsPerBlock,
                                         uint32_t cpuAccess) {
    void* mem = nullptr;
    if (osAllocMem(sizeof(HWM_ALLOC_POOL_V7Q), OS_TAG_GENERAL, &mem) != OS_OK) return nullptr;
    auto* pool = static_cast<HWM_ALLOC_POOL_V7Q*>(mem);
    pool->blockSize = blockSize;
    pool->itemsPerBlock = itemsPerBlock;
    pool->itemSize = itemsPerBlock ? blockSize / itemsPerBlock : 0;
    pool->currentBlock = -1;
    pool->cpuAccess = cpuAccess;
    return pool;
}

CORE_STATUS hwmAllocPoolNew_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t* blockIndex,
                                uint32_t* itemIndex, uint32_t driverId) {
    if (!server || !pool || !blockIndex || !itemIndex || pool->itemsPerBlock == 0) return CORE_ERR_OUT_OF_MEMORY;

    // Walk the ring once, from the block that served the last request.
    const int32_t start = pool->currentBlock >= 0 ? pool->currentBlock : utlArrayListGetHead(pool->pBlockList);
    if (start >= 0) {
        int32_t b = start;
        do {
            HWM_POOL_BLOCK_V7Q* block = blockAt(pool, uint32_t(b));
            if (!block) break;
            const int32_t item = takeItem(pool, block);
            if (item >= 0) {
                pool->currentBlock = b;
                *blockIndex = uint32_t(b);
                *itemIndex = uint32_t(item);
                return CORE_OK;
            }
            b = block->nextBlock;
        } while (b != start);
    }

    const int32_t b = addBlock(server, pool, driverId);
    if (b < 0) return CORE_ERR_OUT_OF_MEMORY;
    const int32_t item = takeItem(pool, blockAt(pool, uint32_t(b)));
    if (item < 0) return CORE_ERR_OUT_OF_MEMORY;
    pool->currentBlock = b;
    *blockIndex = uint32_t(b);
    *itemIndex = uint32_t(item);
    return CORE_OK;
}

CORE_STATUS hwmAllocPoolDelete_v7q(CIL2Server_v7q*, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex, uint32_t itemIndex) {
    HWM_POOL_BLOCK_V7Q* block = blockAt(pool, blockIndex);
    PoolItem* item = itemAt(block, itemIndex);
    if (!item || !item->inUse) return CORE_ERR_REFUSED;
    item->inUse = 0;
    utlArrayListDelete(block->pItemList, int32_t(itemIndex));
    return CORE_OK;
}

void hwmAllocPoolGetAt_v7q(CIL2Server_v7q*, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex, uint32_t itemIndex,
                           MM_ALLOCATION_V7Q** allocation, uint32_t* offset) {
    HWM_POOL_BLOCK_V7Q* block = blockAt(pool, blockIndex);
    const bool valid = block && itemIndex < pool->itemsPerBlock;
    if (allocation) *allocation = valid ? &block->allocation : nullptr;
    if (offset) *offset = valid ? itemIndex * pool->itemSize : 0;
}

CORE_STATUS hwmAllocPoolGetData_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex,
                                    uint32_t itemIndex, void** cpuAddress) {
    if (!cpuAddress) return CORE_ERR_REFUSED;
    *cpuAddress = nullptr;
    HWM_POOL_BLOCK_V7Q* block = blockAt(pool, blockIndex);
    if (!block || itemIndex >= pool->itemsPerBlock) return CORE_ERR_REFUSED;
    if (!block->pCpuAddress) {
        const CORE_STATUS status = mapBlock(server, pool, block);
        if (coreFailed(status)) return status;
    }
    // Items are handed out at whole dwords.
    *cpuAddress = static_cast<uint8_t*>(block->pCpuAddress) + size_t(itemIndex) * (pool->itemSize & ~3u);
    return CORE_OK;
}

CORE_STATUS hwmAllocPoolReleaseData_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex, uint32_t,
                                        void** cpuAddress, uint32_t force) {
    HWM_POOL_BLOCK_V7Q* block = blockAt(pool, blockIndex);
    if (!block || !block->pCpuAddress || !(force || mapOnDemand(server))) return CORE_OK;
    if (cpuAddress) *cpuAddress = nullptr;
    return unmapBlock(server, block);
}

CORE_STATUS hwmAllocPoolDestroy_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool) {
    if (!pool) return CORE_OK;
    CORE_STATUS status = CORE_OK;
    // A pool that never handed out an item has no block list; its record
    // goes all the same.
    const int32_t head = utlArrayListGetHead(pool->pBlockList);
    for (int32_t b = head; b >= 0;) {
        HWM_POOL_BLOCK_V7Q* block = blockAt(pool, uint32_t(b));
        if (!block) break;
        if (block->pCpuAddress) status = unmapBlock(server, block);
        if (block->allocation.hAllocation) status = mmFree_v7q(server, &block->allocation);
        utlArrayListDestroy(block->pItemList);
        block->pItemList = nullptr;
        b = block->nextBlock;
        if (b == head) break;
    }
    utlArrayListDestroy(pool->pBlockList);
    osFreeMem(pool);
    return status;
}

}  // extern "C"
