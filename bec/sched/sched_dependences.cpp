// The dependence rules: every ordering reordering must keep, found while a
// block's graph is built, against the instructions already in its nodes.
// Register reads after writes and writes after reads and writes come from
// the data-flow tables; memory, barriers, branches, emits and the unit
// rules come from the opcodes.
#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_graph.h"

namespace {

// Components of a repeated operand the rules walk at most; an operand's own
// component limit is below 16.
constexpr uint32_t kMaxComponents = 16;
constexpr uint32_t kOutputBase = 0xC7000;
constexpr uint32_t kControlPointBase = 0xC8000;
constexpr uint32_t kOutputSlots = (kControlPointBase - kOutputBase) / 4;
constexpr uint32_t kCondCodeFirst = 0x1C10;
constexpr uint32_t kCondCodes = 5;
constexpr uint32_t kSliceTarget = 0x2000;

uint32_t sourceCount(const IrInstr* i) { return i->opcode & 3; }
bool hasDst(const IrInstr* i) { return (i->opcode & 4) != 0; }
uint32_t srcLimit(const IrOperand& o) { return (o.elemFlags >> 2) & 0xF; }
bool srcScalar(const IrOperand& o) { return (o.elemFlags & IR_NO_REPEAT) != 0; }
uint32_t dstLimit(const IrInstr* i) { return (i->dstFlags >> 3) & 3; }
bool guarded(const IrInstr* i) { return dfIsGuarded(i); }
uint32_t comp(uint32_t r, uint32_t c) { return dfSourceComponent(r, c); }
uint32_t lastComponent(const IrInstr* i) { return i->repeat < kMaxComponents ? i->repeat : kMaxComponents - 1; }
uint32_t slotOf(const IrInstr* i) { return i->unitGroup & 0x3F; }

// A GL program may bind one image to several of its variables: views of
// different slots can then be the same memory, and an access through one
// keeps its place against the accesses through the others.
bool viewsMayAlias(const SchedState* s) {
    return s->owner && s->owner->context && s->owner->context->clientKind == SCM_CLIENT_GL;
}
bool writesView(uint32_t op) { return op == EU_STU || op == EU_STT || op == EU_REDUU || op == EU_REDUT; }
bool isViewAccess(uint32_t op) { return op == EU_LDU || op == EU_LDT || writesView(op); }

uint32_t classOfKind(uint32_t kind) {
    switch (kind) {
    case IR_REG_GENERAL: return SCHED_CLASS_GENERAL;
    case IR_REG_PREDICATE: return SCHED_CLASS_PREDICATE;
    case IR_REG_LINK: return SCHED_CLASS_LINK;
    default: return SCHED_CLASS_ORDER;
    }
}
uint32_t dfClassOfKind(uint32_t kind) {
    if (kind == IR_REG_PREDICATE) return DF_CLASS_PREDICATE;
    if (kind == IR_REG_LINK) return DF_CLASS_LINK;
    return DF_CLASS_GENERAL;
}
bool sameBlock(const IrInstr* a, const IrInstr* b) {
    return a != DF_NO_INSTR && a != DF_END_OF_PROGRAM && a && a->funcIndex == b->funcIndex &&
           a->blockIndex == b->blockIndex;
}
bool isIld(uint32_t op) { return schedMajor(op) == 0xE0 || schedMajor(op) == 0xE1; }
bool isSfu(uint32_t op) { return schedMajor(op) >= 0xF0 && schedMajor(op) <= 0xF6; }
bool isMemoryGroup(uint32_t op) {
    return op == EU_LDU || op == EU_LDT || op == EU_REDUU || op == EU_REDUT || op == EU_PM_RD || op == EU_PM_WR ||
           op == EU_GM_LD || op == EU_STU || op == EU_STT || op == EU_GM_ST;
}
bool isBarrier(uint32_t op) { return op == EU_SYNC || op == EU_GM_FLUSH; }
bool isSm(uint32_t op) { return op == EU_SM_RD || op == EU_SM_WR || op == EU_SM_REDU; }
uint32_t shaderType(const SchedState* s) { return scmShaderType(s->owner->versionToken); }

// The last instruction of the issue group a node starts with.
const IrInstr* groupLast(const IrInstr* i) {
    for (uint32_t k = 0; k < 3 && (i->groupFlags & IR_GROUP_PAIRED) && i->partner; ++k) i = i->partner;
    return i;
}

struct Rules {
    SchedState* s;
    IrBlock* block;
    IrInstr* instr;
    uint32_t node;
    uint32_t slot;
    int32_t status = SCM_OK;

