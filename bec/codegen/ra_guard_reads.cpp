// An instruction the allocator adds under another one's guard must read
// that guard in the data-flow tables too: the encoder finds a guard's
// hardware predicate through the predicate read recorded at the instruction.
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_types.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_status.h"

int32_t raAddGuardRead(ScmDataStruct* ds, const IrInstr* guarded, IrInstr* copy) {
    const uint32_t reg = guarded->pred[IR_RESOLVED_PRED].reg;
    dfSelectRegClassTables(ds, DF_CLASS_PREDICATE);
    int32_t status = SCM_OK;
    uint32_t d = DF_NONE, u = DF_NONE;
    for (uint32_t found = dfFindUse(ds, reg, guarded, &d, &u); found; found = dfNextUse(ds, reg, guarded, &d, &u)) {
        const DfUse read = *dfUseAt(ds, u);
        uint32_t index = DF_NONE;
        DfUse* use = dfNewUse(ds, &index);
        if (!use) {
            status = SCM_E_OUTOFMEMORY;
            break;
        }
        use->instr = copy;
        use->slot = read.slot;
        use->component = read.component;
        dfLinkUse(ds, d, index);
        const uint32_t web = dfDef(ds, d)->web;
        if (web != DF_NONE) {
            dfUseAt(ds, index)->nextWebUse = dfWebAt(ds, web)->firstUse;
            dfWebAt(ds, web)->firstUse = index;
        }
    }
    dfSelectRegClassTables(ds, DF_CLASS_GENERAL);
    return status;
}
