// IR instruction lists: insertion around issue groups, removal with branch
// and group repair, moves between blocks, copies.
#include "bec/ir/ir_instr.h"

#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kStructBlockEmptied = 0x02;

IrFunction& functionOf(ScmDataStruct* ds, uint32_t func) { return ds->program->functions[func]; }

// Joins an instruction's neighbours and leaves it unlinked.
void unlink(IrInstr* i) {
    if (i->prev) i->prev->next = i->next;
    if (i->next) i->next->prev = i->prev;
    i->next = i->prev = nullptr;
}

void linkBefore(IrInstr* at, IrInstr* i) {
    i->prev = at->prev;
    i->next = at;
    if (at->prev) at->prev->next = i;
    at->prev = i;
}

void linkAfter(IrInstr* at, IrInstr* i) {
    i->next = at->next;
    i->prev = at;
    if (at->next) at->next->prev = i;
    at->next = i;
}

// A destination of forwarding type takes back the type it had before.
void restoreForwardingDestination(IrInstr* i) {
    if (i->dstType == IR_REG_INT_FORWARD || i->dstType == IR_REG_FORWARD) i->dstType = uint32_t(i->dstSavedType);
}

// The last member of a group goes. A member that forwarded its result into
// it wrote no register of its own (the scheduler forwards only a value that
// member alone reads), so nothing reads that result any more: it is
// dropped. Taking back the register it had before would write a register
// the allocator never placed, over a value it placed there.
void leaveGroup(IrInstr* i) {
    i->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    i->groupFlags2 &= uint8_t(~1u);
    i->partner = nullptr;
    if (i->dstType == IR_REG_INT_FORWARD || i->dstType == IR_REG_FORWARD) {
        i->dstType = IR_REG_VOID;
        i->dstReg = 0;
    }
}

bool pairedWith(const IrInstr* first, const IrInstr* second) {
    return first && (first->groupFlags & IR_GROUP_PAIRED) && first->partner == second;
}

// Redirects every branch of the function aimed at `from` to `to`.
void redirectTargets(IrFunction& f, const IrInstr* from, IrInstr* to) {
    for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next) {
        if (i->target != from || irIsCallOrReturnKind(i->flowKind)) continue;
        i->target = to;
        i->targetSeq = to->blockIndex;
    }
}

}  // namespace

IrInstr* irNewInstr(ScmDataStruct* ds) {
    uint32_t index = 0;
    auto* i = static_cast<IrInstr*>(irArrayAppend(&ds->program->irPool, ds, &index));
    if (!i) return nullptr;
    std::memset(i, 0, sizeof *i);
    i->seq = index;
    // In no dependence node and no issue-group record yet.
    i->sched.schedNode = i->sched.schedNodeBuilt = i->sched.groupIndex = i->sched.groupSlot = -1;
    i->sched.fixedDst = i->sched.issueCycle = -1;
    return i;
}

void irResetInstr(IrInstr* i) {
    i->dstIndexReg = IR_NO_INDEX;
    for (IrOperand& s : i->src) {
        s.indexReg = IR_NO_INDEX;
        s.elemFlags &= uint8_t(~1u);
    }
    for (IrPredSlot& p : i->pred) p.enabled = 0;
    i->targetSeq = IR_NONE;
    i->target = i->partner = i->pendingTarget = nullptr;
    i->attachment = nullptr;
    i->spillLink = nullptr;
    i->subOp = i->flowKind = i->repeat = 0;
    i->rcpTag = -1;
    i->rcpTagKind = 0;
    i->compareMode = 0;
    i->unitGroup = uint8_t((i->unitGroup & 0xC0) | 15);
    i->branchMark &= uint8_t(~0x1C);
    i->flagsA[0] &= uint8_t(~0xA0);
    i->flagsA[1] &= uint8_t(~0x03);
    i->groupFlags &= 0x04;
    i->repeatFlags &= uint8_t(~0x0C);
    i->repeatFlags2 &= 0xCC;
    i->splitFlags |= 0x03;
    for (uint32_t& w : i->positionWords) w = IR_NONE;
    std::memset(i->passWordsA, 0, sizeof i->passWordsA);
}

int32_t irInsertInstr(IrInstr** position, ScmDataStruct* ds, IrInstr* instr, uint32_t before) {
    IrInstr* at = *position;
    const bool fresh = instr == nullptr;
    if (fresh) {
        instr = irNewInstr(ds);
        if (!instr) return SCM_E_OUTOFMEMORY;
    } else {
        unlink(instr);
    }
    if (before)
        linkBefore(at, instr);
    else
        linkAfter(at, instr);
    if (fresh) irResetInstr(instr);
    instr->funcIndex = at->funcIndex;
    instr->blockIndex = at->blockIndex;
    instr->issueOrder = at->issueOrder;
    *position = instr;
    return SCM_OK;
}