    void dep(const IrInstr* producer, uint32_t kind, uint32_t cls) {
        if (status == SCM_OK) status = schedAddDependence(s, producer, 0, 0, node, slot, kind, cls);
    }
    // Every instruction of the block before this one that `pred` selects.
    template <typename F>
    void earlier(F pred, uint32_t kind, uint32_t cls) {
        for (IrInstr* e = block->firstIr; e && e != instr && status == SCM_OK; e = e->next)
            if (pred(e)) dep(e, kind, cls);
    }
    // Every earlier node (by its first instruction), on slot 0.
    template <typename F>
    void earlierNodes(F pred, uint32_t kind, uint32_t cls) {
        for (uint32_t n = 0; n < node && status == SCM_OK; ++n) {
            const SchedNode& e = s->nodes.items[n];
            if (e.instrCount && pred(e.instrs[0]) && status == SCM_OK)
                status = schedAddDependence(s, nullptr, n, 0, node, slot, kind, cls);
        }
    }
    // Writers in this block of a register of class 0.
    void writersOf(uint32_t reg, uint32_t kind, uint32_t cls) {
        dfSelectRegClass(s->owner, DF_CLASS_GENERAL);
        uint32_t cursor = DF_NONE;
        for (uint32_t d = dfNextDefOfReg(s->owner, reg, &cursor); d != DF_NONE && status == SCM_OK;
             d = dfNextDefOfReg(s->owner, reg, &cursor)) {
            const IrInstr* w = dfDef(s->owner, d)->instr;
            if (sameBlock(w, instr) && w != instr) dep(w, kind, cls);
        }
    }
    void read(uint32_t reg, uint32_t kind) {
        if (status == SCM_OK) status = schedAddTrueDeps(s, instr, reg, node, slot, kind);
    }
    void dest(uint32_t reg, uint32_t cls) {
        if (status == SCM_OK) status = schedAddDestDeps(s, instr, node, slot, cls, reg);
    }
};

void memoryReads(Rules& r) {
    const IrInstr* i = r.instr;
    const uint32_t op = i->opcode;
    if (op == EU_GM_LD)
        r.earlier([](const IrInstr* e) { return e->opcode == EU_GM_ST; }, SCHED_EDGE_TRUE, SCHED_CLASS_MEMORY);
    if (op == EU_PM_RD || op == EU_SM_RD) {
        const uint32_t writer = op == EU_PM_RD ? EU_PM_WR : EU_SM_WR;
        r.earlier(
            [&](const IrInstr* e) {
                if (e->opcode != writer) return false;
                // Addresses given in registers that differ never alias here.
                const bool byRegister = i->src[0].opType == 60 && e->src[0].opType == 60;
                return !(byRegister && i->src[1].reg != e->src[1].reg);
            },
            SCHED_EDGE_TRUE, SCHED_CLASS_MEMORY);
    }
    if (op == EU_LDU || op == EU_LDT) {
        const bool anySlot = viewsMayAlias(r.s);
        r.earlier(
            [&](const IrInstr* e) {
                return (e->opcode == EU_STU || e->opcode == EU_STT) && (anySlot || slotOf(e) == slotOf(i));
            },
            SCHED_EDGE_TRUE, SCHED_CLASS_MEMORY);
    }
    const uint32_t type = shaderType(r.s);
    if (type == SCM_TYPE_HULL && isIld(op) && i->unitGroup >= 64)
        r.earlier(
            [&](const IrInstr* e) { return schedIsEmit(e->opcode) && e->unitGroup / 64u + 1 == i->unitGroup / 64u; },
            SCHED_EDGE_TRUE, SCHED_CLASS_GENERAL);
    if (schedIsEmit(op)) {
        const IrProgram* p = r.s->owner->program;
        const uint64_t first = p->outputRangeFirst;
        const uint64_t last = p->outputRangeLast;
        // The slot range comes from the program's declarations: slots past
        // the output registers name nothing.
        for (uint64_t slot = first; slot <= last && slot < kOutputSlots && r.status == SCM_OK; ++slot)
            r.writersOf(kOutputBase + 4 * uint32_t(slot), SCHED_EDGE_TRUE, SCHED_CLASS_GENERAL);
        if (type == SCM_TYPE_HULL)
            for (uint32_t k = 0; k <= r.s->facts.controlPointMax && k < IR_HULL_INPUT_SLOTS && r.status == SCM_OK; ++k)
                r.writersOf(kControlPointBase + 4 * k, SCHED_EDGE_TRUE, SCHED_CLASS_GENERAL);
    }
}

void sourceReads(Rules& r) {
    IrInstr* i = r.instr;
    const uint32_t n = sourceCount(i);
    if (i->opcode == EU_EMITCLR && n > 0)
        for (uint32_t c = 0; c < 4; ++c) r.read(comp(i->src[0].reg, c), i->src[0].opType);
    if (guarded(i)) r.read(i->pred[IR_RESOLVED_PRED].reg, IR_REG_PREDICATE);
    for (uint32_t c = 0; c <= lastComponent(i); ++c)
        for (uint32_t k = n; k-- > 0;) {
            const IrOperand& o = i->src[k];
            if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_PREDICATE) continue;
            if (srcLimit(o) < c || (srcScalar(o) && c != 0)) continue;
            r.read(comp(o.reg, c), o.opType);
        }
    if (schedIsStore(i->opcode) && i->dstType != IR_REG_VOID)
        for (uint32_t c = 0; c <= lastComponent(i); ++c) r.read(comp(i->dstReg, c), i->dstType);
    if (!schedIsStore(i->opcode) && hasDst(i) &&
        (i->dstType == IR_REG_GENERAL_INDEXED || i->dstType == IR_REG_RELATIVE))
        r.read(i->dstReg, IR_REG_GENERAL);
    for (uint32_t k = n; k-- > 0;) {
        const IrOperand& o = i->src[k];
        if (o.opType == IR_REG_RELATIVE) {
            if (o.indexType != IR_REG_LOOP_COUNTER) r.read(o.reg, IR_REG_GENERAL);
            r.read(DF_ARRAY_FIRST + DF_ARRAY_STRIDE * o.indexReg, IR_REG_GENERAL);
        } else if (o.opType == IR_REG_CONST_RELATIVE) {
            r.read(o.reg, IR_REG_GENERAL);
        } else if (o.opType == IR_REG_GENERAL_INDEXED) {
            if (o.indexType != IR_REG_LOOP_COUNTER) r.read(o.reg, IR_REG_GENERAL);
            const IrHullInputTable& t = r.s->owner->program->hullInputs[(o.elemFlags >> 7) & 1];
            const uint32_t c = o.chanSel & 3;
            for (uint32_t p = 0; p <= r.s->facts.controlPointMax && p < IR_HULL_INPUT_SLOTS; ++p)
                if (dfHullInputCarried(t, p, c)) r.read(kControlPointBase + 4 * p + c, IR_REG_GENERAL);
        }
    }
}

