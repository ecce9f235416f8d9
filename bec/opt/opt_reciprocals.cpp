// Reciprocal combining: x = y * rcp(a), where y carries a factor rcp(b)
// through single-use multiplies, becomes one reciprocal of (b * a) feeding
// the chain that now writes x: 1/a * 1/b = 1/(a * b), one reciprocal less.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kMaxUsers = 3;
constexpr uint8_t kIrChanged = 0x80;

struct Match {
    IrInstr* users[kMaxUsers];
    IrInstr* partners[kMaxUsers];
    uint32_t count = 0;
};

// The definition reaching operand `s` of `i` (its first component).
uint32_t reaching(ScmDataStruct* ds, IrInstr* i, uint32_t s) {
    if (i->src[s].opType != IR_REG_GENERAL) return DF_NONE;
    return dfLookupReg(ds, i->src[s].reg, i, 1);
}

bool lastOfWeb(ScmDataStruct* ds, uint32_t d) { return d != DF_NONE && dfDef(ds, d)->nextInWeb == DF_NONE; }

IrInstr* instrOf(ScmDataStruct* ds, uint32_t d) {
    if (d == DF_NONE) return nullptr;
    IrInstr* i = dfDef(ds, d)->instr;
    return i == DF_NO_INSTR ? nullptr : i;
}

uint32_t useCount(ScmDataStruct* ds, uint32_t d) {
    uint32_t n = 0;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) ++n;
    return n;
}

// Is `x` strictly between `from` and `to` in the instruction list?
bool between(const IrInstr* from, const IrInstr* to, const IrInstr* x) {
    for (const IrInstr* i = from ? from->next : nullptr; i && i != to; i = i->next)
        if (i == x) return true;
    return false;
}

// The chains are not rebuilt after a rewrite: a removed instruction stays in
// them, so it loses its opcode to never match again.
void removeInstr(ScmDataStruct* ds, IrInstr* i) {
    irRemoveInstrInPlace(ds, i);
    i->opcode = EU_VOID;
}

void copySource(IrOperand& to, const IrOperand& from) {
    to.reg = from.reg;
    to.opType = from.opType;
    to.indexReg = from.indexReg;
    to.indexSel = from.indexSel;
    to.mods = from.mods;
}

}  // namespace

IrInstr* optFindRcpInProduct(ScmDataStruct* ds, IrInstr* instr) {
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t d = reaching(ds, instr, s);
        if (!lastOfWeb(ds, d)) continue;
        IrInstr* p = instrOf(ds, d);
        if (!p) continue;
        if (p->opcode == EU_RCP) return p;
        if (p->opcode == EU_FMUL && p != instr)
            if (IrInstr* r = optFindRcpInProduct(ds, p)) return r;
    }
    return nullptr;
}

uint32_t optRcpFlowsOnlyInto(ScmDataStruct* ds, IrInstr* rcp, IrInstr* const* partners, uint32_t count,
                             IrInstr** insertAt) {
    const uint32_t d = dfFindDef(ds, rcp->dstReg, rcp);
    if (!lastOfWeb(ds, d)) return 0;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        IrInstr* reader = dfUseAt(ds, u)->instr;
        bool partner = false;
        for (uint32_t k = 0; k < count; ++k)
            if (reader == partners[k]) {
                partner = true;
                if (k == 0) *insertAt = reader;
            }
        if (partner) continue;
        // The last use may pass the value on through a further multiply.
        if (dfUseAt(ds, u)->nextUse != DF_NONE || reader == DF_END_OF_PROGRAM || reader->opcode != EU_FMUL) return 0;
        if (!optRcpFlowsOnlyInto(ds, reader, partners, count, insertAt)) return 0;
        *insertAt = reader;
    }
    return 1;
}

