// Copy propagation. The block routine walks a block with a table of the
// copies known so far: a read of a copy's destination takes the copy's
// source when every component the read covers comes from the same copy
// shape; a write kills the copies from or into what it writes. The global
// pass first rewrites every block on its own, then again from the copies
// available on entry, found by a forward must-problem of the data-flow
// framework (problem kind 1) over the program's functions.
#include "bec/opt/opt_copy_propagation.h"

#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kTableGrowth = 32;
constexpr uint32_t kMaxComponents = 16;  // beyond any register: broken input
constexpr uint8_t kNoPairing = 0x04;     // translation flags (flagsA[2])
constexpr uint8_t kFromTranslation = 0x20;
constexpr uint8_t kTableInput = 0x20;  // destination flags: an input-table access
constexpr uint8_t kIrChanged = 0x80;
constexpr uint32_t kCcLast = DF_CC_FIRST + 16;
constexpr uint32_t kHullInputsClient = 0x40001;
constexpr uint32_t kSpecialInputOption = 11;  // ScmContext::optionValues

bool isCcPredicate(uint32_t type, uint32_t reg) {
    return type == IR_REG_PREDICATE && reg >= DF_CC_FIRST && reg <= kCcLast;
}
bool isIndexedType(uint32_t t) { return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE; }
bool isGuardedAtAll(const IrInstr* i) {
    return i->pred[0].enabled || i->pred[1].enabled || i->pred[2].enabled || dfIsGuarded(i);
}
uint32_t selectorOf(const IrOperand& o) { return (o.elemFlags >> 2) & 0xF; }
void setSelector(IrOperand& o, uint32_t n) { o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | (n & 0xF) << 2); }

bool isEmit(uint32_t op) { return irOpInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }
bool isSfu(uint32_t op) { return irOpInRange(op, EU_RCP, EU_COS); }
bool isFloatAlu(uint32_t op) { return irOpInRange(op, EU_FADD, EU_FCMP); }
bool isDoubleAlu(uint32_t op) { return irOpInRange(op, EU_DADD, EU_DCMP) && op != EU_BFE; }
bool isIntAlu(uint32_t op) { return irOpInRange(op, EU_IMUL, EU_AND) || irOpInRange(op, EU_OR, EU_DLDEXP); }
bool isMad(uint32_t op) { return irOpInRange(op, EU_FMAD, EU_DFMA); }

bool isMemoryOrSampler(uint32_t op) {
    switch (op) {
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_GM_REDU:
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_FLUSH:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_SM_REDU: return true;
    default: return irIsSampleWord(op);
    }
}

// Instructions whose operand may read one value in every component.
bool broadcastAllowed(uint32_t op) {
    return !(irOpInRange(op, EU_ILD, EU_ILD_SGV) || isMemoryOrSampler(op) || isEmit(op) || isSfu(op));
}

bool negatesSlot(const IrInstr* i, uint32_t slot) {
    const uint32_t op = i->opcode;
    if (op == EU_FXTFP) return (i->branchMark & IR_SIGNED) && slot == 0;
    if (slot == 0)
        return op == EU_SEL || op == EU_BFE || isMad(op) || isFloatAlu(op) || isDoubleAlu(op) || isIntAlu(op) ||
               op == EU_FRC || op == EU_FMOV || irOpInRange(op, EU_ROUND, EU_UNPACK) ||
               irOpInRange(op, EU_DROUND, EU_FXTDP) || irOpInRange(op, EU_IMULI, EU_LPCMPI) ||
               irOpInRange(op, EU_DEALI, EU_BFMSK_OWI) || irIsBranchWord(op) || isSfu(op);
    if (slot == 1)
        return isFloatAlu(op) || isDoubleAlu(op) || isIntAlu(op) || op == EU_BI || op == EU_BLI || op == EU_IFANYI ||
               op == EU_IFALLI;
    return op == EU_SEL || op == EU_BFE || isMad(op);
}

// Float instructions that take a negated float copy.
bool takesNegatedFloat(uint32_t op) {
    if (isFloatAlu(op) || irOpInRange(op, EU_FRC, EU_FPTFX) || isSfu(op) || op == EU_FPTFXCC || op == EU_FPTDP ||
        irOpInRange(op, EU_FMAD, EU_FMA))
        return true;
    return irIsSampleWord(op) && (op == EU_SAMP_LD || op == EU_SAMP_LD_LZ || op == EU_SAMP_LD2DMS);
}