int32_t irInsertInstrInBlock(IrInstr** position, ScmDataStruct* ds, IrInstr* instr, uint32_t before) {
    IrInstr* at = *position;
    IrFunction& f = functionOf(ds, at->funcIndex);
    IrBlock& b = f.blocks[at->blockIndex];
    // Issue groups are never split.
    if (before)
        raGroupFirstMember(&at);
    else
        raGroupLastMember(&at);
    const bool wasFirst = b.firstIr == at, wasLast = b.lastIr == at;
    IrInstr* anchor = at;
    const int32_t s = irInsertInstr(&at, ds, instr, before);
    if (scmFailed(s)) return s;
    if (before && wasFirst) {
        if (f.firstIr == b.firstIr) f.firstIr = at;
        b.firstIr = at;
        irMoveBranchTargetFlag(&f, anchor, at);
    }
    if (!before && wasLast) {
        if (f.lastIr == b.lastIr) f.lastIr = at;
        b.lastIr = at;
    }
    *position = at;
    return SCM_OK;
}

void irMoveBranchTargetFlag(IrFunction* f, IrInstr* from, IrInstr* to) {
    to->branchMark = uint8_t((to->branchMark & ~IR_BRANCH_TARGET) | (from->branchMark & IR_BRANCH_TARGET));
    from->branchMark &= uint8_t(~IR_BRANCH_TARGET);
    if (!f->blocks) return;
    for (uint32_t k = IR_FIRST_BLOCK; k < f->blockCapacity && f->blocks[k].inUse; ++k) {
        IrInstr* last = f->blocks[k].lastIr;
        if (last && last->target == from) last->target = to;
    }
}

void irRemoveInstrInPlace(ScmDataStruct* ds, IrInstr* instr) {
    IrFunction& f = ds->program->functions[instr->funcIndex];
    IrBlock none{};
    IrBlock* b = f.blocks && instr->blockIndex < f.blockCapacity ? &f.blocks[instr->blockIndex] : &none;
    irRemoveInstr(ds, instr->funcIndex, b, instr);
}

namespace {

// Where a branch aimed at `target` goes after the removals of a batch so
// far: along the heirs of removed targets to the first one still there.
IrInstr* heirAfterRemovals(const IrRemovalBatch& batch, IrInstr* target) {
    while (target && target->seq < batch.slots && batch.heirOf[target->seq]) target = batch.heirOf[target->seq];
    return target;
}

void removeInstr(ScmDataStruct* ds, uint32_t func, IrBlock* b, IrInstr* instr, IrRemovalBatch* batch) {
    IrFunction& f = functionOf(ds, func);
    IrInstr* heir = instr->flowKind == IR_FLOW_PROGRAM_END ? instr->prev : instr->next;
    if ((instr->branchMark & IR_BRANCH_TARGET) && heir) {
        if (batch && instr->seq < batch->slots)
            batch->heirOf[instr->seq] = heir;
        else
            redirectTargets(f, instr, heir);
        heir->branchMark |= IR_BRANCH_TARGET;
    }
    // The branch leaves with the target the walks so far, its own removal's
    // included, would have given it.
    if (batch && instr->target && !irIsCallOrReturnKind(instr->flowKind)) {
        IrInstr* to = heirAfterRemovals(*batch, instr->target);
        if (to != instr->target) {
            instr->target = to;
            instr->targetSeq = to->blockIndex;
        }
    }
    // Bounds of the block and the function.
    if (b->firstIr == instr && b->lastIr == instr) {
        b->firstIr = b->lastIr = nullptr;
        ds->program->structFlags |= kStructBlockEmptied;
    } else if (b->firstIr == instr) {
        b->firstIr = instr->next;
    } else if (b->lastIr == instr) {
        b->lastIr = instr->prev;
    }
    if (f.firstIr == instr && f.lastIr == instr)
        f.firstIr = f.lastIr = nullptr;
    else if (f.firstIr == instr)
        f.firstIr = instr->next;
    else if (f.lastIr == instr)
        f.lastIr = instr->prev;
    // Issue groups.
    IrInstr* prev = instr->prev;
    const bool hasPrevMember = pairedWith(prev, instr);
    const bool leadsGroup = (instr->groupFlags & IR_GROUP_PAIRED) && instr->partner;
    if (hasPrevMember && leadsGroup) {
        // A middle member: the group closes over it.
        prev->partner = instr->partner;
        restoreForwardingDestination(prev);
    } else if (hasPrevMember) {
        leaveGroup(prev);
    } else if (leadsGroup) {
        IrInstr* partner = instr->partner;
        for (uint32_t s = 0; s < irSourceCount(instr->opcode) && s < 3; ++s)
            if (irSourceReadsRegister(partner->opcode, s) && irIsForwardType(partner->src[s].opType))
                partner->src[s].opType = partner->src[s].savedType;
    }
    unlink(instr);
    if (instr->attachment) {
        irFree(ds->context, instr->attachment);
        instr->attachment = nullptr;
    }
}

}  // namespace

