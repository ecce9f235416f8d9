// Issue-group records and trial pairing: the pool of group records, the
// counts a group gathers for the legality checks, the orders a pairing may
// try, the trial group built from copies with forwarding and shared-operand
// rewrites, and the commit of a legal trial.
#include "bec/sched/sched_groups.h"

#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_opcode_groups.h"

using namespace schedop;

namespace {

constexpr uint8_t kNoSub = 0xFF;
constexpr uint32_t kCondCodeFirst = DF_CC_FIRST;
constexpr uint32_t kCondCodeLast = DF_CC_FIRST + 16;

SchedGroupPool* poolOf(ScmDataStruct* ds) { return ds->program->groupPool; }

int32_t ensurePool(ScmDataStruct* ds) {
    if (poolOf(ds)) return SCM_OK;
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, sizeof(SchedGroupPool), &p))) return SCM_E_OUTOFMEMORY;
    std::memset(p, 0, sizeof(SchedGroupPool));
    ds->program->groupPool = static_cast<SchedGroupPool*>(p);
    return SCM_OK;
}

bool readsSource(uint32_t op, uint32_t k) {
    if (k == 0) return irIsRegOperandOpcode(op) != 0;
    if (k == 1) return irIsAluOpcode(op) != 0;
    return threeSources(op);
}

void addConst(SchedGroup* g, SchedGroupSlot& s, uint32_t value, bool slotToo) {
    if (g->constCount < SCHED_GROUP_CONSTS) g->consts[g->constCount] = value;
    ++g->constCount;
    if (!slotToo) return;
    if (s.constCount < SCHED_SLOT_CONSTS) s.consts[s.constCount] = value;
    ++s.constCount;
}

void countSource(const ScmDataStruct* ds, SchedGroup* g, SchedGroupSlot& s, const IrOperand& o) {
    switch (o.opType) {
    case IR_REG_GENERAL:
    case IR_REG_HW_GENERAL:
        ++s.genReads;
        ++g->genReads;
        break;
    case IR_REG_GENERAL_INDEXED:
    case IR_REG_RELATIVE:
        ++s.genReads;
        ++g->genReads;
        ++g->indexedCount;
        break;
    case IR_REG_PREDICATE:
        ++s.predReads;
        ++g->predReads;
        break;
    case IR_REG_LINK:
        ++s.k10Reads;
        ++g->k10Reads;
        break;
    case IR_REG_SPECIAL_A:
        ++s.k33Reads;
        ++g->k33Reads;
        break;
    case IR_REG_CONST:
        if (o.reg < ds->constBudget)
            addConst(g, s, o.reg << 1, true);
        else
            ++g->genReads;
        break;
    case IR_REG_CONST_RELATIVE: addConst(g, s, (o.reg << 1) | 1, true); break;
    default: break;
    }
}

void countDest(SchedGroup* g, SchedGroupSlot& s, const IrInstr* m) {
    switch (m->dstType) {
    case IR_REG_GENERAL:
    case IR_REG_HW_GENERAL:
        ++s.genWrites;
        ++g->genWrites;
        break;
    case IR_REG_GENERAL_INDEXED:
    case IR_REG_RELATIVE:
        ++s.genWrites;
        ++g->genWrites;
        ++g->indexedCount;
        break;
    case IR_REG_PREDICATE:
        ++s.predWrites;
        ++g->predWrites;
        break;
    case IR_REG_SPECIAL_A:
        ++s.k33Writes;
        ++g->k33Writes;
        break;
    case IR_REG_LINK:
        ++s.k10Writes;
        ++g->k10Writes;
        break;
    default: break;
    }
}

void appendSub(SchedGroupSlot& s, uint8_t instr, int32_t span) {
    if (s.subCount < 2) s.subs[s.subCount++] = SchedGroupSub{instr, span};
}

// The member list of a group in issue order, and their classes.
uint32_t slotFirsts(const SchedGroup* g, IrInstr** out, uint8_t* classes) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < g->slotCount && k < 3; ++k) {
        const uint8_t f = g->slots[k].first;
        if (f >= g->instrCount) continue;
        out[n] = g->instrs[f];
        if (classes) classes[n] = g->instrs[f]->sched.pairClass;
        ++n;
    }
    return n;
}

