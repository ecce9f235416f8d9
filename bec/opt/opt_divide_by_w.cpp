// Divide-by-w removal: a shader that divides a flagged input register by its
// own w in place (r.x = r.x * 1/r.w, ...) while every consumer of the
// divided values is blind to a common scale (a normalisation, a further
// multiply by 1/w, ...) gets the multiplies taken out; the reciprocal goes
// too when nothing else reads it. The class-0 chains are built at the start
// and not updated for the removals.
#include "bec/ir/ir_instr.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_instr_list.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kFlaggedFirst = 0xC6000;
constexpr uint32_t kFlaggedLast = 0xC6FFF;
constexpr uint32_t kListGrowth = 16;
constexpr uint32_t kLookAhead = 3;
constexpr uint32_t kChainLimit = 8;  // a dot product has at most four terms
constexpr uint8_t kIrChanged = 0x80;

bool isFlagged(uint32_t r) { return r >= kFlaggedFirst && r <= kFlaggedLast; }
uint32_t quad(uint32_t r) { return r & ~3u; }
bool isReader(const IrInstr* i) { return i && i != DF_END_OF_PROGRAM && i != DF_NO_INSTR; }

// The definition an instruction makes of its destination's first component.
uint32_t ownDef(ScmDataStruct* ds, const IrInstr* i) { return dfLookupReg(ds, i->dstReg, i, 0); }
// The definition reaching an operand register at the instruction.
uint32_t reachingDef(ScmDataStruct* ds, const IrOperand& o, const IrInstr* at) {
    return o.opType == IR_REG_GENERAL ? dfLookupReg(ds, o.reg, at, 1) : DF_NONE;
}
IrInstr* defInstr(ScmDataStruct* ds, uint32_t def) {
    if (def == DF_NONE) return nullptr;
    IrInstr* i = dfDef(ds, def)->instr;
    return isReader(i) ? i : nullptr;
}
bool lastOfWeb(ScmDataStruct* ds, uint32_t def) { return dfDef(ds, def)->nextInWeb == DF_NONE; }

// What the use rules of one multiply see: the multiplies collected before
// it, and the normalising RSQ an earlier use of it met.
struct UseRules {
    ScmDataStruct* ds;
    IrInstr* const* collected;
    uint32_t count;
    IrInstr* rsq;
    bool collectedDest(uint32_t reg) const {
        for (uint32_t k = 0; k < count; ++k)
            if (collected[k]->dstReg == reg) return true;
        return false;
    }
};

// A use of a product by an RCP of a w component: only the reciprocal's
// multiplies of divided values read it.
bool rcpOfWAcceptable(UseRules& st, IrInstr* rcp) {
    ScmDataStruct* ds = st.ds;
    const uint32_t d = ownDef(ds, rcp);
    if (d == DF_NONE) return true;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const DfUse* use = dfUseAt(ds, u);
        IrInstr* v = use->instr;
        if (!isReader(v) || v->opcode != EU_FMUL || use->slot > 1) return false;
        const IrOperand& other = v->src[1 - use->slot];
        if (other.opType != IR_REG_GENERAL) return false;
        if (st.collectedDest(other.reg)) continue;
        const uint32_t od = reachingDef(ds, other, v);
        IrInstr* p = defInstr(ds, od);
        if (!p || !lastOfWeb(ds, od) || p->opcode != EU_FMUL) return false;
        if (!(p->src[0].opType == IR_REG_GENERAL && st.collectedDest(p->src[0].reg)) &&
            !(p->src[1].opType == IR_REG_GENERAL && st.collectedDest(p->src[1].reg)))
            return false;
    }
    return true;
}

