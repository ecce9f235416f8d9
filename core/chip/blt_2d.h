// The 2D engine: rectangle copies between surfaces, or from pixel data that
// travels inside the command buffer, without touching the 3D pipeline's
// programmable state. Each copy saves the 3D pipe register context,
// programs one block of 2D registers, issues the copy command, drains and
// flushes, and restores the context. Byte ranges of buffers are copied as
// linear surfaces of 16384-element rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RMARG_BLT_V7Q;
struct RMARG_BUFFERBLT_V7Q;

// Flag bytes of one 2D copy (srcFlags, dstFlags).
enum : uint8_t {
    RM_2D_FLAG_IMMEDIATE = 0x01,  // source pixels are CPU data
    RM_2D_FLAG_TILED = 0x02,
    RM_2D_FLAG_DIM_2D = 0x04,
    RM_2D_FLAG_DIM_3D = 0x08,
    RM_2D_FLAG_NO_DECOMPRESS = 0x10,
};

// One 2D copy.
struct RMARG_2DBLT_V7Q {
    MM_ALLOCATION_V7Q* pSrcAlloc;  // null for CPU data
    uint32_t srcOffset;            // byte offset, or the row pitch of CPU data
    const uint8_t* pSrcData;
    uint8_t srcFlags;
    int32_t srcX, srcY;
    uint32_t srcBitsPerPixel;
    int32_t srcFormat;
    uint32_t srcWidth, srcHeight;  // rows of the linear form
    uint32_t srcSubresource, srcSlice;
    MM_ALLOCATION_V7Q* pDstAlloc;
    uint32_t dstOffset;
    uint8_t dstFlags;
    int32_t dstX, dstY;
    uint32_t dstBitsPerPixel;
    int32_t dstFormat;
    uint32_t dstWidth, dstHeight;
    uint32_t dstSubresource, dstSlice;
    uint32_t width, height;
    uint32_t fill;
    uint32_t fillColor;
};

// One byte-range copy between allocations, or from CPU data.
struct RMARG_BUF2DBLT_V7Q {
    MM_ALLOCATION_V7Q* pSrcAlloc;
    const uint8_t* pSrcData;
    uint32_t srcOffset;
    uint8_t flags;  // RM_2D_FLAG_IMMEDIATE
    MM_ALLOCATION_V7Q* pDstAlloc;
    uint32_t dstOffset;
    uint64_t size;
    uint32_t chunked;  // immediate data in pieces instead of through a staging allocation
};

// A linear buffer copied into an image, or an image into a linear buffer:
// the fields name the buffer and the image the same way in both directions.
struct RM_BLT_BUFFER_IMAGE {
    RM_RESOURCE_V7Q* pSrc;  // the buffer
    RM_RESOURCE_V7Q* pDst;  // the image
    uint32_t arraySlice;
    uint32_t mipLevel;
    uint32_t srcOffset;  // of the first row in the buffer
    CIL2_BOX* pBox;      // the image's box; made into blocks in place for block-compressed images
    // Bytes from one buffer row to the next and from one slice to the next;
    // 0: packed tight (a row of the box's width, a slice of its rows).
    uint32_t bufferRowPitch;
    uint32_t bufferSlicePitch;
};

// The register block of a surface copy, written in place in the command
// buffer.
struct RM_2DBLT_REGSETTING_V7Q {
    uint32_t word[39];
};
static_assert(sizeof(RM_2DBLT_REGSETTING_V7Q) == 39 * 4);
// The block of an immediate-data copy.
struct RM_2DBLTIMM_REGSETTING_V7Q {
    uint32_t word[31];
};
static_assert(sizeof(RM_2DBLTIMM_REGSETTING_V7Q) == 31 * 4);

// Command words of the 2D engine.
constexpr uint32_t RM_2D_COPY_WORD = 0x9302A003;       // three words follow
constexpr uint32_t RM_2D_IMMEDIATE_WORD = 0x93003000;  // | the words that follow
constexpr uint32_t RM_2D_PREDICATE_BIT = 1u << 22;
constexpr uint32_t RM_2D_ORDERED_BIT = 1u << 21;
constexpr uint32_t RM_2D_DRAIN_WORD = 0x91801000;

