// TBR begin, end and force kick-off commands, and the DSig cache flush that
// closes a pass whose depth signatures are still cached.
#include "core/chip/rm_tbr.h"

#include <algorithm>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"

namespace {

// Tile set-up registers: block 6 register 0 (tile mode and size), block 6
// register 0x0D (direct rendering), block 4 register 1 (tile size of the
// front end).
constexpr uint32_t kTileModeHeader = cmdRegWriteMasked(hwreg::Ff_Glb_Ctrl);
constexpr uint32_t kDirectHeader = cmdRegWriteMasked(hwreg::Direct_Render);
constexpr uint32_t kFrontEndHeader = cmdRegWriteMasked(hwreg::Tasfe_Ctrl_Misc);
static_assert(kTileModeHeader == 0x43000202 && kDirectHeader == 0x43003602 && kFrontEndHeader == 0x42000602);

constexpr uint32_t kTileModeMaskBegin = 0x3F;   // size and mode
constexpr uint32_t kTileModeMaskUpdate = 0x3C;  // size only
constexpr uint32_t kTileModeOnePass = 2;        // set for path 1, clear for per-draw passes
constexpr uint32_t kFrontEndMask = 0x1E00;

// Tile-size code of the pass: the forced code when the options force one.
uint32_t passTileCode(const CIL2Server_v7q* server, uint32_t chosen) {
    const uint32_t code = (server->tileSizeForced ? server->options.TileSize : chosen) & 0xF;
    // Forced sizes beyond the tile table take its smallest tile.
    return std::min(code, RM_TILE_CODES - 1);
}

// The GPCs must agree on the tile size before they split the next pass.
void syncGpcsOnTileCode(CIL2Server_v7q* server, uint32_t** pos, uint32_t code) {
    if (server->sliceMask == 1 || code == server->tbr.lastTileCodeSent) return;
    server->tbr.lastTileCodeSent = code;
    hwmMultiGPCSync(server, pos);
}

}  // namespace

uint32_t& rmTbrStatus(CIL2Server_v7q* server) {
    RM_TBR_STATE_V7Q& t = server->tbr;
    return t.status[t.statusSelector & 1];
}

extern "C" {

uint32_t rmInsertTBRBeginCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !*pos || !server) return RM_TBR_BEGIN_DWORDS;
    uint32_t chosen = 0;
    const uint32_t path = rmiChooseRenderPath_v7q(server, &chosen);
    const uint32_t t = passTileCode(server, chosen);
    RM_TBR_STATE_V7Q& tbr = server->tbr;

    if (!rmTbrActive(path)) {
        tbr.dsigFlushNeeded = 0;
        server->renderPath = path;
        uint32_t* p = *pos;
        *p++ = kDirectHeader;
        *p++ = 0;
        *p++ = 1;
        *pos = p;
        return RM_TBR_BEGIN_DWORDS;
    }

    if (path == server->renderPath) {
        if (!tbr.updateWord) return RM_TBR_BEGIN_DWORDS;
        uint32_t* p = *pos;
        *p++ = kTileModeHeader;
        *p++ = t << 2;
        *p++ = kTileModeMaskUpdate;
        *p++ = kFrontEndHeader;
        *p++ = t << 9;
        *p++ = kFrontEndMask;
        *pos = p;
        syncGpcsOnTileCode(server, pos, t);
        return RM_TBR_BEGIN_DWORDS;
    }

    server->renderPath = path;
    tbr.dsigFlushNeeded = 0;
    uint32_t* p = *pos;
    *p++ = kTileModeHeader;
    *p++ = t << 2 | (path == RM_RENDER_PATH_TBR ? kTileModeOnePass : 0);
    *p++ = kTileModeMaskBegin;
    *p++ = kDirectHeader;
    *p++ = 0;
    *p++ = 1;
    *p++ = kFrontEndHeader;
    *p++ = t << 9;
    *p++ = kFrontEndMask;
    *p++ = RM_TBR_BEGIN_WORD;
    *pos = p;
    syncGpcsOnTileCode(server, pos, t);
    rmTbrStatus(server) = RM_TBR_STATUS_BEGUN;
    return RM_TBR_BEGIN_DWORDS;
}

uint32_t rmInsertTBREndCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !*pos || !server) return RM_TBR_END_DWORDS;
    if (rmTbrActive(server->renderPath)) {
        *(*pos)++ = RM_TBR_END_WORD;
        if (server->tbr.dsigFlushNeeded) rmiFlushDSigCache_v7q(server, pos);
        rmTbrStatus(server) = RM_TBR_STATUS_ENDED;
    }
    server->renderPath = RM_RENDER_PATH_DIRECT;
    return RM_TBR_END_DWORDS;
}

uint32_t rmInsertTBRForceKickoffCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !*pos || !server) return RM_TBR_KICKOFF_DWORDS;
    if (rmTbrActive(server->renderPath)) *(*pos)++ = RM_TBR_KICKOFF_WORD;
    return RM_TBR_KICKOFF_DWORDS;
}

uint32_t rmiFlushDSigCache_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !*pos || !server) return RM_DSIG_FLUSH_DWORDS;
    *(*pos)++ = RM_DSIG_CACHE_FLUSH_WORD;
    hwmSendPostFlushDSigBufferFence_v7q(server, pos);
    return RM_DSIG_FLUSH_DWORDS;
}

}  // extern "C"
