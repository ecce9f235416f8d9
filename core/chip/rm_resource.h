// The resource record of the chip layer: one per GPU surface or buffer. The
// client allocates the record with its private arrays behind it and fills the
// description head (pOwner through Format); resource creation completes the
// rest and makes the allocations through the memory manager.
//
// The description head is handed to the kernel as allocation private data
// for resources that ask for it, so its layout is pinned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/services/core_types.h"

struct __SvcResource;
struct __SvcAllocation;
struct MM_ALLOCATION_DESC;
struct MM_ALLOCATION_V7Q;
struct RM_SUBRESOURCEINFO_V7Q;
struct HWM_SYNC_RESOURCE_V7Q;
struct CIL2Server_v7q;

enum _RESOURCE_DIMENSION : uint32_t {
    RESOURCE_DIMENSION_BUFFER = 1,
    RESOURCE_DIMENSION_1D = 2,
    RESOURCE_DIMENSION_2D = 3,
    RESOURCE_DIMENSION_3D = 4,
    RESOURCE_DIMENSION_CUBE = 5,
    RESOURCE_DIMENSION_CUBE_ARRAY = 6,
    RESOURCE_DIMENSION_2D_ARRAY = 7,
    RESOURCE_DIMENSION_1D_ARRAY = 8,
};

enum HW_MSAA_MODE : uint32_t {
    HW_MSAA_1X = 0,
    HW_MSAA_2X = 1,
    HW_MSAA_4X = 2,
    HW_MSAA_8X = 3,
    HW_MSAA_16X = 4,
};

// Memory pools of a resource (the memory manager gives the others their meaning).
enum : uint32_t {
    RM_POOL_SYSTEM = 1,    // system memory: never compressed, client memory possible
    RM_POOL_INTERNAL = 4,  // what internal children (shadows, counters) are created with
};

// Bits of Flags.
enum : uint64_t {
    RM_FLAG_IGNORE_TEX_COMPRESSION = 1ull << 0,  // a render target read as a texture keeps its RT decision
    RM_FLAG_MULTISAMPLE = 1ull << 1,
    RM_FLAG_TILED = 1ull << 2,         // laid out in 64 KB tiles (the caller's value is a request)
    RM_FLAG_TILE_ALIGNED = 1ull << 3,  // the only level is padded to whole tiles
    RM_FLAG_NONPOW2_MIPMAPPED = 1ull << 4,
    RM_FLAG_HW_LINEAR_PITCH = 1ull << 5,  // linear with the hardware's own pitch rule
    RM_FLAG_KEEP_LINEAR = 1ull << 6,      // the caller fixed the linear/tiled decision
    RM_FLAG_IMPORTED = 1ull << 7,         // allocations come from the caller
    RM_FLAG_PREALLOCATED = 1ull << 8,     // client memory described by packed infos
    RM_FLAG_BLOCK_COMPRESSED = 1ull << 9,
    RM_FLAG_YUY2 = 1ull << 10,  // horizontal pixel pairs
    RM_FLAG_SRGB = 1ull << 11,
    RM_FLAG_VIDEO = 1ull << 16,
    RM_FLAG_NO_MIP_OFFSET = 1ull << 17,  // every subresource starts at its allocation's base
    RM_FLAG_USE_MAPPED_FORMAT = 1ull << 18,
    RM_FLAG_SNORM = 1ull << 19,
    RM_FLAG_UNORM = 1ull << 20,
    RM_FLAG_UAV = 1ull << 23,
    RM_FLAG_STRUCTURED = 1ull << 24,  // with RM_FLAG_TILED: stored in 32-element groups
    RM_FLAG_RAW_VIEW = 1ull << 25,
    RM_FLAG_NV12_VU = 1ull << 29,  // NV12 with each chroma pair stored V first
    RM_FLAG_ASTC = 1ull << 30,
    RM_FLAG_FORCE_LINEAR = 1ull << 32,
};
// Flags bits 12-15: packing of depth and stencil bytes (the format's CompatibleDsFmt).
constexpr uint32_t RM_FLAG_DS_LAYOUT_SHIFT = 12;
constexpr uint64_t RM_FLAG_DS_LAYOUT_MASK = 0xFull << RM_FLAG_DS_LAYOUT_SHIFT;
// Flags bits 21-22: shadow kind, chosen by the creator of a shadow.
constexpr uint32_t RM_FLAG_SHADOW_KIND_SHIFT = 21;
constexpr uint64_t RM_FLAG_SHADOW_KIND_MASK = 3ull << RM_FLAG_SHADOW_KIND_SHIFT;

