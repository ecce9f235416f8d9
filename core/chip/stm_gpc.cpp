// GPC and slice population.
#include "core/chip/stm_gpc.h"

#include <bitset>

#include "core/server/server_v7q.h"

extern "C" {

void stmGetSliceNumInGpc(const CIL2Server_v7q* server, uint32_t* count) {
    if (!count) return;
    const uint32_t slices = server ? uint32_t(std::bitset<4>(server->sliceMask & 0xF).count()) : 0;
    // Every GPC has at least one slice, even when the mask is not known yet.
    *count = slices ? slices : 1;
}

}  // extern "C"
