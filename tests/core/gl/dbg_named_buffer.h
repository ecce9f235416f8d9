// A buffer a replay host names for the debug commands: the resource record
// in its client block, created on the server, and the record its name in the
// debug state's table stands for. Shared by the interpreter's tests and its
// fuzz target (no test framework here).
#pragma once

#include <cstdint>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command.h"
#include "core/gl/dbg_state.h"

namespace dbgtest {

struct NamedBuffer {
    std::vector<uint64_t> block;
    DBG_NAMED_BUFFER_V7Q named{};
    RM_RESOURCE_V7Q* resource() { return reinterpret_cast<RM_RESOURCE_V7Q*>(block.data()); }
};

// Creates a buffer of the given size and names it; false when the resource
// cannot be made or named. The caller destroys the resource
// (rmDestroyResource_v7q) before the server and keeps `b` until then.
inline bool makeNamedBuffer(CIL2Server_v7q* server, const char* name, uint32_t bytes, NamedBuffer& b) {
    RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, 0};
    b.block.assign(rmCalcPrivateResourceSize_v7q(server, &calc) / 8 + 1, 0);
    RM_RESOURCE_V7Q* r = b.resource();
    r->Pool = 4;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = bytes;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = 1;
    r->Usage = RM_USAGE_SHADER_RESOURCE;
    r->Format = HSF_R32_UINT;
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.pResource = r;
    if (rmCreateResource_v7q(server, &arg) != CORE_OK) return false;
    b.named.resource = r;
    DBG_STATE_V7Q* dbg = dbgState(server);
    return dbg && utlNameTableAppend(&dbg->names, name, &b.named) != 0;
}

}  // namespace dbgtest
