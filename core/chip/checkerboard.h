// Checkerboard and tile-size choice. The 3D engine splits the screen between
// its GPC slices in a checkerboard of cells and renders in tiles; both sizes
// are chosen per render-target set from the surfaces' formats, layouts and
// sample counts, and the options QVDW_CheckBoard and QVDW_TileSize (turned
// into codes with forced flags by the initial state stream) can force them.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"

struct CIL2Server_v7q;

constexpr uint32_t STM_CHECKBOARD_MAX_RT = 8;

struct STM_CHECKBOARD_V7Q {
    uint32_t RtCount;  // at most STM_CHECKBOARD_MAX_RT are read
    RM_RESOURCE_V7Q* pRtResource[STM_CHECKBOARD_MAX_RT];
    Hw_Surf_Format RtFormat[STM_CHECKBOARD_MAX_RT];
    const RM_VIEW_V7Q* pDepthStencilView;  // or null
    const RM_VIEW_V7Q* pStencilView;       // separate stencil view, or null
    uint32_t* pCheckBoardCode;             // out
    uint32_t* pTileSizeCode;               // out
};

// A choice the table has no cell for.
constexpr uint32_t STM_CHECKBOARD_NONE = 0xFFFFFFFFu;

extern "C" {

// Draws, 3D blits and 3D clears. Writes the checkerboard code, and the
// tile-size code unless tile-based rendering is on; returns 1 when the
// tile-size code was written, 0 otherwise.
uint32_t stmSetCheckBoardAndTileSize(CIL2Server_v7q* server, const STM_CHECKBOARD_V7Q* arg);

// The same for a 2D copy of width x height pixels.
uint32_t stm2DSetCheckBoardAndTileSize(CIL2Server_v7q* server, uint32_t width, uint32_t height,
                                       const STM_CHECKBOARD_V7Q* arg);

// Cell of a checkerboard code; codes without a cell give -1 x -1. Returns the
// width; either output may be null.
int32_t GetForceCheckboardHandW(uint32_t code, int32_t* width, int32_t* height);

// 1 when a forced cell width suits a format of the given bits per pixel.
uint32_t CheckCheckboardWidth(uint32_t bitsPerPixel, uint32_t width);

}  // extern "C"
