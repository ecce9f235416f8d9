// Render path and tile-based rendering (TBR) commands of the 3D engine.
//
// Per draw the chip layer chooses whether the 3D engine renders directly or
// tile by tile, and how large the tiles are: the bound render targets and
// depth surface must fit the on-chip budget of the slices that are present,
// and a pass over more than 64 tiles in either direction renders directly.
// A TBR pass is bracketed by a begin (which programs the tile mode and size)
// and an end; a force kick-off starts the pass's queued tiles before a wait
// could stall on work not yet started.
//
// Each command writer takes the address of the caller's write pointer. With
// a null address it writes nothing and returns the dwords to reserve for it;
// given one, it writes (caller's space only) and advances the pointer.
#pragma once

#include <array>
#include <cstdint>

struct CIL2Server_v7q;
struct RM_VIEW_V7Q;

enum : uint32_t {
    RM_RENDER_PATH_DIRECT = 0,
    RM_RENDER_PATH_TBR = 1,
    RM_RENDER_PATH_TBR_PER_DRAW = 2,
};

// TBR status words (_TBR_STATUS_V7Q).
enum : uint32_t {
    RM_TBR_STATUS_NONE = 0,
    RM_TBR_STATUS_BEGUN = 1,
    RM_TBR_STATUS_DRAWING = 2,
    RM_TBR_STATUS_ENDED = 3,
};

// Render-target slots the render-path choice looks at.
constexpr uint32_t RM_BOUND_RT_SLOTS = 8;

// The views the GL hardware layer has bound for the next draw (null = none).
struct RM_BOUND_VIEWS_V7Q {
    const RM_VIEW_V7Q* renderTarget[RM_BOUND_RT_SLOTS];
    const RM_VIEW_V7Q* depth;
    const RM_VIEW_V7Q* stencil;  // a separate stencil view
};

// The server's TBR words.
struct RM_TBR_STATE_V7Q {
    uint32_t status[2];  // status words, one chosen by the selector
    uint32_t statusSelector;
    uint32_t dsigFlushNeeded;   // the DSig cache holds data of the current pass
    uint32_t updateWord;        // re-send the tile set-up on an unchanged path
    uint32_t tileCode;          // tile-size code chosen for the bound render targets
    uint32_t lastTileCodeSent;  // last code the GPCs were synchronised on
    RM_BOUND_VIEWS_V7Q views;   // written by the GL hardware layer before a begin
};

constexpr uint32_t RM_TBR_BEGIN_WORD = 0xF2800000;
constexpr uint32_t RM_TBR_END_WORD = 0xF2C00000;
constexpr uint32_t RM_TBR_KICKOFF_WORD = 0xF2A00000;
constexpr uint32_t RM_DSIG_CACHE_FLUSH_WORD = 0x9301C000;

// Dwords each writer may need.
constexpr uint32_t RM_TBR_BEGIN_DWORDS = 42;
constexpr uint32_t RM_TBR_END_DWORDS = 6;
constexpr uint32_t RM_TBR_KICKOFF_DWORDS = 1;
constexpr uint32_t RM_DSIG_FLUSH_DWORDS = 5;

// Tile sizes in pixels by tile-size code.
struct RM_TILE_SIZE_V7Q {
    uint32_t width;
    uint32_t height;
};
constexpr uint32_t RM_TILE_CODES = 10;
inline constexpr std::array<RM_TILE_SIZE_V7Q, RM_TILE_CODES> kRmTileSizes = {{
    {256, 128},
    {128, 128},
    {128, 64},
    {64, 64},
    {64, 32},
    {32, 32},
    {32, 16},
    {16, 16},
    {16, 8},
    {8, 8},
}};
// The largest code the size choice gives; smaller tiles are only forced.
constexpr uint32_t RM_TILE_CODE_CHOICE_MAX = 5;

// Tile pass in progress (render path 1 or 2).
inline bool rmTbrActive(uint32_t renderPath) {
    return renderPath == RM_RENDER_PATH_TBR || renderPath == RM_RENDER_PATH_TBR_PER_DRAW;
}

extern "C" {

uint32_t rmInsertTBRBeginCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmInsertTBREndCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmInsertTBRForceKickoffCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmiFlushDSigCache_v7q(CIL2Server_v7q* server, uint32_t** pos);
// Render path for the next pass from the server's bound views; the chosen
// tile-size code goes to *tileCode (may be null).
uint32_t rmiChooseRenderPath_v7q(CIL2Server_v7q* server, uint32_t* tileCode);
// Tile-size code (0-5) for surfaces of the given bits per pixel and MSAA mode.
uint32_t rmiCalcTileSize_v7q(CIL2Server_v7q* server, uint32_t bitsPerPixel, uint32_t msaaMode, uint32_t surfaces);
// Tile-size code of a linear surface.
uint32_t rmiCalcLinearSize_v7q(uint32_t bitsPerPixel);

}  // extern "C"

// The status word the selector names.
uint32_t& rmTbrStatus(CIL2Server_v7q* server);