namespace {

// The users of t1 and their partners; t2 the second reciprocal.
bool matchUses(ScmDataStruct* ds, uint32_t def1, Match& m, IrInstr** t2) {
    *t2 = nullptr;
    for (uint32_t u = dfDef(ds, def1)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const DfUse& use = *dfUseAt(ds, u);
        IrInstr* s = use.instr;
        if (s == DF_END_OF_PROGRAM || s->opcode != EU_FMUL || m.count >= kMaxUsers || use.slot > 1) return false;
        IrInstr* p = instrOf(ds, reaching(ds, s, 1 - use.slot));
        if (!p || p->opcode != EU_FMUL) return false;
        const uint32_t pd = dfFindDef(ds, p->dstReg, p);
        if (pd == DF_NONE || useCount(ds, pd) != 1) return false;
        IrInstr* found = optFindRcpInProduct(ds, p);
        if (!found || (*t2 && found != *t2)) return false;
        *t2 = found;
        m.users[m.count] = s;
        m.partners[m.count++] = p;
    }
    return m.count > 0;
}

bool safeToRewrite(ScmDataStruct* ds, IrInstr* t1, IrInstr* t2, const Match& m, IrInstr* at) {
    const uint32_t feed = reaching(ds, t1, 0);
    if (IrInstr* x = instrOf(ds, feed); x && between(at->prev, t1, x) && x != at) return false;
    for (uint32_t k = 0; k < m.count; ++k)
        for (IrInstr* i = at->next; i && i != m.users[k]; i = i->next)
            if (dfLookupReg(ds, m.users[k]->dstReg, i, 1) != DF_NONE) return false;
    if (t1->src[0].reg == t2->src[0].reg && t1->src[0].opType == t2->src[0].opType) {
        const uint32_t a = reaching(ds, t1, 0), b = reaching(ds, t2, 0);
        if (a != DF_NONE && b != DF_NONE && a != b) return false;
    }
    return true;
}

bool rewrite(ScmDataStruct* ds, IrInstr* t1, IrInstr* t2, const Match& m, IrInstr* at) {
    IrInstr* mul = at;
    if (scmFailed(irInsertInstrInBlock(&mul, ds, nullptr, 1))) return false;
    mul->opcode = EU_FMUL;
    copySource(mul->src[0], t2->src[0]);
    copySource(mul->src[1], t1->src[0]);
    mul->dstType = IR_REG_GENERAL;
    mul->dstReg = irNewTempReg(ds) * 4;
    IrInstr* rcp = at;
    if (scmFailed(irInsertInstrInBlock(&rcp, ds, nullptr, 1))) return false;
    rcp->opcode = EU_RCP;
    rcp->src[0].reg = mul->dstReg;
    rcp->src[0].opType = mul->dstType;
    rcp->dstReg = t2->dstReg;
    rcp->dstType = t2->dstType;
    removeInstr(ds, t1);
    removeInstr(ds, t2);
    for (uint32_t k = 0; k < m.count; ++k) {
        IrInstr* s = m.users[k];
        IrInstr* p = m.partners[k];
        p->dstReg = s->dstReg;
        p->dstResultMod = s->dstResultMod;
        // The user's sign moves to the partner.
        if (p->src[0].reg == s->src[0].reg)
            p->src[0].mods = (p->src[0].mods + s->src[0].mods) & 1;
        else
            p->src[1].mods = (p->src[1].mods + s->src[1].mods) & 1;
        removeInstr(ds, s);
    }
    ds->program->structFlags |= kIrChanged;
    return true;
}

}  // namespace

void optCombineReciprocals(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    const int32_t built = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(built)) {
        lowerMarkFailure(p, built);
        return;
    }
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            if (f.blocks[b].dead) continue;
            for (IrInstr* t1 = f.blocks[b].firstIr; t1;) {
                IrInstr* next = t1 == f.blocks[b].lastIr ? nullptr : t1->next;
                if (t1->opcode != EU_RCP) {
                    t1 = next;
                    continue;
                }
                const uint32_t d1 = dfFindDef(ds, t1->dstReg, t1);
                Match m;
                IrInstr* t2 = nullptr;
                IrInstr* at = nullptr;
                if (d1 == DF_NONE || dfDef(ds, d1)->firstUse == DF_NONE || !matchUses(ds, d1, m, &t2) || t2 == t1 ||
                    !optRcpFlowsOnlyInto(ds, t2, m.partners, m.count, &at) || !at ||
                    !safeToRewrite(ds, t1, t2, m, at)) {
                    t1 = next;
                    continue;
                }
                // The walk goes on after the instruction before t1 that stays.
                IrInstr* before = t1->prev;
                while (before == t2) before = before->prev;
                const bool first = f.blocks[b].firstIr == t1 || !before || before->blockIndex != b;
                if (!rewrite(ds, t1, t2, m, at)) {
                    p->lowerOutOfMemory = 1;
                    return;
                }
                t1 = first ? f.blocks[b].firstIr : before->next;
                if (t1 && t1->blockIndex != b) t1 = nullptr;
            }
        }
    }
}