OptCopyTable& table(ScmDataStruct* ds, uint32_t local) {
    return local ? ds->program->copyLocal : ds->program->copyGlobal;
}

void unlinkDead(OptCopyTable& t, uint32_t* head, bool bySrc) {
    uint32_t* link = head;
    while (*link != DF_NONE) {
        OptCopyEntry& e = t.entries[*link];
        uint32_t& next = bySrc ? e.nextBySrc : e.nextByDst;
        if (!e.valid)
            *link = next;
        else
            link = &next;
    }
}

}  // namespace

uint32_t optLastWrittenComponent(const IrInstr* i) {
    const uint32_t last = irWriteMaskCode(i) > i->repeat ? irWriteMaskCode(i) : i->repeat;
    return last < kMaxComponents ? last : kMaxComponents - 1;
}

bool optIsMoveForm(const IrInstr* i) {
    const IrOperand& s = i->src[0];
    if (i->opcode == EU_FMOV) {
        if (i->dstType == IR_REG_LINK || s.opType == IR_REG_LINK || i->dstWord) return false;
    } else if (i->opcode == EU_MOV) {
        if (i->dstType == IR_REG_LINK || s.opType == IR_REG_LINK) return false;
        if (i->dstType == IR_REG_PREDICATE && (s.opType != IR_REG_PREDICATE || (s.mods & 1))) return false;
    } else {
        return false;
    }
    return !((s.mods & 1) && i->dstReg == s.reg);
}

bool optIsLocalCopyCandidate(const IrInstr* i) {
    const IrOperand& s = i->src[0];
    if (!optIsMoveForm(i)) return false;
    if (isIndexedType(i->dstType) || isIndexedType(s.opType) || s.opType == IR_REG_CONST_RELATIVE) return false;
    if (i->dstResultMod || isGuardedAtAll(i)) return false;
    if (isCcPredicate(s.opType, s.reg)) return false;
    return !(i->flagsA[2] & kFromTranslation);
}

bool optIsGlobalCopyCandidate(const IrInstr* i) {
    return optIsLocalCopyCandidate(i) && !(i->src[0].mods & 1) && i->dstReg < DF_INPUT_FIRST;
}

uint32_t optCopySourceOf(const IrInstr* copy, uint32_t k) {
    const IrOperand& s = copy->src[0];
    const bool perComponent = s.opType == IR_REG_GENERAL || s.opType == IR_REG_BANK_CONST || s.opType == IR_REG_CONST;
    return (s.elemFlags & IR_NO_REPEAT) || !perComponent ? s.reg : dfSourceComponent(s.reg, k);
}

void optCopyTableFree(ScmDataStruct* ds, uint32_t local) {
    OptCopyTable& t = table(ds, local);
    irFree(ds->context, t.entries);
    t = OptCopyTable{};
}

