// The group-class checks: per rule class, whether the EU can issue a trial
// group as one code word (which opcodes may stand where, register-file
// reads and writes, constant reads, guards, and dependences other than the
// forwarded one between the members).
#include <initializer_list>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/sched/sched_graph.h"
#include "bec/sched/sched_groups.h"
#include "bec/sched/sched_opcode_groups.h"

using namespace schedop;

namespace {

struct Trio {
    const IrInstr* a;
    const IrInstr* b;
    const IrInstr* c;
};
Trio trio(const SchedGroup* g) {
    auto at = [&](uint32_t s) -> const IrInstr* {
        return s < g->slotCount && g->slots[s].first < g->instrCount ? g->instrs[g->slots[s].first] : nullptr;
    };
    return {at(0), at(1), at(2)};
}

bool reads(const IrInstr* x, uint32_t s) {
    if (s == 0) return irIsRegOperandOpcode(x->opcode) != 0;
    if (s == 1) return irIsAluOpcode(x->opcode) != 0;
    return threeSources(x->opcode);
}
bool readsKind(const IrInstr* x, uint32_t s, uint32_t kind) { return reads(x, s) && x->src[s].opType == kind; }
int32_t span(const ScmDataStruct* ds, const IrInstr* x) { return schedComponentSpan(ds, x, -1); }
bool anyConstKind22(const SchedGroup* g) {
    for (uint32_t k = 0; k < g->constCount && k < SCHED_GROUP_CONSTS; ++k)
        if (g->consts[k] & 1) return true;
    return false;
}
uint32_t slot0Writes(const SchedGroup* g) {
    const SchedGroupSlot& s = g->slots[0];
    return s.genWrites + s.predWrites + s.k33Writes + s.k10Writes;
}
bool dealiSelectorOk(const IrInstr* a) {
    if (a->opcode != EU_DEALI) return true;
    const uint32_t sel = a->src[1].reg >> 8;
    return sel == 228 || sel == 4;
}
bool dstIn(const IrInstr* x, std::initializer_list<uint32_t> kinds) {
    for (uint32_t k : kinds)
        if (x->dstType == k) return true;
    return false;
}

// B depends on A by one of the kinds in `kinds` (bit per kind) through an
// edge of A's node whose target is B; `skipClass` leaves out one edge class.
bool dependsOn(const ScmDataStruct* ds, const IrInstr* a, const IrInstr* b, uint32_t kinds, uint32_t skipClass) {
    const SchedState* s = ds->program->sched;
    if (!s || a->sched.schedNode < 0 || uint32_t(a->sched.schedNode) >= s->nodes.count) return false;
    for (const SchedEdge* e = s->nodes.items[a->sched.schedNode].outEdges; e; e = e->nextOut) {
        if (!((kinds >> e->kind) & 1) || e->edgeClass == skipClass) continue;
        if (e->targetNode >= s->nodes.count) continue;
        const SchedNode& t = s->nodes.items[e->targetNode];
        if (e->targetSlot < t.instrCount && t.instrs[e->targetSlot]->seq == b->seq) return true;
    }
    return false;
}
constexpr uint32_t kNoClass = 0xFFFFFFFFu;

// Sources of B the candidate marked (source 2 only for a three-source B).
template <typename F>
bool eachMarked(const IrInstr* b, const SchedPairCandidate* c, F f) {
    for (uint32_t s = 0; s < 3; ++s) {
        if (!((c->srcMask >> s) & 1) || (s == 2 && !threeSources(b->opcode))) continue;
        if (!f(b->src[s])) return false;
    }
    return true;
}

bool bfimskConst(const IrInstr* b) {
    return b->opcode == EU_BFIMSK && (b->src[0].opType == IR_REG_IMMEDIATE || b->src[1].opType == IR_REG_IMMEDIATE);
}

}  // namespace

uint32_t schedConstReadConflict(const SchedGroup* g) {
    if (g->constCount > 2) return 1;
    if (g->constCount < 2) return 0;
    const uint32_t x = g->consts[0], y = g->consts[1];
    if ((x & 1) || (y & 1)) return 1;
    // Bits 8-9 of the register number pick the bank of 256.
    return ((x >> 1) & 0x300) != ((y >> 1) & 0x300) ? 1 : 0;
}