// Reorders a list by a swap (1) or a rotation (2); 1 when the order is legal.
uint32_t permute(IrInstr** list, uint8_t* classes, uint32_t count, uint8_t order, uint32_t permuteSlots) {
    if (order == SCHED_ORDER_SWAP) {
        if (count != 2 || schedWritesReadBy(list[0], list[1]) || schedWritesReadBy(list[1], list[0])) return 0;
    } else if (order == SCHED_ORDER_ROTATE) {
        if (count != 3) return 0;
        for (uint32_t k = 1; k < 3; ++k)
            if (schedWritesReadBy(list[0], list[k]) || schedWritesReadBy(list[k], list[0])) return 0;
    } else {
        return 1;
    }
    int32_t slots[3] = {};
    for (uint32_t k = 0; k < count; ++k) slots[k] = list[k]->sched.schedSlot;
    IrInstr* first = list[0];
    const uint8_t c0 = classes ? classes[0] : 0;
    for (uint32_t k = 0; k + 1 < count; ++k) {
        list[k] = list[k + 1];
        if (classes) classes[k] = classes[k + 1];
    }
    list[count - 1] = first;
    if (classes) classes[count - 1] = c0;
    if (permuteSlots)
        for (uint32_t k = 0; k < count; ++k) list[k]->sched.schedSlot = slots[k];
    return 1;
}

bool isMember(const SchedGroup* g, const IrInstr* i) {
    for (uint32_t k = 0; k < g->instrCount; ++k)
        if (g->instrs[k] == i) return true;
    return false;
}

}  // namespace

// ---- Records.

void schedInitGroup(SchedGroup* g, uint32_t index) {
    std::memset(g, 0, sizeof *g);
    g->index = index;
    g->node = -1;
    for (SchedGroupSlot& s : g->slots) {
        s.guardReg = -1;
        for (SchedGroupSub& sub : s.subs) sub.instr = kNoSub;
    }
}

int32_t schedNewGroup(ScmDataStruct* ds, uint32_t* outIndex) {
    if (scmFailed(ensurePool(ds))) return SCM_E_OUTOFMEMORY;
    SchedGroupPool* p = poolOf(ds);
    for (uint32_t k = 0; k < p->count; ++k)
        if (p->records[k].free) {
            schedInitGroup(&p->records[k], k);
            *outIndex = k;
            return SCM_OK;
        }
    if (p->count >= p->capacity) {
        const uint32_t old = p->capacity;
        int32_t st =
            p->records ? irGrowArray(ds->context, p, &p->capacity, SCHED_GROUP_STEP, sizeof(SchedGroup)) : SCM_OK;
        if (!p->records) {
            void* m = nullptr;
            st = irAlloc(ds->context, uint64_t(SCHED_GROUP_STEP) * sizeof(SchedGroup), &m);
            if (!scmFailed(st)) {
                p->records = static_cast<SchedGroup*>(m);
                p->capacity = SCHED_GROUP_STEP;
            }
        }
        if (scmFailed(st)) return SCM_E_OUTOFMEMORY;
        for (uint32_t k = old; k < p->capacity; ++k) {
            schedInitGroup(&p->records[k], k);
            p->records[k].free = 1;
        }
    }
    const uint32_t k = p->count++;
    schedInitGroup(&p->records[k], k);
    *outIndex = k;
    return SCM_OK;
}

int32_t schedNewGroupIndex(ScmDataStruct* ds) {
    uint32_t k = 0;
    return scmFailed(schedNewGroup(ds, &k)) ? -1 : int32_t(k);
}

SchedGroup* schedGroupAt(ScmDataStruct* ds, int32_t index) {
    SchedGroupPool* p = poolOf(ds);
    if (!p || index < 0 || uint32_t(index) >= p->count) return nullptr;
    return &p->records[index];
}

void schedReleaseGroup(SchedGroup* g, uint32_t keep) {
    if (!g) return;
    g->free = 1;
    for (uint32_t k = 0; k < g->instrCount && !keep; ++k)
        if (g->instrs[k] && g->instrs[k]->sched.groupIndex == int32_t(g->index)) {
            g->instrs[k]->sched.groupIndex = -1;
            g->instrs[k]->sched.groupSlot = -1;
        }
    for (IrInstr*& i : g->instrs) i = nullptr;
    g->instrCount = 0;
}

