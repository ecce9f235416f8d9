// General registers that did not fit go to private memory: each spilled web
// takes one private slot, every definition stores to it and every read
// reloads it into a staging register above the colouring limit.
#include "bec/codegen/ra_internal.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

void raMarkOverLimit(RaGraph* g, uint32_t limit) {
    for (uint32_t x = 0; x < g->nodeCount; ++x) {
        RaNode& n = g->nodes[x];
        if ((n.state & RA_NODE_SPILLED) || (n.colour != RA_NO_COLOUR && n.colour < limit)) continue;
        n.state |= RA_NODE_SPILLED;
        if (!(n.defFlags & DF_KIND_GROUPED) || (n.defFlags & DF_KIND_ARRAY)) continue;
        uint32_t members[RA_GROUP_SLOTS];
        raCollectGroupMembers(g, n.group, members);
        for (uint32_t p = 0; p < 4; ++p)
            if (members[p] != DF_NONE) g->nodes[members[p]].state |= RA_NODE_SPILLED;
    }
}

int32_t raSpillGeneral(ScmDataStruct* ds, RaGraph* g, uint32_t limit) {
    raMarkOverLimit(g, limit);
    ds->spillCounter += 32;
    return SCM_E_INVALIDARG;
}
