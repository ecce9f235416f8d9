// The hardware manager: the chip layer's bookkeeping around the command
// stream. This header holds its records and its set-up and teardown:
//   - the process-wide hardware information and capability records, shared
//     by every server of the process and counted (hwmInitialize_v7q /
//     hwmDestroy_v7q);
//   - allocation pools, which carve fixed-size GPU-visible items (query
//     results, time stamps, counter snapshots, signatures, descriptors) out
//     of large allocations so that per-draw and per-query bookkeeping does
//     not allocate GPU memory each time;
//   - the internal allocations made while the server is created: the 3D pipe
//     register context save areas and the dummy external-fence allocation;
//   - the capture records that the counter writers leave in the server's
//     lists, and the writers that empty those lists at teardown.
// The command writers of the hardware manager (flushes, fences, queries,
// counters) declare their operations in headers of their own and keep their
// server state in the chip-layer block of CIL2Server_v7q.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"
#include "core/chip/mm_chip.h"
#include "core/services/utl_array_list.h"

struct CIL2Server_v7q;
struct QV_ADAPTER_INFO;

// ---------------------------------------------------------------------------
// Chip identification.

enum : uint32_t {
    HWM_CHIP_ID_UNKNOWN = 0,
    HWM_CHIP_ID_NO_ADAPTER = 19,  // a server created without adapter information
    HWM_CHIP_ID_D1 = 20,
    HWM_CHIP_ID_D2 = 24,
    HWM_CHIP_ID_V1_LATER = 25,   // V1 devices after D2 that the map does not name (D3, D4 among them)
    HWM_CHIP_ID_MULTI_GPC = 27,  // V1 D5 and V2 D6: GPC mask from the adapter's GPC shift
};

// ---------------------------------------------------------------------------
// Process-wide records.

// Size classes of the layout code's tiling table.
constexpr uint32_t HWM_TILING_TABLE_ENTRIES = 18;
enum : uint32_t {
    HWM_TILING_TILE_BYTES = 3,  // bytes of one tile
    HWM_TILING_WIDTH_0 = 4,     // tile widths in pixels, size classes 0-6
    HWM_TILING_HEIGHT_0 = 11,   // tile heights in pixels, size classes 0-6
    HWM_TILING_SIZE_CLASSES = 7,
};

// One caps-info entry: the tiling table and the layout unit (2^exponent bytes).
struct CIL2_HWM_CAPS_INFO_V7Q {
    const uint32_t* pTilingTable;  // HWM_TILING_TABLE_ENTRIES words
    uint32_t unitSizeExponent;
};
constexpr uint32_t HWM_CAPS_INFO_ENTRIES = 4;
constexpr uint32_t HWM_LAYOUT_UNIT_EXPONENT = 8;  // 256-byte layout units

// Bytes of the adapter information kept in the hardware information record.
constexpr uint32_t HWM_ADAPTER_COPY_BYTES = 112;

// Bit 0 of the GPC mask word: the chip takes external fences through the
// dummy fence allocation, which server creation then makes.
constexpr uint32_t HWM_GPC_MASK_DUMMY_FENCE = 0x1;

// The hardware information record (g_pHWM_Info). A later server's adapter
// information overwrites the chip id and the adapter copy.
struct CIL2_HWM_INFO_V7Q {
    uint32_t chipId;
    uint32_t infoVersion;                         // 5
    uint32_t gpcMask;                             // multi-GPC chips: 1 << the adapter's GPC shift; else 0
    uint8_t adapterInfo[HWM_ADAPTER_COPY_BYTES];  // the adapter information's first bytes
    CIL2_HWM_CAPS_INFO_V7Q capsInfo[HWM_CAPS_INFO_ENTRIES];
    uint32_t flushPipeOff;   // the adapter's flush-pipe-off word
    uint32_t clearFeatures;  // HWM_CLEAR_*; no chip of the family sets them yet
};
// What the chip's clear hardware offers (CIL2_HWM_INFO_V7Q::clearFeatures).
enum : uint32_t {
    HWM_CLEAR_HW_AUTO_CLEAR = 0x1,  // rewrites compression state over rectangles of a linearised range
    HWM_CLEAR_RECT_VARIANT = 0x2,   // clear rectangles take the variant bit; no fast clears then
};