// Bits of Usage.
enum : uint64_t {
    RM_USAGE_RENDER_TARGET = 1ull << 0,
    RM_USAGE_DEPTH = 1ull << 1,
    RM_USAGE_STENCIL = 1ull << 2,
    RM_USAGE_SHADER_RESOURCE = 1ull << 3,
    RM_USAGE_COUNTER = 1ull << 4,
    RM_USAGE_5 = 1ull << 5,
    RM_USAGE_6 = 1ull << 6,
    RM_USAGE_SMALL_BUFFER = 1ull << 7,  // enlarged and host-copied on adapters that ask for it
    RM_USAGE_PREFER_LINEAR = 1ull << 9,
    RM_USAGE_SHARED_LAYOUT = 1ull << 10,       // one allocation per subresource, all laid out as subresource 0
    RM_USAGE_VIDEO = 1ull << 13,               // one allocation per subresource; video for compression
    RM_USAGE_PER_SUBRESOURCE_16 = 1ull << 16,  // one allocation per subresource
    RM_USAGE_NEVER_COMPRESSED = 1ull << 18,
    RM_USAGE_PERSISTENT_MAP = 1ull << 34,
    RM_USAGE_HW_LINEAR = 1ull << 35,  // always linear with the hardware linear pitch
    RM_USAGE_LOCK_ANSWER = 1ull << 37,
    RM_USAGE_NO_CPU_VISIBLE = 1ull << 38,
    RM_USAGE_HEAD_AS_PRIVATE_DATA = 1ull << 39,
    RM_USAGE_SHADOW_OPTION_42 = 1ull << 42,
    RM_USAGE_SHADOW_OPTION_43 = 1ull << 43,
    RM_USAGE_UNCOMPRESSED = 1ull << 44,  // creation ended uncompressed
    RM_USAGE_PACKED_DS = 1ull << 49,     // depth and stencil in one surface
    RM_USAGE_96BPP = 1ull << 50,
    RM_USAGE_MM_ALLOC_FLAG = 1ull << 52,  // allocation flag of the memory-manager request (reserved memory)
    RM_USAGE_ENLARGED = 1ull << 53,       // small buffer enlarged; RequestedWidth holds its size
    RM_USAGE_ENLARGED_MARK = 1ull << 54,  // the adapter's enlarged mark at enlargement
};
// Usage kinds that take one allocation per subresource.
constexpr uint64_t RM_USAGE_PER_SUBRESOURCE_MASK =
    RM_USAGE_SHARED_LAYOUT | RM_USAGE_VIDEO | RM_USAGE_PER_SUBRESOURCE_16;
static_assert(RM_USAGE_PER_SUBRESOURCE_MASK == 0x12400);

