#include "core/chip/hwm_escape.h"

#include "core/server/server_v7q.h"
#include "core/services/escape_channel.h"

extern "C" CORE_STATUS ServerEscape(CIL2Server_v7q* server, void* escape) {
    if (!server) return CORE_ERR_REFUSED;
    CIL2ARG_ESCAPE arg{server->pService, 0, escape, CIL2_ESCAPE_CHIP};
    return CIL2Escape(&arg);
}

CORE_STATUS hwmChipEscape(CIL2Server_v7q* server, uint32_t subCode, void* input, uint32_t inputSize, void* output,
                          uint32_t outputSize) {
    _QV_ESCAPE_V7Q payload{};
    payload.magic = QV_ESCAPE_MAGIC;
    payload.subCode = subCode;
    payload.input = input;
    payload.inputSize = inputSize;
    payload.output = output;
    payload.outputSize = outputSize;
    return ServerEscape(server, &payload);
}
