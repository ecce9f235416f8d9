// Emit splitting: an EMIT whose components come from several instructions,
// each read only by the EMIT, becomes one EMIT per producer covering that
// producer's components, so that each producer can later write the output
// itself. A vertex shader's position stays one EMIT: the rebuild for user
// clip planes measures the whole position where it is exported.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_raw_emit.h"

namespace {

constexpr uint8_t kNoPairing = 0x04;  // translation flags (flagsA[2])
constexpr uint32_t kComponents = 4;

bool isFloatAlu(uint32_t op) { return irOpMajorInRange(op, EU_FADD, EU_FCMP) && op != EU_FMAC; }
bool isIntegerAlu(uint32_t op) {
    return (irOpMajorInRange(op, EU_IMUL, EU_AND) && op != EU_IMUL && op != EU_IMAC && op != EU_IMAC24) ||
           irOpMajorInRange(op, EU_OR, EU_DLDEXP) || (irOpMajorInRange(op, EU_IMULI, EU_LPCMPI) && op != EU_IMULI);
}
bool isImmediateMove(uint32_t op) { return op == EU_MOVIMM || op == EU_ENUM || op == EU_MOVCIMM; }
bool isThreeSource(uint32_t op) { return op == EU_SEL || op == EU_BFE || op == EU_FMAD || op == EU_FMA; }

// The producers whose result a unit can take over: the single-precision and
// integer ALU, moves and conversions; never the accumulating or double forms.
bool producerKind(uint32_t op) {
    return isThreeSource(op) || isFloatAlu(op) || op == EU_FRC || op == EU_FMOV || isIntegerAlu(op) ||
           irOpMajorInRange(op, EU_DEALI, EU_BFMSK_OWI) || isImmediateMove(op) ||
           (irOpMajorInRange(op, EU_ROUND, EU_SGX) && op != EU_FREXP) || op == EU_DPTFP || op == EU_DPTFX ||
           irIsBranchMajor(op);
}

bool refusedType(uint32_t t) { return t == 1 || t == 15 || t == 20 || t == 22 || t == 35; }

bool producerFits(const IrInstr* p) {
    const uint32_t op = p->opcode;
    if (!producerKind(op) || (p->flagsA[2] & kNoPairing)) return false;
    if (!isImmediateMove(op) && refusedType(p->src[0].opType)) return false;
    const bool readsSrc1 =
        isThreeSource(op) || isFloatAlu(op) || isIntegerAlu(op) || irOpMajorInRange(op, EU_BI, EU_IFALLI);
    if (readsSrc1 && refusedType(p->src[1].opType)) return false;
    if (isThreeSource(op) && refusedType(p->src[2].opType)) return false;
    return p->dstType != 1 && p->dstType != 20 && p->dstType != 35;
}

// Component c of the four-component register that `reg` lies in, counted
// from `reg` and wrapping inside it.
uint32_t component(uint32_t reg, uint32_t c) { return (reg & ~3u) | ((reg + c) & 3u); }

// The one instruction that produces component c of the EMIT's source and is
// read by nothing else, or null.
IrInstr* soleProducer(ScmDataStruct* ds, IrInstr* e, uint32_t reg) {
    uint32_t def = DF_NONE, use = DF_NONE;
    if (!dfFindUse(ds, reg, e, &def, &use)) return nullptr;
    uint32_t other = def, otherUse = use;
    if (dfNextUse(ds, reg, e, &other, &otherUse)) return nullptr;
    const DfDefinition* d = dfDef(ds, def);
    IrInstr* p = d->instr;
    if (!p || p == DF_NO_INSTR || d->firstUse == DF_NONE || dfUseAt(ds, d->firstUse)->nextUse != DF_NONE)
        return nullptr;
    const uint32_t last = p->repeat < irWriteMaskCode(p) ? p->repeat : irWriteMaskCode(p);
    for (uint32_t i = 0; i <= last; ++i) {
        const uint32_t pd = dfFindDef(ds, p->dstReg + i, p);
        if (pd == DF_NONE) continue;
        for (uint32_t u = dfDef(ds, pd)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            if (dfUseAt(ds, u)->instr != e) return nullptr;
    }
    return producerFits(p) ? p : nullptr;
}

constexpr uint32_t kSemPosition = 0, kSemGlPosition = 33;

bool vertexPosition(const ScmDataStruct* ds, uint32_t slot) {
    if (scmShaderType(ds->versionToken) != SCM_TYPE_VERTEX || slot >= SCM_SLOTS) return false;
    for (const ScmSlotEntry& e : ds->outputSlots.slots[slot])
        if ((e.flags & (SCM_SLOT_USED | 0x08)) && (e.semantic == kSemPosition || e.semantic == kSemGlPosition))
            return true;
    return false;
}

void splitEmit(ScmDataStruct* ds, uint32_t func, IrBlock& b, IrInstr* e) {
    const uint32_t n = irOperandCount(e->src[0]) - 1, reg = e->src[0].reg;
    if (n >= kComponents || vertexPosition(ds, e->subOp & 0xFFFF)) return;
    IrInstr* producers[kComponents] = {};
    bool allSame = true;
    for (uint32_t c = 0; c <= n; ++c) {
        producers[c] = soleProducer(ds, e, component(reg, c));
        if (!producers[c]) return;
        allSame &= c == 0 || producers[c] == producers[c - 1];
    }
    if (allSame) return;
    const uint32_t slot = e->subOp & 0xFFFF, first = e->subOp >> 16;
    IrInstr* lastCopy = nullptr;
    for (uint32_t k = 0; k <= n; ++k) {
        IrInstr* q = producers[k];
        bool seen = false;
        for (uint32_t j = 0; j < k; ++j) seen |= producers[j] == q;
        if (seen) continue;
        // The copy covers the components this producer gives from k on; a
        // producer that writes more than the EMIT read must not reach
        // output components the EMIT never wrote.
        uint32_t run = 1;
        while (k + run <= n && producers[k + run] == q) ++run;
        const uint32_t count = q->repeat + 1 < run ? q->repeat + 1 : run;
        IrInstr* copy = e;
        if (scmFailed(irInsertInstrInBlock(&copy, ds, nullptr, 1))) {
            lowerMarkFailure(ds->program, SCM_E_OUTOFMEMORY);
            return;
        }
        irCopyInstr(e, copy);
        iltSetEndFlag(copy, false);
        copy->subOp = slot | (first + k) << 16;
        copy->repeat = count - 1;
        copy->src[0].reg = component(reg, k);
        copy->src[0].elemFlags = uint8_t((copy->src[0].elemFlags & ~0x3C) | ((count - 1) & 0xF) << 2);
        lastCopy = copy;
    }
    if (lastCopy && iltHasEndFlag(e)) iltSetEndFlag(lastCopy, true);
    irRemoveInstr(ds, func, &b, e);
}

}  // namespace

int32_t optSplitEmits(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    int32_t s = dfResetChains(ds);
    if (!scmFailed(s)) s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (blk.dead) continue;
            for (IrInstr* i = blk.firstIr; i;) {
                IrInstr* next = i == blk.lastIr ? nullptr : i->next;
                if (i->opcode == EU_EMIT) splitEmit(ds, f, blk, i);
                i = next;
            }
        }
    }
    if (!scmFailed(s) && p->lowerOutOfMemory) s = lowerPassStatus(p);
    return s;
}