// MiscFlags: bits 32-33 are the cache mode (the allocation's access class).
constexpr uint32_t RM_MISC_CACHE_MODE_SHIFT = 32;
enum : uint64_t {
    RM_MISC_UAV_FF_CACHEABLE = 1ull << 38,
    RM_MISC_D_L2_CACHEABLE = 1ull << 39,
    RM_MISC_BIT40 = 1ull << 40,
    RM_MISC_UAV_L2_CACHEABLE = 1ull << 41,
    RM_MISC_CSP_L2_CACHEABLE = 1ull << 42,
    RM_MISC_CPU_VISIBLE = 1ull << 56,  // placed CPU-visible, or system memory
    // Pool choices the creator asks for (read by the memory manager's pool
    // choice).
    RM_MISC_POOL_EXEMPT = 1ull << 57,           // never moved to video memory, never in the non-local class
    RM_MISC_FORCE_POOL_2 = 1ull << 58,          // always local memory
    RM_MISC_NONLOCAL_CLASS = 1ull << 59,        // read back by the CPU: kept in non-local memory
    RM_MISC_NONLOCAL_CLASS_LOCAL = 1ull << 60,  // ... but local for the applications and formats that ask
};

struct RM_RESOURCE_V7Q {
    // ---- Description head, filled by the client.
    __SvcResource* pOwner;  // the memory manager's resource of the owning client object, or null
    uint32_t Pool;
    _RESOURCE_DIMENSION Dimension;
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
    uint32_t StructureStride;
    uint32_t MipLevels;
    uint32_t ArraySize;
    uint32_t SubResourceCount;
    uint8_t bBorder;  // bit 0 border texels, bit 4 rotated, bit 5 rotation target
    uint32_t SampleCount;
    uint32_t SampleQuality;
    uint32_t ClientWord;
    uint8_t ClientBlock[68];
    uint32_t PixelWidth;
    uint32_t PixelHeight;
    uint32_t PixelDepth;
    uint32_t BlockWidth;
    uint32_t BlockHeight;
    uint32_t BlockDepth;
    uint32_t Pitch0InPixels;
    uint32_t AlignedHeight0;
    uint64_t Flags;
    uint64_t Usage;
    uint64_t MiscFlags;
    Hw_Surf_Format Format;

    // ---- Completed by resource creation.
    RM_SUBRESOURCEINFO_V7Q* pSubResourceInfo;
    uint32_t BitCount;
    HW_MSAA_MODE MsaaMode;
    MM_ALLOCATION_V7Q* pAllocation;
    uint32_t AllocationCount;
    void* pRtSlot;
    RM_RESOURCE_V7Q** ppStencilResource;
    uint32_t PrivateSize;
    void* pCounterEntry;
    void* pVideoInfo;
    HWM_SYNC_RESOURCE_V7Q* pSyncInfo;
    RM_RESOURCE_V7Q* pPixelPlane;
    RM_RESOURCE_V7Q* pShadow;
    RM_RESOURCE_V7Q* pShadowEx;
    RM_RESOURCE_V7Q* pMaster;
    RM_RESOURCE_V7Q* pAuxResource0;
    RM_RESOURCE_V7Q* pAuxResource1;
    uint32_t RequestedWidth;
    uint32_t TempLockCount;
    uint32_t HwCompressFormat;  // 0 = uncompressed
    void* pHostCopy;
    RM_RESOURCE_V7Q** ppPlaneResource;
    uint32_t* pPlaneWord;
    // Where the client has the resource bound as a target: bit i colour
    // slot i, RM_TARGET_BOUND_DEPTH, RM_TARGET_BOUND_STENCIL.
    uint32_t TargetBindingMask;
    // Bit 2: the address attribute bit, set at creation from the drain
    // setting; draw packets copy it into bit 8 of every high address word.
    uint8_t AttributeByte;
};
enum : uint32_t {
    RM_TARGET_BOUND_COLOR_MASK = 0xFF,
    RM_TARGET_BOUND_DEPTH = 0x100,
    RM_TARGET_BOUND_STENCIL = 0x200,
};
constexpr uint8_t RM_ATTRIBUTE_ADDRESS_BIT = 0x04;

// The description head ends with Format: 188 bytes that may travel to the
// kernel as allocation private data.
constexpr size_t RM_DESCRIPTION_HEAD_SIZE = 188;
static_assert(offsetof(RM_RESOURCE_V7Q, Pool) == 8 && offsetof(RM_RESOURCE_V7Q, SampleCount) == 48 &&
              offsetof(RM_RESOURCE_V7Q, Flags) == 160 && offsetof(RM_RESOURCE_V7Q, Usage) == 168 &&
              offsetof(RM_RESOURCE_V7Q, MiscFlags) == 176);
