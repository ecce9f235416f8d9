// The frame every GPU clear shares: what the first slice sets up before the
// clear's own words (end of a tile pass, time stamps, cache usage, flushes,
// the client's pipe registers saved, the wait for earlier users of the
// surface) and what the last slice closes with (flushes, pipe registers
// restored, the fence of the clear), and the small writers the slice bodies
// of the colour, depth, stencil and video clears have in common.
#pragma once

#include <cstdint>

#include "core/gl/clear_view.h"

struct MM_ALLOCATION_V7Q;

namespace rmclear {

// How one part of a clear (colour, depth or stencil) is done.
enum class Way {
    None,   // the part is not cleared
    Range,  // fast: range fills of the compression state
    Auto,   // fast: the chip's auto clear (rmiSetupAutoClear_v7q)
    Draw,   // clear rectangles drawn by the 3D pipe
};

struct Part {
    RM_RESOURCE_V7Q* resource = nullptr;
    Way way = Way::None;
    uint32_t syncCode = 0;   // of the clear sync record while the part runs
    uint32_t keepUsage = 0;  // cache usage the part keeps the resource in
    uint32_t driverId = 0;   // patch kind of the part's address words
    const RM_CLEAR_RANGE_V7Q* range = nullptr;
    uint32_t fastValue = 0;
};

inline bool fast(Way w) { return w == Way::Range || w == Way::Auto; }
// The 3D pipe runs (and its registers are saved around the clear).
inline bool usesPipe(Way w) { return w == Way::Draw || w == Way::Auto; }

// Cache usages of the cleared surfaces while they are cleared.
constexpr uint32_t kKeepUsageColor = 48;
constexpr uint32_t kKeepUsageDepth = 49;
constexpr uint32_t kKeepUsageStencil = 50;
// Patch kinds of the address words.
constexpr uint32_t kDriverIdColor = 52;
constexpr uint32_t kDriverIdDepth = 49;
constexpr uint32_t kDriverIdStencil = 50;
// Draw types of the clears in the time-stamp records.
constexpr uint32_t kDrawTypeColor = 42;
constexpr uint32_t kDrawTypeDepthStencil = 43;

// One slice a request names: its subresource, the slice inside it (depth
// slices of a volume) and the array slice the slice word carries.
struct SliceTarget {
    uint32_t sub;
    uint32_t slice;
    uint32_t arraySlice;
};
// False when the slice lies outside the resource.
bool sliceTarget(const RM_CLEAR_ARG_V7Q* arg, const RM_RESOURCE_V7Q* r, uint32_t k, SliceTarget* out);
// Every slice of the request lies inside r.
bool slicesInside(const RM_CLEAR_ARG_V7Q* arg, const RM_RESOURCE_V7Q* r);

// The allocation that holds the subresource, or null.
const MM_ALLOCATION_V7Q* allocationOf(const RM_RESOURCE_V7Q* r, uint32_t sub);
// Resources with one allocation per subresource.
bool perSubresourceAllocation(const RM_RESOURCE_V7Q* r);

// Dwords the frame may add to a slice's own reservation besides what the
// sizes of the ways name: the cache flushes of the pending usage lists, the
// queued debug register writes and the time stamps.
uint32_t frameAllowance(CIL2Server_v7q* server, bool first);

// Last slice: the wait prefix, then a flush of every cache and the four
// fixed-function pairs (resources another process may also write).
void flushAllCaches(CIL2Server_v7q* server, uint32_t** pos);

// First slice, steps shared by every clear: time stamp, the save area of the
// pipe registers, the parts' cache usage, pending cache flushes, the full
// flush of shared resources, the save of the pipe registers when a part
// runs the 3D pipe, into the tile pass's own area when the clear began
// inside a tile pass. Returns the save area.
const MM_ALLOCATION_V7Q* beginClear(CIL2Server_v7q* server, const Part* parts, uint32_t count, uint32_t drawType,
                                    bool tileBased, uint32_t** pos);
// The clear sync record names the part's surface; the wait for its earlier
// users. Draw parts of depth and stencil also take their fence value now.
void waitForPart(CIL2Server_v7q* server, const Part& part, bool updateFence, uint32_t** pos);
// The fence of the clear sync record, on the part's surface.
void fencePart(CIL2Server_v7q* server, const Part& part, uint32_t** pos);
// Last slice of a clear with one part (colour, compressed video): the
// part's caches flushed, the pipe registers back, the fence, L2 and the
// full flush for the surfaces that ask for them.
void closeSingleClear(CIL2Server_v7q* server, const Part& part, const MM_ALLOCATION_V7Q* area, uint32_t** pos);
// Texture-unit flushes that close every clear.
void putEndOfClear(uint32_t** pos);
// After the last slice: a split point and the notification with an own
// reservation, the done word; surfaces drawn over lose their fast-cleared
// and resolved marks, fast-cleared ones (bit i of fastMask for
// resources[i], marked slice by slice) are remembered when bound.
void finishClear(CIL2Server_v7q* server, const RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* const* resources, uint32_t count,
                 uint32_t fastMask, bool own);

// ---- Slice bodies.
// The tile-size pair of the fixed-function back end and the set-up; TBR
// asks for a kick-off; GPCs synchronise on a changed tile code.
void putTileSize(CIL2Server_v7q* server, uint32_t tile, uint32_t** pos);
// Tile size and checkerboard for the clear's surfaces; the checkerboard
// code. Writes the tile-size words when a tile size was chosen.
uint32_t setCheckBoardAndTile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* rt, Hw_Surf_Format rtFormat,
                              const RM_VIEW_V7Q* depthView, uint32_t** pos);
// GPCs synchronise when the checkerboard differs from the last one a clear
// synchronised on.
void syncOnCheckBoard(CIL2Server_v7q* server, uint32_t checkBoard, uint32_t** pos);
// Blending off and depth writes allowed: the pipe state every clear draws with.
void putDrawState(uint32_t** pos);
// Render targets 1-7 off.
void putOtherTargetsOff(uint32_t** pos);
// Sample word of the rasteriser control.
uint32_t sampleWord(uint32_t checkBoard, uint32_t msaaMode);
// The render-state refresh when the bound render targets changed since the
// last one (or one is forced).
void refreshRenderState(CIL2Server_v7q* server, uint32_t** pos);
// One multi-GPC synchronisation when the chip has more than one slice.
void syncGpcs(CIL2Server_v7q* server, uint32_t** pos);
bool multiSlice(const CIL2Server_v7q* server);
// The clear-value registers with their four words.
void putClearValue(uint32_t** pos, uint32_t v0, uint32_t v1 = 0, uint32_t v2 = 0, uint32_t v3 = 0);
// A clear-rectangle command and its two corner words.
void putRect(uint32_t** pos, uint32_t command, const CIL2_RECT& rect);
// GPU address >> 8 of the allocation, patched under kind.
void putAddressShifted(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* a, uint64_t offset,
                       uint32_t kind);
// The request's rectangle inside the subresource; empty rectangles draw
// nothing.
CIL2_RECT clipRect(const CIL2_RECT& rect, const RM_SUBRESOURCEINFO_V7Q& sub);
bool emptyRect(const CIL2_RECT& rect);
// Marks the slice, and its subresource, as written by a fast clear.
void markFastCleared(RM_RESOURCE_V7Q* r, const SliceTarget& t);

}  // namespace rmclear
