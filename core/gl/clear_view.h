// Clears of render-target and depth-stencil views.
//
// A clear runs one of four ways: a CPU fill of the locked surface, the clear
// of a compressed video surface, a fast clear that rewrites the surface's
// compression state in place, or a 3D clear that draws clear rectangles.
// clear_path.cpp chooses the way, clear_fast.cpp decides whether a fast
// clear is possible and keeps the fast-cleared bookkeeping, clear_cpu.cpp
// fills surfaces on the CPU and clear_sequence.cpp writes the GPU ways.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;

// Flags of a clear request.
enum : uint32_t {
    RM_CLEAR_PREPARE_COMPRESSED = 1u << 0,  // colour: reset or resolve compression first
    RM_CLEAR_DEPTH = 1u << 1,
    RM_CLEAR_STENCIL = 1u << 2,
    RM_CLEAR_BUFFER_1D = 1u << 3,          // one-dimensional buffer view
    RM_CLEAR_WHOLE_SUBRESOURCE = 1u << 4,  // the rectangle covers the whole subresource
    RM_CLEAR_FAST_COLOR = 1u << 5,         // out: a colour fast clear was chosen
    RM_CLEAR_FAST_DEPTH = 1u << 6,         // out
    RM_CLEAR_FAST_STENCIL = 1u << 7,       // out
    // Internal: a 3D depth clear first resets or resolves the depth
    // surface's compression; a depth fast clear rewrites it anyway and drops
    // the bit.
    RM_CLEAR_PREPARE_DEPTH = 1u << 8,
};

// Kinds of rmiCanFastClear_v7q.
enum : uint32_t {
    RM_CLEAR_KIND_COLOR = 1,
    RM_CLEAR_KIND_DEPTH = 2,
    RM_CLEAR_KIND_STENCIL = 4,
};

// Fast-clear values (4 bits; also the auto-clear value).
enum : uint32_t {
    RM_FAST_CLEAR_ONES = 0,
    RM_FAST_CLEAR_ZERO = 13,
    RM_FAST_CLEAR_ZERO_ALPHA_ONE = 14,
};

struct RM_CLEAR_ARG_V7Q {
    RM_VIEW_V7Q* pView;       // render-target view (colour) or depth-stencil view
    CIL2_RECT Rect;           // pixels; right and bottom exclusive
    uint32_t Flags;           // RM_CLEAR_*
    uint32_t ColorWriteMask;  // bits 0-3: R G B A
    uint32_t Value[4];        // colour packed into the view format's bit layout (two 64-bit halves)
    float Depth;
    uint8_t StencilWriteMask;
    uint8_t Stencil;
    uint32_t FirstSlice;
    uint32_t SliceCount;  // 0: every slice of the view
};

// Where a fast clear rewrites compression state: chunks of the subresource's
// bytes, each one range command.
struct RM_CLEAR_RANGE_V7Q {
    uint32_t Start;     // byte offset of the first chunk inside the slice
    uint32_t Reserved;  // units left between chunks
    uint32_t ChunkLength;
    uint32_t LastChunkLength;
    uint32_t ChunkCount;
};

// The views a GL hardware context has bound, as its hardware layer keeps
// them; the clears forget the fast-cleared marks of all of them at once.
struct RM_HWCTX_BINDINGS_V7Q {
    RM_VIEW_V7Q* renderTarget[8];
    uint32_t renderTargetMask;  // bit n: renderTarget[n] is bound
    uint32_t depthBinding;      // non-zero: depthStencil is bound (depth and stencil in one view)
    RM_VIEW_V7Q* depthStencil;
    RM_VIEW_V7Q* depthOnly;  // without depthBinding: separate depth and stencil views
    RM_VIEW_V7Q* stencilOnly;
};

extern "C" {

// 0 or a failure (CORE_ERR_FAILED when command space cannot be obtained).
// With pos the commands go into the caller's buffer; without, each slice
// reserves its own space.
CORE_STATUS rmClearRenderTargetView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos);
CORE_STATUS rmClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos);

// 1 when a fast clear of the kind is possible; fills the range and the value.
uint32_t rmiCanFastClear_v7q(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, uint32_t kind, const uint32_t* value,
                             RM_CLEAR_RANGE_V7Q* range, uint32_t* fastValue);

