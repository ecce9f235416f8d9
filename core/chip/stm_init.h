// The initial 3D state: the 120 command words every client sends once, right
// after it has created its core server, so that the 3D engine starts from
// one known register state. The chip layer keeps no shadow of the whole
// register state; later writers change single registers from this base.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

// Words of the initial state (stmCalcInitHwCmdSize_v7q returns it).
constexpr uint32_t STM_INIT_HW_DWORDS = 120;
// Where stmInitMvCfg_v7q writes inside the stream.
constexpr uint32_t STM_INIT_MV_CFG_WORD = 78;

// The constant registers the initial state gives the shader stages, in vec4
// registers of the stage's register block. The vertex stage owns the first
// 256 of block 3; the tessellation and geometry stages start where it ends,
// up to the end of the 9-bit range the base and range fields can name. The
// pixel stage (block 9) and compute have their own 256 from 0.
constexpr uint32_t STM_INIT_VERTEX_CB_BASE = 0;
constexpr uint32_t STM_INIT_VERTEX_CB_RANGE = 256;
constexpr uint32_t STM_INIT_STAGE_CB_BASE = STM_INIT_VERTEX_CB_BASE + STM_INIT_VERTEX_CB_RANGE;
constexpr uint32_t STM_INIT_STAGE_CB_RANGE = 512 - STM_INIT_STAGE_CB_BASE;
constexpr uint32_t STM_INIT_PIXEL_CB_RANGE = 256;
constexpr uint32_t STM_INIT_COMPUTE_CB_RANGE = 256;

extern "C" {

// Writes the 120 words at *pos and advances it by 120. The caller reserves
// the space (cmGetSpace), releases it and flushes. Converts the tile-size and
// checkerboard settings into their codes on the first call.
void stmInitHardware_v7q(CIL2Server_v7q* server, uint32_t** pos);
// STM_INIT_HW_DWORDS, whatever the server.
uint32_t stmCalcInitHwCmdSize_v7q(CIL2Server_v7q* server);
// Fills words 78-80 of the stream that starts at `stream`.
void stmInitMvCfg_v7q(CIL2Server_v7q* server, uint32_t* stream);

}  // extern "C"

// A size in pixels as the chip's code: the smallest c with 2^c >= size.
uint32_t stmSizeToCode(uint32_t size);