// The hardware capability record (g_pHWCaps): fixed words, numbered from 0.
constexpr uint32_t HWM_HWCAPS_WORDS = 29;
enum : uint32_t {
    HWCAPS_TIMESTAMP_COUNTERS = 26,  // counters per counter group of a time-stamp item (CMU and each GPC)
    HWCAPS_WORD_27 = 27,
    HWCAPS_MIU_COUNTER_WORDS = 28,  // counter words per MIU
};
struct CIL2_HWCAPS_V7Q {
    uint32_t word[HWM_HWCAPS_WORDS];
};

extern "C" {

extern CIL2_HWM_INFO_V7Q* g_pHWM_Info;
extern CIL2_HWCAPS_V7Q* g_pHWCaps;
extern uint32_t CIL2_HWM_ReferenceCount;  // servers holding the two records

}  // extern "C"

// ---------------------------------------------------------------------------
// Allocation pools.

// Memory-manager usage ids (driver ids) of the hardware manager's allocations;
// each is also the patch kind its address words are registered under.
enum : uint32_t {
    HWM_DRIVERID_3D_PIPE_REG_CONTEXT = 54,
    HWM_DRIVERID_ITEM = 55,  // query, time-stamp, SILA and signature items; the dummy fence
    HWM_DRIVERID_SIGNATURE_TARGET = 56,
    HWM_DRIVERID_PER_DRAW_SIGNATURE = 57,
    HWM_DRIVERID_RESOURCE_DESC = 61,
    HWM_DRIVERID_VIEW_DESC = 62,
    HWM_DRIVERID_MIU = 66,  // MIU snapshot and MIU counter list items
    HWM_DRIVERID_MIU_ALT = 67,
};

enum _HWM_POOL_CPU_ACCESS : uint32_t {
    HWM_POOL_CPU_ACCESS_DEFAULT = 0,  // every pool of the system; maps with lock flag bit 0
};

// A pool (tag "DVY "). Its blocks sit in an array list and form a ring
// through their next indices; blocks only grow until the pool is destroyed.
struct HWM_ALLOC_POOL_V7Q {
    UTL_ARRAYLIST* pBlockList;  // HWM_POOL_BLOCK_V7Q elements; null until the first item
    uint32_t blockSize;         // bytes
    uint32_t itemsPerBlock;
    uint32_t itemSize;     // blockSize / itemsPerBlock (0 when itemsPerBlock is 0)
    int32_t currentBlock;  // the block that served the last request, -1 = none yet
    uint32_t cpuAccess;    // _HWM_POOL_CPU_ACCESS
};

// One block: an element of the pool's block list. Its address changes when
// the block list grows, so keep indices, not pointers, across pool calls.
struct HWM_POOL_BLOCK_V7Q {
    UTL_ARRAYLIST_LINK link;       // kept by the array list
    int32_t nextBlock;             // the ring
    UTL_ARRAYLIST* pItemList;      // itemsPerBlock elements of UTL_ARRAYLIST_LINK; used = handed out
    MM_ALLOCATION_V7Q allocation;  // the block's GPU memory
    void* pCpuAddress;             // while mapped, else null
};

// The server's pools (CIL2Server_v7q::pPool), their block geometry and the
// usage id their items are taken with.
struct HWM_POOL_GEOMETRY {
    uint32_t blockSize;
    uint32_t itemsPerBlock;
    uint32_t driverId;
    bool needsService;  // created only for a server with a service record
};

// ---------------------------------------------------------------------------
// Capture records left in the server's lists by the counter writers; the dump
// writers read them, release their items and destroy the lists.