void irRemoveInstr(ScmDataStruct* ds, uint32_t func, IrBlock* b, IrInstr* instr) {
    removeInstr(ds, func, b, instr, nullptr);
}

int32_t irBeginRemovals(ScmDataStruct* ds, IrRemovalBatch* batch) {
    *batch = IrRemovalBatch{};
    const uint32_t slots = irArrayCapacity(&ds->program->irPool);
    void* p = nullptr;
    if (slots == 0 || scmFailed(irAlloc(ds->context, uint64_t(slots) * sizeof(IrInstr*), &p))) return SCM_E_OUTOFMEMORY;
    std::memset(p, 0, uint64_t(slots) * sizeof(IrInstr*));
    batch->heirOf = static_cast<IrInstr**>(p);
    batch->slots = slots;
    return SCM_OK;
}

void irRemoveInstrBatched(ScmDataStruct* ds, uint32_t func, IrBlock* b, IrInstr* instr, IrRemovalBatch* batch) {
    removeInstr(ds, func, b, instr, batch && batch->heirOf ? batch : nullptr);
}

void irEndRemovals(ScmDataStruct* ds, uint32_t func, IrRemovalBatch* batch) {
    if (!batch->heirOf) return;
    IrFunction& f = functionOf(ds, func);
    for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next) {
        if (!i->target || irIsCallOrReturnKind(i->flowKind)) continue;
        IrInstr* to = heirAfterRemovals(*batch, i->target);
        if (to == i->target) continue;
        i->target = to;
        i->targetSeq = to->blockIndex;
    }
    irFree(ds->context, batch->heirOf);
    *batch = IrRemovalBatch{};
}

void irRemoveInstrFixPairs(ScmDataStruct* ds, uint32_t func, IrBlock* b, IrInstr* instr) {
    IrInstr* prev = instr->prev;
    const bool prevForwards =
        pairedWith(prev, instr) && (prev->dstType == IR_REG_INT_FORWARD || prev->dstType == IR_REG_FORWARD);
    if (instr->groupFlags & IR_GROUP_PAIRED) {
        IrInstr* partner = instr->partner;
        if (prevForwards) {
            irRemoveInstr(ds, func, b, prev);
            if (partner) partner->opcode = EU_MOV;
        } else if (!pairedWith(prev, instr) && partner && instr->dstType != IR_REG_INT_FORWARD &&
                   instr->dstType != IR_REG_FORWARD) {
            if (partner->opcode == EU_MOVC) {
                partner->opcode = EU_MOV;
            } else if (partner->opcode == EU_MOVCIMM) {
                partner->opcode = EU_MOVIMM;
            } else {
                for (uint32_t s = 0; s < irSourceCount(partner->opcode) && s < 3; ++s) {
                    IrOperand& o = partner->src[s];
                    if (!irSourceReadsRegister(partner->opcode, s) || !irIsForwardType(o.opType)) continue;
                    EuPhysReg phys{};
                    if (raPhysicalRegister(ds, &o, partner, s, &phys)) {
                        o.opType = IR_REG_HW_GENERAL;
                        o.reg = phys.number;
                    }
                }
            }
        }
    } else if (prevForwards) {
        irRemoveInstr(ds, func, b, prev);
    }
    irRemoveInstr(ds, func, b, instr);
}

void irMoveInstrBetweenBlocks(ScmDataStruct* ds, uint32_t func, IrBlock* from, IrInstr* instr, IrBlock* to,
                              IrInstr* after) {
    IrFunction& f = functionOf(ds, func);
    if (from->firstIr == instr) {
        if (from->lastIr == instr)
            from->firstIr = from->lastIr = nullptr;
        else
            from->firstIr = instr->next;
    } else if (from->lastIr == instr) {
        from->lastIr = instr->prev;
    }
    if (!to->firstIr || (after && to->lastIr == after) || !after) {
        if (!to->firstIr) to->firstIr = instr;
        if (!after) to->firstIr = instr;
        if (!to->lastIr || to->lastIr == after) to->lastIr = instr;
    }
    if (!after) {
        f.firstIr = instr;
        return;
    }
    if (after->next == instr) return;
    if (f.lastIr == instr && instr->prev) f.lastIr = instr->prev;
    unlink(instr);
    linkAfter(after, instr);
    if (f.lastIr == after) f.lastIr = instr;
}

