// Chip escapes of the hardware manager: payloads (_QV_ESCAPE_V7Q) the kernel
// driver's chip code answers, sent through the server's service record.
#pragma once

#include "core/services/core_types.h"

struct CIL2Server_v7q;

extern "C" {

// What CIL2Escape returns; CORE_ERR_REFUSED without a server.
CORE_STATUS ServerEscape(CIL2Server_v7q* server, void* escape);

}  // extern "C"
