// The 3D blit: a copy drawn by the 3D engine with a blit pixel shader that
// samples the source, one pass per destination slice.
//
// The kernel driver provides the blit shaders, a vertex shader and a vertex
// buffer; at server start the chip layer asks for their GPU addresses and
// register counts and builds a fixed command template. A pass copies the
// template into the command buffer and patches it for the request (shader,
// constants, vertices, source texture and sampler, destination surface and
// viewport, synchronisation). Around the template the hardware runs in a
// private 3D-blit register context, saved once at start-up, and the client's
// 3D pipe registers are saved before and restored after.
//
// Template steps and word positions are in blt3d_template.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/hwm_fence.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct RMARG_BLT_V7Q;

// Words of the command template (_3DBLT_HWCMD_V7Q).
constexpr uint32_t RM_3DBLT_TEMPLATE_WORDS = 508;
// Entries of the kernel's shader tables: 0 the vertex buffer, 1 the vertex
// shader, 2 the vertex shader of the reshape and raw shaders, 4-17 the pixel
// shaders of those indices.
constexpr uint32_t RM_3DBLT_SHADER_ENTRIES = 18;
// Bytes of the saved 3D-blit context area.
constexpr uint32_t RM_3DBLT_CONTEXT_BYTES = 98304;

// A three-word packet a client leaves for the next blit's draw (its two
// flags both set): it goes in front of the draw command.
struct RM_3DBLT_PENDING_PACKET_V7Q {
    uint32_t pending;
    uint32_t armed;
    uint32_t words[3];
};

// The 3D blit's server state, made once per server.
struct RM_3DBLT_STATE_V7Q {
    uint32_t cmd[RM_3DBLT_TEMPLATE_WORDS];            // the command template
    uint64_t shaderAddress[RM_3DBLT_SHADER_ENTRIES];  // as the kernel answered
    uint32_t registerCount[RM_3DBLT_SHADER_ENTRIES];
    uint32_t textureSlot;  // a: the blit samples through texture slot a, sampler slot a + 10
    uint32_t built;        // the template holds the kernel's addresses
    // Ordering of the context image against the passes that load it.
    HWM_SYNC_RESOURCE_V7Q contextSync;
    HWM_SYNC_FENCE_V7Q contextFence;
    RM_3DBLT_PENDING_PACKET_V7Q pendingPacket;
};

// The 3D register state that decides whether the fixed-function pipe must
// drain before the next draw: registers 2, 3, 4, 5, 6, 7, 15 and 19 of
// block 3 and the six-bit field at bits 12-17 of register 11. The server
// keeps what the client's draws recorded and what was last sent past a
// drain; the 2D copies and 3D blits compare the two.
struct STM_FS_STATE_V7Q {
    uint32_t reg2, reg3, reg4, reg5, reg6, reg7, reg15, reg19, reg11Field;
};
inline bool operator==(const STM_FS_STATE_V7Q& a, const STM_FS_STATE_V7Q& b) {
    return a.reg2 == b.reg2 && a.reg3 == b.reg3 && a.reg4 == b.reg4 && a.reg5 == b.reg5 && a.reg6 == b.reg6 &&
           a.reg7 == b.reg7 && a.reg15 == b.reg15 && a.reg19 == b.reg19 && a.reg11Field == b.reg11Field;
}
inline bool operator!=(const STM_FS_STATE_V7Q& a, const STM_FS_STATE_V7Q& b) { return !(a == b); }