bool useAcceptable(UseRules& st, uint32_t reg, IrInstr* s, uint32_t k, bool lastUse) {
    ScmDataStruct* ds = st.ds;
    if (!isReader(s) || k > 2) return false;
    const IrOperand& o = s->src[k];
    // A z or w read whose result is converted to fixed point sees the scale.
    if (o.reg & 2) {
        const uint32_t sd = ownDef(ds, s);
        for (uint32_t u = sd == DF_NONE ? DF_NONE : dfDef(ds, sd)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            if (isReader(dfUseAt(ds, u)->instr) && dfUseAt(ds, u)->instr->opcode == EU_FPTFX) return false;
    }
    const bool mulMad = s->opcode == EU_FMUL || s->opcode == EU_FMAD;
    if (mulMad && s->src[0].reg == s->src[1].reg && s->src[0].opType == s->src[1].opType) {
        const uint32_t q = s->src[0].reg;
        IrInstr* rsq = optFindNormalizeRsq(ds, q, reg, s);
        const uint32_t rd = rsq ? ownDef(ds, rsq) : DF_NONE;
        if (rd == DF_NONE || dfDef(ds, rd)->firstUse == DF_NONE) return false;
        st.rsq = rsq;
        bool exact = false, sibling = false;
        for (uint32_t u = dfDef(ds, rd)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const DfUse* use = dfUseAt(ds, u);
            if (!isReader(use->instr) || use->instr->opcode != EU_FMUL || use->slot > 1) continue;
            const IrOperand& other = use->instr->src[1 - use->slot];
            if (other.reg == q)
                exact = true;
            else if (quad(other.reg) == quad(q))
                sibling = true;
        }
        const bool prefix = optCollectedHasComponents(st.collected, st.count, q & 3, q) != 0;
        return prefix && (exact || (sibling && lastUse));
    }
    if (mulMad && k <= 1) {
        const IrOperand& other = s->src[1 - k];
        uint32_t od = reachingDef(ds, other, s);
        IrInstr* p = defInstr(ds, od);
        if (p && p == st.rsq) return true;
        if (!p || p->opcode != EU_RCP) {
            // The product's only reader multiplies by a reciprocal.
            p = nullptr;
            const uint32_t sd = ownDef(ds, s);
            const uint32_t u = sd == DF_NONE ? DF_NONE : dfDef(ds, sd)->firstUse;
            if (u != DF_NONE && dfUseAt(ds, u)->nextUse == DF_NONE) {
                const DfUse* use = dfUseAt(ds, u);
                IrInstr* x = use->instr;
                if (isReader(x) && x->opcode == EU_FMUL && use->slot <= 1) {
                    od = reachingDef(ds, x->src[1 - use->slot], x);
                    p = defInstr(ds, od);
                    if (p && p->opcode != EU_RCP) p = nullptr;
                }
            }
        }
        if (!p) return false;
        return p->src[0].opType == IR_REG_GENERAL && p->src[0].reg == (reg | 3) && lastOfWeb(ds, od) &&
               optRcpFeedsOnlyMultiplies(ds, p, reg);
    }
    if (s->opcode == EU_RCP && (o.reg & 3) == 3) return lastUse && rcpOfWAcceptable(st, s);
    return false;
}

bool isCandidate(ScmDataStruct* ds, const OptInstrList& collected, IrInstr* m, IrInstr** rcpOut) {
    if (m->opcode != EU_FMUL || m->dstType != IR_REG_GENERAL || !isFlagged(m->dstReg)) return false;
    const uint32_t r = m->dstReg;
    if (m->src[0].opType != IR_REG_GENERAL || m->src[1].opType != IR_REG_GENERAL) return false;
    uint32_t mult;
    if (m->src[0].reg == r)
        mult = 1;
    else if (m->src[1].reg == r)
        mult = 0;
    else
        return false;
    const uint32_t md = reachingDef(ds, m->src[mult], m);
    IrInstr* rcp = defInstr(ds, md);
    if (!rcp || !lastOfWeb(ds, md) || rcp->opcode != EU_RCP) return false;
    if (rcp->src[0].opType != IR_REG_GENERAL || !isFlagged(rcp->src[0].reg)) return false;
    if (rcp->dstReg != m->src[0].reg && rcp->dstReg != m->src[1].reg) return false;
    if (!optDivUsesAreScaleFree(ds, r, m, collected.items, collected.count)) return false;
    *rcpOut = rcp;
    return true;
}

// The next `kLookAhead` instructions after m.
template <typename Visit>
void lookAhead(IrInstr* m, Visit visit) {
    IrInstr* x = m->next;
    for (uint32_t n = 0; x && n < kLookAhead; ++n, x = x->next)
        if (!visit(x)) return;
}

}  // namespace

IrInstr* optFindNormalizeRsq(ScmDataStruct* ds, uint32_t component, uint32_t, IrInstr* instr) {
    IrInstr* cur = instr;
    for (uint32_t n = 0; n < kChainLimit; ++n) {
        const uint32_t d = ownDef(ds, cur);
        const uint32_t u = d == DF_NONE ? DF_NONE : dfDef(ds, d)->firstUse;
        if (u == DF_NONE) return nullptr;
        IrInstr* next = dfUseAt(ds, u)->instr;
        if (!isReader(next)) return nullptr;
        if (next->opcode == EU_RSQ) return next;
        if (next->opcode != EU_FMAD || next->src[2].opType != IR_REG_GENERAL || next->src[2].reg != cur->dstReg)
            return nullptr;
        if (next->src[0].reg != next->src[1].reg || next->src[0].opType != next->src[1].opType ||
            next->src[0].reg - component > 2)
            return nullptr;
        cur = next;
    }
    return nullptr;
}

uint32_t optCollectedHasComponents(IrInstr* const* collected, uint32_t count, uint32_t n, uint32_t reg) {
    uint32_t want = 0;
    for (uint32_t k = 0; k < count && want < n; ++k)
        if (quad(collected[k]->dstReg) == quad(reg) && (collected[k]->dstReg & 3) == want) ++want;
    return want == n;
}

