// Move coalescing: a move d = s between a translation temporary (below
// 32096) and a register of the program (32096 to 48479) goes away when the
// web of s can be renamed to d: its writers write d, its readers read d, the
// move becomes d = d and the second phase deletes it. Runs of moves that copy
// one register's components for a single reader are pointed at earlier equal
// copies. The class-0 chains are built at the start and not updated for the
// renaming.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kLowLast = 32095;
constexpr uint32_t kHighFirst = 32096;
constexpr uint32_t kHighLast = 48479;
constexpr uint32_t kAlternativeFirst = 11096;
constexpr uint32_t kDestinationSlot = 4;
constexpr uint32_t kMaxGroup = 4;
constexpr uint8_t kIrChanged = 0x80;

uint32_t major(uint32_t op) { return op >> 24; }
bool in(uint32_t op, uint32_t first, uint32_t last) { return major(op) >= major(first) && major(op) <= major(last); }
bool isReader(const IrInstr* i) { return i && i != DF_END_OF_PROGRAM && i != DF_NO_INSTR; }
bool isEmit(uint32_t op) { return in(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }
bool anyGuard(const IrInstr* i) {
    for (const IrPredSlot& s : i->pred)
        if (s.enabled == 1) return true;
    return false;
}

// The sources this pass counts an opcode as reading (bit k: source k).
uint32_t sourcesRead(uint32_t op) {
    if (op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA || op == EU_SEL || op == EU_BFE) return 7;
    if (in(op, EU_FADD, EU_FCMP) || in(op, EU_DADD, EU_DCMP) || in(op, EU_IMUL, EU_AND) || in(op, EU_OR, EU_DLDEXP) ||
        op == EU_BI || op == EU_BLI || op == EU_IFANYI || op == EU_IFALLI || op == EU_REDUU || op == EU_REDUT ||
        op == EU_GM_REDU || op == EU_SM_REDU || op == EU_ILD_IVO)
        return 3;
    if (op == EU_ILD_IV) return 2;
    if (op == EU_VOID || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM || op == EU_SYNC || op == EU_FORK ||
        op == EU_JOIN || op == EU_JUMP || op == EU_CHECK || op == EU_NOP || op == EU_GM_FLUSH || op == EU_ILD ||
        op == EU_ILD_SGV || op == EU_CLD || op == EU_IADD_INDEX || op == EU_INTP_CENTROID || op == EU_INTP_SAMP ||
        op == EU_INTP_LINEAR || op == EU_FFTP || op == EU_FPTF || in(op, EU_CHK_SMP, EU_CHK_LSSRC))
        return 0;
    return 1;
}

// A type-0 source the pass counts reads `reg` among its components.
bool readsReg(const IrInstr* i, uint32_t reg) {
    const uint32_t mask = sourcesRead(i->opcode);
    for (uint32_t s = 0; s < 3; ++s) {
        const IrOperand& o = i->src[s];
        if (!((mask >> s) & 1) || o.opType != IR_REG_GENERAL) continue;
        const uint32_t n = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
        for (uint32_t k = 0; k < n && k < 4; ++k)
            if (dfSourceComponent(o.reg, k) == reg) return true;
    }
    return false;
}
bool writesReg(const IrInstr* i, uint32_t reg) {
    if (!(i->opcode & 4) || i->dstType != IR_REG_GENERAL) return false;
    const uint32_t w = i->repeat < irWriteMaskCode(i) ? i->repeat : irWriteMaskCode(i);
    for (uint32_t k = 0; k <= w; ++k)
        if (dfDestComponent(i->dstReg, k) == reg) return true;
    return false;
}

bool refusedDefiner(uint32_t op) {
    return dfIsSampler(op) || op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_GM_LD ||
           op == EU_GM_ST || op == EU_PM_RD || op == EU_PM_WR || op == EU_SM_RD || op == EU_SM_WR || isEmit(op) ||
           op == EU_ILD_SGV;
}

bool isPlainMove(const IrInstr* m) {
    return (m->opcode == EU_FMOV || m->opcode == EU_MOV) && m->dstType == IR_REG_GENERAL &&
           m->src[0].opType == IR_REG_GENERAL && m->repeat == 0 && m->src[0].mods == 0 && m->dstResultMod == 0 &&
           !anyGuard(m);
}

// The only definition of the register in the program, or all ones.
uint32_t onlyDefOf(ScmDataStruct* ds, uint32_t reg) {
    uint32_t cursor = DF_NONE;
    const uint32_t first = dfNextDefOfReg(ds, reg, &cursor);
    if (first == DF_NONE || dfNextDefOfReg(ds, reg, &cursor) != DF_NONE) return DF_NONE;
    return first;
}

// A reader of the web reads s as one whole component, so renaming its
// operand renames exactly what it reads of the web.
bool readsWhole(const IrInstr* u, uint32_t s) {
    const uint32_t mask = sourcesRead(u->opcode);
    for (uint32_t k = 0; k < 3; ++k) {
        const IrOperand& o = u->src[k];
        if (o.opType != IR_REG_GENERAL || !((mask >> k) & 1)) continue;
        const uint32_t n = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
        for (uint32_t c = 0; c < n && c < 4; ++c)
            if (dfSourceComponent(o.reg, c) == s && (o.reg != s || n != 1)) return false;
    }
    return true;
}

void renameWeb(ScmDataStruct* ds, uint32_t web, uint32_t s, uint32_t d) {
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE; x = dfDef(ds, x)->nextInWeb) {
        IrInstr* i = dfDef(ds, x)->instr;
        if (isReader(i) && i->dstReg == s) i->dstReg = d;
    }
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        const DfUse* use = dfUseAt(ds, u);
        IrInstr* r = use->instr;
        if (!isReader(r)) continue;
        for (IrOperand& o : r->src)
            if ((o.opType == IR_REG_GENERAL || o.opType == IR_REG_RELATIVE) && o.reg == s) o.reg = d;
        if (use->slot == kDestinationSlot && r->dstReg == s &&
            (r->dstType == IR_REG_RELATIVE || r->dstType == IR_REG_GENERAL_INDEXED))
            r->dstReg = d;
    }
    ds->program->progFlags |= kIrChanged;
}