void schedReleaseGroupAt(ScmDataStruct* ds, int32_t index) { schedReleaseGroup(schedGroupAt(ds, index), 0); }

void schedFreeAllGroups(ScmDataStruct* ds) {
    if (SchedGroupPool* p = poolOf(ds))
        for (uint32_t k = 0; k < p->count; ++k) p->records[k].free = 1;
}

void schedReleaseGroupPool(ScmDataStruct* ds) {
    SchedGroupPool* p = poolOf(ds);
    if (!p) return;
    irFree(ds->context, p->records);
    irFree(ds->context, p);
    ds->program->groupPool = nullptr;
}

int32_t schedComponentSpan(const ScmDataStruct*, const IrInstr* i, int32_t source) {
    if (source >= 0 && source < 3 && (i->src[source].elemFlags & IR_NO_REPEAT)) return 0;
    const uint32_t op = i->opcode;
    if (sample(op)) return int32_t(irSampleCoordCount(i));
    if (ild(op)) return 0;
    if (op == EU_LDU || op == EU_LDT || op == EU_REDUU || op == EU_REDUT || op == EU_PM_RD || op == EU_PM_WR ||
        op == EU_GM_LD || op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_GM_REDU)
        return -2;
    return int32_t(i->repeat);
}

SchedGroup* schedBuildGroup(ScmDataStruct* ds, SchedGroup* g, IrInstr* first, IrInstr* last, uint32_t replaceGuard) {
    if (!first) {
        schedReleaseGroup(g, 0);
        return nullptr;
    }
    if (!g) {
        uint32_t index = 0;
        if (scmFailed(schedNewGroup(ds, &index))) return nullptr;
        g = &poolOf(ds)->records[index];
    }
    bool lastAcc = false;
    // A group holds at most three members, however long the partner chain.
    for (IrInstr* m = first; m && g->slotCount < 3;) {
        const uint32_t s = g->slotCount;
        SchedGroupSlot& slot = g->slots[s];
        const uint8_t at = g->instrCount;
        m->sched.groupIndex = int32_t(g->index);
        m->sched.groupSlot = int32_t(s);
        g->instrs[g->instrCount++] = m;
        if (!slot.used) {
            slot.first = at;
            slot.used = 1;
        }
        if (slot.span == -1 && slot.subCount && slot.subs[slot.subCount - 1].instr == kNoSub)
            slot.subs[slot.subCount - 1].instr = at;
        const int32_t e = schedComponentSpan(ds, m, -1);
        lastAcc = acc(m->opcode);
        if (lastAcc) {
            slot.span = -1;
            appendSub(slot, at, e);
        } else if (slot.span == -1 && slot.subCount) {
            slot.subs[slot.subCount - 1].span = e;
        } else {
            slot.span = e;
        }
        if (predicated(m) && (slot.guardReg == -1 || replaceGuard)) {
            slot.guardReg = int32_t(predReg(m));
            slot.guardNegate = predNegate(m);
        }
        for (uint32_t k = 0; k < 3; ++k)
            if (readsSource(m->opcode, k)) countSource(ds, g, slot, m->src[k]);
        if (writes(m)) countDest(g, slot, m);
        if ((m->groupFlags2 & IR_GROUP2_SEPARATE_PAIR) && slot.span == -1 && !lastAcc) appendSub(slot, kNoSub, 0);
        g->slotCount = s + 1;
        if (m == last || !(m->groupFlags & IR_GROUP_PAIRED) || !m->partner) break;
        m = m->partner;
    }
    if (g->slotCount < 3 && g->slotCount > 0 && g->slots[g->slotCount].span == -1 && !lastAcc)
        appendSub(g->slots[g->slotCount], kNoSub, 0);
    g->node = first->sched.schedNode;
    return g;
}

int32_t schedGroupOf(ScmDataStruct* ds, IrInstr* instr) {
    // An index left from an earlier block or a released record is not
    // trusted: the group is built again.
    const SchedGroup* g = schedGroupAt(ds, instr->sched.groupIndex);
    if (g && !g->free && isMember(g, instr)) return instr->sched.groupIndex;
    IrInstr* first = instr;
    SchedGroup* built = schedBuildGroup(ds, nullptr, first, nullptr, 0);
    return built ? int32_t(built->index) : -1;
}