uint32_t optRcpFeedsOnlyMultiplies(ScmDataStruct* ds, IrInstr* rcp, uint32_t reg) {
    const uint32_t d = ownDef(ds, rcp);
    if (d == DF_NONE) return 0;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const DfUse* use = dfUseAt(ds, u);
        IrInstr* v = use->instr;
        if (!isReader(v) || v->opcode != EU_FMUL || use->slot > 1) return 0;
        const IrOperand& other = v->src[1 - use->slot];
        if (other.opType == IR_REG_GENERAL && quad(other.reg) == quad(reg)) continue;
        IrInstr* p = defInstr(ds, reachingDef(ds, other, v));
        if (!p || p->opcode != EU_FMUL) return 0;
        const bool inside = (p->src[0].opType == IR_REG_GENERAL && quad(p->src[0].reg) == quad(reg)) ||
                            (p->src[1].opType == IR_REG_GENERAL && quad(p->src[1].reg) == quad(reg));
        if (!inside) return 0;
    }
    return 1;
}

uint32_t optDivUsesAreScaleFree(ScmDataStruct* ds, uint32_t reg, IrInstr* multiply, IrInstr* const* collected,
                                uint32_t count) {
    const uint32_t d = ownDef(ds, multiply);
    if (d == DF_NONE) return 1;
    UseRules rules{ds, collected, count, nullptr};
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const DfUse* use = dfUseAt(ds, u);
        if (!useAcceptable(rules, reg, use->instr, use->slot, use->nextUse == DF_NONE)) return 0;
    }
    return 1;
}

void optRemoveRcpIfUnused(ScmDataStruct* ds, IrInstr* rcp, IrInstr* const* removed, uint32_t count) {
    if (!rcp || count == 0) return;
    const uint32_t d = ownDef(ds, rcp);
    if (d != DF_NONE)
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            bool listed = false;
            for (uint32_t k = 0; k < count && !listed; ++k) listed = removed[k] == dfUseAt(ds, u)->instr;
            if (!listed) return;
        }
    irRemoveInstrInPlace(ds, rcp);
}

void optRemoveDivideByW(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    struct {
        OptInstrList collected, removed;
    } st;
    if (scmFailed(optListReserve(ds, &st.collected, kListGrowth))) return;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    const int32_t built = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(built)) {
        optListFree(ds, &st.collected);
        return;
    }
    IrInstr* rcp = nullptr;
    bool failed = false;
    for (uint32_t f = 0; f < p->funcCount && !failed; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse && !failed; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (blk.dead) continue;
            for (IrInstr* m = blk.firstIr; m && !failed; m = m == blk.lastIr ? nullptr : m->next) {
                IrInstr* r = nullptr;
                if (!isCandidate(ds, st.collected, m, &r)) continue;
                if (!rcp) rcp = r;
                failed = scmFailed(optListAppend(ds, &st.collected, m, kListGrowth));
            }
        }
    }
    uint32_t current = IR_NONE;
    bool accepted = false;
    IrInstr* wMultiply = nullptr;
    for (uint32_t k = 0; k < st.collected.count && !failed; ++k) {
        IrInstr* m = st.collected.items[k];
        if (quad(m->dstReg) != current) {
            current = quad(m->dstReg);
            accepted = true;
            lookAhead(m, [&](IrInstr* x) {
                if ((x->opcode & 4) && x->dstType == IR_REG_GENERAL && quad(x->dstReg) == current &&
                    optListFind(st.collected, x) == IR_NONE)
                    accepted = false;
                return accepted;
            });
        }
        if (!accepted) continue;
        bool remove = (m->dstReg & 3) == 3 || (wMultiply && quad(wMultiply->dstReg) == current);
        if (!remove) {
            IrInstr* w = nullptr;
            lookAhead(m, [&](IrInstr* x) {
                if (x->opcode == EU_FMUL && x->dstType == IR_REG_GENERAL && x->dstReg == (current | 3)) w = x;
                return w == nullptr;
            });
            if (!w) {
                remove = true;
            } else {
                if (k + 1 == st.collected.count) break;
                const uint32_t at = optListFind(st.collected, w);
                if (at != IR_NONE && at > k) {
                    wMultiply = w;
                    remove = true;
                }
            }
        }
        if (!remove) continue;
        irRemoveInstrInPlace(ds, m);
        p->progFlags |= kIrChanged;
        failed = scmFailed(optListAppend(ds, &st.removed, m, kListGrowth));
    }
    if (!failed) optRemoveRcpIfUnused(ds, rcp, st.removed.items, st.removed.count);
    optListFree(ds, &st.collected);
    optListFree(ds, &st.removed);
}