void coalesceMove(ScmDataStruct* ds, IrInstr* m, uint32_t func) {
    if (!isPlainMove(m)) return;
    const uint32_t d = m->dstReg, s = m->src[0].reg;
    bool sameBlock;
    if (d >= kHighFirst && d <= kHighLast && s <= kLowLast)
        sameBlock = false;
    else if (s >= kHighFirst && s <= kHighLast && d <= kLowLast)
        sameBlock = true;
    else
        return;
    const uint32_t own = onlyDefOf(ds, d);
    if (own == DF_NONE || dfDef(ds, own)->instr != m || dfDef(ds, own)->firstUse == DF_NONE) return;
    uint32_t def = DF_NONE, use = DF_NONE;
    if (!dfFindUse(ds, s, m, &def, &use)) return;
    const uint32_t web = dfDef(ds, def)->web;
    if (web == DF_NONE) return;
    bool rename = true;
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE && rename; x = dfDef(ds, x)->nextInWeb) {
        IrInstr* i = dfDef(ds, x)->instr;
        if (i == DF_NO_INSTR) continue;
        if (!isReader(i) || refusedDefiner(i->opcode) || i->repeat != 0 || anyGuard(i) || i->dstReg != s) {
            rename = false;
            continue;
        }
        const bool here = i->funcIndex == m->funcIndex && i->blockIndex == m->blockIndex;
        if (sameBlock && !here) rename = false;
        if (rename && (here || sameBlock) && !optHoistTargetSafe(ds, m, i, m->blockIndex, func)) rename = false;
    }
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        IrInstr* r = dfUseAt(ds, u)->instr;
        if (!isReader(r)) {
            rename = false;
            continue;
        }
        if (r->repeat != 0) {
            optRedirectCopyGroup(ds, m);
            return;
        }
        if ((sameBlock && (r->funcIndex != m->funcIndex || r->blockIndex != m->blockIndex)) || !readsWhole(r, s))
            rename = false;
    }
    if (rename && optMoveRenameSafe(ds, web, m->blockIndex, m)) renameWeb(ds, web, s, d);
}

