// The 3D blit: a copy drawn by the 3D engine with a blit pixel shader, one
// pass per destination slice, inside a saved and restored 3D context.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct RMARG_BLT_V7Q;

extern "C" {

// One pass of a prepared request (rmiPrepare3DBlt_v7q set its formats) for
// its destination slice dstSlice.
CORE_STATUS rmi3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd);

}  // extern "C"