// pDrawList: one per completed time-stamp, SILA or MIU capture pair. The item
// is in the time-stamp pool, or in the SILA list pool (counter mode 255) or
// the MIU counter list pool (mode 254).
struct HWM_DRAW_RECORD_V7Q {
    UTL_ARRAYLIST_LINK link;
    uint32_t block;
    uint32_t item;
    uint32_t frameNumber;
    uint32_t drawNumber;
    uint32_t drawType;  // index into the draw-type name table
    uint32_t drawLine;
    uint32_t vsSegmentExponent;
    uint32_t psSegmentExponent;
    uint32_t psMode;
    uint32_t drawInfo;
    uint32_t vsId;
    uint32_t psId;
    uint32_t gsId;
};

// pMiuSnapshotList: one per MIU snapshot pair (item in the MIU snapshot pool).
struct HWM_MIU_RECORD_V7Q {
    UTL_ARRAYLIST_LINK link;
    uint32_t block;
    uint32_t item;
    uint32_t frameNumber;
    uint32_t drawNumber;
    uint32_t drawType;
};

// pSignatureList: one per issued signature (item in the signature pool), or
// per per-draw signature (buffer set, no item).
struct HWM_SIGNATURE_RECORD_V7Q {
    UTL_ARRAYLIST_LINK link;
    uint32_t block;
    uint32_t item;
    uint32_t drawType;
    uint32_t drawNumber;
    uint32_t drawLine;
    MM_ALLOCATION_V7Q* pBuffer;  // the per-draw signature buffer
};

// Counter modes (QVDW_ILACounterMode) that capture into other pools.
enum : uint32_t {
    HWM_COUNTER_MODE_MIU = 254,
    HWM_COUNTER_MODE_SILA = 255,
};

// The query pool's items and the shared sequence item.
constexpr uint32_t HWM_QUERY_ITEM_BYTES = 128;
constexpr uint32_t HWM_QUERY_POOL_BYTES = 65536;
constexpr uint32_t HWM_QUERY_END_WRITE_HEADER = 0x80000064u;  // 64-bit external fence write
constexpr uint32_t HWM_QUERY_SEQUENCE_CLEAR_BYTES = 32;

// ---------------------------------------------------------------------------
// Operations. Statuses: 0 or a negative status word.

extern "C" {

// ---- Chip and capabilities.
uint32_t hwmMapDeviceID2ChipID_v7q(uint16_t vendorId, uint16_t deviceId);
// Counts the server in, allocating the process-wide records for the first
// one; adapterInfo may be null. 0 or CORE_ERR_OUT_OF_MEMORY.
CORE_STATUS hwmInitialize_v7q(CIL2Server_v7q* server, const QV_ADAPTER_INFO* adapterInfo);
uint32_t hwmInitHWCaps_v7q(CIL2Server_v7q* server, CIL2_HWCAPS_V7Q* caps);  // 16
void hwmSetCaps_v7q(CIL2_HWM_CAPS_INFO_V7Q* entry);
// The tiling table every caps-info entry points at.
const uint32_t* hwmTilingTable(void);

// ---- Internal resources.
// Creates the pools (the query pool and the counter pools only with a
// service record). 0, or the failure of the query pool; other pools that
// cannot be created stay null.
CORE_STATUS hwmReserveInternalResource_v7q(CIL2Server_v7q* server);
// The server gives up its pools, capture lists and its count on the
// process-wide records. Safe on a server whose creation stopped half-way,
// and a second call does nothing.
void hwmDestroy_v7q(CIL2Server_v7q* server);
// Save areas of the 3D pipe register context; allocation failures leave an
// area without allocation.
void hwmInit3DPipeRegContext(CIL2Server_v7q* server);
void hwmFree3DPipeRegContext(CIL2Server_v7q* server);
// 0 without a service record; else the allocation's status, or
// CORE_ERR_OUT_OF_MEMORY when it failed.
CORE_STATUS hwmCreateDummyExtFenceAllocation(CIL2Server_v7q* server);
// Geometry of each of the server's pools (HWM_POOL_*), null outside.
const HWM_POOL_GEOMETRY* hwmPoolGeometry(uint32_t pool);

// ---- Pools. A null pool is refused (CORE_ERR_OUT_OF_MEMORY) or ignored.
HWM_ALLOC_POOL_V7Q* hwmAllocPoolInit_v7q(CIL2Server_v7q* server, uint32_t blockSize, uint32_t itemsPerBlock,
                                         uint32_t cpuAccess);
// Hands out a free item, adding (and mapping, unless QVDW_DefaultPoolSettings
// is 1) a block when every block is full. A block whose memory cannot be had
// is not kept. 0, or CORE_ERR_OUT_OF_MEMORY.
CORE_STATUS hwmAllocPoolNew_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t* blockIndex,
                                uint32_t* itemIndex, uint32_t driverId);
