// The blit front end: every copy between resources enters here and is handed
// to one of four engines — the CPU (blt_cpu.h), the 2D engine (blt_2d.h), the
// 3D engine drawing with a blit shader (blt3d.h), or, for small buffers, a
// run of external-fence writes that make the GPU store immediate values.
// Around each engine the front end puts a prepare step (shadows for
// system-memory resources, format choice) and an end-up step (copying a
// shadow back to its master); around the whole copy the cache and context
// handling.
//
// Every entry point takes the address of the caller's command write pointer:
// given, commands are appended there and the pointer advances; null, each
// step reserves and releases its own space.
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_VIEW_V7Q;

// copyMode bits.
enum : uint8_t {
    RM_BLT_COPY_ALLOW_REINTERPRET = 0x01,  // formats may differ (raw reinterpretation)
    RM_BLT_COPY_FILL = 0x80,               // fill the destination with fillColor
};
// copyMode bits 2-5: transform mode.
constexpr uint32_t RM_BLT_TRANSFORM_SHIFT = 2;
constexpr uint8_t RM_BLT_TRANSFORM_MASK = 0x3C;
constexpr uint32_t RM_BLT_TRANSFORM_FLIP_Y = 6;  // the source is read bottom-up
inline uint32_t rmBltTransformMode(uint8_t copyMode) {
    return uint32_t(copyMode & RM_BLT_TRANSFORM_MASK) >> RM_BLT_TRANSFORM_SHIFT;
}

// sampleFlags bits.
enum : uint8_t {
    RM_BLT_SAMPLE_RESOLVE_SOURCE = 0x01,    // multisampled source resolved while sampled
    RM_BLT_SAMPLE_COMPRESS_RESOLVE = 0x02,  // 2D: the destination needs no decompression
    RM_BLT_SAMPLE_FORCE_ALPHA = 0x04,       // copied pixels get an opaque alpha
    RM_BLT_SAMPLE_USE_ALIGNED_SIZE = 0x08,
    RM_BLT_SAMPLE_BORDER = 0x10,
    RM_BLT_SAMPLE_NO_CPU = 0x20,
    RM_BLT_SAMPLE_PARAMS = 0x40,  // pParams holds scale parameters
    RM_BLT_SAMPLE_RESHAPE = 0x80,
};

// pathFlags bits.
enum : uint8_t {
    RM_BLT_PATH_RAW_COPY = 0x01,  // element copy through the 3D engine
    RM_BLT_PATH_SRC_OUTSIDE = 0x02,
    RM_BLT_PATH_DST_OUTSIDE = 0x04,
    RM_BLT_PATH_MSAA_COPY = 0x08,
    RM_BLT_PATH_MSAA_WRITEBACK = 0x10,
    RM_BLT_PATH_SLICE_CENTRE = 0x20,
    RM_BLT_PATH_VOLUME_AS_SLICES = 0x40,
    RM_BLT_PATH_NO_SHADOW = 0x80,  // a shadow synchronisation: no substitution, no end-up copy
};

// passFlags bits (bits 2-5 select 3D blit shaders).
enum : uint8_t {
    RM_BLT_PASS_FLUSH_ALL = 0x01,
    RM_BLT_PASS_NO_STENCIL_COPY = 0x02,
    RM_BLT_PASS_SHADER_BIT4 = 0x10,
    // The 3D path reads and writes sRGB formats as their linear forms: the
    // stored bits are copied (and filtered) without decoding or encoding.
    RM_BLT_PASS_KEEP_SRGB_BITS = 0x40,
    // The 3D path writes only the destination pixels inside `dstClip`; the
    // boxes keep their whole extent (and so the scale between them).
    RM_BLT_PASS_CLIP_DST = 0x80,
};

// One copy request of rmBlt_v7q; every engine receives a copy of it for one
// subresource.
struct RMARG_BLT_V7Q {
    RM_RESOURCE_V7Q* pSrc;
    RM_RESOURCE_V7Q* pDst;
    uint32_t srcSubresource;
    uint32_t dstSubresource;
    uint32_t subresourceCount;  // 0 copies nothing
    int32_t srcOffset;          // byte offset of the source data of a raw element copy
    uint32_t reserved;
    CIL2_BOX srcBox;
    CIL2_BOX dstBox;
    uint32_t filter;      // 3D path: 1 point, 2 linear
    uint32_t fillColor;   // packed colour of the fill modes
    uint8_t copyMode;     // RM_BLT_COPY_*, transform mode
    uint8_t sampleFlags;  // RM_BLT_SAMPLE_*
    uint8_t pathFlags;    // RM_BLT_PATH_*
    uint8_t passFlags;    // RM_BLT_PASS_*
    uint64_t reserved2;
    void* pParams;       // with RM_BLT_SAMPLE_PARAMS or RM_BLT_SAMPLE_RESHAPE
    int32_t srcFormat;   // what the 3D path samples (set by its prepare step)
    uint32_t dstFormat;  // what the 3D path writes (set by its prepare step)
    uint32_t srcSlice;   // of one 3D pass
    uint32_t dstSlice;
    CIL2_BOX dstClip;  // with RM_BLT_PASS_CLIP_DST
};