void schedSaveKinds(IrInstr* i) {
    auto keep = [](uint32_t t) { return t != IR_REG_FORWARD && t != IR_REG_INT_FORWARD && t != IR_REG_OPB; };
    if ((i->opcode & 4) && keep(i->dstType)) i->dstSavedType = int32_t(i->dstType);
    for (uint32_t k = 0; k < 3; ++k)
        if (readsSource(i->opcode, k) && keep(i->src[k].opType)) i->src[k].savedType = i->src[k].opType;
}

uint32_t schedWritesReadBy(const IrInstr* a, const IrInstr* b) {
    if (!writes(a)) return 0;
    const uint32_t op = b->opcode;
    uint32_t n;
    if (threeSources(op))
        n = 3;
    else if (majorWithin(op, 0x10, 0x1D) || majorWithin(op, 0x20, 0x28) || within(op, EU_FADD, EU_FCMP) ||
             doubleOp(op) || ibr(op) || op == EU_SM_REDU || op == EU_GM_REDU || op == EU_REDUU || op == EU_REDUT ||
             op == EU_ILD_IVO)
        n = 2;
    else if (op == EU_FRC || op == EU_FMOV || within(op, EU_IMULI, EU_LPCMPI) || within(op, EU_DEALI, EU_BFMSK_OWI) ||
             within(op, EU_ROUND, EU_SGX) || within(op, EU_DROUND, EU_FXTDP) || within(op, EU_B, EU_BRL) || sfu(op) ||
             op == EU_ILD_IO || sample(op) || emit(op) || (irIsMemoryOpcode(op) && op != EU_GM_FLUSH) || sm(op))
        n = 1;
    else
        return 0;
    uint32_t spanA;
    if (sample(a->opcode)) {
        const uint32_t mask = a->samplerSlotWord & 0xF;
        spanA = 0;
        for (uint32_t k = 0; k < 4; ++k)
            if ((mask >> k) & 1) spanA = k;
    } else {
        spanA = (a->dstFlags & 1) ? 0 : a->repeat;
    }
    const uint32_t spanB = sample(op) ? irSampleCoordCount(b) : b->repeat;
    for (uint32_t i = 0; i <= spanA && i < 16; ++i)
        for (uint32_t j = 0; j < n; ++j) {
            const IrOperand& o = b->src[j];
            const bool kinds = a->dstType == o.opType || int32_t(o.savedType) == a->dstSavedType;
            if (!kinds) continue;
            const uint32_t last = (o.elemFlags & IR_NO_REPEAT) && !sample(op) ? 0 : spanB;
            for (uint32_t k = 0; k <= last && k < 16; ++k)
                if (dfSourceComponent(o.reg, k) == dfSourceComponent(a->dstReg, i)) return 1;
        }
    return 0;
}

// ---- Orders.

uint32_t schedApplyOrder(IrInstr** instrs, uint8_t* classes, uint32_t count, uint32_t permuteSlots,
                         SchedPairCandidate* c) {
    const uint8_t order = c->orderState;
    if (order == SCHED_ORDER_NATURAL || order == SCHED_ORDER_APPLIED) return 1;
    const uint32_t ok = permute(instrs, classes, count, order, permuteSlots);
    c->orderState = SCHED_ORDER_APPLIED;
    c->orderApplied = order;
    return ok;
}

uint32_t schedNextOrder(const SchedGroup* producer, const SchedGroup* consumer, SchedPairCandidate* c) {
    if (producer->slotCount >= 3 || consumer->slotCount >= 3 || c->orderState == SCHED_ORDER_APPLIED) return 0;
    if (c->orderState == SCHED_ORDER_SWAP || c->orderState == SCHED_ORDER_ROTATE) return 1;
    if (c->reg != -1) return 0;
    if (producer->instrCount == 1 && consumer->instrCount == 1) {
        c->orderState = SCHED_ORDER_SWAP;
        return 1;
    }
    const uint32_t op = producer->instrs[0]->opcode;
    if (producer->instrCount == 1 && consumer->instrCount == 2 && (op == EU_MOV || op == EU_FMOV)) {
        c->orderState = SCHED_ORDER_ROTATE;
        return 1;
    }
    return 0;
}