// Gives the item back; CORE_ERR_REFUSED for indices that name no item.
CORE_STATUS hwmAllocPoolDelete_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex,
                                   uint32_t itemIndex);
// The block's allocation and the item's byte offset in it (null and 0 for
// indices that name no block). The allocation record moves when the pool
// grows: use it before the next hwmAllocPoolNew_v7q.
void hwmAllocPoolGetAt_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex, uint32_t itemIndex,
                           MM_ALLOCATION_V7Q** allocation, uint32_t* offset);
// The item's CPU address, mapping the block when it is not mapped; null
// (with the mapping's status) when it cannot be mapped.
CORE_STATUS hwmAllocPoolGetData_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex,
                                    uint32_t itemIndex, void** cpuAddress);
// Unmaps the block and clears *cpuAddress, but only when forced or when
// QVDW_DefaultPoolSettings is 1; blocks otherwise stay mapped for life.
CORE_STATUS hwmAllocPoolReleaseData_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool, uint32_t blockIndex,
                                        uint32_t itemIndex, void** cpuAddress, uint32_t force);
// Unmaps and frees every block and frees the pool record. Status of the last
// unmap or free.
CORE_STATUS hwmAllocPoolDestroy_v7q(CIL2Server_v7q* server, HWM_ALLOC_POOL_V7Q* pool);

// ---- The query pool (set up with the server in hwm_setup_query_pool.cpp;
// the query writers use it).
// Creates the query pool of poolBytes bytes and its shared sequence item,
// mapped with its first 32 bytes cleared. 0, CORE_ERR_OUT_OF_MEMORY when the
// pool cannot be created, or the failure of the sequence item.
CORE_STATUS hwmInitQueryPool_v7q(CIL2Server_v7q* server, uint32_t poolBytes);
CORE_STATUS hwmDestroyQueryPool_v7q(CIL2Server_v7q* server);  // 0

// ---- Writers of the capture lists (hwm_dump.cpp). They
// release the captured items and destroy the lists; a server without lists
// is left as it is.
void hwmDumpTimeStampList_v7q(CIL2Server_v7q* server);
void hwmDumpMiuCounterList_v7q(CIL2Server_v7q* server);

}  // extern "C"

// A query pool kept in a record of its own rather than in the server's pool
// table: two heap blocks (osAllocMem) and the GPU allocation behind them.
struct HWM_QUERYPOOL_V7Q {
    void* pItems;    // item bookkeeping
    void* pResults;  // CPU copy of the results
    MM_ALLOCATION_V7Q allocation;
};

// Destroys such a pool: when the commands still in a buffer use its
// allocation, every engine is flushed first so that the GPU is done with it;
// then the two blocks and the allocation are freed and the record cleared.
// 0.
CORE_STATUS hwmDestroyQueryPool_v7q(CIL2Server_v7q* server, HWM_QUERYPOOL_V7Q* pool);