// A byte-range copy between two buffer resources.
struct RMARG_BUFFERBLT_V7Q {
    RM_RESOURCE_V7Q* pSrc;
    RM_RESOURCE_V7Q* pDst;
    uint32_t srcSubresource;  // the plane of the two-plane video formats
    uint32_t dstSubresource;
    uint32_t srcOffset;
    uint32_t dstOffset;
    uint32_t size;
    uint32_t gpuOnly;  // skip the CPU preference of the 2D test
    uint32_t force2D;  // take the 2D path anyway; immediate data goes in pieces
};

// Copies a UAV structure counter into a buffer.
struct RMARG_STRUCTCNTBLT_V7Q {
    RM_RESOURCE_V7Q* pDst;
    uint32_t dstOffsetX8;  // destination byte offset << 3
    RM_VIEW_V7Q* pView;
};

// Byte offset of the counters in the server's UAV-counter buffer.
constexpr uint32_t RM_UAV_COUNTER_BASE = 1536;

// Internal sync codes of the copies.
enum : uint32_t {
    RM_BLT_SYNC_SRC_READ = 0x20810009,
    RM_BLT_SYNC_DST_WRITE = 0x2180000A,
    RM_BLT_SYNC_IMMEDIATE = 0x218C000D,
};

// Cache usages the copies switch resources to.
enum : uint32_t {
    RM_CACHE_USAGE_BLT = 48,
    RM_CACHE_USAGE_CMD_STREAM = 64,  // written through the command stream
};

// Both resources of a copy, in this order, leave the caches of their last
// use (kept-usage switches; resources in the system pool have no cached
// data), and the caches the kept-usage lists name are flushed.
void rmBltLeaveCaches(CIL2Server_v7q* server, RM_RESOURCE_V7Q* first, RM_RESOURCE_V7Q* second, uint32_t** pos);

// The largest buffer copied by external-fence writes.
constexpr uint32_t RM_EXFENCE_BLT_MAX_BYTES = 4096;

extern "C" {

// ---- Entry points.
// The result of the last engine call; the first failure stops the copy.
CORE_STATUS rmBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);
// 0, or the failure of the copy or of writing the destination's substitute
// back; a prepare step that fails leaves the copy on the request as given.
CORE_STATUS rmBufferBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmStructCntBlt_v7q(CIL2Server_v7q* server, RMARG_STRUCTCNTBLT_V7Q* arg, uint32_t** cmd);
// Makes the GPU store one 32-bit value into the allocation.
CORE_STATUS rmUpdateResImmExFence32(CIL2Server_v7q* server, uint32_t** cmd, uint32_t value,
                                    MM_ALLOCATION_V7Q* allocation, uint32_t offset);

// ---- Path tests.
uint32_t rmiCanCpuBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg);
uint32_t rmiNeedCpuBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg);
uint32_t rmiCan2dBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg);
uint32_t rmiCan3dBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg);
uint32_t rmiCanBuf2dBlt_v7q(CIL2Server_v7q* server, const RMARG_BUFFERBLT_V7Q* arg);
uint32_t rmiCanExFenceBlt_v7q(CIL2Server_v7q* server, const RMARG_BUFFERBLT_V7Q* arg);

// ---- Prepare and end-up steps of the 2D and 3D paths.
CORE_STATUS rmiPrepare2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                uint32_t** cmd);
CORE_STATUS rmiEndup2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg, uint32_t last,
                              uint32_t** cmd);
CORE_STATUS rmiPrepare3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                uint32_t** cmd);
CORE_STATUS rmiEndup3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                              uint32_t** cmd);
CORE_STATUS rmiPrepareBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared,
                                   const RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiEndupBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared, const RMARG_BUFFERBLT_V7Q* arg,
                                 uint32_t** cmd);

// ---- The external-fence engine.
CORE_STATUS rmiExFenceBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);

// ---- Boxes.
// The box of subresource `sub` from the box of subresource `sub` - 1 (halved
// when it is the next mip level), else fallbackBox.
void rmiGetBltBoxFromPreSubresource_v7q(const RM_RESOURCE_V7Q* resource, uint32_t sub, CIL2_BOX* box,
                                        const CIL2_BOX* fallbackBox);

}  // extern "C"

// The clamp rule of the box steps: a far edge past `size` comes back to it
// and the near edge moves with it as far as it can.
void rmBltClampEdge(int32_t* nearEdge, int32_t* farEdge, uint32_t size);
// A box of a block-compressed resource in blocks, clamped to the subresource.
void rmBltBoxToBlocks(const RM_RESOURCE_V7Q* resource, uint32_t sub, CIL2_BOX* box);