uint32_t schedCheckClassPlain(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate*) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    if (b->opcode == EU_BFE || bfimskConst(b)) return 0;
    if (dependsOn(ds, a, b, 1u << SCHED_EDGE_TRUE, SCHED_CLASS_PREDICATE)) return 0;
    if (anyConstKind22(g) || g->indexedCount || g->slots[0].genReads > 3 || g->slots[1].genReads > 3) return 0;
    if (schedConstReadConflict(g) || g->slotCount < 2) return 0;
    if (a->dstType == IR_REG_LINK && (readsKind(b, 0, IR_REG_LINK) || readsKind(b, 1, IR_REG_LINK))) return 0;
    if (a->dstType == IR_REG_GENERAL && a->dstReg >= 0x20C8A00 && a->dstReg <= 0x20C8BFF)
        for (uint32_t s = 0; s < (b->opcode & 3); ++s) {
            const IrOperand& o = b->src[s];
            if (o.opType == IR_REG_GENERAL && o.reg >= 0xC6000 && o.reg <= 0xC6FFF && o.reg == a->src[0].reg) return 0;
        }
    return 1;
}

uint32_t schedCheckClassIfwd(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate* c) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    const uint32_t ob = b->opcode;
    if (ob == EU_CBS && a->dstType == IR_REG_INT_FORWARD && b->src[0].opType == IR_REG_INT_FORWARD) return 0;
    if (logic(ob) && b->src[0].opType == IR_REG_INT_FORWARD && b->subOp != 0) return 0;
    if (ob == EU_FFB || ob == EU_MOVP || ob == EU_BFE || ob == EU_DEALI || bfimskConst(b)) return 0;
    if (anyConstKind22(g) || g->indexedCount) return 0;
    auto excluded = [](const IrInstr* x) {
        const uint32_t op = x->opcode;
        return acc(op) || op == EU_DFMA || doubleOp(op) || within(op, EU_DROUND, EU_FXTDP) || op == EU_FREXP ||
               op == EU_UNPACK || nopair(x);
    };
    if (excluded(a) || excluded(b)) return 0;
    const bool allowed = ob == EU_MOVIMM || ob == EU_ENUM || ob == EU_SEL || ob == EU_FMAD || ob == EU_FMADC ||
                         ob == EU_FMA || ob == EU_DFMA || ob == EU_FMUL || ob == EU_FMAC || ob == EU_DMUL ||
                         ob == EU_FADD || ob == EU_DADD || within(ob, EU_FCLAMP, EU_FCMP) ||
                         majorWithin(ob, 0x0B, 0x5D);
    if (!allowed) return 0;
    const int32_t f = span(ds, a), gs = span(ds, b);
    if (!eachMarked(b, c, [&](const IrOperand& o) {
            if (int32_t(o.reg) == c->reg) return !(f == 0 && gs != 0);
            return f < gs;
        }))
        return 0;
    if (predicated(a) && !sameGuard(a, b)) return 0;
    if (a->dstType == IR_REG_GENERAL || a->dstType == IR_REG_HW_GENERAL)
        for (uint32_t s = 0; s < 3; ++s)
            if (readsKind(b, s, IR_REG_INT_FORWARD) && (b->src[s].elemFlags & IR_NO_REPEAT) && a->repeat == 1 &&
                b->repeat == 1)
                return 0;
    return g->slots[0].genReads <= 3 && g->slots[1].genReads <= 2 && !schedConstReadConflict(g);
}

