// How a resource's bytes sit in its allocation, and which compression the
// chip keeps it in.
//
// Layout: the choice between tiled, hardware-linear and plain linear, the
// size and pitches of every level, the placement of slices, and the byte
// address of a pixel (rm_layout.cpp, rm_tiling.cpp). Every tile holds 64 KB
// whatever the format; small levels are addressed in square blocks of
// 256-byte units inside one slice.
//
// Compression: one hardware compression format per resource, decided once at
// creation from the options, usage, format, size and adapter; each compressed
// allocation then gets a compression slot from the kernel (rm_compress.cpp).
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;

// Bytes of one tile and of one layout unit.
constexpr uint32_t RM_TILE_BYTES = 65536;
constexpr uint32_t RM_UNIT_BYTES = 256;

extern "C" {

// ---- Tiles and units. A class index (bpp class + MsaaMode) above 6 has no
// tile: its sizes are 0.
uint32_t rmiCalcTileWidth_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode);
uint32_t rmiCalcTileHeight_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode);
uint32_t rmiGetUnitSize_v7q(CIL2Server_v7q* server);
uint32_t rmiGetUnitWidth_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode);
uint32_t rmiGetUnitHeight_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode);
uint32_t rmiCalcWidthInTiles_v7q(CIL2Server_v7q* server, uint32_t width, uint32_t bitCount, uint32_t msaaMode);
uint32_t rmiCalcHeightInTiles_v7q(CIL2Server_v7q* server, uint32_t height, uint32_t bitCount, uint32_t msaaMode);
// log2 of the small-level block: w = (a - c - b + 1) >> 1, h = (a - c - b) >> 1.
void rmiGeteBlockWidthHeight_v7q(uint32_t a, uint32_t b, uint32_t c, uint32_t* w, uint32_t* h);
// floor(log2 x); 0 for 0 and 1.
uint32_t rmiGetMsbPosition_v7q(uint32_t x);

// ---- Small tests.
uint32_t rmIsNP2Resource_v7q(const RM_RESOURCE_V7Q* resource, uint32_t dimension);
uint32_t rmIsPackedFormat_v7q(uint32_t format);
uint32_t rmGetMaxMipLevels_v7q(uint32_t dimension, uint32_t width, uint32_t height, uint32_t depth);
uint32_t rmiIsFormatForVideoUse(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource);

// ---- Layout steps of creation.
// The linear/tiled decision (bTiled, bHwLinearPitch); runs inside
// rmiUpdateResourceInfo_v7q before the bit count is known.
void rmiDecideLinearOrTiled_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
// Level sizes, then the pitch step; the pitch step's status.
CORE_STATUS rmiUpdateSubResourceInfo_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
// 0, CORE_ERR_OUT_OF_MEMORY when a size does not fit 32 bits, or
// CORE_ERR_FAILED for a format and sample count the chip cannot tile.
CORE_STATUS rmiCalcResourcePitch_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
void rmiCalcHwLinearPitch_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, uint32_t level,
                              uint32_t* rowPitch, uint32_t* slicePitch);
// Places every slice and leaves the allocation size in the first allocation
// record's descriptor (desc.size): 0, CORE_ERR_OUT_OF_MEMORY past 32 bits,
// or CORE_ERR_FAILED for a tiled structured buffer without a stride. The
// usual order is levels outer, array slices inner; the slice-major variant
// keeps each array slice's levels together.
CORE_STATUS rmiCalcResourceLayout_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
CORE_STATUS rmiCalcResourceLayout_SliceMajor_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);

// ---- Addresses. Byte offsets inside a slice; the caller adds SliceOffset.
uint32_t rmiCalcTileAddr_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, const RM_SUBRESOURCEINFO_V7Q* sub,
                             const RM_SLICEINFO_V7Q* slice, uint32_t bitCount, uint32_t x, uint32_t y, uint32_t sample);
uint32_t rmiCalcAddrOffset_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource,
                               const RM_SUBRESOURCEINFO_V7Q* sub, const RM_SLICEINFO_V7Q* slice, uint32_t bitCount,
                               uint32_t x, uint32_t y, uint32_t sample);
uint32_t rmiCal4KByteSwizzleOffset(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, uint32_t offset);
uint32_t rmiCalcInvL2CacheMask_v7q(uint64_t address, uint64_t size);
// Splits [start, end) of a surface stored in rows of rowWidth units into
// 1-3 rectangles; their count.
uint32_t rmiCalcRectsForAutoClear(CIL2_RECT* rects, uint32_t rowWidth, uint32_t unused, uint32_t start, uint32_t end);

// ---- Compression.
uint32_t rmiCanCompress_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource);
void rmiSetHwCompressFormat_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
// Asks the kernel for the allocation's compression slot; -1 (no slot) when
// the kernel has none or cannot be asked.
CORE_STATUS rmiGetBLSlotIdx_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation);
uint32_t rmIsBlockCompressResource_v7q(const RM_RESOURCE_V7Q* resource);

}  // extern "C"

// Chip codes (the hardware information's chip id) some rules single out.
uint32_t rmChipCode(const CIL2Server_v7q* server);
// The adapter's flag word (QV_ADAPTER_FLAG_*), 0 without adapter information.
uint32_t rmAdapterFlags(const CIL2Server_v7q* server);
// Bytes a pixel takes in a tile: the bit count rounded up to its power-of-two
// class (24-bit pixels sit in 32-bit places), 0 under 8 bits.
uint32_t rmTiledBytesPerPixel(uint32_t bitCount);