int32_t optCopyTableReset(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t local, uint32_t seeded) {
    optCopyTableFree(ds, local);
    OptCopyTable& t = table(ds, local);
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(kTableGrowth) * sizeof(OptCopyEntry), &mem))) return SCM_E_OUTOFMEMORY;
    t.entries = static_cast<OptCopyEntry*>(mem);
    t.capacity = kTableGrowth;
    t.count = 0;
    std::memset(t.srcHeads, 0xFF, sizeof t.srcHeads);
    std::memset(t.dstHeads, 0xFF, sizeof t.dstHeads);
    if (!seeded || !local) return SCM_OK;
    // Seeding: the global copies available on entry to the block, whose
    // instruction still reads what it read when the sets were built.
    IrProgram* p = ds->program;
    const OptCopyTable& g = p->copyGlobal;
    if (!p->copyBlockSets || !p->copyBlockSets[func] || !g.entries) return SCM_OK;
    const uint32_t w = p->copySetWords;
    const uint32_t* in = p->copyBlockSets[func] + (uint64_t(block) * 3 + 2) * w;
    for (uint32_t n = 0; n < g.count; ++n) {
        if (!dfBit(in, n)) continue;
        const OptCopyEntry e = g.entries[n];
        const IrInstr* c = e.instr;
        const IrOperand& s0 = c->src[0];
        if (!optIsGlobalCopyCandidate(c) || s0.opType != e.srcType || c->dstType != e.dstType) continue;
        bool same = false;
        for (uint32_t k = 0; k <= c->repeat && k < kMaxComponents && !same; ++k)
            same = dfSourceComponent(c->dstReg, k) == e.dst && optCopySourceOf(c, k) == e.src;
        if (!same) continue;
        if (scmFailed(optCopyTableAddInstr(ds, e.instr, 1, 0))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

int32_t optCopyTableAddInstr(ScmDataStruct* ds, IrInstr* instr, uint32_t local, uint32_t numbered) {
    OptCopyTable& t = table(ds, local);
    if (!t.entries) return SCM_OK;
    for (uint32_t k = 0; k <= instr->repeat && k < kMaxComponents; ++k) {
        const uint32_t dst = dfSourceComponent(instr->dstReg, k);
        const uint32_t src = optCopySourceOf(instr, k);
        if (optCopyTableIndex(ds, dst, instr->dstType, src, instr->src[0].opType, local) != DF_NONE) continue;
        if (t.count == t.capacity &&
            scmFailed(irGrowArray(ds->context, &t.entries, &t.capacity, kTableGrowth, sizeof(OptCopyEntry))))
            return SCM_E_OUTOFMEMORY;
        const uint32_t n = t.count++;
        t.entries[n] =
            OptCopyEntry{dst,     src, instr->dstType, instr->src[0].opType,   DF_NONE,
                         DF_NONE, 1,   numbered,       instr->src[0].mods & 1, instr->opcode == EU_FMOV ? 1u : 0u,
                         instr};
        // Appended at the tail of both chains.
        uint32_t* link = &t.srcHeads[src % OPT_COPY_CHAINS];
        while (*link != DF_NONE) link = &t.entries[*link].nextBySrc;
        *link = n;
        link = &t.dstHeads[dst % OPT_COPY_CHAINS];
        while (*link != DF_NONE) link = &t.entries[*link].nextByDst;
        *link = n;
    }
    return SCM_OK;
}

uint32_t optCopyLookup(ScmDataStruct* ds, uint32_t reg, uint32_t type) {
    OptCopyTable& t = ds->program->copyLocal;
    if (!t.entries) return DF_NONE;
    uint32_t* head = &t.dstHeads[reg % OPT_COPY_CHAINS];
    unlinkDead(t, head, false);
    for (uint32_t n = *head; n != DF_NONE; n = t.entries[n].nextByDst)
        if (t.entries[n].dst == reg && t.entries[n].dstType == type) return n;
    return DF_NONE;
}

uint32_t optCopyTableIndex(ScmDataStruct* ds, uint32_t dst, uint32_t type, uint32_t src, uint32_t srcType,
                           uint32_t local) {
    const OptCopyTable& t = table(ds, local);
    if (!t.entries) return DF_NONE;
    for (uint32_t n = t.dstHeads[dst % OPT_COPY_CHAINS]; n != DF_NONE; n = t.entries[n].nextByDst) {
        const OptCopyEntry& e = t.entries[n];
        if (e.valid && e.dst == dst && e.dstType == type && e.src == src && e.srcType == srcType) return n;
    }
    return DF_NONE;
}

void optCopyKillReg(ScmDataStruct* ds, uint32_t reg, uint32_t type, uint32_t* kill, uint32_t mark, uint32_t local) {
    OptCopyTable& t = table(ds, local);
    if (!t.entries) return;
    auto hit = [&](uint32_t n) {
        OptCopyEntry& e = t.entries[n];
        if (!e.valid) return;
        if (mark)
            dfSetBit(kill, n);
        else
            e.valid = 0;
    };
    for (uint32_t n = t.dstHeads[reg % OPT_COPY_CHAINS]; n != DF_NONE; n = t.entries[n].nextByDst)
        if (t.entries[n].dst == reg && t.entries[n].dstType == type) hit(n);
    for (uint32_t n = t.srcHeads[reg % OPT_COPY_CHAINS]; n != DF_NONE; n = t.entries[n].nextBySrc)
        if (t.entries[n].src == reg && t.entries[n].srcType == type) hit(n);
    if (!mark) {
        unlinkDead(t, &t.dstHeads[reg % OPT_COPY_CHAINS], false);
        unlinkDead(t, &t.srcHeads[reg % OPT_COPY_CHAINS], true);
    }
}

void optCopyKillWrites(ScmDataStruct* ds, const IrInstr* i) {
    if (!(i->opcode & 4) || i->dstType == IR_REG_VOID) return;
    OptCopyTable& t = ds->program->copyLocal;
    if (isIndexedType(i->dstType)) {
        // A write through an index may land on any register of its range:
        // no copy survives it.
        for (uint32_t n = 0; n < t.count; ++n) t.entries[n].valid = 0;
        return;
    }
    // Every component written, also past the repeat count (a sampler writes
    // its whole mask with repeat 0).
    for (uint32_t k = 0; k <= optLastWrittenComponent(i); ++k)
        optCopyKillReg(ds, dfSourceComponent(i->dstReg, k), i->dstType, nullptr, 0, 1);
}

namespace {

// The four-component check of EMITCLR: 1 allowed, 0 refused, -1 stop.
int32_t emitClearComponents(ScmDataStruct* ds, const IrOperand& o, const OptCopyEntry& e) {
    if (e.srcType == IR_REG_CONST || (e.src & 3) != (o.reg & 3)) return -1;
    const OptCopyTable& t = ds->program->copyLocal;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t reg = (o.reg & ~3u) | ((o.reg + c) & 3);
        const uint32_t n = optCopyLookup(ds, reg, o.opType);
        if (n == DF_NONE) return 0;
        const OptCopyEntry& ec = t.entries[n];
        if (ec.srcType != o.opType || ec.src != ((e.src & ~3u) | ((e.src + c) & 3))) return 0;
    }
    return 1;
}

}  // namespace

uint32_t optCopyOperandComponents(ScmDataStruct* ds, const IrInstr* i, const IrOperand& o, const OptCopyEntry& e,
                                  uint32_t* broadcast) {
    *broadcast = 0;
    const uint32_t sel = selectorOf(o);
    if (i->repeat == 0 || sel == 0) return 1;
    const OptCopyTable& t = ds->program->copyLocal;
    bool allSame = true, allConsecutive = true;
    for (uint32_t k = 1; k <= i->repeat && k <= sel && k < kMaxComponents; ++k) {
        const uint32_t n = optCopyLookup(ds, dfSourceComponent(o.reg, k), o.opType);
        if (n == DF_NONE) return 0;
        const OptCopyEntry& ek = t.entries[n];
        if (ek.srcType != e.srcType) return 0;
        allSame = allSame && ek.src == e.src;
        allConsecutive = allConsecutive && ek.src == dfSourceComponent(e.src, k);
    }
    if (e.srcType == IR_REG_GENERAL) {
        if (!allSame && !allConsecutive) return 0;
        *broadcast = allSame && !allConsecutive ? 1 : 0;
    } else if (e.srcType == IR_REG_IMMEDIATE) {
        if (!allSame || isMemoryOrSampler(i->opcode)) return 0;
        *broadcast = 1;
    } else if (!allConsecutive) {
        return 0;
    }
    return !*broadcast || broadcastAllowed(i->opcode);
}

// 1 allowed; 0 refused (the slot is skipped); *stop ends the instruction.
uint32_t optCopyCanPropagate(ScmDataStruct* ds, IrInstr* i, uint32_t slot, uint32_t entry, uint32_t* stop,
                             uint32_t* broadcast) {
    const OptCopyTable& t = ds->program->copyLocal;
    const OptCopyEntry e = t.entries[entry];
    const uint32_t s = e.src, ty = e.srcType, n = e.negated;
    const bool noPairing = i->flagsA[2] & kNoPairing;
    *stop = 0;
    *broadcast = 0;
    if (ty < IR_REG_RELATIVE || ty > IR_REG_CONST_RELATIVE) {
        if (noPairing && ty == IR_REG_GENERAL &&
            ((s & 1) || irOpInRange(s, DF_SPECIAL_FIRST, DF_INPUT_FIRST - 1) || s > DF_ARRAY_FIRST))
            return 0;
    } else if (noPairing || i->opcode == EU_BFE) {
        return 0;
    }
    const bool plainType = ty == IR_REG_GENERAL || ty == IR_REG_GENERAL_INDEXED || ty == IR_REG_HW_GENERAL ||
                           ty == IR_REG_RELATIVE || ty == 35;
    if ((!plainType || n) && slot == 4) return *stop = 1, 0;
    if (n) {
        if (slot > 2 || !negatesSlot(i, slot)) return *stop = 1, 0;
    }
    if (slot >= 3) return 1;
    // The address and data sources of samples and memory operations are
    // register fields: a constant read through a copy stays in its register.
    if (isMemoryOrSampler(i->opcode) && (ty == IR_REG_CONST || ty == IR_REG_BANK_CONST || ty == IR_REG_CONST_RELATIVE))
        return 0;
    const IrOperand& o = i->src[slot];
    // A sample or memory operation reads its register source as one group,
    // which allocation places as a whole. Special, input and array registers
    // have places of their own: a group of them is not read through a copy.
    if (isMemoryOrSampler(i->opcode) && selectorOf(o) > 0 && ty == IR_REG_GENERAL && s >= DF_SPECIAL_FIRST) return 0;
    if (i->opcode == EU_EMITCLR) {
        const int32_t r = emitClearComponents(ds, o, e);
        if (r < 0) return *stop = 1, 0;
        return uint32_t(r);
    }
    const uint32_t sel = selectorOf(o);
    const bool special = ds->context && ds->context->optionValues[kSpecialInputOption];
    for (uint32_t k = 1; k <= i->repeat && k <= sel && k < kMaxComponents; ++k) {
        const uint32_t nk = optCopyLookup(ds, dfSourceComponent(o.reg, k), o.opType);
        if (nk == DF_NONE) return 0;
        const OptCopyEntry& ek = t.entries[nk];
        if (ek.negated != n) return 0;
        if (ek.instr != e.instr && ek.src != dfSourceComponent(s, k)) return 0;
        if (special && ek.src != s + k) return *stop = 1, 0;
    }
    return optCopyOperandComponents(ds, i, o, e, broadcast);
}

// 1 rewritten; *remove asks for the instruction's removal.
uint32_t optCopyRewriteOperand(ScmDataStruct* ds, IrInstr* i, uint32_t slot, uint32_t* remove, uint32_t entry,
                               uint32_t broadcast) {
    const OptCopyEntry e = ds->program->copyLocal.entries[entry];
    const uint32_t s = e.src, ty = e.srcType;
    const uint32_t op = i->opcode;
    if (slot == 3) {
        IrPredSlot& g = i->pred[0];
        if (ty == IR_REG_PREDICATE) {
            g.reg = s;
            i->pred[IR_RESOLVED_PRED].reg = s;
            return 1;
        }
        // A constant guard decides the instruction, unless other guards join it.
        if (ty != IR_REG_IMMEDIATE || i->pred[1].enabled || i->pred[2].enabled) return 0;
        const bool sense = g.negated != 0;
        if ((s == 0xFFFFFFFFu && !sense) || (s == 0 && sense)) {
            g.enabled = 0;
            i->pred[IR_RESOLVED_PRED].enabled = 0;
            return 1;
        }
        if ((s == 0xFFFFFFFFu && sense) || (s == 0 && !sense)) {
            *remove = 1;
            return 1;
        }
        return 0;
    }
    if (slot == 4) {
        if (ty == IR_REG_IMMEDIATE && irIsStoreWord(op)) {
            // The address becomes an offset of the data operand; one that
            // would wrap the register number is left alone.
            if (s > (0xFFFFFFFFu - i->src[0].reg) / 4) return 0;
            i->dstReg = 0;
            i->dstType = IR_REG_VOID;
            i->src[0].reg += 4 * s;
            i->dstFlags &= uint8_t(~kTableInput);
            return 1;
        }
        i->dstReg = s;
        i->dstType = ty;
        return 1;
    }
    IrOperand& o = i->src[slot];
    if (ty == IR_REG_IMMEDIATE && (irOpInRange(op, EU_IMUL, EU_LPCMP) || irOpInRange(op, EU_IMULI, EU_LPCMPI)) &&
        (i->src[0].opType == IR_REG_IMMEDIATE || i->src[1].opType == IR_REG_IMMEDIATE))
        return 0;
    const bool offset = ty == IR_REG_IMMEDIATE && op == EU_PM_RD && slot == 0;
    if (offset && s > (0xFFFFFFFFu - i->src[1].reg) / 4) return 0;
    if (e.isFmov && op == EU_MOV)
        i->opcode = EU_FMOV;
    else if (e.isFmov && e.negated && !takesNegatedFloat(op))
        return 0;
    o.reg = s;
    o.opType = ty;
    o.mods ^= e.negated;
    o.indexReg = e.instr->src[0].indexReg;
    o.indexSel = e.instr->src[0].indexSel;
    if (offset) {
        o.reg = 0;
        o.opType = IR_REG_VOID;
        i->src[1].reg += 4 * s;
        i->dstFlags &= uint8_t(~kTableInput);
    }
    if (broadcast && ty != IR_REG_IMMEDIATE) {
        o.elemFlags |= IR_NO_REPEAT;
        setSelector(o, 0);
    }
    return 1;
}

uint32_t optPropagateCopiesIntoInstr(ScmDataStruct* ds, IrInstr* i, uint32_t* remove) {
    if (!ds->program->copyLocal.entries) return 0;
    const uint32_t op = i->opcode;
    const uint32_t shader = scmShaderType(ds->versionToken);
    uint32_t changed = 0;
    for (uint32_t slot = 0; slot < 5; ++slot) {
        uint32_t reg = 0, type = 0;
        if (slot < 3) {
            const bool takes = slot == 0   ? irIsRegOperandOpcode(op)
                               : slot == 1 ? irIsAluOpcode(op)
                                           : op == EU_SEL || op == EU_BFE || isMad(op);
            if (!takes) continue;
            const IrOperand& o = i->src[slot];
            if (o.opType == IR_REG_IMMEDIATE) continue;
            if (isEmit(op) && o.opType == IR_REG_GENERAL) {
                if (shader == SCM_TYPE_PIXEL && o.reg > 0xC6FFF) continue;
                if (shader == SCM_TYPE_HULL && ds->context && ds->context->clientKind == kHullInputsClient &&
                    o.reg > 0xC7FFF)
                    continue;
            }
            reg = o.reg;
            type = o.opType;
        } else if (slot == 3) {
            if (!i->pred[0].enabled) continue;
            reg = i->pred[0].reg;
            type = IR_REG_PREDICATE;
        } else {
            if (!irIsStoreWord(op) || irWriteMaskCode(i) != 0) continue;
            reg = i->dstReg;
            type = i->dstType;
        }
        const uint32_t entry = optCopyLookup(ds, reg, type);
        if (entry == DF_NONE) continue;
        uint32_t stop = 0, broadcast = 0;
        const uint32_t allowed = optCopyCanPropagate(ds, i, slot, entry, &stop, &broadcast);
        if (stop) break;
        if (!allowed) continue;
        if (optCopyRewriteOperand(ds, i, slot, remove, entry, broadcast)) changed = 1;
        if (*remove) break;
    }
    if (changed) ds->program->structFlags |= kIrChanged;
    return changed;
}

namespace {

bool isRemovableSelfCopy(const IrInstr* i) {
    const IrOperand& s = i->src[0];
    if (i->opcode == EU_FMOV) {
        if (i->dstType == IR_REG_LINK || s.opType == IR_REG_LINK || i->dstWord) return false;
    } else if (i->opcode == EU_MOV) {
        if (i->dstType == IR_REG_LINK || s.opType == IR_REG_LINK) return false;
        if (i->dstType == IR_REG_PREDICATE && s.opType != IR_REG_PREDICATE) return false;
    } else {
        return false;
    }
    if (s.opType == IR_REG_RELATIVE || s.opType == IR_REG_CONST_RELATIVE || s.opType != i->dstType) return false;
    if (i->dstResultMod || isGuardedAtAll(i) || (s.mods & 1)) return false;
    // A repeated copy of one component spreads it over the others.
    if (i->repeat && ((s.elemFlags & IR_NO_REPEAT) || selectorOf(s) < i->repeat)) return false;
    return i->dstReg == s.reg;
}

}  // namespace

int32_t optPropagateCopiesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t seeded,
                                  uint32_t* changed) {
    const int32_t s = optCopyTableReset(ds, func, block, 1, seeded);
    if (scmFailed(s)) return s;
    IrFunction& f = ds->program->functions[func];
    IrBlock& b = f.blocks[block];
    IrInstr* next = nullptr;
    for (IrInstr* i = b.firstIr; i; i = next) {
        const bool last = i == b.lastIr;
        next = i->next;
        if (isRemovableSelfCopy(i)) {
            irRemoveInstr(ds, func, &b, i);
            if (changed) *changed = 1;
        } else {
            uint32_t remove = 0;
            if (optPropagateCopiesIntoInstr(ds, i, &remove) && changed) *changed = 1;
            if (remove) {
                irRemoveInstr(ds, func, &b, i);
            } else {
                optCopyKillWrites(ds, i);
                if (optIsLocalCopyCandidate(i) && scmFailed(optCopyTableAddInstr(ds, i, 1, 0)))
                    return SCM_E_OUTOFMEMORY;
            }
        }
        if (last) break;
    }
    return SCM_OK;
}

