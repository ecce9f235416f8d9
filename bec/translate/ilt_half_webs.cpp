// Half-precision webs the register allocator keeps at full precision: their
// conversions at uses become plain moves, and their half-precision
// definitions become full-precision ones.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_types.h"
#include "bec/opt/df_framework.h"
#include "bec/translate/ilt_translate.h"

namespace {

bool realInstr(const IrInstr* i) { return i && i != DF_NO_INSTR && i != DF_END_OF_PROGRAM; }

}  // namespace

void iltPromoteHalfWeb(ScmDataStruct* ds, uint32_t web, uint32_t) {
    if (web >= dfWebCount(ds)) return;
    const DfWeb* w = dfWebAt(ds, web);
    const uint32_t uses = dfUseCount(ds), defs = dfDefCount(ds);
    // The chains are walked at most once around: a table that links back
    // into itself cannot hold the walk.
    uint32_t steps = 0;
    for (uint32_t u = w->firstUse; u < uses && steps++ < uses; u = dfUseAt(ds, u)->nextWebUse) {
        IrInstr* i = dfUseAt(ds, u)->instr;
        if (realInstr(i) && i->opcode == EU_FNCVT) i->opcode = EU_MOV;
    }
    steps = 0;
    for (uint32_t d = w->firstDef; d < defs && steps++ < defs; d = dfDef(ds, d)->nextInWeb) {
        const DfDefinition* def = dfDef(ds, d);
        IrInstr* i = def->instr;
        if (!realInstr(i) || def->firstUse >= uses) continue;
        if (i->opcode != EU_MOVIMM && i->opcode != EU_FMOV && i->opcode != EU_MOV) continue;
        const DfUse* use = dfUseAt(ds, def->firstUse);
        if (!realInstr(use->instr) || !dfCheckDefUses(ds, use->instr, use->slot)) continue;
        if (i->opcode == EU_MOVIMM) {
            i->src[0].reg = irHalfToFloat(i->src[0].reg);
        } else if (i->src[0].opFlags2 & 0x04) {
            i->opcode = EU_FNCVT;
            i->counterOp = 1;
            i->counterInc = 0;
            i->lpcSel = 0;
        }
    }
}
