// Live sets over definitions, per block of every function, and the two
// whole-program analysis steps that the pipeline, the allocators and the
// scheduler call. A definition is live where a read it reaches lies ahead
// without a redefinition in between.
#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint8_t kProgRebuild = 0x20;
constexpr uint8_t kFuncNoKill = 0x02;          // function flags: its definitions kill nothing
constexpr uint8_t kFuncHullInputsHeld = 0x40;  // second function flags
constexpr uint32_t kHullShader = 0xFFFC;
constexpr uint8_t kTableInput = 0x20;  // destination flags: writes through a hull input table
// Repeat counts beyond a register's components come only from broken input;
// they must not make the walk long.
constexpr uint32_t kMaxComponent = 15;

struct Live {
    ScmDataStruct* ds;
    uint32_t cls;
    uint32_t* a;
    uint32_t* b;
    const IrFunction* f;
    const IrBlock* blk;

    void setDef(uint32_t d) const {
        dfSetBit(b, d);
        dfClearBit(a, d);
    }
    void setUsed(uint32_t d) const {
        dfSetBit(a, d);
        dfSetBit(b, d);
    }
    // Every definition that reaches a read of `reg` by `instr`.
    void markReads(uint32_t reg, const IrInstr* instr) const {
        uint32_t d = DF_NONE, u = DF_NONE;
        for (uint32_t found = dfFindUse(ds, reg, instr, &d, &u); found; found = dfNextUse(ds, reg, instr, &d, &u))
            setUsed(d);
    }
    // `d` and every other definition of its register.
    void killAll(uint32_t d) const {
        const uint32_t reg = dfDef(ds, d)->reg;
        setDef(d);
        uint32_t cursor = DF_NONE;
        for (uint32_t e = dfNextDefOfReg(ds, reg, &cursor); e != DF_NONE; e = dfNextDefOfReg(ds, reg, &cursor))
            if (!(dfDef(ds, e)->kind & DF_KIND_ARRAY) || reg < DF_ARRAY_FIRST) setDef(e);
    }
};

uint32_t classType(uint32_t cls) {
    return cls == DF_CLASS_PREDICATE ? IR_REG_PREDICATE : cls == DF_CLASS_LINK ? IR_REG_LINK : IR_REG_GENERAL;
}
bool inClass(uint32_t cls, uint32_t type) {
    if (cls == DF_CLASS_GENERAL)
        return type == IR_REG_GENERAL || type == IR_REG_GENERAL_INDEXED || type == IR_REG_RELATIVE ||
               type == IR_REG_CONST_RELATIVE;
    return type == classType(cls);
}

void definitions(const Live& l, IrInstr* i, uint32_t c) {
    const bool ordinary = i->dstType == classType(l.cls) && (i->opcode & 4) && !dfIsStore(i->opcode);
    const bool noKill = l.cls != DF_CLASS_PREDICATE && (l.f->flags & kFuncNoKill);
    if (ordinary && c <= irWriteMaskCode(i) && !noKill) {
        const uint32_t reg = dfDestComponent(i->dstReg, c);
        if (reg >= DF_HULL_INPUT_FIRST && reg < DF_ARRAY_FIRST && ((l.f->flags2 & kFuncHullInputsHeld) || l.blk->hold))
            return;
        const uint32_t d = dfFindDef(l.ds, reg, i);
        if (d == DF_NONE) return;
        if (!dfIsGuarded(i))
            l.killAll(d);
        else
            l.setDef(d);
        return;
    }
    if (l.cls != DF_CLASS_GENERAL) return;
    if (i->dstType == IR_REG_RELATIVE) {
        const uint32_t d = dfFindDef(l.ds, DF_ARRAY_FIRST + DF_ARRAY_STRIDE * i->dstIndexReg, i);
        if (d != DF_NONE && (dfDef(l.ds, d)->kind & DF_KIND_ARRAY) && (dfDef(l.ds, d)->groupFlags & DF_GROUP_COMPLETE))
            l.killAll(d);
        if (i->dstIndexType != IR_REG_LOOP_COUNTER) l.markReads(i->dstReg, i);
    } else if (i->dstType == IR_REG_GENERAL_INDEXED) {
        const bool endsInIfAny = l.blk->lastIr && l.blk->lastIr->opcode == EU_IFANY;
        if (!endsInIfAny && !l.blk->hold) {
            const auto complete = [&](uint32_t reg) {
                const uint32_t d = dfFindDef(l.ds, reg, i);
                if (d != DF_NONE && (dfDef(l.ds, d)->groupFlags & DF_GROUP_COMPLETE)) l.killAll(d);
            };
            if (scmShaderType(l.ds->versionToken) == kHullShader && (i->dstFlags & kTableInput)) {
                const IrProgram* p = l.ds->program;
                const IrHullInputTable& t = p->hullInputs[(i->dstFlags >> 6) & 1];
                const uint32_t comp = (i->dstFlags >> 1) & 3;
                for (uint32_t s = 0; s <= p->lastHullInputSlot && s < IR_HULL_INPUT_SLOTS; ++s)
                    if (dfHullInputCarried(t, s, comp)) complete(DF_HULL_INPUT_FIRST + 4 * s + comp);
            } else {
                const ScmSlotTable& in = l.ds->inputSlots;
                for (uint32_t s = in.firstSlot; s <= in.lastSlot && s < SCM_SLOTS; ++s)
                    for (uint32_t j = 0; j < 4; ++j) complete(DF_INPUT_FIRST + 4 * s + j);
            }
        }
        l.markReads(i->dstReg, i);
    }
}