void optTransferAvailCopies(uint32_t* out, const DfBlockEntry& pred, uint32_t words) {
    for (uint32_t k = 0; k < words; ++k) out[k] &= (pred.a[k] | pred.c[k]) & ~pred.b[k];
}

void optMeetIntersect(uint32_t* target, const uint32_t* source, uint32_t words) {
    for (uint32_t k = 0; k < words; ++k) target[k] &= source[k];
}

void optMeetIntersectEntry(uint32_t* target, const uint32_t* source, uint32_t words) {
    optMeetIntersect(target, source, words);
}

namespace {

template <typename Visit>
void eachLiveBlock(ScmDataStruct* ds, Visit visit) {
    IrProgram* p = ds->program;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        if (!f.blocks) continue;
        for (uint32_t b = IR_FIRST_BLOCK; b < f.blockCapacity && f.blocks[b].inUse; ++b)
            if (!f.blocks[b].dead)
                if (!visit(fi, b)) return;
    }
}

template <typename Visit>
void eachInstr(IrBlock& b, Visit visit) {
    for (IrInstr* i = b.firstIr; i; i = i->next) {
        visit(i);
        if (i == b.lastIr) break;
    }
}

void freeSets(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p->copyBlockSets) return;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) irFree(ds->context, p->copyBlockSets[fi]);
    irFree(ds->context, p->copyBlockSets);
    p->copyBlockSets = nullptr;
    p->copySetWords = 0;
}

}  // namespace