void irMoveInstrRange(ScmDataStruct* ds, uint32_t func, IrInstr* instr, IrInstr* anchor, uint32_t before) {
    IrFunction& f = functionOf(ds, func);
    IrInstr* first = instr;
    raGroupFirstMember(&first);
    IrInstr* last = first;
    raGroupLastMember(&last);
    IrInstr* anchorEdge = anchor;
    if (before)
        raGroupFirstMember(&anchorEdge);
    else
        raGroupLastMember(&anchorEdge);
    if ((before && last->next == anchorEdge) || (!before && anchorEdge->next == first)) return;
    for (IrInstr* i = first;; i = i->next) {
        if (i == anchorEdge) return;  // the anchor lies inside the moved group
        if (i == last) break;
    }
    IrBlock* src = &f.blocks[first->blockIndex];
    IrBlock* dst = &f.blocks[anchorEdge->blockIndex];
    IrInstr* const follower = last->next;
    const bool carriedMark = (last->branchMark & IR_BRANCH_TARGET) != 0;
    // Bounds of the source block and the function before the move.
    if (src->firstIr == first) src->firstIr = src->lastIr == last ? nullptr : follower;
    if (src->lastIr == last) src->lastIr = src->firstIr ? first->prev : nullptr;
    if (f.firstIr == first) f.firstIr = follower;
    if (f.lastIr == last) f.lastIr = first->prev;
    // Cut the group out.
    if (first->prev) first->prev->next = follower;
    if (follower) follower->prev = first->prev;
    first->prev = last->next = nullptr;
    // Link it at the anchor.
    if (before) {
        IrInstr* p = anchorEdge->prev;
        first->prev = p;
        if (p) p->next = first;
        last->next = anchorEdge;
        anchorEdge->prev = last;
        if (dst->firstIr == anchorEdge) {
            dst->firstIr = first;
            irMoveBranchTargetFlag(&f, anchorEdge, first);
        }
        if (f.firstIr == anchorEdge) f.firstIr = first;
    } else {
        IrInstr* n = anchorEdge->next;
        last->next = n;
        if (n) n->prev = last;
        first->prev = anchorEdge;
        anchorEdge->next = first;
        if (dst->lastIr == anchorEdge) dst->lastIr = last;
        if (f.lastIr == anchorEdge) f.lastIr = last;
    }
    for (IrInstr* i = first;; i = i->next) {
        i->blockIndex = anchorEdge->blockIndex;
        if (i == last) break;
    }
    if (carriedMark && follower) {
        redirectTargets(f, first, follower);
        follower->branchMark |= IR_BRANCH_TARGET;
        last->branchMark &= uint8_t(~IR_BRANCH_TARGET);
    }
}

void irCopyInstr(const IrInstr* from, IrInstr* to) {
    to->opcode = from->opcode;
    to->dstReg = from->dstReg;
    to->dstComp = from->dstComp;
    to->dstSub = from->dstSub;
    std::memcpy(to->dstMapWords, from->dstMapWords, sizeof to->dstMapWords);
    to->dstType = from->dstType;
    to->dstSavedType = from->dstSavedType;
    to->dstIndexType = from->dstIndexType;
    to->dstResultMod = from->dstResultMod;
    to->dstShift = from->dstShift;
    to->dstWord = from->dstWord;
    to->dstIndexReg = from->dstIndexReg;
    to->dstIndexSel = from->dstIndexSel;
    to->passPointer = from->passPointer;
    to->dstFlags = from->dstFlags;
    std::memcpy(to->src, from->src, sizeof to->src);
    std::memcpy(to->pred, from->pred, sizeof to->pred);
    to->guardMode = from->guardMode;
    to->subOp = from->subOp;
    to->compareMode = from->compareMode;
    to->repeat = from->repeat;
    to->imm = from->imm;
    to->targetSeq = from->targetSeq;
    to->target = from->target;
    to->ifaceIndex = from->ifaceIndex;
    to->flowKind = from->flowKind;
    to->branchMark = uint8_t((to->branchMark & ~0x19) | (from->branchMark & 0x19));
    to->groupFlags2 = uint8_t((to->groupFlags2 & ~0x24) | (from->groupFlags2 & 0x24));
    to->unitGroup = uint8_t((to->unitGroup & 0x3F) | (from->unitGroup & 0xC0));
}

int32_t irInstrDistance(ScmDataStruct* ds, const IrInstr* a, const IrInstr* b) {
    const IrFunction& f = functionOf(ds, a->funcIndex);
    const IrBlock& blk = f.blocks[a->blockIndex];
    int32_t pa = 0, pb = 0, n = 0;
    for (const IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next, ++n) {
        if (i == a) pa = n;
        if (i == b) pb = n;
    }
    return pa - pb;
}