bool isSelfMove(const IrInstr* i) {
    if (i->opcode != EU_MOV && !(i->opcode == EU_FMOV && i->dstWord == 0)) return false;
    const IrOperand& o = i->src[0];
    return i->dstReg == o.reg && i->dstType == o.opType && o.mods == 0 && i->dstResultMod == 0 &&
           i->pred[IR_RESOLVED_PRED].enabled != 1 && o.opType != IR_REG_LINK && o.opType != IR_REG_RELATIVE &&
           o.opType != IR_REG_CONST_RELATIVE && i->dstType != IR_REG_LINK && i->dstType != IR_REG_RELATIVE;
}

template <typename Visit>
void eachBlock(IrProgram* p, Visit visit) {
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b)
            if (!fn.blocks[b].dead) visit(f, b, fn.blocks[b]);
    }
}

}  // namespace

uint32_t optRenameSingleDefWeb(ScmDataStruct* ds, IrInstr* reader, uint32_t reg) {
    const uint32_t web = dfGetWeb(ds, reg, reader, 1);
    if (web == DF_NONE) return 0;
    const uint32_t def = dfWebAt(ds, web)->firstDef;
    if (def == DF_NONE || dfDef(ds, def)->nextInWeb != DF_NONE) return 0;
    IrInstr* p = dfDef(ds, def)->instr;
    if (!isReader(p) || p->repeat != 0 || p->dstReg != reg || p->dstType != IR_REG_GENERAL) return 0;
    if (p->opcode == EU_SEL && p->src[2].opType == IR_REG_GENERAL) return 0;
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
        if (!isReader(dfUseAt(ds, u)->instr) || dfUseAt(ds, u)->instr->repeat != 0 ||
            !readsWhole(dfUseAt(ds, u)->instr, reg))
            return 0;
    const uint32_t t = lowerNewTemp(ds);
    p->dstReg = t;
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
        for (IrOperand& o : dfUseAt(ds, u)->instr->src)
            if (o.opType == IR_REG_GENERAL && o.reg == reg) o.reg = t;
    ds->program->progFlags |= kIrChanged;
    return 1;
}

uint32_t optHoistTargetSafe(ScmDataStruct* ds, IrInstr* move, IrInstr* definer, uint32_t, uint32_t) {
    const uint32_t d = move->dstReg;
    for (IrInstr* i = move->prev; i; i = i->prev) {
        if (i == definer) return 1;
        if (i->repeat != 0) return 0;
        // The move's destination has one writer in the program, the move:
        // another writer here means the tables are not what this pass
        // assumes, so nothing is renamed.
        if (writesReg(i, d)) return 0;
        // A reader of d between the definer and the move would see the
        // definer's value: its own value goes to a register of its own, or
        // nothing is renamed (the definer is not moved).
        if (readsReg(i, d)) return optRenameSingleDefWeb(ds, i, d);
    }
    return 1;
}

uint32_t optMoveRenameSafe(ScmDataStruct* ds, uint32_t web, uint32_t block, IrInstr* move) {
    bool inBlock = false;
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE && !inBlock; x = dfDef(ds, x)->nextInWeb) {
        const IrInstr* i = dfDef(ds, x)->instr;
        inBlock = isReader(i) && i->funcIndex == move->funcIndex && i->blockIndex == block;
    }
    if (!inBlock) return 1;
    const uint32_t d = move->dstReg, s = move->src[0].reg;
    bool dRewritten = false, sWritten = false;
    for (IrInstr* i = move->next; i && i->blockIndex == block && i->funcIndex == move->funcIndex; i = i->next) {
        if (dRewritten && readsReg(i, s)) return 0;
        if (sWritten && (i->opcode & 4) && i->dstType == IR_REG_GENERAL && readsReg(i, d)) return 0;
        if (writesReg(i, d) && !(i->opcode == move->opcode && i->src[0].reg == s &&
                                 i->src[0].opType == move->src[0].opType && i->repeat == move->repeat))
            dRewritten = true;
        if (writesReg(i, s)) sWritten = true;
    }
    return 1;
}