int32_t optBuildAvailCopySets(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    int32_t s = optCopyTableReset(ds, 0, 0, 0, 0);
    if (scmFailed(s)) return s;
    eachLiveBlock(ds, [&](uint32_t fi, uint32_t b) {
        eachInstr(p->functions[fi].blocks[b], [&](IrInstr* i) {
            if (s == SCM_OK && optIsGlobalCopyCandidate(i)) s = optCopyTableAddInstr(ds, i, 0, 0);
        });
        return s == SCM_OK;
    });
    if (scmFailed(s)) return s;
    const uint32_t n = p->copyGlobal.count;
    const uint32_t w = (n + 31) / 32 + 1;
    p->copySetWords = w;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        if (!f.blocks) continue;
        void* mem = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(f.blockCapacity) * 3 * w * 4 + 4, &mem))) return SCM_E_OUTOFMEMORY;
        std::memset(mem, 0, uint64_t(f.blockCapacity) * 3 * w * 4);
        p->copyBlockSets[fi] = static_cast<uint32_t*>(mem);
    }
    eachLiveBlock(ds, [&](uint32_t fi, uint32_t b) {
        uint32_t* gen = p->copyBlockSets[fi] + uint64_t(b) * 3 * w;
        uint32_t* kill = gen + w;
        eachInstr(p->functions[fi].blocks[b], [&](IrInstr* i) {
            if ((i->opcode & 4) && i->dstType != IR_REG_VOID) {
                if (isIndexedType(i->dstType)) {
                    for (uint32_t k = 0; k < n; ++k) dfSetBit(kill, k);
                } else {
                    for (uint32_t k = 0; k <= optLastWrittenComponent(i); ++k)
                        optCopyKillReg(ds, dfSourceComponent(i->dstReg, k), i->dstType, kill, 1, 0);
                }
            }
            if (i->opcode == EU_BL || i->opcode == EU_BLI) optCopyKillReg(ds, 0, IR_REG_LINK, kill, 1, 0);
            if (optIsGlobalCopyCandidate(i))
                for (uint32_t k = 0; k <= i->repeat && k < kMaxComponents; ++k) {
                    const uint32_t e = optCopyTableIndex(ds, dfSourceComponent(i->dstReg, k), i->dstType,
                                                         optCopySourceOf(i, k), i->src[0].opType, 0);
                    if (e == DF_NONE) continue;
                    dfSetBit(gen, e);
                    dfClearBit(kill, e);
                }
        });
        return true;
    });
    return SCM_OK;
}

