// 3D pipe register context around the internal blits.
#include "core/chip/rm_pipe_context.h"

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/stm_hwctx.h"
#include "core/server/server_v7q.h"

void rmiSave3DPipeRegContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t headerOnly,
                             uint32_t** pos) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, RM_PIPE_SAVE_DWORDS, 1, RM_PIPE_SAVE_PATCHES);
    if (!space.ok()) return;
    stmSaveHwContext_v7q(server, allocation, 0, space.pos(), headerOnly);
}

void rmiRestore3DPipeRegContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t headerOnly,
                                uint32_t** pos) {
    if (!server || !allocation) return;
    HwmCmdSpace space(server, pos, RM_PIPE_RESTORE_DWORDS, 1, RM_PIPE_RESTORE_PATCHES);
    if (!space.ok()) return;
    stmRestoreHwContext_v7q(server, allocation, 0, space.pos(), headerOnly);
}

MM_ALLOCATION_V7Q* rmPipeRegSaveArea(CIL2Server_v7q* server, bool tileBased) {
    if (tileBased) return &server->pipeRegContext[2];
    return &server->pipeRegContext[server->pipeRegContextSelect ? 1 : 0];
}