uint32_t schedCheckClassSfwddAlu(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate*) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    const uint32_t oa = a->opcode, ob = b->opcode;
    auto common = [](uint32_t op) {
        return op == EU_FREXP || op == EU_UNPACK || op == EU_LDEXP || op == EU_BFE || op == EU_BFI || op == EU_BFIMSK ||
               op == EU_IMUL || op == EU_IMAC || op == EU_IMULI || op == EU_IADDC || op == EU_IADDCI;
    };
    if (common(oa) || common(ob)) return 0;
    if (ob == EU_DROUND || ob == EU_FXTDP || ob == EU_FPTDP || ob == EU_DFREXP || doubleOp(ob) || ob == EU_FMADC ||
        ob == EU_DFMA || ob == EU_FMAC || ob == EU_IMAC24)
        return 0;
    if (!dealiSelectorOk(a)) return 0;
    if (oa == EU_VOID || ob == EU_VOID || branch(oa)) return 0;
    if (moves(ob) && readsKind(b, 0, IR_REG_FORWARD)) return 0;
    if ((oa == EU_CBS || oa == EU_FFB || oa == EU_BFREV) && (logic(ob) || ob == EU_SEL)) return 0;
    if (anyCmp(oa) && (conv(ob) || bitf(ob) || (moves(ob) && a->dstType != IR_REG_PREDICATE))) return 0;
    if (moves(oa) && ob == EU_SEL && (b->src[1].opType == IR_REG_GENERAL || b->src[1].opType == IR_REG_CONST)) return 0;
    if (((anyCmp(oa) && (logic(ob) || ob == EU_SEL)) || (logic(oa) && !cmp(oa) && ob == EU_SEL)) &&
        !dstIn(a, {IR_REG_PREDICATE, IR_REG_FORWARD}))
        return 0;
    const bool logicForward = logic(ob) && b->subOp != 0 && readsKind(b, 0, IR_REG_FORWARD);
    if (oa == EU_FMAC || oa == EU_FMADC || oa == EU_IMAC24 || oa == EU_IMAC || wide(oa)) {
        if (ibr(ob) || logicForward) return 0;
    } else if (logicForward) {
        return 0;
    }
    const int32_t sa = span(ds, a), sb = span(ds, b);
    if (oa == EU_FMAC || oa == EU_FMADC || oa == EU_IMAC24 || oa == EU_IMAC) {
        if (sb != 0) return 0;
    } else if (sa != sb) {
        return 0;
    }
    bool forwarded = false;
    for (uint32_t s = 0; s < 3; ++s)
        if (readsKind(b, s, IR_REG_FORWARD)) {
            forwarded = true;
            if ((b->src[s].elemFlags & IR_NO_REPEAT) && sb != 0) return 0;
        }
    if (forwarded && predicated(a) && !sameGuard(a, b)) return 0;
    if (dependsOn(ds, a, b, (1u << SCHED_EDGE_ANTI) | (1u << SCHED_EDGE_OUTPUT), kNoClass)) return 0;
    if ((oa == EU_REPL || oa == EU_DEALI || oa == EU_MOVIMM || oa == EU_ENUM) &&
        (ob == EU_IMUL24 || ob == EU_IMUL24I || ob == EU_FMAD || ob == EU_FMA || ob == EU_FMUL) && g->genReads > 2)
        return 0;
    return g->genReads <= 3 && g->constCount <= 1 && g->genWrites <= 1;
}

uint32_t schedCheckClassSfwddSpecial(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate* c) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    const uint32_t oa = a->opcode, ob = b->opcode;
    if (nopair(a) || oa == EU_IMAC || oa == EU_IMUL || oa == EU_IMULI || oa == EU_DROUND || oa == EU_FPTDP ||
        oa == EU_DFREXP || oa == EU_FXTDP || oa == EU_DFMA || doubleOp(oa) || !dealiSelectorOk(a))
        return 0;
    if (!(sfu(ob) || emit(ob) || ob == EU_SM_RD || ob == EU_SM_WR)) return 0;
    if (ob == EU_SM_WR && oa == EU_REPL) return 0;
    const bool accA = oa == EU_FMAC || oa == EU_FMADC || oa == EU_IMAC24;
    bool partial = false;
    if (sm(ob)) {
        if (oa == EU_ENUM || accA) return 0;
    }
    const int32_t sa = span(ds, a), sb = span(ds, b);
    if (accA && !sm(ob)) {
        if (emit(ob) || sb != 0) return 0;
    } else {
        const bool ok = eachMarked(b, c, [&](const IrOperand& o) {
            if (int32_t(o.reg) == c->reg) return sa == sb;
            const uint32_t last = sb < 0 ? 0 : uint32_t(sb) < 16 ? uint32_t(sb) : 15;
            for (uint32_t k = 0; k <= last; ++k)
                if (int32_t(dfSourceComponent(o.reg, k)) == c->reg) {
                    if (k < 2) return false;
                    partial = true;
                    return true;
                }
            return false;
        });
        if (!ok) return 0;
    }
    if (predicated(a) && !sameGuard(a, b)) return 0;
    if (dependsOn(ds, a, b, 1u << SCHED_EDGE_OUTPUT, kNoClass)) return 0;
    if (partial) {
        const uint32_t k0 = a->src[0].opType;
        if ((logic(oa) || bitf(oa) || oa == EU_SEL) &&
            (k0 == IR_REG_GENERAL || k0 == IR_REG_HW_GENERAL || k0 == IR_REG_BANK_CONST || k0 == IR_REG_CONST))
            return 0;
        if ((moves(oa) || logic(oa) || oa == EU_SEL) && (sfu(ob) || emit(ob) || sm(ob)) &&
            b->src[0].opType == IR_REG_PREDICATE)
            return 0;
        if (anyCmp(oa)) {
            if (!(a->dstType == IR_REG_PREDICATE ||
                  (a->dstType == IR_REG_FORWARD && a->dstSavedType == int32_t(IR_REG_PREDICATE))))
                return 0;
        } else if (g->genReads > 2) {
            const bool general = a->dstType == IR_REG_GENERAL || a->dstType == IR_REG_HW_GENERAL ||
                                 (a->dstType == IR_REG_FORWARD && (a->dstSavedType == 0 || a->dstSavedType == 16));
            if (general) return 0;
        }
    } else {
        if ((sfu(ob) || emit(ob)) && readsKind(b, 0, IR_REG_FORWARD) && (b->src[0].elemFlags & IR_NO_REPEAT) &&
            b->repeat != 0)
            return 0;
        if (g->genReads > 3) return 0;
    }
    if (g->constCount > 1 || anyConstKind22(g) || g->indexedCount) return 0;
    if (g->genWrites > (emit(ob) ? 1u : 2u) || slot0Writes(g) > 1) return 0;
    if (ob == EU_SM_WR && dstIn(b, {10, 33})) {
        if (dstIn(a, {10, 33})) return 0;
        if (partial && a->dstType == IR_REG_FORWARD && (a->dstSavedType == 10 || a->dstSavedType == 33)) return 0;
    }
    return 1;
}