int32_t optSolveAvailCopies(ScmDataStruct* ds, uint32_t kind) {
    IrProgram* p = ds->program;
    const uint32_t n = p->copyGlobal.count;
    if (n == 0) return SCM_OK;
    const uint32_t w = p->copySetWords;
    int32_t s = dfOrderFunctions(ds, true);
    if (scmFailed(s)) return s;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(w) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    auto* entry = static_cast<uint32_t*>(mem);
    std::memset(entry, 0, uint64_t(w) * 4);
    for (uint32_t fi = 0; fi < p->funcCount && !scmFailed(s); ++fi) {
        IrFunction& f = p->functions[fi];
        if (!f.blocks || !p->copyBlockSets[fi]) continue;
        if (scmFailed(s = dfPrepareFlowRecord(ds, fi, DF_WALK_POSTORDER, w))) break;
        DfFlowRecord& fr = *f.flow;
        dfInitFull(fr.storage, uint32_t((2 + 3 * uint64_t(fr.entryCount)) * w));
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            DfBlockEntry& be = fr.entries[e];
            const uint32_t* sets = p->copyBlockSets[fi] + uint64_t(be.block) * 3 * w;
            std::memcpy(be.a, sets, uint64_t(w) * 4);
            std::memcpy(be.b, sets + w, uint64_t(w) * 4);
        }
    }
    if (!scmFailed(s)) s = dfSolveForward(ds, p->funcOrder, p->funcCount, n, entry, kind);
    if (!scmFailed(s))
        for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
            IrFunction& f = p->functions[fi];
            if (!f.blocks || !p->copyBlockSets[fi] || !f.flow) continue;
            const DfFlowRecord& fr = *f.flow;
            for (uint32_t e = 0; e < fr.entryCount; ++e) {
                uint32_t* in = p->copyBlockSets[fi] + (uint64_t(fr.entries[e].block) * 3 + 2) * w;
                std::memcpy(in, fr.entries[e].c, uint64_t(w) * 4);
            }
        }
    irFree(ds->context, entry);
    return s;
}

