// Tile-based rendering (TBR) commands of the 3D engine: the begin that picks
// the render path and tile size, the end that closes a tile pass, and the
// force kick-off that starts the pass's queued tiles before anything waits
// for them.
//
// Each writer takes the address of the caller's write pointer. With a null
// address it writes nothing and returns the dwords to reserve for it; given
// one, it writes (caller's space only) and advances the pointer.
//
// The render path is 0 (direct) until a begin chooses a tile-based path; an
// end always returns it to 0. Choosing a tile-based path needs the bound
// render-target and depth views, which the view code provides; until it does,
// every begin renders directly.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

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

// The server's TBR words.
struct RM_TBR_STATE_V7Q {
    uint32_t status[2];        // status words, one chosen by the selector
    uint32_t statusSelector;
    uint32_t dsigFlushNeeded;  // the DSig cache holds data of the current pass
    uint32_t updateWord;       // re-send the tile set-up on an unchanged path
    uint32_t tileCode;         // chosen tile-size code
    uint32_t lastTileCodeSent;
};

constexpr uint32_t RM_TBR_BEGIN_WORD = 0xF2800000;
constexpr uint32_t RM_TBR_END_WORD = 0xF2C00000;
constexpr uint32_t RM_TBR_KICKOFF_WORD = 0xF2A00000;
constexpr uint32_t RM_DSIG_CACHE_FLUSH_WORD = 0x9301C000;

// Tile pass in progress (render path 1 or 2).
inline bool rmTbrActive(uint32_t renderPath) {
    return renderPath == RM_RENDER_PATH_TBR || renderPath == RM_RENDER_PATH_TBR_PER_DRAW;
}

extern "C" {

uint32_t rmInsertTBRBeginCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmInsertTBREndCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmInsertTBRForceKickoffCmd_v7q(CIL2Server_v7q* server, uint32_t** pos);
uint32_t rmiFlushDSigCache_v7q(CIL2Server_v7q* server, uint32_t** pos);
// Render path for the next pass; stores the tile code it chose.
uint32_t rmiChooseRenderPath_v7q(CIL2Server_v7q* server, uint32_t* tileCode);

}  // extern "C"

// The status word the selector names.
uint32_t& rmTbrStatus(CIL2Server_v7q* server);