uint32_t schedCheckClassSpecial(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate*) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    const uint32_t oa = a->opcode, ob = b->opcode;
    if (nopair(a) || oa == EU_IMAC || oa == EU_IMUL || oa == EU_IMULI || oa == EU_DROUND || oa == EU_FXTDP ||
        oa == EU_FPTDP || oa == EU_DFREXP || doubleOp(oa) || oa == EU_FMADC || oa == EU_DFMA || oa == EU_FMAC ||
        oa == EU_IMAC24)
        return 0;
    if (!(sfu(ob) || emit(ob) || sm(ob) || ild(ob)) || ob == EU_SM_REDU) return 0;
    if (ob == EU_SM_WR && oa == EU_REPL) return 0;
    if ((ob == EU_SM_RD || ob == EU_SM_WR) && oa == EU_ENUM) return 0;
    if (!dealiSelectorOk(a)) return 0;
    if ((moves(oa) || logic(oa) || oa == EU_SEL) && (sfu(ob) || emit(ob) || sm(ob)) &&
        b->src[0].opType == IR_REG_PREDICATE)
        return 0;
    if (anyCmp(oa) && a->dstType != IR_REG_PREDICATE) return 0;
    if (ild(ob) && !(logic(oa) || bitf(oa) || oa == EU_SEL)) return 0;
    if (ob == EU_SM_WR && dstIn(a, {10, 33}) && dstIn(b, {10, 33})) return 0;
    const int32_t sa = span(ds, a), sb = span(ds, b);
    const bool smImmediate = (ob == EU_SM_RD || ob == EU_SM_WR) && b->src[0].opType == IR_REG_IMMEDIATE;
    if (smImmediate && b->src[0].reg == 245) return 0;
    const uint32_t k0 = b->src[0].opType;
    if (!ild(ob) && (k0 == IR_REG_BANK_CONST || k0 == IR_REG_CONST) && !smImmediate) {
        if (sa != sb) return 0;
    } else if (sb < sa) {
        return 0;
    }
    if (ob == EU_SM_RD && sa != 0) return 0;
    if (dependsOn(ds, a, b, (1u << SCHED_EDGE_OUTPUT) | (1u << SCHED_EDGE_TRUE), kNoClass)) return 0;
    if (g->genReads > 3 || g->constCount > 1 || anyConstKind22(g) || g->indexedCount) return 0;
    return g->genWrites <= (emit(ob) ? 1u : 2u) && slot0Writes(g) <= 1;
}

uint32_t schedCheckClassMemory(ScmDataStruct*, const SchedGroup* g, const SchedPairCandidate*) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    if (!a || !b) return 0;
    const uint32_t oa = a->opcode, ob = b->opcode;
    if (oa == EU_IMUL || oa == EU_IMAC || oa == EU_IMULI || oa == EU_DROUND || oa == EU_FPTDP || oa == EU_DFREXP ||
        oa == EU_FXTDP || oa == EU_DFMA || doubleOp(oa) || oa == EU_FREXP || oa == EU_UNPACK ||
        (a->encodeFlags & IR_ENCODE_DOUBLE) || !dealiSelectorOk(a))
        return 0;
    bool allowed;
    if (sample(ob))
        allowed = irSampleCoordCount(b) <= 3 && !(b->sampleFlags & IR_SAMPLE_DYNAMIC_TEXTURE);
    else
        allowed = ob == EU_LDU || ob == EU_LDT || ob == EU_STU || ob == EU_STT || ob == EU_GM_LD || ob == EU_PM_RD ||
                  ob == EU_PM_WR || ob == EU_GM_ST || ob == EU_GM_FLUSH;
    if (!allowed) return 0;
    if ((ob == EU_LDU || ob == EU_LDT || ob == EU_STU || ob == EU_STT) && (b->encodeFlags & IR_ENCODE_DYNAMIC_SLOT))
        return 0;
    if (g->slots[0].genReads > 3 || g->slots[0].constCount > 1) return 0;
    if (readsKind(b, 0, IR_REG_FORWARD)) {
        if (g->genReads > 3) return 0;
    } else if (g->genReads < 1 || g->genReads > 4) {
        return 0;
    }
    return !anyConstKind22(g) && !g->indexedCount && g->genWrites <= 2 && slot0Writes(g) <= 1;
}