int32_t optGlobalCopyPropagation(ScmDataStruct* ds, uint32_t* changed) {
    IrProgram* p = ds->program;
    if (changed) *changed = 0;
    if (!p || !p->functions || p->funcCount == 0) return SCM_OK;
    int32_t s = SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(p->funcCount) * sizeof(uint32_t*), &mem))) return SCM_E_OUTOFMEMORY;
    p->copyBlockSets = static_cast<uint32_t**>(mem);
    std::memset(mem, 0, uint64_t(p->funcCount) * sizeof(uint32_t*));
    IrFunction& f0 = p->functions[0];
    const bool single = p->funcCount == 1 && f0.blocks && f0.blockCapacity > IR_FIRST_BLOCK &&
                        f0.blocks[IR_FIRST_BLOCK].inUse &&
                        (f0.blockCapacity == IR_FIRST_BLOCK + 1 || !f0.blocks[IR_FIRST_BLOCK + 1].inUse);
    if (single) {
        s = optPropagateCopiesInBlock(ds, 0, IR_FIRST_BLOCK, 0, changed);
    } else {
        eachLiveBlock(ds, [&](uint32_t fi, uint32_t b) {
            s = optPropagateCopiesInBlock(ds, fi, b, 0, changed);
            return !scmFailed(s);
        });
        if (!scmFailed(s)) s = optBuildAvailCopySets(ds);
        if (!scmFailed(s)) s = optSolveAvailCopies(ds, DF_PROBLEM_AVAIL_COPIES);
        if (!scmFailed(s))
            eachLiveBlock(ds, [&](uint32_t fi, uint32_t b) {
                s = optPropagateCopiesInBlock(ds, fi, b, 1, changed);
                return !scmFailed(s);
            });
    }
    optCopyTableFree(ds, 1);
    freeSets(ds);
    dfFreeLiveSets(ds);
    optCopyTableFree(ds, 0);
    return s;
}
