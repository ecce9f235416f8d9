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

struct __SvcResource;
struct MM_ALLOCATION_V7Q;
struct RM_SUBRESOURCEINFO_V7Q;
struct HWM_SYNC_RESOURCE_V7Q;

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
    RM_POOL_SYSTEM = 1,  // system memory: never compressed, client memory possible
};

// Bits of Flags.
enum : uint64_t {
    RM_FLAG_MULTISAMPLE = 1ull << 1,
    RM_FLAG_TILED = 1ull << 2,  // laid out in 64 KB tiles
    RM_FLAG_VIDEO = 1ull << 16,
    RM_FLAG_UAV = 1ull << 23,
};

// Bits of Usage.
enum : uint64_t {
    RM_USAGE_RENDER_TARGET = 1ull << 0,
    RM_USAGE_DEPTH = 1ull << 1,
    RM_USAGE_STENCIL = 1ull << 2,
    RM_USAGE_SHADER_RESOURCE = 1ull << 3,
    RM_USAGE_COUNTER = 1ull << 4,
    RM_USAGE_5 = 1ull << 5,
    RM_USAGE_6 = 1ull << 6,
    RM_USAGE_PERSISTENT_MAP = 1ull << 34,
    RM_USAGE_MM_ALLOC_FLAG = 1ull << 52,  // allocation flag of the memory-manager request (reserved memory)
};

// MiscFlags: bits 32-33 are the cache mode (the allocation's access class).
constexpr uint32_t RM_MISC_CACHE_MODE_SHIFT = 32;
constexpr uint64_t RM_MISC_CPU_VISIBLE = 1ull << 56;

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
};

// The description head ends with Format: 188 bytes that may travel to the
// kernel as allocation private data.
constexpr size_t RM_DESCRIPTION_HEAD_SIZE = 188;
static_assert(offsetof(RM_RESOURCE_V7Q, Pool) == 8 && offsetof(RM_RESOURCE_V7Q, SampleCount) == 48 &&
              offsetof(RM_RESOURCE_V7Q, Flags) == 160 && offsetof(RM_RESOURCE_V7Q, Usage) == 168 &&
              offsetof(RM_RESOURCE_V7Q, MiscFlags) == 176);
static_assert(offsetof(RM_RESOURCE_V7Q, Format) + sizeof(Hw_Surf_Format) == RM_DESCRIPTION_HEAD_SIZE);
