// Hardware-context images: a copy of part of the 3D engine's live register
// state in a GPU buffer. A save packet makes the chip write the image (its
// own regions when it executes the save marker, plus register copies the
// chip layer adds); a restore packet loads it back. The internal blits and
// the 3D/compute context switch bracket their work with them, and a debug
// setting dumps images to files.
#pragma once

#include <array>
#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;

// ---- Image layout.
constexpr uint32_t STM_HWCTX_IMAGE_BYTES = 44096;

// A register copy the chip layer adds to the image.
struct STM_HWCTX_COPY {
    uint32_t offset;  // bytes from the image start
    uint32_t block;
    uint32_t firstReg;
    uint32_t saveCount;  // registers stored by a save
    uint32_t restoreFirstReg;
    uint32_t restoreCount;  // registers loaded by a restore
};
// Block 0 and block 1 copies; restore reloads only the first 26 of block 0.
inline constexpr std::array<STM_HWCTX_COPY, 2> kStmHwCtxCopies = {{
    {41328, 0, 45, 42, 45, 26},
    {41496, 1, 40, 72, 40, 72},
}};
// One copy of block 24 per GPC present.
inline constexpr STM_HWCTX_COPY kStmHwCtxGpcCopy = {43608, 24, 0, 40, 0, 40};
constexpr uint32_t STM_HWCTX_GPC_STRIDE = 160;
// GPCs whose copy lies inside the image. The chip's slice mask can name
// more; those are left out rather than written past the image.
constexpr uint32_t STM_HWCTX_MAX_GPCS = (STM_HWCTX_IMAGE_BYTES - kStmHwCtxGpcCopy.offset) / STM_HWCTX_GPC_STRIDE;
static_assert(STM_HWCTX_MAX_GPCS == 3);
static_assert(kStmHwCtxGpcCopy.offset + STM_HWCTX_MAX_GPCS * STM_HWCTX_GPC_STRIDE <= STM_HWCTX_IMAGE_BYTES);

// ---- Packets.
constexpr uint32_t STM_HWCTX_SAVE_DWORDS = 29;
constexpr uint32_t STM_HWCTX_RESTORE_DWORDS = 40;  // 41 with the TBR kick-off word
constexpr uint32_t STM_HWCTX_RESTORE_MAX_DWORDS = 41;
constexpr uint32_t STM_HWCTX_SAVE_MARKER = 0x90200002;
constexpr uint32_t STM_HWCTX_RESTORE_MARKER = 0x90300002;
// Patch entries a packet registers at most (marker, block 0, block 1, GPCs).
constexpr uint32_t STM_HWCTX_PATCHES = 3 + STM_HWCTX_MAX_GPCS;
// The restore waits for earlier work behind this fence.
constexpr uint32_t STM_HWCTX_RESTORE_SYNC = 0x218E000D;

// ---- Dump file "tmp/DRAW%04d.IMG" in the chip-image dump folder.
constexpr uint32_t STM_HWCTX_DUMP_MAGIC = 0xDEADBEEF;
constexpr uint32_t STM_HWCTX_DUMP_VERSION = 27;

struct STM_HWCTX_DUMP_HEADER {
    uint32_t magic;
    uint32_t version;
    uint32_t imageBytes;
    uint32_t regionCount;
};
struct STM_HWCTX_DUMP_REGION {
    uint32_t block;
    uint32_t offset;  // bytes in the image
    uint32_t firstReg;
    uint32_t count;
};
static_assert(sizeof(STM_HWCTX_DUMP_HEADER) == 16 && sizeof(STM_HWCTX_DUMP_REGION) == 16);

// The image's regions as the file describes them.
inline constexpr std::array<STM_HWCTX_DUMP_REGION, 17> kStmHwCtxDumpRegions = {{
    {6, 0, 0, 208},
    {1, 832, 0, 40},
    {1, 41496, 40, 72},
    {2, 992, 0, 8},
    {3, 1024, 0, 104},
    {9, 1440, 0, 32},
    {3, 1568, 256, 2048},
    {4, 9760, 0, 192},
    {7, 10528, 0, 64},
    {8, 10784, 0, 16},
    {8, 10848, 24, 1024},
    {10, 14944, 0, 232},
    {10, 15872, 256, 1152},
    {22, 20480, 0, 32},
    {11, 20608, 0, 16},
    {0, 41312, 41, 46},
    {21, 41784, 0, 456},
}};

extern "C" {

// Each writes at *pos and advances it; with a null pos it reserves, writes
// and releases its own space. A null allocation writes nothing.
void stmSaveHwContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos,
                          uint32_t headerOnly);
void stmRestoreHwContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                             uint32_t** pos, uint32_t headerOnly);
// With the per-draw image dump on: the two cache words, then a full save.
void stmDumpHardwareContext_v7q(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                uint32_t** pos);
// Writes the image to the next dump file, after flushing so that the image
// holds the executed state. Nothing without the per-draw dump setting.
void stmSaveContextBufferToFile_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t offset);

}  // extern "C"