uint32_t schedMatchGroups(const SchedGroup* producer, const SchedGroup* consumer, SchedPairCandidate* c) {
    if (uint32_t(producer->instrCount) + consumer->instrCount > 3) return 0;
    IrInstr* list[6] = {};
    uint8_t classes[6] = {};
    uint32_t n = slotFirsts(producer, list, classes);
    n += slotFirsts(consumer, list + n, classes + n);
    if (n > 3 || !schedApplyOrder(list, classes, n, 0, c)) return 0;
    const uint32_t id = schedRuleMatch(list, classes, uint32_t(producer->instrCount) + consumer->instrCount,
                                       c->reg != -1, (c->flags & SCHED_PAIR_VIA_SFWDD) != 0);
    const uint32_t cls = schedRuleClass(id);
    if (id == 0 || cls == 0) return 0;
    c->ruleId = uint8_t(id);
    c->ruleClass = uint8_t(cls);
    return 1;
}

// ---- Trials.

void schedShareOperands(IrInstr** instrs, uint32_t count, uint32_t ruleId) {
    if (count < 2) return;
    IrInstr* a = instrs[0];
    IrInstr* b = instrs[1];
    auto same = [](const IrOperand& x, const IrOperand& y) {
        const uint32_t t = x.opType;
        return t == y.opType && x.reg == y.reg &&
               (t == IR_REG_GENERAL || t == IR_REG_BANK_CONST || t == IR_REG_HW_GENERAL || t == IR_REG_CONST);
    };
    auto share = [&](uint32_t bs, uint32_t as, uint32_t kind) {
        IrOperand& o = b->src[bs];
        if (!same(o, a->src[as])) return false;
        o.savedType = o.opType;
        o.opType = kind;
        return true;
    };
    const bool bReads1 = irIsAluOpcode(b->opcode) != 0;
    switch (ruleId) {
    case 8:
        share(0, 0, IR_REG_FORWARD_SRC0);
        if (b->opcode == EU_BFE || within(b->opcode, EU_FMAD, EU_DFMA)) share(1, 0, IR_REG_FORWARD_SRC0);
        break;
    case 10:
    case 11:
    case 17:
        if (bReads1) share(1, 0, IR_REG_FORWARD_SRC0);
        break;
    case 14:
    case 15:
        if (!wide(a->opcode) && bReads1)
            share(1, 0, IR_REG_FORWARD_SRC0);
        else if (irIsAluOpcode(a->opcode))
            share(1, 1, IR_REG_FORWARD_SRC1);
        else if (threeSources(a->opcode))
            share(1, 2, IR_REG_FORWARD_SRC2);
        break;
    case 19:
        share(0, 0, IR_REG_FORWARD_SRC0);
        if (irIsAluOpcode(a->opcode)) share(1, 1, IR_REG_FORWARD_SRC1);
        break;
    default: break;
    }
}