CORE_STATUS rmiPrepareViewForClear_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t color, uint32_t** pos);
CORE_STATUS rmiResolveOrResetCompression_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, RM_RESOURCE_V7Q* resource,
                                             uint32_t** pos);
CORE_STATUS rmiClearCompressionState_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                         uint32_t** pos);

CORE_STATUS rmiCpuClearView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg);
CORE_STATUS rmiCpuClearView1D_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg);
CORE_STATUS rmiCpuClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg);

void rmiPackClearValue(uint32_t bitCount, uint32_t* words, uint64_t low, uint64_t high);
uint32_t rmiCalcMipOffset_v7q(const RM_RESOURCE_V7Q* resource, uint32_t subresource, uint32_t slice);
void rmiClearFastClearedFlags_v7q(const RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* resource);
void rmClearBoundFastClearedFlags_v7q(const RM_HWCTX_BINDINGS_V7Q* bindings);

// GPU ways (clear_sequence.cpp).
// Slice body of a fast clear without the hardware auto clear: per chunk of
// the range the address pair (patched as kind: 52 colour, 49 depth, 50
// stencil) and one range command. Six dwords per chunk at *pos.
void rmiWriteFastClearRanges_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                 uint32_t slice, const RM_CLEAR_RANGE_V7Q* range, uint32_t fastValue, uint32_t kind,
                                 uint32_t** pos);
// Auto clear of size bytes from byte offset of the subresource: the chip
// rewrites their compression state to fastValue over rectangles of the
// linearised range. Writes at *pos; the first slice also sets the pipe up.
void rmiSetupAutoClear_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t offset, uint32_t size,
                           uint32_t fastValue, uint32_t firstSlice, uint32_t subresource, uint32_t** pos);
// NV12 and P010 surfaces kept compressed: luma and chroma compression
// state rewritten to black, the last partial tile row by pattern.
CORE_STATUS rmiClearCompressedView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos);
CORE_STATUS rmiGpuClearRenderTargetView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t bitCount,
                                            const RM_CLEAR_RANGE_V7Q* range, uint32_t fastValue, uint32_t** pos);
CORE_STATUS rmiGpuClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t depthBits,
                                            const RM_CLEAR_RANGE_V7Q* depthRange, uint32_t depthFast,
                                            const RM_CLEAR_RANGE_V7Q* stencilRange, uint32_t stencilFast,
                                            uint32_t** pos);

}  // extern "C"

// Shared by the choice, the fast-clear test and the fills.
namespace rmclear {
// The depth value as the view format stores it, clamped to [0, 1].
uint32_t depthBits(Hw_Surf_Format format, float depth);
// The slices [first, first + count) of a request, count resolved.
uint32_t sliceCount(const RM_CLEAR_ARG_V7Q* arg);
// Bytes of the chip's page unit.
uint32_t pageUnit(CIL2Server_v7q* server);
// The chip's clear-rectangle variant bit (bit 22 of the clear-rectangle command).
uint32_t rectVariantBit(const CIL2Server_v7q* server);
// The chip rewrites compression state itself (rmiSetupAutoClear_v7q).
bool hardwareAutoClear(const CIL2Server_v7q* server);
// Calls f with the subresource record of every slice the view covers in r
// (the view's resource or its stencil companion: the view's level in each
// of its slices) until f answers false.
template <typename Resource, typename F>
void forEachViewSubresource(const RM_VIEW_V7Q* view, Resource* r, F&& f) {
    if (!view || !r || !r->pSubResourceInfo) return;
    const uint32_t step = r->MipLevels ? r->MipLevels : 1;
    const uint32_t slices = view->ArrayCount ? view->ArrayCount : 1;
    for (uint32_t k = 0, sub = view->FirstSubresource; k < slices && sub < r->SubResourceCount; ++k, sub += step)
        if (!f(r->pSubResourceInfo[sub])) return;
}
// A subresource the view covers in r holds one of the SubFlags marks.
bool viewHoldsMarks(const RM_VIEW_V7Q* view, const RM_RESOURCE_V7Q* r, uint8_t marks);

}  // namespace rmclear
