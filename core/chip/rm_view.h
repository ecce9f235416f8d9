// View record: a part of a resource (levels, slices or elements) seen through
// one format and dimension. The client allocates it with the size of the
// matching rmCalcPrivate...ViewSize operation and fills the description; the
// view code completes the hardware descriptor words that follow this head
// (20 for render targets, 22 for depth-stencil, 12 for shader-resource and
// unordered-access views), which the 3D and compute state code copies into
// its commands when the view is bound. Views own no allocation and are not
// destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct RM_DOWNSAMPLE_VIEW_V7Q;

// Descriptor words of each kind of view.
constexpr uint32_t RM_RTV_WORDS = 20;
constexpr uint32_t RM_DSV_WORDS = 22;
constexpr uint32_t RM_SRV_WORDS = 12;
constexpr uint32_t RM_UAV_WORDS = 12;

// ViewFlags bits.
enum : uint32_t {
    RM_VIEW_FLAG_RAW = 1u << 2,      // raw buffer view
    RM_VIEW_FLAG_COUNTER = 1u << 3,  // unordered-access view with a counter
    // Set by the GL hardware layer on render-target views.
    RM_VIEW_FLAG_FORCE_ALPHA_ONE = 1u << 4,  // a format without alpha stored with alpha one (RGB as RGBA)
    RM_VIEW_FLAG_MASKED_WRITE = 1u << 5,     // a partial colour write mask reads the target back
};

struct RM_VIEW_V7Q {
    uint64_t ClientWord;          // the client's; the chip layer does not read it
    RM_RESOURCE_V7Q* pResource;   // the viewed resource
    uint32_t ViewDimension;       // 1 buffer, 2 1D, 3 2D, 4 3D, 5 cube, 6 cube array, 7 2D array, 8 1D array
    uint32_t FirstSubresource;    // array slice x MipLevels + most detailed level
    uint32_t FirstDepthSlice;     // 3D render-target and unordered-access views
    uint32_t MipCount;            // shader-resource views
    uint32_t ArrayCount;          // array (or depth) slices; cubes for cube views
    uint32_t FirstElement;        // buffer views
    uint32_t ElementCount;        // buffer views
    uint32_t ViewFlags;           // RM_VIEW_FLAG_*
    float TexCoordScale;          // NV12 plane views
    Hw_Surf_Format Format;        // view format
    uint32_t FirstElementOffset;  // byte offset of the first element
    // Hardware words. Only the words of the view's own kind lie inside the
    // client's allocation: a shader-resource or unordered-access view ends
    // after its twelfth word.
    uint32_t Descriptor[RM_DSV_WORDS];
};

// Bytes the client allocates for each kind of view. An unordered-access
// view with a counter keeps its counter record in its second half.
constexpr uint32_t RM_RTV_SIZE = 152;
constexpr uint32_t RM_DSV_SIZE = 160;
constexpr uint32_t RM_SRV_SIZE = 120;
constexpr uint32_t RM_UAV_SIZE = 120;
constexpr uint32_t RM_UAV_COUNTER_RECORD_OFFSET = RM_UAV_SIZE;
constexpr uint32_t RM_UAV_WITH_COUNTER_SIZE = 2 * RM_UAV_SIZE;
static_assert(offsetof(RM_VIEW_V7Q, Descriptor) + 4 * RM_RTV_WORDS <= RM_RTV_SIZE);
static_assert(offsetof(RM_VIEW_V7Q, Descriptor) + 4 * RM_DSV_WORDS <= RM_DSV_SIZE);
static_assert(offsetof(RM_VIEW_V7Q, Descriptor) + 4 * RM_SRV_WORDS <= RM_SRV_SIZE);
static_assert(offsetof(RM_VIEW_V7Q, Descriptor) + 4 * RM_UAV_WORDS <= RM_UAV_COUNTER_RECORD_OFFSET);