uint32_t schedBuildTrialGroup(ScmDataStruct* ds, const SchedGroup* producer, const SchedGroup* consumer,
                              SchedGroup* trial, SchedPairCandidate* c) {
    if (producer->slotCount + consumer->slotCount > 3) return 0;
    const uint32_t consumerOp = consumer->instrs[0]->opcode;
    if ((c->ruleClass == 4 || c->ruleClass == 5 || c->ruleClass == 6) &&
        (consumerOp == EU_DFMA || doubleOp(consumerOp) || within(consumerOp, EU_DROUND, EU_FXTDP)))
        return 0;
    SchedGroupPool* pool = poolOf(ds);
    const uint32_t index = trial->index;
    schedInitGroup(trial, index);
    std::memset(static_cast<void*>(pool->scratch), 0, sizeof pool->scratch);
    IrInstr* copies[3];
    uint32_t n = 0;
    for (uint32_t k = 0; k < producer->instrCount && n < 3; ++k, ++n) {
        IrInstr* x = &pool->scratch[n];
        *x = *producer->instrs[k];
        x->sched.schedNode = producer->node;
        x->sched.schedSlot = int32_t(k);
        schedSaveKinds(x);
        if (c->reg != -1 && producer->instrs[k] == c->producer) {
            const uint32_t reg = uint32_t(c->reg);
            x->dstSavedType = int32_t(x->dstType);
            if ((c->flags & SCHED_PAIR_SOLE_USE) && !(reg >= kCondCodeFirst && reg <= kCondCodeLast))
                x->dstType = uint32_t(c->newKind);
        }
        copies[n] = x;
    }
    for (uint32_t k = 0; k < consumer->instrCount && n < 3; ++k, ++n) {
        IrInstr* x = &pool->scratch[n];
        *x = *consumer->instrs[k];
        x->sched.schedNode = consumer->node;
        x->sched.schedSlot = int32_t(k);
        schedSaveKinds(x);
        copies[n] = x;
        if (c->reg == -1 || consumer->instrs[k] != c->consumer) continue;
        const uint32_t reg = uint32_t(c->reg);
        if (c->kind == IR_REG_PREDICATE && predicated(x) && predReg(x) == reg) return 0;
        uint32_t marked = 0, redirected = 0;
        for (uint32_t j = 0; j < 3; ++j) {
            if (!readsSource(x->opcode, j) || !((c->srcMask >> j) & 1)) continue;
            ++marked;
            IrOperand& o = x->src[j];
            bool equal = o.reg == reg, viaComponent = false;
            if (!equal) {
                // A memory source has a negative span: only its component 0 is searched.
                const int32_t span = schedComponentSpan(ds, x, int32_t(j));
                const uint32_t last = span < 0 ? 0 : uint32_t(span) < 16 ? uint32_t(span) : 15;
                for (uint32_t cc = 0; cc <= last && !viaComponent; ++cc)
                    viaComponent = dfSourceComponent(o.reg, cc) == reg;
            }
            if (o.opType != c->kind) continue;
            if (equal ||
                (viaComponent && (c->ruleClass == 2 || c->ruleClass == 6 || (c->ruleClass == 4 && o.reg < reg)))) {
                o.savedType = o.opType;
                o.opType = uint32_t(c->newKind);
                ++redirected;
            }
        }
        if (redirected < marked) return 0;
    }
    if (c->orderApplied == SCHED_ORDER_SWAP || c->orderApplied == SCHED_ORDER_ROTATE)
        if (!permute(copies, nullptr, n, c->orderApplied, 1)) return 0;
    if (c->ruleClass == 7) {
        IrInstr* l = copies[n - 1];
        if (l->opcode == EU_MOV || (l->opcode == EU_FMOV && l->src[0].mods == 0))
            l->opcode = EU_MOVC;
        else if (l->opcode == EU_MOVIMM && n == 2)
            l->opcode = EU_MOVCIMM;
    }
    for (uint32_t k = 0; k < n; ++k) copies[k]->partner = k + 1 < n ? copies[k + 1] : nullptr;
    schedShareOperands(copies, n, c->ruleId);
    for (uint32_t k = 1; k < n; ++k) {
        IrInstr* prev = copies[k - 1];
        prev->groupFlags |= IR_GROUP_PAIRED;
        const uint8_t cls = copies[k]->sched.pairClass;
        if (cls >= 9 && cls <= 14) continue;
        if (c->flags & SCHED_PAIR_VIA_SFWDD)
            prev->groupFlags |= IR_GROUP_COMBINE_NEXT;
        else if (c->ruleClass == 7) {
            if (copies[k]->opcode == EU_MOVC || copies[k]->opcode == EU_MOVCIMM)
                prev->groupFlags2 |= IR_GROUP2_COMBINE_MOVE_NEXT;
            else
                prev->groupFlags |= IR_GROUP_COMBINE_NEXT;
        } else {
            prev->groupFlags2 |= IR_GROUP2_SEPARATE_PAIR;
        }
    }
    IrInstr* l = copies[n - 1];
    l->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_COMBINE_NEXT));
    l->groupFlags2 &= uint8_t(~(IR_GROUP2_SEPARATE_PAIR | IR_GROUP2_COMBINE_MOVE_NEXT));
    return schedBuildGroup(ds, trial, copies[0], nullptr, 1) ? 1 : 0;
}

uint32_t schedTryOrder(ScmDataStruct* ds, const SchedGroup* producer, const SchedGroup* consumer, SchedGroup* trial,
                       SchedPairCandidate* c) {
    if (!schedMatchGroups(producer, consumer, c)) return 0;
    c->newKind = c->reg == -1                        ? -1
                 : (c->flags & SCHED_PAIR_VIA_SFWDD) ? int32_t(IR_REG_FORWARD)
                                                     : int32_t(IR_REG_INT_FORWARD);
    if (!schedBuildTrialGroup(ds, producer, consumer, trial, c)) return 0;
    return schedClassCheck(ds, trial, c);
}

