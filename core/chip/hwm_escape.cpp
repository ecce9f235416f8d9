#include "core/chip/hwm_escape.h"

#include "core/server/server_v7q.h"
#include "core/services/escape_channel.h"

extern "C" CORE_STATUS ServerEscape(CIL2Server_v7q* server, void* escape) {
    if (!server) return CORE_ERR_REFUSED;
    CIL2ARG_ESCAPE arg{server->pService, 0, escape, CIL2_ESCAPE_CHIP};
    return CIL2Escape(&arg);
}
