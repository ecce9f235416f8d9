// Around scheduling and allocation: long-latency results get their mark and
// the instruction that must wait for them its check; after allocation every
// write of an allocated register without a definition record gets one, with
// its first reader.
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// Option word of the client saying that checks of special-function results
// move on to the next instruction that does not already carry one.
constexpr uint32_t kLongLatencyOption = 10;
// Bit of the instruction's flags word: it already carries a special-function check.
constexpr uint32_t kCarriesSfuCheck = 0x08;
constexpr uint32_t kHwGeneral = 16;
constexpr uint32_t kIndexedHw = 35;

bool isSfu(uint32_t op) {
    return op == EU_RCP || op == EU_RSQ || op == EU_SQRT || op == EU_LOG || op == EU_EXP || op == EU_SIN ||
           op == EU_COS;
}

bool isLongLatency(uint32_t op) {
    return lowerIsSampleOrLoadOpcode(op) || (op & 0xFF7FFFFFu) == EU_REDUU || op == EU_GM_FLUSH || op == EU_GM_REDU ||
           op == EU_SM_REDU || op == EU_SM_RD || isSfu(op);
}

IrInstr* programStart(const ScmDataStruct* ds) {
    const IrProgram* p = ds->program;
    return p && p->funcCount ? p->functions[0].firstIr : nullptr;
}

// The physical register component `component` of an operand reads or writes.
bool physicalOf(ScmDataStruct* ds, uint32_t type, uint32_t reg, uint32_t component, const IrInstr* instr,
                uint32_t* out) {
    // The mapping gives an immediate its value as the number: no register
    // is read there.
    if (type == IR_REG_IMMEDIATE) return false;
    IrOperand o{};
    o.opType = type;
    o.reg = dfSourceComponent(reg, component);
    EuPhysReg phys{};
    const uint32_t mapped = raPhysicalRegister(ds, &o, instr, 1, &phys);
    // The mapping of a predicate selects the predicate class; the caller
    // adds general definitions and counts them.
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    if (!mapped || phys.bank != 0) return false;
    *out = phys.number;
    return true;
}

// The first read of physical register `reg` after `from`: reader, slot and
// component.
bool firstReader(ScmDataStruct* ds, IrInstr* from, uint32_t reg, DfUse* use) {
    for (IrInstr* r = from->next; r; r = r->next) {
        for (uint32_t k = 0; k < irSourceCount(r->opcode) && k < 3; ++k) {
            const IrOperand& o = r->src[k];
            const uint32_t count = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
            for (uint32_t l = 0; l < count; ++l) {
                uint32_t phys = 0;
                if (physicalOf(ds, o.opType, o.reg, l, r, &phys) && phys == reg) {
                    *use = DfUse{r, DF_NONE, DF_NONE, k, uint8_t(l)};
                    return true;
                }
            }
        }
        if ((dfIsStore(r->opcode) && r->dstType != IR_REG_VOID) || r->dstType == kIndexedHw)
            for (uint32_t l = 0; l <= irWriteMaskCode(r); ++l) {
                uint32_t phys = 0;
                if (physicalOf(ds, r->dstType, r->dstReg, l, r, &phys) && phys == reg) {
                    *use = DfUse{r, DF_NONE, DF_NONE, 3, uint8_t(l)};
                    return true;
                }
            }
    }
    return false;
}

// Live-definition vectors sized for the old count are widened to the new one.
int32_t widenLiveVectors(ScmDataStruct* ds, uint32_t before, uint32_t after) {
    const uint32_t oldWords = (before + 31) / 32, newWords = (after + 31) / 32;
    if (oldWords == newWords) return SCM_OK;
    for (IrInstr* i = programStart(ds); i; i = i->next) {
        if (!i->liveDefs) continue;
        void* mem = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(newWords) * 4, &mem))) return SCM_E_OUTOFMEMORY;
        std::memset(mem, 0, uint64_t(newWords) * 4);
        std::memcpy(mem, i->liveDefs, uint64_t(oldWords) * 4);
        irFree(ds->context, i->liveDefs);
        i->liveDefs = static_cast<uint32_t*>(mem);
    }
    return SCM_OK;
}

}  // namespace

uint32_t lowerIsSampleOrLoadOpcode(uint32_t op) {
    switch (op) {
    case EU_SAMP:
    case EU_SAMP_B:
    case EU_SAMP_L:
    case EU_SAMP_LZ:
    case EU_SAMP_LD:
    case EU_SAMP_LD_LZ:
    case EU_SAMP_LD2DMS:
    case EU_SAMP_FTH:
    case EU_SAMP_FTH_L:
    case EU_SAMP_GTH:
    case EU_SAMP_GTH_SPO:
    case EU_SAMP_LOD:
    case EU_SAMPLE_C:
    case EU_SAMPLE_C_LZ:
    case EU_SAMPLE_C_B:
    case EU_SAMPLE_C_L:
    case EU_PM_RD:
    case EU_GM_LD: return 1;
    default: return (op & 0xFF7FFFFFu) == EU_LDU ? 1 : 0;
    }
}

int32_t lowerMarkLongLatencyOps(ScmDataStruct* ds) {
    const bool moveSfuChecks = ds->context && ds->context->optionValues[kLongLatencyOption] != 0;
    for (IrInstr* l = programStart(ds); l; l = l->next) {
        if (!isLongLatency(l->opcode)) continue;
        l->suffixFlags[0] |= IR_LONG_LATENCY;
        IrInstr* c = l->next;
        while (c && c->opcode == EU_ILD) c = c->next;
        if (!c) break;
        if (!moveSfuChecks) {
            c->branchMark |= IR_CHECK;
            continue;
        }
        while (c && (c->dstResultMod & kCarriesSfuCheck)) c = c->next;
        if (!c) break;
        c->branchMark |= IR_CHECK;
        if (isSfu(l->opcode)) c->dstResultMod |= kCarriesSfuCheck;
    }
    return SCM_OK;
}

int32_t lowerRecordAllocatedDefs(ScmDataStruct* ds) {
    if (!ds->program) return SCM_OK;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t before = dfDefCount(ds);
    for (IrInstr* i = programStart(ds); i; i = i->next) {
        if (i->dstType != kHwGeneral || dfFindDef(ds, i->dstReg, i) != DF_NONE) continue;
        DfDefinition* d = dfSpareDef(ds);
        if (!d) return SCM_E_OUTOFMEMORY;
        d->reg = i->dstReg;
        d->instr = i;
        d->web = d->nextInBucket = d->nextInWeb = d->firstUse = DF_NONE;
        if (!dfAddDef(ds)) return SCM_E_OUTOFMEMORY;
        const uint32_t def = dfDefCount(ds) - 1;
        DfUse found{};
        if (!firstReader(ds, i, i->dstReg, &found)) continue;
        uint32_t index = 0;
        DfUse* use = dfNewUse(ds, &index);
        if (!use) return SCM_E_OUTOFMEMORY;
        *use = found;
        dfDef(ds, def)->firstUse = index;
    }
    return widenLiveVectors(ds, before, dfDefCount(ds));
}
