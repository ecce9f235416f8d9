// CPU copies: the path for copies neither GPU engine can or should do, and
// the texture upload and read-back path. Both subresources are locked,
// pixels move under the layout's address rule, the subresources are
// unlocked. Resources the CPU cannot reach directly are copied through
// linear shadows that the prepare step obtains and the end-up step writes
// back.
//
// The copy kernels below work on mapped memory only; the engines around them
// lock, check and unlock.
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct RMARG_BLT_V7Q;
struct RMARG_BUFFERBLT_V7Q;

extern "C" {

// Shadows for sides the CPU cannot reach, compression resolves for those it
// can. The prepared request reads and writes the substitutes. A destination
// shadow is filled from its master only when the copy writes part of each
// packed depth-stencil pixel. A shadow synchronisation (RM_BLT_PATH_NO_SHADOW)
// never replaces a master by the shadow it copies to or from: the master is
// locked directly instead.
CORE_STATUS rmiPrepareCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                 uint32_t** cmd);
// Writes a destination shadow back into its master; with destroy set the
// shadows are destroyed.
CORE_STATUS rmiEndupCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                               uint32_t destroy, uint32_t** cmd);
// 1D, 2D, cube and array subresources.
CORE_STATUS rmiCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);
// 3D subresources, boxes with front and back.
CORE_STATUS rmiVolCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);

CORE_STATUS rmiPrepareBufCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared,
                                    const RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiEndupBufCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared, const RMARG_BUFFERBLT_V7Q* arg,
                                  uint32_t destroy, uint32_t** cmd);
CORE_STATUS rmiBufferCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);

}  // extern "C"

// ---------------------------------------------------------------------------
// Kernels on mapped memory.

// One side of a copy: a subresource whose first slice is mapped at `base`.
struct BltCpuSide {
    uint8_t* base;
    CIL2Server_v7q* server;
    const RM_RESOURCE_V7Q* resource;
    const RM_SUBRESOURCEINFO_V7Q* sub;
    uint32_t bitCount;  // bits of one addressed unit (a pixel, or a pixel pair of packed-YUV copies)
};

// What moves for each addressed unit: `bytes` bytes from source byte
// `srcByte` of the unit to destination byte `dstByte`.
struct BltCpuUnit {
    uint32_t bytes;
    uint32_t srcByte;
    uint32_t dstByte;
    uint32_t forceAlphaBits;  // 0, or the bits per pixel whose alpha is forced opaque
};

// A rectangle of units. A flipped side is walked from row y - 1 upwards.
struct BltCpuRect {
    uint32_t srcX, srcY, dstX, dstY;
    uint32_t width, height;
    bool srcFlip, dstFlip;
    uint32_t samples;  // per pixel, both sides
};

// Copies every unit of the rectangle, addressing both sides with the
// layout's pixel address rule. srcSliceOffset and dstSliceOffset are added
// to each side's base.
void bltCpuCopyUnits(const BltCpuSide& src, uint64_t srcSliceOffset, const BltCpuSide& dst, uint64_t dstSliceOffset,
                     const BltCpuRect& rect, const BltCpuUnit& unit);

// Row copies between two linear sides of equal bit count.
void bltCpuCopyRows(const BltCpuSide& src, const BltCpuSide& dst, const BltCpuRect& rect, uint64_t srcSliceOffset,
                    uint64_t dstSliceOffset);

// Byte of the element `element` (counted from 0), dword `dword`, of a tiled
// structured buffer whose stride rounds up to `strideRounded`: tiled
// structured buffers keep 32 elements side by side, one dword of each.
constexpr uint64_t bltStructuredAddress(uint32_t strideRounded, uint32_t element, uint32_t dword) {
    return 32ull * (uint64_t(strideRounded) * (element / 32) + 4ull * dword) + 4ull * (element % 32);
}
static_assert(bltStructuredAddress(16, 33, 1) == 644);