// Copy request of an outside caller (QVGK_3DBLT_REQUEST), in plain numbers.
// The byte offsets are the caller's; the reserved bytes have no effect.
struct QVGK_3DBLT_REQUEST {
    uint32_t srcWidth, srcHeight;  // 0, 4
    uint32_t reserved8[2];
    uint32_t srcPitchInPixels;  // 16
    uint32_t srcAlignedHeight;  // 20
    uint32_t reserved24;
    uint32_t dstWidth, dstHeight;  // 28, 32
    uint32_t reserved36[2];
    uint32_t dstPitchInPixels;  // 44
    uint32_t dstAlignedHeight;  // 48
    uint32_t reserved52;
    uint32_t srcFormat;   // 56: Hw_Surf_Format
    uint32_t dstFormat;   // 60
    CIL2_BOX srcBox;      // 64
    CIL2_BOX dstBox;      // 88
    uint32_t fillColor;   // 112
    uint8_t copyFlags;    // 116: QVGK_3DBLT_COPY_*
    uint8_t shaderFlags;  // 117: QVGK_3DBLT_SHADER_*
    uint8_t reserved118[2];
};
static_assert(offsetof(QVGK_3DBLT_REQUEST, srcPitchInPixels) == 16 && offsetof(QVGK_3DBLT_REQUEST, dstWidth) == 28 &&
              offsetof(QVGK_3DBLT_REQUEST, dstPitchInPixels) == 44 && offsetof(QVGK_3DBLT_REQUEST, srcFormat) == 56 &&
              offsetof(QVGK_3DBLT_REQUEST, srcBox) == 64 && offsetof(QVGK_3DBLT_REQUEST, dstBox) == 88 &&
              offsetof(QVGK_3DBLT_REQUEST, fillColor) == 112 && offsetof(QVGK_3DBLT_REQUEST, copyFlags) == 116 &&
              offsetof(QVGK_3DBLT_REQUEST, shaderFlags) == 117);

// Byte 116 of the request.
enum : uint8_t {
    QVGK_3DBLT_COPY_FILL = 0x01,
    QVGK_3DBLT_COPY_TRANSFORM_MASK = 0x1E,  // bits 1-4: transform mode
    QVGK_3DBLT_COPY_SRC_TILED = 0x40,
    QVGK_3DBLT_COPY_DST_TILED = 0x80,
};
// Byte 117 of the request.
enum : uint8_t {
    QVGK_3DBLT_SHADER_14 = 0x01,
    QVGK_3DBLT_SHADER_15 = 0x02,
    QVGK_3DBLT_SHADER_POINT = 0x04,  // point sampling
    QVGK_3DBLT_SHADER_17 = 0x08,
};

// One {pixel shader index, constant register count} pair.
struct PS_CRF_OFFSET_3DBLT {
    uint32_t shaderIndex;
    uint32_t registerCount;
};
constexpr uint32_t PS_CRF_OFFSETS_3DBLT_COUNT = 20;

extern "C" {

// Constant register counts of the blit pixel shaders, read by outside
// callers that place the template themselves; unused pairs are 0.
CORE_EXPORT extern const PS_CRF_OFFSET_3DBLT PS_CRF_OFFSETS_3DBLT[PS_CRF_OFFSETS_3DBLT_COUNT];

// At server start: asks the kernel for the shader addresses and register
// counts and builds the template. An escape failure is returned and leaves
// the template unbuilt (every pass then reports CORE_ERR_NOT_AVAILABLE).
CORE_STATUS rmInit3DBlt_v7q(CIL2Server_v7q* server);
// Saves the 3D-blit register context into its own area and patches it for
// the blit. 0, or the failure of the allocation or the mapping.
CORE_STATUS rmInit3DBltContextState_v7q(CIL2Server_v7q* server, uint32_t** cmd);
// One pass of a prepared request (rmiPrepare3DBlt_v7q set its formats) for
// its destination slice dstSlice. 0; CORE_ERR_FAILED when command space is
// short or the request names subresources, slices or allocations its
// resources do not have (nothing written); CORE_ERR_NOT_AVAILABLE before
// rmInit3DBlt_v7q succeeded.
CORE_STATUS rmi3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);

// For a caller outside the system: patches a template it placed in its own
// command buffer (*templatePointer, not advanced) for the copy described,
// surface addresses left 0 for the caller to fill.
CORE_EXPORT void QVGK3DBlt_v7q(const QVGK_3DBLT_REQUEST* request, uint32_t** templatePointer, uint32_t ignored,
                               uint32_t srgbDestination);
// True when copying format a into format b needs the 3D path (a conversion
// the copy engines cannot do).
CORE_EXPORT uint32_t QVGKNeed3DBltPath_v7q(uint32_t a, uint32_t b);

// Float to signed fixed point with n integer and m fraction bits (n + m at
// most 32), saturating; NaN gives 0.
int32_t _3dblt_cpumFloatToFXnDotm(float x, uint32_t n, uint32_t m);

}  // extern "C"