namespace {

bool pairRejected(const ScmDataStruct* ds, const SchedPairCandidate* c) {
    const IrInstr* p = c->producer;
    const IrInstr* q = c->consumer;
    if (branch(q->opcode) && (q->branchMark & 0x02)) return true;
    const uint32_t type = scmShaderType(ds->versionToken);
    if ((type == SCM_TYPE_PIXEL || type == SCM_TYPE_VERTEX) && (ild(p->opcode) || ild(q->opcode))) return true;
    // A predicate read with its negate flag is its complement; read through
    // a forwarding register the flag would negate the compare's value as a
    // number instead (0 stays 0).
    if (p->dstType == IR_REG_PREDICATE)
        for (const IrOperand& o : q->src)
            if (o.opType == IR_REG_PREDICATE && o.reg == p->dstReg && (o.mods & 1)) return true;
    const uint8_t cls = q->sched.pairClass;
    const uint32_t op = p->opcode;
    return cls >= 9 && cls <= 14 &&
           (op == EU_DFMA || doubleOp(op) || within(op, EU_DROUND, EU_FXTDP) || op == EU_FREXP || op == EU_UNPACK ||
            op == EU_IMUL || op == EU_IMAC || op == EU_IMULI || op == EU_IADDC || op == EU_IADDCI);
}

// The producer's and consumer's groups and a trial record. The records are
// found by index once the trial record is taken: taking it may move the pool.
bool takeGroups(ScmDataStruct* ds, SchedPairCandidate* c, int32_t* pg, int32_t* cg, int32_t* tg) {
    *cg = schedGroupOf(ds, c->consumer);
    *pg = *cg < 0 ? -1 : schedGroupOf(ds, c->producer);
    *tg = *pg < 0 ? -1 : schedNewGroupIndex(ds);
    if (*tg < 0) {
        return false;
    }
    return true;
}

}  // namespace

uint32_t schedTryPair(ScmDataStruct* ds, SchedPairCandidate* c) {
    if (pairRejected(ds, c)) return 0;
    int32_t pg = -1, cg = -1, tg = -1;
    if (!takeGroups(ds, c, &pg, &cg, &tg)) return 0;
    c->orderState = SCHED_ORDER_NATURAL;
    c->orderApplied = SCHED_ORDER_NATURAL;
    uint32_t ok = 0;
    for (;;) {
        SchedGroup* producer = schedGroupAt(ds, pg);
        SchedGroup* consumer = schedGroupAt(ds, cg);
        SchedGroup* trial = schedGroupAt(ds, tg);
        if (schedTryOrder(ds, producer, consumer, trial, c) && schedCheckRule(ds, trial, c)) {
            ok = 1;
            break;
        }
        if (!schedNextOrder(producer, consumer, c)) break;
    }
    schedReleaseGroup(schedGroupAt(ds, tg), 1);
    return ok;
}