void subroutineEntry(Rules& r) {
    if (!r.s->facts.hasSubroutines || r.node == 0 || r.s->nodes.items[0].instrCount == 0) return;
    if (r.s->nodes.items[0].instrs[0]->branchMark & IR_BRANCH_TARGET && r.status == SCM_OK)
        r.status = schedAddDependence(r.s, nullptr, 0, 0, r.node, r.slot, SCHED_EDGE_RESOURCE, SCHED_CLASS_ORDER);
}

void destinations(Rules& r) {
    IrInstr* i = r.instr;
    if (!hasDst(i) || schedIsStore(i->opcode)) return;
    const uint32_t t = i->dstType;
    if (t != IR_REG_GENERAL_INDEXED && t != IR_REG_RELATIVE) {
        const bool firstOfGroup =
            (i->groupFlags & IR_GROUP_PAIRED) && i->prev && !(i->prev->groupFlags & IR_GROUP_PAIRED);
        if (r.s->facts.markOutputSlice && firstOfGroup) return;
        for (uint32_t c = 0; c <= lastComponent(i) && c <= dstLimit(i); ++c) r.dest(comp(i->dstReg, c), classOfKind(t));
        return;
    }
    if (t == IR_REG_RELATIVE) {
        r.dest(DF_ARRAY_FIRST + DF_ARRAY_STRIDE * i->dstIndexReg, SCHED_CLASS_GENERAL);
        return;
    }
    // Output writes.
    const IrProgram* p = r.s->owner->program;
    if (shaderType(r.s) == SCM_TYPE_HULL && (i->dstFlags & 0x20)) {
        const IrHullInputTable& tab = p->hullInputs[(i->dstFlags >> 6) & 1];
        const uint32_t c = (i->dstFlags >> 1) & 3;
        for (uint32_t k = 0; k <= r.s->facts.controlPointMax && k < IR_HULL_INPUT_SLOTS; ++k) {
            if (!dfHullInputCarried(tab, k, c)) continue;
            const uint32_t reg = kControlPointBase + 4 * k + c;
            r.dest(reg, SCHED_CLASS_GENERAL);
            dfSelectRegClass(r.s->owner, DF_CLASS_GENERAL);
            uint32_t cursor = DF_NONE;
            for (uint32_t d = dfNextDefOfReg(r.s->owner, reg, &cursor); d != DF_NONE;
                 d = dfNextDefOfReg(r.s->owner, reg, &cursor)) {
                const IrInstr* w = dfDef(r.s->owner, d)->instr;
                if (sameBlock(w, i) && w != i && (w->dstFlags & 0x20)) r.dep(w, SCHED_EDGE_OUTPUT, SCHED_CLASS_GENERAL);
            }
        }
        return;
    }
    for (uint64_t slot = p->outputRangeFirst; slot <= p->outputRangeLast && slot < kOutputSlots; ++slot)
        for (uint32_t c = 0; c <= lastComponent(i); ++c)
            r.dest(comp(kOutputBase + 4 * uint32_t(slot) + i->dstReg, c), SCHED_CLASS_GENERAL);
}