static_assert(offsetof(RM_RESOURCE_V7Q, Format) + sizeof(Hw_Surf_Format) == RM_DESCRIPTION_HEAD_SIZE);

// ---------------------------------------------------------------------------
// Subresources and slices. Subresource records are indexed by
// array slice x MipLevels + mip level.

struct RM_SLICEINFO_V7Q {
    uint32_t SliceIndex;       // array or depth index
    uint32_t SliceOffset;      // byte offset of the slice inside its allocation
    uint64_t SliceCpuAddress;  // client memory of pre-allocated resources
    uint32_t ClearState;       // RM_SLICE_*
    uint32_t Reserved;
};
// ClearState bits.
enum : uint32_t {
    RM_SLICE_FAST_CLEARED = 0x1,  // a fast clear rewrote the slice's compression state
};
// Clients lay the slice records out in the private block they allocate.
static_assert(sizeof(RM_SLICEINFO_V7Q) == 24 && offsetof(RM_SLICEINFO_V7Q, ClearState) == 16);

// SubFlags bits.
enum : uint8_t {
    RM_SUB_COMPRESSIBLE = 0x01,  // large enough to be kept compressed
    RM_SUB_SMALL_MIP = 0x02,     // smaller than a tile: addressed in square blocks
    RM_SUB_RESOLVED = 0x04,      // resolved since the last write
    // A fast clear wrote it and nothing has written it since. A bit of its
    // own: a subresource can be resolved and hold no fast-cleared content,
    // or the reverse.
    RM_SUB_FAST_CLEARED = 0x80,
};
// The marks a draw into the subresource ends.
constexpr uint8_t RM_SUB_DRAW_ENDED_MARKS = RM_SUB_FAST_CLEARED | RM_SUB_RESOLVED;
constexpr uint32_t RM_SUB_ALLOCATION_SHIFT = 3;  // bits 3-6: index into pAllocation
constexpr uint8_t RM_SUB_ALLOCATION_MASK = 0x78;
static_assert((RM_SUB_ALLOCATION_MASK &
               (RM_SUB_COMPRESSIBLE | RM_SUB_SMALL_MIP | RM_SUB_RESOLVED | RM_SUB_FAST_CLEARED)) == 0);
constexpr uint32_t RM_MAX_ALLOCATION_INDEX = 15;

// TileWord of a small level: bits 0-2 log2 of the square block side, bit 3
// set when the level is taller than wide.
constexpr int32_t RM_TILEWORD_BLOCK_MASK = 0x7;
constexpr int32_t RM_TILEWORD_TALL = 0x8;

struct RM_SUBRESOURCEINFO_V7Q {
    uint32_t Width;  // of this level (blocks for block formats)
    uint32_t Height;
    uint32_t Depth;
    uint32_t MipLevel;
    uint32_t RowBytes;    // bytes of one row of data
    uint32_t RowPitch;    // bytes between rows
    uint32_t SlicePitch;  // bytes between slices
    uint32_t PitchInPixels;
    uint32_t AlignedHeight;  // rows allocated
    uint32_t SliceCount;     // slices allocated for this level
    int32_t TileWord;        // tiles per row, or the small-level block code
    RM_SLICEINFO_V7Q* pSliceInfo;
    uint8_t SubFlags;           // RM_SUB_*, allocation index in bits 3-6
    uint8_t VideoMarks;         // video processing's marks of the picture (the chip layer keeps them)
    uint32_t ShadowLockCount;   // locks served by the linear shadow
    uint32_t PendingSyncCount;  // shadow syncs still owed to the master
};