uint32_t optRedirectCopyGroup(ScmDataStruct* ds, IrInstr* move) {
    if (move->dstReg & 3) return 0;
    IrInstr* members[kMaxGroup] = {move};
    uint32_t n = 1;
    for (IrInstr* i = move->next; i && n < kMaxGroup; i = i->next) {
        if (i->opcode != EU_FMOV || i->dstReg != move->dstReg + n || !isPlainMove(i)) break;
        members[n++] = i;
    }
    if (n < 2) return 0;
    uint32_t alt[kMaxGroup] = {};
    IrInstr* user = nullptr;
    for (uint32_t j = 0; j < n; ++j) {
        IrInstr* m = members[j];
        uint32_t def = DF_NONE, use = DF_NONE;
        if (dfFindUse(ds, m->src[0].reg, m, &def, &use)) {
            // One value in the web: an earlier copy of it is the same value.
            const uint32_t web = dfDef(ds, def)->web;
            if (dfDef(ds, def)->nextInWeb != DF_NONE || web == DF_NONE || dfWebAt(ds, web)->firstDef != def) return 0;
            for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
                const IrInstr* c = dfUseAt(ds, u)->instr;
                if (!isReader(c) || c == m || c->opcode != EU_FMOV || !isPlainMove(c)) continue;
                if (c->dstReg < kAlternativeFirst || c->dstReg > kHighLast || c->src[0].reg != m->src[0].reg ||
                    c->seq >= m->seq)
                    continue;
                // The earlier copy must still hold the value where the
                // reader reads it: its register has no other writer.
                const uint32_t only = onlyDefOf(ds, c->dstReg);
                if (only != DF_NONE && dfDef(ds, only)->instr == c) alt[j] = c->dstReg;
            }
        }
        const uint32_t own = dfFindDef(ds, m->dstReg, m);
        if (own == DF_NONE) return 0;
        const DfDefinition* od = dfDef(ds, own);
        if (od->web == DF_NONE || dfWebAt(ds, od->web)->firstDef != own || od->nextInWeb != DF_NONE) return 0;
        if (od->firstUse == DF_NONE || dfUseAt(ds, od->firstUse)->nextUse != DF_NONE) return 0;
        IrInstr* u = dfUseAt(ds, od->firstUse)->instr;
        if (!isReader(u) || (user && u != user)) return 0;
        user = u;
    }
    if (alt[0] == 0) return 0;
    for (uint32_t j = 1; j < n; ++j)
        if (alt[j] != alt[j - 1] + 1) return 0;
    for (IrOperand& o : user->src)
        if (o.opType == IR_REG_GENERAL && o.reg == move->dstReg) o.reg = alt[0];
    for (uint32_t j = 0; j < n; ++j) members[j]->dstReg = members[j]->src[0].reg = alt[j];
    ds->program->progFlags |= kIrChanged;
    return 1;
}

int32_t optCoalesceMoves(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    const int32_t built = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(built)) return SCM_OK;
    eachBlock(p, [&](uint32_t f, uint32_t b, IrBlock& blk) {
        for (IrInstr* m = blk.firstIr; m && m->blockIndex == b; m = m == blk.lastIr ? nullptr : m->next)
            coalesceMove(ds, m, f);
    });
    eachBlock(p, [&](uint32_t f, uint32_t b, IrBlock& blk) {
        for (IrInstr* m = blk.firstIr; m && m->blockIndex == b;) {
            IrInstr* next = m == blk.lastIr ? nullptr : m->next;
            if (isSelfMove(m)) irRemoveInstr(ds, f, &blk, m);
            m = next;
        }
    });
    return SCM_OK;
}
