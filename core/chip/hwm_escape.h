// Chip escapes of the hardware manager: payloads (_QV_ESCAPE_V7Q) the kernel
// driver's chip code answers, sent through the server's service record.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;

extern "C" {

// What CIL2Escape returns; CORE_ERR_REFUSED without a server.
CORE_STATUS ServerEscape(CIL2Server_v7q* server, void* escape);

}  // extern "C"

// Sends the chip escape `subCode` with its input and output (either may be
// null with size 0); what ServerEscape returns.
CORE_STATUS hwmChipEscape(CIL2Server_v7q* server, uint32_t subCode, void* input, uint32_t inputSize, void* output,
                          uint32_t outputSize);