// Linear surfaces of buffer copies: rows of this many elements, this many rows.
constexpr uint32_t RM_2D_BUFFER_ROW = 16384;
// Largest immediate-data packet (dwords) and the piece of a chunked copy (bytes).
constexpr uint32_t RM_2D_IMMEDIATE_MAX_DWORDS = 1936;
constexpr uint32_t RM_2D_IMMEDIATE_PIECE = 7744;

// Own-space reservations (dwords before the tile-pass end, kernel entries, patch entries).
constexpr uint32_t RM_2D_COPY_DWORDS = 471;
constexpr uint32_t RM_2D_IMM_DWORDS = 420;

// 2D formats of byte-range copies.
enum : uint32_t {
    RM_2D_FORMAT_8 = 178,
    RM_2D_FORMAT_16 = 137,
    RM_2D_FORMAT_32 = 86,
};

extern "C" {

// The 2D path of rmBlt_v7q for one subresource.
CORE_STATUS rmi2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);
// The 2D path of rmBufferBlt_v7q.
CORE_STATUS rmiBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd);
// The buffer's rows, from srcOffset at the buffer's pitches, into the
// image's box: 0; CORE_ERR_REFUSED when a row would start inside one of the
// image's elements (the engine addresses a buffer row as a 256-byte base
// and whole elements from it: the caller may move the rows first); or
// CORE_ERR_FAILED for a box outside the subresource or past the buffer, or
// when command space is short.
CORE_STATUS rmBltBufferToImage(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd);
// The other direction: the image's box into the buffer's rows, from
// srcOffset at the buffer's pitches; the same results (a missing image
// fails too). Bytes between the rows are left as they are.
CORE_STATUS rmBltImageToBuffer(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd);
// Bytes of one of the image's elements as these copies count them (a block
// of a block-compressed image); 0 for an image they cannot copy.
uint32_t rmBltBufferImageElementBytes(const RM_RESOURCE_V7Q* img);

CORE_STATUS rmi2dBltInternal_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmi2DCopy_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiCopyImm_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiBuf2dBltInternal_v7q(CIL2Server_v7q* server, RMARG_BUF2DBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiBuf2dBltImmData_v7q(CIL2Server_v7q* server, RMARG_BUF2DBLT_V7Q* arg, uint32_t** cmd);
CORE_STATUS rmiBuf2dBltSameShape_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* arg, uint32_t startByte,
                                     uint32_t byteCount, uint32_t** cmd);

// Fill the register blocks: the source half (with the copy rectangle's
// first two words), the destination half (with the offset word), and the
// immediate block (with the destination rectangle).
void _2DBlt_SetSrcRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* arg, RM_2DBLT_REGSETTING_V7Q* block,
                           uint32_t* rect);
void _2DBlt_SetDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* arg, RM_2DBLT_REGSETTING_V7Q* block,
                           uint32_t* dxdy);
void _2DBltImm_SetSrcDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* arg, RM_2DBLTIMM_REGSETTING_V7Q* block,
                                 uint32_t* rect);

// 8 -> 178, 16 -> 137, 32 -> 86, else 0.
uint32_t rmiChooseBuf2dBltFormat(uint32_t bits);
// A mapped staging allocation of size bytes: its CPU address, or null (and
// nothing left allocated).
void* rmiCreateAndLockAllocation(CIL2Server_v7q* server, uint32_t size, MM_ALLOCATION_V7Q* allocation);

}  // extern "C"

// The offset word of a copy: dx in bits 0-14, dy in bits 16-30, each a
// 15-bit two's-complement value.
constexpr uint32_t rm2dDxDy(int32_t dx, int32_t dy) { return (uint32_t(dx) & 0x7FFF) | (uint32_t(dy) & 0x7FFF) << 16; }
static_assert(rm2dDxDy(-1, 2) == 0x00027FFF);