void conditionCodes(Rules& r) {
    if (!(r.instr->groupFlags2 & IR_SETS_CC)) return;
    for (uint32_t k = 0; k < kCondCodes; ++k) r.dest(kCondCodeFirst + 4 * k, SCHED_CLASS_PREDICATE);
    dfSelectRegClass(r.s->owner, DF_CLASS_GENERAL);
}

void orderings(Rules& r) {
    const IrInstr* i = r.instr;
    const uint32_t op = i->opcode;
    if (r.s->facts.serializeSamplers) {
        if (schedIsSampler(op))
            r.earlier([](const IrInstr*) { return true; }, SCHED_EDGE_TRUE, SCHED_CLASS_ORDER);
        else
            r.earlier([](const IrInstr* e) { return schedIsSampler(e->opcode); }, SCHED_EDGE_TRUE, SCHED_CLASS_ORDER);
    }
    r.earlier([](const IrInstr* e) { return isBarrier(e->opcode) || e->opcode == EU_JUMP; }, SCHED_EDGE_OUTPUT,
              SCHED_CLASS_ORDER);
    if (op == EU_GM_REDU)
        r.earlier([&](const IrInstr* e) { return e->opcode == EU_GM_REDU && slotOf(e) == slotOf(i); },
                  SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
    if (isBarrier(op)) r.earlier([](const IrInstr*) { return true; }, SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
    if (isSm(op))
        r.earlier([](const IrInstr* e) { return isBarrier(e->opcode) || isSm(e->opcode); }, SCHED_EDGE_OUTPUT,
                  SCHED_CLASS_ORDER);
    if (isMemoryGroup(op)) {
        const bool aliasing = viewsMayAlias(r.s) && isViewAccess(op);
        r.earlier(
            [&](const IrInstr* e) {
                const bool otherSlot = aliasing && isViewAccess(e->opcode) && (writesView(op) || writesView(e->opcode));
                return isBarrier(e->opcode) ||
                       ((isMemoryGroup(e->opcode) || e->opcode == EU_GM_REDU) && (slotOf(e) == slotOf(i) || otherSlot));
            },
            SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
    }
    if (isSfu(op) && !r.s->facts.markOutputSlice)
        r.earlier([](const IrInstr* e) { return isSfu(e->opcode); }, SCHED_EDGE_RESOURCE, SCHED_CLASS_UNIT);
}

// A tagged multiply of a vertex shader follows the reciprocals of its tag.
constexpr uint32_t kTaggedReciprocal = 3;
void taggedMultiplies(Rules& r) {
    const IrInstr* i = r.instr;
    if (i->opcode != EU_FMUL || i->rcpTag == -1 || shaderType(r.s) != SCM_TYPE_VERTEX) return;
    r.earlier(
        [&](const IrInstr* e) {
            return e->opcode == EU_RCP && e->rcpTag == i->rcpTag && e->rcpTagKind == kTaggedReciprocal;
        },
        SCHED_EDGE_RESOURCE, SCHED_CLASS_UNIT);
}

void branches(Rules& r) {
    const uint32_t op = r.instr->opcode;
    if (op != EU_JUMP && !schedIsBranch(op)) return;
    for (uint32_t n = 0; n < r.node && r.status == SCM_OK; ++n) {
        const SchedNode& e = r.s->nodes.items[n];
        for (uint32_t k = 0; k < e.instrCount && r.status == SCM_OK; ++k)
            r.status = schedAddDependence(r.s, nullptr, n, k, r.node, r.slot, SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
    }
}

void emits(Rules& r) {
    const IrInstr* i = r.instr;
    const uint32_t op = i->opcode;
    const uint32_t type = shaderType(r.s);
    auto lastIsEmit = [](const IrInstr* f) { return schedIsEmit(groupLast(f)->opcode); };
    if (schedIsEmit(op)) {
        if (type == SCM_TYPE_GEOMETRY) {
            r.earlierNodes(lastIsEmit, SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
        } else {
            if (i->suffixFlags[0] & IR_LONG_LATENCY)
                r.earlierNodes([](const IrInstr*) { return true; }, SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
            r.earlierNodes(
                [&](const IrInstr* f) {
                    const IrInstr* l = groupLast(f);
                    if (l == i) return false;
                    if (l->opcode == EU_EMITMSK) return true;
                    const uint32_t lo = l->subOp & 0xFFFF, hi = l->subOp >> 16;
                    return schedIsEmit(l->opcode) && lo == 0 && uint64_t(l->repeat) + hi > 2;
                },
                SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
        }
    }
    if (r.s->facts.orderEmitClears && (op == EU_EMITCLR || op == EU_EMITZ))
        r.earlierNodes(
            [](const IrInstr* f) {
                const uint32_t l = groupLast(f)->opcode;
                return l != EU_EMITCLR && l != EU_EMITZ;
            },
            SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
    const uint32_t version = r.s->owner->versionToken;
    if (type == SCM_TYPE_PIXEL && ((version >> 8) & 0xFF) > 3 &&
        (op == EU_EMITMSK || op == EU_EMITZ || op == EU_EMITCLR))
        r.earlierNodes([](const IrInstr* f) { return f->opcode == EU_JUMP; }, SCHED_EDGE_OUTPUT, SCHED_CLASS_ORDER);
}

void linkRegister(Rules& r) {
    if (sourceCount(r.instr) == 0 || r.instr->src[0].opType != IR_REG_LINK) return;
    r.earlier([](const IrInstr* e) { return (e->opcode & 4) && e->dstType == IR_REG_LINK; }, SCHED_EDGE_RESOURCE,
              SCHED_CLASS_ORDER);
}

}  // namespace

int32_t schedAddTrueDeps(SchedState* s, IrInstr* instr, uint32_t reg, uint32_t node, uint32_t slot,
                         uint32_t operandKind) {
    ScmDataStruct* ds = s->owner;
    dfSelectRegClass(ds, dfClassOfKind(operandKind));
    uint32_t def = DF_NONE, use = DF_NONE;
    int32_t st = SCM_OK;
    for (uint32_t ok = dfFindUse(ds, reg, instr, &def, &use); ok && st == SCM_OK;
         ok = dfNextUse(ds, reg, instr, &def, &use)) {
        const IrInstr* w = dfDef(ds, def)->instr;
        if (sameBlock(w, instr) && w != instr)
            st = schedAddDependence(s, w, 0, 0, node, slot, SCHED_EDGE_TRUE, classOfKind(operandKind));
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return st;
}

int32_t schedAddDestDeps(SchedState* s, IrInstr* instr, uint32_t node, uint32_t slot, uint32_t edgeClass,
                         uint32_t reg) {
    ScmDataStruct* ds = s->owner;
    dfSelectRegClass(ds, edgeClass == SCHED_CLASS_PREDICATE ? DF_CLASS_PREDICATE
                         : edgeClass == SCHED_CLASS_LINK    ? DF_CLASS_LINK
                                                            : DF_CLASS_GENERAL);
    // Without a definition of its own (a write the tables do not keep) every
    // definition counts as earlier; later instructions are in no node yet.
    const uint32_t own = dfFindDef(ds, reg, instr);
    const uint32_t limit = own == DF_NONE ? DF_NONE : own;
    int32_t st = SCM_OK;
    uint32_t cursor = DF_NONE;
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE && st == SCM_OK;
         d = dfNextDefOfReg(ds, reg, &cursor)) {
        if (d == own) continue;
        const DfDefinition* e = dfDef(ds, d);
        const IrInstr* w = e->instr;
        const bool known = w != DF_NO_INSTR && w != DF_END_OF_PROGRAM && w;
        const bool otherFunction = known && w->funcIndex != instr->funcIndex;
        const bool smaller = d < limit;
        if (smaller && sameBlock(w, instr))
            st = schedAddDependence(s, w, 0, 0, node, slot, SCHED_EDGE_OUTPUT, edgeClass);
        if (!smaller && !otherFunction) continue;
        for (uint32_t u = e->firstUse; u != DF_NONE && st == SCM_OK; u = dfUseAt(ds, u)->nextUse) {
            const IrInstr* user = dfUseAt(ds, u)->instr;
            if (user == instr) break;
            if (sameBlock(user, instr)) st = schedAddDependence(s, user, 0, 0, node, slot, SCHED_EDGE_ANTI, edgeClass);
        }
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return st;
}

int32_t schedAddChainDeps(SchedState* s, IrInstr*, uint32_t writesFixed, uint32_t readsFixed, uint32_t node,
                          uint32_t slot) {
    if (s->phase != 2) return SCM_OK;
    int32_t st = SCM_OK;
    if (readsFixed)
        for (uint32_t k = 0; k < s->writerRun.count && st == SCM_OK; ++k)
            st = schedAddDependence(s, nullptr, s->writerRun.items[k].node, s->writerRun.items[k].slot, node, slot,
                                    SCHED_EDGE_ORDER, SCHED_CLASS_ORDER);
    if (writesFixed)
        for (uint32_t k = 0; k < s->readerRun.count && st == SCM_OK; ++k)
            st = schedAddDependence(s, nullptr, s->readerRun.items[k].node, s->readerRun.items[k].slot, node, slot,
                                    SCHED_EDGE_ORDER, SCHED_CLASS_ORDER);
    return st;
}

int32_t schedAddSourceDeps(SchedState* s, IrInstr* instr, uint32_t node, uint32_t slot) {
    Rules r{s, s->block, instr, node, slot};
    memoryReads(r);
    sourceReads(r);
    subroutineEntry(r);
    return r.status;
}

int32_t schedAddInstrDeps(IrFunction*, IrBlock* block, SchedState* s, IrInstr* instr, uint32_t writesFixed,
                          uint32_t readsFixed, uint32_t node, uint32_t slot) {
    s->block = block;
    Rules r{s, block, instr, node, slot};
    memoryReads(r);
    sourceReads(r);
    subroutineEntry(r);
    destinations(r);
    conditionCodes(r);
    orderings(r);
    taggedMultiplies(r);
    branches(r);
    emits(r);
    linkRegister(r);
    if (r.status == SCM_OK) r.status = schedAddChainDeps(s, instr, writesFixed, readsFixed, node, slot);
    dfSelectRegClass(s->owner, DF_CLASS_GENERAL);
    return r.status;
}

// ---- The output-slice marks.

namespace {

bool writesSliceTarget(const IrInstr* i) {
    return (hasDst(i) || schedIsStore(i->opcode)) && i->dstType == IR_REG_PREDICATE && i->dstReg == kSliceTarget;
}

// Marks the writers of what `i` reads in the selected class; 1 when a mark
// was new.
bool markReads(ScmDataStruct* ds, IrInstr* i, uint32_t cls) {
    const uint32_t kind = cls == DF_CLASS_PREDICATE ? IR_REG_PREDICATE : IR_REG_GENERAL;
    bool changed = false;
    auto visit = [&](uint32_t reg) {
        uint32_t def = DF_NONE, use = DF_NONE;
        for (uint32_t ok = dfFindUse(ds, reg, i, &def, &use); ok; ok = dfNextUse(ds, reg, i, &def, &use)) {
            if (writesSliceTarget(i) && !(i->constFlags & 0x01)) {
                i->constFlags |= 0x01;
                changed = true;
            }
            IrInstr* w = dfDef(ds, def)->instr;
            if ((i->constFlags & 0x01) && w != DF_NO_INSTR && w && !(w->constFlags & 0x01)) {
                w->constFlags |= 0x01;
                changed = true;
            }
        }
    };
    for (uint32_t k = sourceCount(i); k-- > 0;) {
        const IrOperand& o = i->src[k];
        if (o.opType != kind) continue;
        for (uint32_t c = lastComponent(i) + 1; c-- > 0;)
            if (srcLimit(o) >= c && (!srcScalar(o) || c == 0)) visit(comp(o.reg, c));
    }
    if (cls == DF_CLASS_PREDICATE && guarded(i)) visit(i->pred[IR_RESOLVED_PRED].reg);
    return changed;
}

}  // namespace

void schedMarkOutputSlice(ScmDataStruct* ds, IrBlock* block) {
    if (!block->firstIr || !block->lastIr) return;
    for (IrInstr* i = block->lastIr; i; i = i == block->firstIr ? nullptr : i->prev)
        if (writesSliceTarget(i)) {
            block->holdsSliceTarget = 1;
            break;
        }
    if (!block->holdsSliceTarget) return;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t cls : {DF_CLASS_PREDICATE, DF_CLASS_GENERAL}) {
            dfSelectRegClass(ds, cls);
            for (IrInstr* i = block->lastIr; i; i = i == block->firstIr ? nullptr : i->prev)
                changed |= markReads(ds, i, cls);
        }
    }
}
