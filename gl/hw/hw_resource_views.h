// The GL layer's resource blocks and views. Every GPU surface or buffer the
// hardware layer makes lives in one HwResourceBlock: a 64-byte header and
// the core resource record right behind it. Views are heap records of the
// core's view layout that this layer allocates, fills and frees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"

struct HwPart;
struct RM_RESOURCE_V7Q;
struct RMARG_CALC_V7Q;

struct HwResourceBlock {
    HwResourceBlock* next;  // list head; points at the block itself when alone
    HwResourceBlock* prev;
    uint32_t handle;      // virtual-machine mode: the shared handle of storage opened from elsewhere
    uint32_t shareCount;  // holders beyond the first
    // Storage use: a shader writes the resource through a storage view;
    // the shader types (bit = type & 0xF) that have it bound as storage.
    uint8_t storageWritten;
    // The resource is a texture's own storage, which the texture may trade
    // for a copy of it (never memory it borrows, opens or imports).
    uint8_t copyAllowed;
    uint32_t storageBoundTypes;
    // kHwLockKeepMapped: the client asks for the CPU mapping to be kept from
    // one lock to the next.
    uint8_t lockBehaviour;
    uint8_t reserved[23];
    RM_RESOURCE_V7Q* resource;  // the core record that follows the header
};
// The six words of a shader-resource view that a stage's texture
// descriptor carries: the address word (>> 8), the size, the format and
// dimension word, the level range, the allocation slot and the component
// selection. The view's first two words (type and bit count) stay with the
// view.
constexpr uint32_t kHwTextureViewWords = 6;
inline uint32_t* hwTextureViewWords(RM_VIEW_V7Q* view) { return view->Descriptor + 2; }
inline const uint32_t* hwTextureViewWords(const RM_VIEW_V7Q* view) { return view->Descriptor + 2; }
// Texture descriptors address memory in these units (the address word is
// the GPU address >> 8).
constexpr uint64_t kHwAddressUnit = 256;
// Where a resource's first level starts in its allocation: the plane's
// offset for an imported linear image plane, and for an imported image of
// a level inside a tiled texture's chain. The address word of a texture
// descriptor, which has no offset or pitch of its own, starts there.
inline uint64_t hwResourceBaseOffset(const RM_RESOURCE_V7Q* r) {
    if (r && rmIsTiled(r) && (r->Flags & RM_FLAG_IMPORTED) && r->Dimension != RESOURCE_DIMENSION_BUFFER &&
        r->pSubResourceInfo && r->pSubResourceInfo[0].pSliceInfo)
        return r->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
    return rmLinearBaseOffset(r);
}
constexpr uint8_t kHwLockKeepMapped = 0x04;
constexpr uint32_t kHwResourceBlockHeader = 64;
static_assert(sizeof(HwResourceBlock) == kHwResourceBlockHeader);
static_assert(offsetof(HwResourceBlock, copyAllowed) == 25 && offsetof(HwResourceBlock, storageBoundTypes) == 28);
static_assert(offsetof(HwResourceBlock, resource) == kHwResourceBlockHeader - sizeof(void*));

// Kind word of a view (kept in its client word).
enum HwViewKind : uint32_t {
    kHwViewRenderTarget = 1,
    kHwViewDepthStencil = 2,
    kHwViewShaderResource = 3,
    kHwViewUnorderedAccess = 4,
};

// Unordered-access view types with their own range rules.
constexpr uint32_t kHwUavTypeRaw = 1;     // elements counted in the view format's size
constexpr uint32_t kHwUavTypeVolume = 4;  // the array size is the resource's depth

// The bytes of the block for a resource of this description: the core's
// private size plus the header; 0 when the core refuses the description.
uint32_t hwResourcePrivateSize(HwPart* part, const RMARG_CALC_V7Q* calc);
// A zeroed block for the description, its list head and resource pointer
// set; null when the size is 0 or memory runs out.
HwResourceBlock* hwAllocResourceBlock(HwPart* part, const RMARG_CALC_V7Q* calc);
// A block whose resource description has the shape, format, pool and usage
// of `like` and these creation flags (nothing created yet).
HwResourceBlock* hwAllocResourceBlockLike(HwPart* part, const RM_RESOURCE_V7Q* like, uint64_t flags);
// rmCreateResource_v7q over the block's resource, whose description the
// caller filled. On failure the half-built resource is destroyed and the
// block freed; false.
bool hwCreateBlockResource(HwPart* part, HwResourceBlock* block);
// Destroys the block's resource and frees the block (null is ignored).
void hwDestroyResourceBlock(HwPart* part, HwResourceBlock* block);
// The block a resource made through hwAllocResourceBlock lives in.
HwResourceBlock* hwResourceBlockOf(RM_RESOURCE_V7Q* resource);

RM_VIEW_V7Q* hwCreateRenderTargetView(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t slice,
                                      uint32_t level, uint32_t firstSlice, uint32_t arraySize);
RM_VIEW_V7Q* hwCreateDepthStencilView(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t slice,
                                      uint32_t level, uint32_t firstSlice, uint32_t arraySize);
RM_VIEW_V7Q* hwCreateDepthStencilViewDefault(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format,
                                             uint32_t slice, uint32_t level, uint32_t firstSlice, uint32_t arraySize);
// A shader-resource view of levels [firstLevel, levelEnd) of slices
// firstSlice.. (one slice for cube views); no companion.
RM_VIEW_V7Q* hwCreateShaderResourceView(HwPart* part, RM_RESOURCE_V7Q* resource, Hw_Surf_Format format,
                                        uint32_t dimension, uint32_t firstSlice, uint32_t arraySize,
                                        uint32_t firstLevel, uint32_t levelEnd);
// As above over the block's resource; a resource with a separate stencil
// plane also gets a view of that plane, in its own format, as companion.
// Null (nothing left) when either view fails.
RM_VIEW_V7Q* hwCreateResourceViewFor(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t dimension,
                                     uint32_t firstSlice, uint32_t arraySize, uint32_t firstLevel, uint32_t levelEnd);
RM_VIEW_V7Q* hwCreateUnorderedAccessView(HwPart* part, RM_RESOURCE_V7Q* resource, Hw_Surf_Format format, uint32_t level,
                                         uint32_t slice, uint32_t firstArraySlice, uint32_t arraySize,
                                         uint32_t firstElement, uint32_t viewType, uint32_t writeOnly);

// The kind word of a view made here.
uint32_t hwViewKind(const RM_VIEW_V7Q* view);
// The companion of a shader-resource view, or null.
RM_VIEW_V7Q* hwViewCompanion(const RM_VIEW_V7Q* view);
// Frees a view made here with its companion (null is ignored).
void hwFreeView(RM_VIEW_V7Q* view);