void uses(const Live& l, IrInstr* i, uint32_t c) {
    for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
        const IrOperand& o = i->src[s];
        if (!inClass(l.cls, o.opType)) continue;
        if (irOperandCount(o) - 1 < c || (c > 0 && (o.elemFlags & IR_NO_REPEAT))) continue;
        if (o.opType == classType(l.cls)) {
            l.markReads(dfSourceComponent(o.reg, c), i);
        } else if (o.opType == IR_REG_RELATIVE) {
            if (o.indexType != IR_REG_LOOP_COUNTER) l.markReads(o.reg, i);
            l.markReads(DF_ARRAY_FIRST + DF_ARRAY_STRIDE * o.indexReg, i);
        } else if (o.opType == IR_REG_CONST_RELATIVE) {
            l.markReads(o.reg, i);
        } else {
            if (o.indexType != IR_REG_LOOP_COUNTER) l.markReads(o.reg, i);
            if (o.elemFlags & IR_INPUT_TABLE_READ) {
                const IrHullInputTable& t = l.ds->program->hullInputs[(o.elemFlags >> 7) & 1];
                for (uint32_t j = 0; j < IR_HULL_INPUT_SLOTS; ++j)
                    if (dfHullInputCarried(t, j, o.chanSel & 3))
                        l.markReads(DF_HULL_INPUT_FIRST + (o.chanSel & 3) + 4 * j, i);
            }
        }
    }
    if (l.cls == DF_CLASS_GENERAL) {
        if (dfIsStore(i->opcode) && i->dstType != IR_REG_VOID) l.markReads(dfSourceComponent(i->dstReg, c), i);
        if (irSourceCount(i->opcode) > 0 && i->src[0].opType == IR_REG_GENERAL_INDEXED) {
            uint32_t slot = 0;
            while (irNextFlaggedInputSlot(&l.ds->inputSlots, &slot)) {
                l.markReads(DF_SPECIAL_FIRST + 4 * slot + c, i);
                ++slot;
            }
        }
    } else if (l.cls == DF_CLASS_PREDICATE && dfIsGuarded(i)) {
        l.markReads(i->pred[IR_RESOLVED_PRED].reg, i);
    }
}

void instrStep(const Live& l, IrInstr* i) {
    uint32_t high = i->opcode == EU_EMITCLR ? 3 : i->repeat;
    if (high > kMaxComponent) high = kMaxComponent;
    for (uint32_t c = high + 1; c-- > 0;) {
        definitions(l, i, c);
        uses(l, i, c);
    }
}

}  // namespace

int32_t dfComputeLiveSets(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    const uint32_t defs = dfDefCount(ds);
    const uint32_t words = (defs + 31) / 32;
    if (words == 0 || p->funcCount == 0) return SCM_OK;
    int32_t s = dfOrderFunctions(ds, false);
    if (scmFailed(s)) return s;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        if (!f.blocks || !f.firstIr) continue;
        if (scmFailed(s = dfPrepareFlowRecord(ds, fi, DF_WALK_PREORDER, words))) return s;
        const DfFlowRecord& fr = *f.flow;
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            const DfBlockEntry& be = fr.entries[e];
            const IrBlock& blk = f.blocks[be.block];
            const Live l{ds, p->regClassCurrent, be.a, be.b, &f, &blk};
            for (IrInstr* i = blk.lastIr; i; i = i == blk.firstIr ? nullptr : i->prev) instrStep(l, i);
        }
    }
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(words) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    std::memset(mem, 0, uint64_t(words) * 4);
    s = dfSolveBackward(ds, p->funcOrder, p->funcCount, defs, static_cast<uint32_t*>(mem), DF_PROBLEM_UNION);
    irFree(ds->context, mem);
    return s;
}

int32_t dfAnalyzeClass0(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfResetChains(ds);
    int32_t s = dfBuildChains(ds);
    if (s == SCM_OK && dfWebCount(ds) > 0) s = dfComputeLiveSets(ds);
    if (scmFailed(s)) dfFreeLiveSets(ds);
    return s;
}

namespace {

int32_t buildInsideAnalysis(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    p->structFlags |= kProgRebuild;
    const int32_t s = dfBuildChains(ds);
    p->structFlags &= uint8_t(~kProgRebuild);
    return s;
}

}  // namespace

int32_t dfAnalyzeAllClasses(ScmDataStruct* ds) {
    if (!ds->program) return SCM_OK;
    int32_t s = SCM_OK;
    for (uint32_t cls : {DF_CLASS_PREDICATE, DF_CLASS_LINK}) {
        dfSelectRegClass(ds, cls);
        dfFreeChains(ds);
        dfResetChains(ds);
        dfFreeLiveSets(ds);
        if (scmFailed(s = buildInsideAnalysis(ds))) break;
    }
    if (s == SCM_OK) {
        dfSelectRegClass(ds, DF_CLASS_GENERAL);
        dfResetChains(ds);
        s = buildInsideAnalysis(ds);
        if (s == SCM_OK && dfWebCount(ds) > 0) s = dfComputeLiveSets(ds);
    }
    if (scmFailed(s)) dfFreeLiveSets(ds);
    return s;
}
