// Issue-group walks the register allocator and the encoder share.
#include "bec/codegen/codegen_services.h"

#include "bec/scm_status.h"

uint32_t raGroupFirstMember(IrInstr** position) {
    IrInstr* i = *position;
    const bool member = (i->groupFlags & IR_GROUP_PAIRED) || (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED));
    if (!member) return 0;
    while (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED)) i = i->prev;
    *position = i;
    return 1;
}

uint32_t raGroupLastMember(IrInstr** position) {
    IrInstr* i = *position;
    if (i->groupFlags & IR_GROUP_PAIRED) {
        while ((i->groupFlags & IR_GROUP_PAIRED) && i->partner) i = i->partner;
        *position = i;
        return 1;
    }
    return i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED) ? 1 : 0;
}