int32_t schedCommitPair(ScmDataStruct* ds, SchedPairCandidate* c) {
    int32_t pg = -1, cg = -1, tg = -1;
    if (!takeGroups(ds, c, &pg, &cg, &tg)) return -1;
    SchedGroup* producer = schedGroupAt(ds, pg);
    SchedGroup* consumer = schedGroupAt(ds, cg);
    SchedGroup* trial = schedGroupAt(ds, tg);
    IrInstr* reals[3] = {};
    uint32_t realCount = 0;
    for (const SchedGroup* g : {producer, consumer})
        for (uint32_t k = 0; k < g->instrCount && realCount < 3; ++k) reals[realCount++] = g->instrs[k];
    if (!schedBuildTrialGroup(ds, producer, consumer, trial, c)) {
        schedReleaseGroup(trial, 1);
        return -1;
    }
    const uint32_t keepIndex = producer->index;
    const int32_t keepNode = producer->node;
    const uint32_t keepFree = producer->free;
    *producer = *trial;
    producer->index = keepIndex;
    producer->node = keepNode;
    producer->free = keepFree;
    for (uint32_t k = 0; k < producer->instrCount; ++k) {
        IrInstr* copy = producer->instrs[k];
        IrInstr* real = nullptr;
        for (IrInstr* r : reals)
            if (r && r->seq == copy->seq) real = r;
        if (!real) continue;
        IrInstr* next = real->next;
        IrInstr* prev = real->prev;
        *real = *copy;
        real->next = next;
        real->prev = prev;
        producer->instrs[k] = real;
    }
    for (uint32_t k = 0; k < producer->instrCount; ++k) {
        IrInstr* m = producer->instrs[k];
        m->partner = k + 1 < producer->instrCount ? producer->instrs[k + 1] : nullptr;
        m->sched.groupIndex = int32_t(keepIndex);
        m->sched.groupSlot = int32_t(k);
    }
    schedReleaseGroup(consumer, 1);
    schedReleaseGroup(trial, 1);
    if (c->reg == -1) return int32_t(keepIndex);
    bool undo = false;
    if (producer->slotCount == 2 && (producer->instrs[0]->groupFlags & IR_GROUP_PAIRED)) {
        const int32_t e = producer->slots[0].span, f = producer->slots[1].span;
        if (c->ruleClass == 2 && c->newKind == IR_REG_INT_FORWARD)
            undo = ds->halfMode == 64 ? (e != 0 || f != 0) : !((e == 0 && f == 0) || (e == 1 && f == 1));
        if (c->newKind == IR_REG_FORWARD)
            undo = undo || c->ruleClass == 6 || (c->ruleClass == 4 && !acc(producer->instrs[0]->opcode) && e != f);
    }
    if (undo) {
        IrInstr* a = producer->instrs[0];
        IrInstr* b = producer->instrs[1];
        if (a->dstReg == uint32_t(c->reg) && a->dstType == uint32_t(c->newKind)) a->dstType = uint32_t(a->dstSavedType);
        for (IrOperand& o : b->src)
            if (o.opType == uint32_t(c->newKind)) o.opType = o.savedType;
    } else {
        schedUnlinkForwardedUses(ds, c);
    }
    return int32_t(keepIndex);
}

// ---- Def-use bookkeeping.

namespace {

uint32_t forwardClass(uint32_t kind) {
    if (kind == IR_REG_PREDICATE) return DF_CLASS_PREDICATE;
    if (kind == IR_REG_LINK) return DF_CLASS_LINK;
    return DF_CLASS_GENERAL;
}
uint32_t forwardedComponents(const SchedPairCandidate* c) {
    const uint32_t reg = uint32_t(c->reg);
    if (acc(c->producer->opcode) || (reg >= kCondCodeFirst && reg <= kCondCodeLast)) return 1;
    return (c->producer->repeat < 16 ? c->producer->repeat : 15) + 1;
}

}  // namespace

uint32_t schedForwardedSourceMask(ScmDataStruct* ds, SchedPairCandidate* c) {
    dfSelectRegClass(ds, forwardClass(c->kind));
    c->srcMask = 0;
    for (uint32_t k = 0; k < forwardedComponents(c); ++k) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(uint32_t(c->reg), k), c->producer);
        if (d == DF_NONE) continue;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const DfUse* use = dfUseAt(ds, u);
            if (use->instr == c->consumer && use->slot < 3) c->srcMask |= 1u << use->slot;
        }
    }
    // A consumer that reads the register in two sources (NOR x, x) has one
    // use record for both: each source naming the register reads the
    // forwarded value and must be redirected with the others.
    for (uint32_t s = 0; s < 3; ++s) {
        const IrOperand& o = c->consumer->src[s];
        if (readsSource(c->consumer->opcode, s) && o.opType == c->kind && o.reg == uint32_t(c->reg))
            c->srcMask |= 1u << s;
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return 1;
}

uint32_t schedUnlinkForwardedUses(ScmDataStruct* ds, SchedPairCandidate* c) {
    dfSelectRegClass(ds, c->kind == IR_REG_PREDICATE ? DF_CLASS_PREDICATE : DF_CLASS_GENERAL);
    for (uint32_t k = 0; k < forwardedComponents(c); ++k) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(uint32_t(c->reg), k), c->producer);
        if (d != DF_NONE) dfUnlinkUse(ds, d, c->consumer);
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return 1;
}
