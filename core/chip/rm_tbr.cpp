#include "core/chip/rm_tbr.h"

#include "core/chip/hwm_fence.h"
#include "core/services/server_v7q.h"

namespace {

constexpr uint32_t kBeginDwords = 42;
constexpr uint32_t kEndDwords = 6;
constexpr uint32_t kKickoffDwords = 1;
constexpr uint32_t kDSigFlushDwords = 5;

}  // namespace

uint32_t& rmTbrStatus(CIL2Server_v7q* server) {
    RM_TBR_STATE_V7Q& t = server->tbr;
    return t.status[t.statusSelector & 1];
}

extern "C" {

uint32_t rmiChooseRenderPath_v7q(CIL2Server_v7q* server, uint32_t* tileCode) {
    // The tile-based choice weighs the bound views; without them the 3D
    // engine renders directly.
    (void)server;
    (void)tileCode;
    return RM_RENDER_PATH_DIRECT;
}

uint32_t rmInsertTBRBeginCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !server) return kBeginDwords;
    uint32_t tileCode = 0;
    const uint32_t path = rmiChooseRenderPath_v7q(server, &tileCode);
    if (path == RM_RENDER_PATH_DIRECT) {
        server->tbr.dsigFlushNeeded = 0;
        server->renderPath = path;
        uint32_t* p = *pos;
        *p++ = 0x43003602;  // tile mode off
        *p++ = 0;
        *p++ = 1;
        *pos = p;
    }
    return kBeginDwords;
}

uint32_t rmInsertTBREndCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !server) return kEndDwords;
    if (rmTbrActive(server->renderPath)) {
        *(*pos)++ = RM_TBR_END_WORD;
        if (server->tbr.dsigFlushNeeded) rmiFlushDSigCache_v7q(server, pos);
        rmTbrStatus(server) = RM_TBR_STATUS_ENDED;
    }
    server->renderPath = RM_RENDER_PATH_DIRECT;
    return kEndDwords;
}

uint32_t rmInsertTBRForceKickoffCmd_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !server) return kKickoffDwords;
    if (rmTbrActive(server->renderPath)) *(*pos)++ = RM_TBR_KICKOFF_WORD;
    return kKickoffDwords;
}

uint32_t rmiFlushDSigCache_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!pos || !server) return kDSigFlushDwords;
    *(*pos)++ = RM_DSIG_CACHE_FLUSH_WORD;
    hwmSendPostFlushDSigBufferFence_v7q(server, pos);
    return kDSigFlushDwords;
}

}  // extern "C"
