// Code generation as far as it is built here: issue-group walks. Scheduling
// leaves the program as it is.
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

int32_t schedScheduleProgram(ScmDataStruct*, uint32_t, uint32_t) { return SCM_OK; }
int32_t schedScheduleMemoryOps(ScmDataStruct*, uint32_t) { return SCM_OK; }