uint32_t schedCheckClassCondMove(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate*) {
    const Trio t = trio(g);
    const IrInstr* a = t.a;
    const IrInstr* b = t.b;
    const IrInstr* c = t.c;
    if (!a || !b) return 0;
    const bool three = c != nullptr;
    const IrInstr* m = three ? c : b;
    const uint32_t oa = a->opcode, ob = b->opcode;
    if (three) {
        if (c->src[0].opType == IR_REG_IMMEDIATE || c->opcode != EU_MOVC) return 0;
    } else if (b->src[0].opType == IR_REG_IMMEDIATE ? ob != EU_MOVCIMM : ob != EU_MOVC) {
        return 0;
    }
    const bool aluA = threeSources(oa) || within(oa, EU_FADD, EU_FCMP) || doubleOp(oa) || oa == EU_FRC ||
                      oa == EU_FMOV || majorWithin(oa, 0x10, 0x1D) || majorWithin(oa, 0x20, 0x28) ||
                      within(oa, EU_IMULI, EU_LPCMPI) || within(oa, EU_DEALI, EU_BFMSK_OWI) || oa == EU_MOVIMM ||
                      oa == EU_ENUM || oa == EU_MOVCIMM || within(oa, EU_ROUND, EU_SGX) ||
                      within(oa, EU_DROUND, EU_FXTDP) || branch(oa);
    if (!aluA) return 0;
    auto excluded = [](const IrInstr* x) {
        const uint32_t op = x->opcode;
        return op == EU_DFMA || doubleOp(op) || within(op, EU_DROUND, EU_FXTDP) || op == EU_IMUL || op == EU_IMAC ||
               op == EU_IMULI || op == EU_FREXP || op == EU_UNPACK || (x->encodeFlags & IR_ENCODE_DOUBLE);
    };
    if (excluded(a) || excluded(b)) return 0;
    if (three && anyCmp(oa) && conv(ob)) return 0;
    auto noLead = [](uint32_t op) { return moves(op) || op == EU_CBS || op == EU_FFB || op == EU_BFREV; };
    if (noLead(oa) || (three && noLead(ob)) || sm(oa) || sm(ob)) return 0;
    const int32_t sa = span(ds, a), sm2 = span(ds, m);
    if (acc(oa) ? sm2 != 0 : sa < sm2) return 0;
    if (three) {
        if (ob == EU_EMITCLR && sa != sm2) return 0;
        if (predicated(a) != predicated(b)) return 0;
    }
    if (predReg(a) != predReg(b) || predNegate(a) != predNegate(b)) return 0;
    if (three) {
        if (reads(b, 0) && b->src[0].mods != 0) return 0;
        if (c->src[0].mods != 0 && !schedHasRegSources(ob)) return 0;
    }
    if (g->genReads > 3 || g->constCount > 1) return 0;
    if (g->genWrites >= (writes(b) ? 3u : 2u)) return 0;
    if (acc(oa) && !three) return 1;
    auto overlaps = [&](const IrInstr* x) {
        for (uint32_t s = 0; s < (x->opcode & 3); ++s) {
            const IrOperand& o = x->src[s];
            if (o.opType != m->dstType) continue;
            const uint32_t lastL = (o.elemFlags >> 2) & 0xF;
            for (uint32_t mm = 0; mm <= m->repeat && mm < 16; ++mm)
                for (uint32_t l = 0; l <= lastL; ++l)
                    if (dfSourceComponent(m->dstReg, mm) == dfSourceComponent(o.reg, l) &&
                        (mm != l || (o.elemFlags & IR_NO_REPEAT)))
                        return true;
        }
        return false;
    };
    if (overlaps(a) || (!three && overlaps(b))) return 0;
    return 1;
}