// The counter of an unordered-access view: counter k of the process lives at
// byte RM_UAV_COUNTER_BASE + 4k of the server's counter buffer; the view
// also holds an item of the server's view-descriptor pool. Descriptor words
// 0-1 of the view point here.
struct RM_UAV_COUNTER_V7Q {
    uint32_t CounterIndex;
    int32_t Marker;  // -1: the counter is held as a plain value
    int32_t Value;
    uint32_t BlockIndex;  // the pool item
    uint32_t ItemIndex;
    MM_ALLOCATION_V7Q* pAllocation;  // the item's pool block
    uint32_t Offset;                 // of the item in it
};
static_assert(sizeof(RM_UAV_COUNTER_V7Q) <= RM_UAV_WITH_COUNTER_SIZE - RM_UAV_COUNTER_RECORD_OFFSET);

// Counters a counter buffer holds when the process has handed out fewer than
// this many; every further block of this size grows the buffers.
constexpr uint32_t RM_UAV_COUNTER_STEP = 4096;
// Bytes of the counter buffer before its first counter.
constexpr uint32_t RM_UAV_COUNTER_HEADER_BYTES = 1536;
// Bytes of a view-descriptor pool item a counter view clears.
constexpr uint32_t RM_UAV_COUNTER_ITEM_BYTES = 64;

// The targets the 3D state renders into, as the client last bound them: the
// colour views by slot, the depth and stencil views, and the two enable
// bytes (A: bit 5 depth bound, bit 6 stencil bound, bit 7 the depth view's
// first flag bit; B: bit 0 stencil kept).
struct RM_BOUND_TARGETS_V7Q {
    RM_VIEW_V7Q* color[8];
    RM_VIEW_V7Q* depth;
    RM_VIEW_V7Q* stencil;
    uint8_t enableA;
    uint8_t enableB;
};
enum : uint8_t {
    RM_TARGET_ENABLE_DEPTH = 0x20,
    RM_TARGET_ENABLE_STENCIL = 0x40,
    RM_TARGET_ENABLE_DEPTH_FLAG = 0x80,
    RM_TARGET_ENABLE_STENCIL_KEPT = 0x01,  // byte B
};

struct RM_CREATEVIEW_ARG_V7Q {
    RM_VIEW_V7Q* pView;
    uint32_t OptionA;  // unordered-access views: bit 0 goes to the descriptor
    uint32_t OptionB;
};

extern "C" {

uint32_t rmCalcPrivateRenderTargetViewSize_v7q(void);
uint32_t rmCalcPrivateDepthStencilViewSize_v7q(void);
uint32_t rmCalcPrivateShaderResourceViewSize_v7q(void);
uint32_t rmCalcPrivateUnorderedAccessViewSize_v7q(uint32_t withCounter);

// Fill the view's descriptor words from its description and its resource.
// CORE_ERR_FAILED for a description that names no part of its resource (no
// resource, a subresource or allocation outside it, an unknown dimension or
// format).
CORE_STATUS rmCreateRenderTargetView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg);
CORE_STATUS rmCreateDepthStencilView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg);
CORE_STATUS rmCreateShaderResourceView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg);
// A view with a counter also takes a process-wide counter number and a pool
// item, and makes sure the server's counter buffer holds the counter; the
// failure of either is returned.
CORE_STATUS rmCreateUnorderedAccessView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg);

// Makes a counter buffer of size bytes, puts it in the server's slot and
// describes it in the server's counter view words. The slot's previous
// buffer is the caller's. 0, or the failure (the slot unchanged).
CORE_STATUS rmCreateUAVForUAVCounter(CIL2Server_v7q* server, uint32_t size);

CORE_STATUS rmSetDownSampleView_v7q(CIL2Server_v7q* server, RM_DOWNSAMPLE_VIEW_V7Q* view);
// 1 for a tiled NV12 resource seen through one of its planes (R8 luma, R8G8
// chroma), else 0.
uint32_t rmiIsNv12SplitUse(const RM_VIEW_V7Q* view);

}  // extern "C"

// Remembers in the server's clear state the targets the client has bound
// on r (colour slots, the depth and stencil views): the hardware layer looks
// for marks when it binds a target, so one that stays bound while its
// resource gains a mark is remembered here, for the next draw to end it.
void rmRememberBoundTargetMarks(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r);

// Destroys the server's counter buffer; server teardown calls it.
void rmDestroyUAVCounterBuffer(CIL2Server_v7q* server);
// The counter record of an unordered-access view with a counter, or null.
RM_UAV_COUNTER_V7Q* rmViewCounter(const RM_VIEW_V7Q* view);