// A write other than a fast clear (a draw, a copy, the CPU) ends the content
// a fast clear left in the subresource.
inline void rmEndFastClearedContent(RM_SUBRESOURCEINFO_V7Q& s) {
    s.SubFlags &= uint8_t(~RM_SUB_FAST_CLEARED);
    if (!s.pSliceInfo) return;
    for (uint32_t i = 0; i < s.SliceCount; ++i) s.pSliceInfo[i].ClearState &= ~uint32_t(RM_SLICE_FAST_CLEARED);
}

// ---------------------------------------------------------------------------
// Requests.

// Client memory of one subresource of a pre-allocated resource.
struct RM_PREALLOC_PACKED_INFO_V7Q {
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
    uint64_t CpuAddress;
    uint32_t RowPitch;    // 0 = Width x BitCount / 8
    uint32_t SlicePitch;  // 0 = RowPitch x Height
};

// One imported allocation.
struct RM_IMPORTED_ALLOCATION_V7Q {
    __SvcAllocation* hAllocation;
    const MM_ALLOCATION_V7Q* pAllocation;  // GPU address, sizes, CPU-visible bit and compression format
};
static_assert(sizeof(RM_IMPORTED_ALLOCATION_V7Q) == 16);

// Request flags of RMARG_CREATERESOURCE_V7Q.
enum : uint8_t {
    RM_CREATE_COPY_TIGHT_ROWS = 0x01,  // copy layout: rows packed tightly
    RM_CREATE_COPY_ROW_PITCH = 0x02,   // copy layout: the master's row pitch
    RM_CREATE_NO_STENCIL = 0x08,
    RM_CREATE_96BPP = 0x10,
    RM_CREATE_ONE_SUBRESOURCE = 0x20,
};

struct RMARG_CREATERESOURCE_V7Q {
    RM_RESOURCE_V7Q* pResource;  // in; shadow and plane requests return the child here
    // By case: the number of imported allocations (bImported), the packed
    // infos (Pool 1), or the master (shadows and planes).
    union {
        uintptr_t ImportCount;
        RM_PREALLOC_PACKED_INFO_V7Q* pPackedInfo;
        RM_RESOURCE_V7Q* pMasterResource;
    };
    // Imported allocations; shadow requests carry the subresource to synchronise instead.
    union {
        const RM_IMPORTED_ALLOCATION_V7Q* pImports;
        uintptr_t SyncSubresource;
    };
    uint32_t ShadowKind;   // bits 0-1
    uint8_t RequestFlags;  // RM_CREATE_*
    uint64_t Reserved;
    void* pBltArg;            // box of a shadow sync
    uint32_t AllocationWord;  // stored into every allocation request record
};

// What rmCalcPrivateResourceSize_v7q needs of a resource about to be made.
struct RMARG_CALC_V7Q {
    uint64_t Flags;
    uint64_t Usage;
    uint64_t MiscFlags;
    uint32_t SubResourceCount;
    uint32_t Depth;
    uint32_t Dimension;
    uint32_t Format;
    uint32_t bMultipleSubresources;  // 1 when more than one subresource
};

// The counter entry of a counter resource (Usage bit 4): an item of the
// server's resource descriptor pool, and the command words that name it.
struct RM_COUNTER_ENTRY_V7Q {
    uint32_t BlockIndex;
    uint32_t ItemIndex;
    MM_ALLOCATION_V7Q* pAllocation;  // the pool block's allocation
    uint32_t Offset;                 // of the item in it
    uint32_t* pCommandWords;         // CommandWords below
    uint32_t CommandWords[4];
};
static_assert(sizeof(RM_COUNTER_ENTRY_V7Q) == 48);

// Bytes of one video record (their layout is the video devices').
constexpr uint32_t RM_VIDEO_INFO_SIZE = 296;
// A resource has at most this many allocations (one kernel request).
constexpr uint32_t RM_MAX_ALLOCATIONS = 51;
// Size reported to clients for their private heap.
constexpr uint32_t RM_PRIVATE_HEAP_SIZE = 304;

// ---------------------------------------------------------------------------
// Operations. Statuses: 0 (or positive) success; CORE_ERR_OUT_OF_MEMORY;
// CORE_ERR_FAILED for a bad argument or a failed service call.

extern "C" {

// Bytes the client allocates (zeroed) for the record and its private arrays;
// 0 when the request is unusable (no argument, or more than 32 bits).
uint32_t rmCalcPrivateResourceSize_v7q(CIL2Server_v7q* server, const RMARG_CALC_V7Q* arg);
uint32_t rmCalcPrivateHeapSize_v7q(void);
// Completes the record whose description head the client filled and makes
// its allocations. A failure leaves the record half built: the caller runs
// rmDestroyResource_v7q on it.
CORE_STATUS rmCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg);
// Destroys children and frees the allocations; the record's own memory
// stays the caller's.
CORE_STATUS rmDestroyResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);

// A record describing a buffer's subresource 0 without allocations of its
// own (tag "DVY0"); null when it cannot be made.
RM_RESOURCE_V7Q* rmCreateFakeResourceFromBuffer_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* source);
CORE_STATUS rmDestroyFakeResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* record);
// Re-describes target (a fake record) from source's format and the packed
// infos, moving subresource 0 by offset bytes; restore copies it back.
CORE_STATUS rmUpdateBufferPointerByResource(CIL2Server_v7q* server, RM_RESOURCE_V7Q* target,
                                            const RM_RESOURCE_V7Q* source, const RM_PREALLOC_PACKED_INFO_V7Q* info,
                                            uint32_t offset);
CORE_STATUS rmRestoreBufferPointerByResource(CIL2Server_v7q* server, RM_RESOURCE_V7Q* target,
                                             const RM_RESOURCE_V7Q* source);

// ---- Steps of creation.
CORE_STATUS rmiSetupResourceStructure_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
CORE_STATUS rmiUpdateResourceInfo_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
CORE_STATUS rmiCreateResourceInternal_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
CORE_STATUS rmiCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg);
CORE_STATUS rmiCreatePreAllocatedResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg);
CORE_STATUS rmiCreateShadowResourceByCopyLayout_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg);
CORE_STATUS rmiCreateAllocationDesc_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t size,
                                        MM_ALLOCATION_DESC* desc);

}  // extern "C"

// Small readers of the record.
inline uint32_t rmShadowKind(const RM_RESOURCE_V7Q* r) {
    return uint32_t((r->Flags & RM_FLAG_SHADOW_KIND_MASK) >> RM_FLAG_SHADOW_KIND_SHIFT);
}
inline bool rmIsTiled(const RM_RESOURCE_V7Q* r) { return (r->Flags & RM_FLAG_TILED) != 0; }
// Where a linear resource's first level starts in its allocation: 0 for
// the resources the driver lays out, the plane's offset for an imported
// image plane (a video surface's chroma follows its luma). Render-target,
// storage and texture descriptors, which address a level from the
// resource's start, start there.
inline uint64_t rmLinearBaseOffset(const RM_RESOURCE_V7Q* r) {
    if (!r || r->Dimension == RESOURCE_DIMENSION_BUFFER || rmIsTiled(r) || !r->pSubResourceInfo ||
        !r->pSubResourceInfo[0].pSliceInfo)
        return 0;
    return r->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
}
// Placed where the CPU reaches it directly: CPU-visible memory or system memory.
inline bool rmIsCpuVisible(const RM_RESOURCE_V7Q* r) { return (r->MiscFlags & RM_MISC_CPU_VISIBLE) != 0; }
inline bool rmInSystemPool(const RM_RESOURCE_V7Q* r) { return r->Pool == RM_POOL_SYSTEM; }
// The first allocation sits where the CPU reaches it as fast as system
// memory (its memory attribute code is 2, 4 or 6).
bool rmCpuFastPlacement(const RM_RESOURCE_V7Q* r);
