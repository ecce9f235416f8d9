// IR blocks: forming over the instruction lists, edges, unreachable blocks,
// dissolving for re-forming; the call links between functions and the
// interface tables that interface calls resolve through.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/prg_blocks.h"

#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_tables.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kBr = 0xF8408201;
constexpr uint32_t kIfAny = 0xF8208201;
constexpr uint32_t kIfAll = 0xF8308201;
constexpr uint32_t kGmFlush = 0xDC008001;
constexpr uint32_t kPmRead = 0xD4008005;
constexpr uint32_t kPmWrite = 0xD5008005;
constexpr uint32_t kFlowBreakJump = 10;

bool samples(uint32_t op) {
    const uint32_t major = op >> 24;
    return (major >= 0xC0 && major <= 0xCB) || (major >= 0x85 && major <= 0x88) || op == kPmRead || op == kPmWrite;
}

IrFunction& fn(ScmDataStruct* ds, uint32_t func) { return ds->program->functions[func]; }

// Blocks from index 2 up to the end marker.
template <typename Visit>
void eachBlock(IrFunction& f, Visit visit) {
    for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) visit(b, f.blocks[b]);
}

int32_t recordIrCallLinks(ScmDataStruct* ds, uint32_t func, const IrInstr* i, uint32_t site) {
    uint32_t cursor = IR_NONE, callee;
    while (prgResolveInterfaceCall(ds, i->ifaceIndex, &cursor, i->callSite, &callee))
        if (prgAddCallLink(ds, func, callee, site) == IR_NONE) return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}

bool isCallKind(uint32_t k) { return k == IR_FLOW_CALL || k == IR_FLOW_CALL_COND; }

void closeIrBlock(IrBlock& b, const IrInstr* last, uint32_t run, bool withMark) {
    b.lastIr = const_cast<IrInstr*>(last);
    b.flowKind = last->flowKind;
    b.closeGroup = (last->groupFlags >> 1) & 1;
    if (withMark) b.closeMark = (last->branchMark >> 1) & 1;
    b.closedWord = 0;
    b.runIndex = run;
}

}  // namespace

void prgInitBlock(IrBlock* b) {
    b->inUse = 1;
    b->dead = b->cleared0 = b->cleared1 = b->closedWord = 0;
    b->firstIr = b->lastIr = nullptr;
    b->phiList = nullptr;
    b->succ[0] = b->succ[1] = IR_NONE;
    for (uint32_t& p : b->preds) p = IR_NONE;
    for (IrLinkList* l : {&b->pdomList, &b->ipdomList, &b->thirdList, &b->cdList, &b->groupList})
        *l = IrLinkList{0, IR_NONE, IR_NONE};
    b->hasPred = b->predNum = b->hasEntryPred = b->entryPredNum = 0;
    b->chainFirst = b->chainNext = IR_NONE;
    b->heldFlag = b->heldUntil = b->heldReturn = b->callWord = b->takeComplement = 0;
    b->uniform = 0;
    b->lastChild = b->prevSibling = b->minusOneWord = b->enclosing = IR_NONE;
    std::memset(b->optWords, 0, sizeof b->optWords);
    std::memset(b->optWords2, 0, sizeof b->optWords2);
}

int32_t prgGrowBlocks(ScmDataStruct* ds, IrFunction& f, uint32_t by) {
    const uint32_t old = f.blockCapacity;
    if (scmFailed(irGrowArray(ds->context, &f.blocks, &f.blockCapacity, by, sizeof(IrBlock)))) return SCM_E_OUTOFMEMORY;
    for (uint32_t b = old; b < f.blockCapacity; ++b) f.blocks[b].inUse = 0;
    return SCM_OK;
}

// ---- Edges.

void prgAddEdge(ScmDataStruct* ds, uint32_t from, uint32_t to, uint32_t slot, uint32_t func) {
    IrFunction& f = fn(ds, func);
    if (from >= f.blockCapacity || to >= f.blockCapacity || !f.blocks[from].inUse || !f.blocks[to].inUse) return;
    f.blocks[from].succ[slot & 1] = to;
    IrBlock& t = f.blocks[to];
    for (uint32_t& p : t.preds)
        if (p == IR_NONE) {
            p = from;
            return;
        }
    t.preds[0] = from;  // every slot taken: the first one is replaced
}

void prgRemoveEdge(ScmDataStruct* ds, uint32_t from, uint32_t to, uint32_t slot, uint32_t func) {
    IrFunction& f = fn(ds, func);
    if (from >= f.blockCapacity || to >= f.blockCapacity || !f.blocks[from].inUse || !f.blocks[to].inUse) return;
    f.blocks[from].succ[slot & 1] = IR_NONE;
    for (uint32_t& p : f.blocks[to].preds)
        if (p == from) {
            p = IR_NONE;
            return;
        }
}

// ---- Forming.

int32_t prgFormBlocks(ScmDataStruct* ds, uint32_t func, uint32_t mode) {
    IrProgram* p = ds->program;
    IrFunction& f = fn(ds, func);
    if (!f.firstIr) return SCM_OK;
    if (!f.blocks || f.blockCapacity < 3) return SCM_E_OUTOFMEMORY;
    prgInitBlock(&f.blocks[0]);
    prgInitBlock(&f.blocks[1]);
    for (uint32_t b = 2; b < f.blockCapacity; ++b) f.blocks[b].inUse = 0;
    if (p->progFlags & 0x01)
        for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next)
            if (i->flowKind == kFlowBreakJump && i->pendingTarget) {
                i->target = i->pendingTarget;
                i->target->branchMark |= IR_BRANCH_TARGET;
                i->pendingTarget = nullptr;
            }
    prgInitBlock(&f.blocks[2]);
    IrInstr* first = f.firstIr;
    f.blocks[2].firstIr = first;
    first->funcIndex = func;
    first->blockIndex = 2;
    f.blockCount = 0;
    int32_t s;
    if (isCallKind(first->flowKind) && scmFailed(s = recordIrCallLinks(ds, func, first, 2))) return s;
    uint32_t k = 1, run = 0;
    // A function of one instruction ends at its first: the instructions
    // after it belong to the next function.
    for (IrInstr* cur = first == f.lastIr ? nullptr : first->next; cur; cur = cur->next) {
        IrInstr* prev = cur->prev;
        const bool paired = (prev->groupFlags & IR_GROUP_PAIRED) != 0;
        bool close = (cur->branchMark & IR_BRANCH_TARGET) || (irIsBranchWord(prev->opcode) && !paired) ||
                     irIsCallOrReturnKind(cur->flowKind) || prev->opcode == kGmFlush;
        bool bySplit = false;
        if (k >= PRG_SPLIT_LENGTH) {
            p->progFlags |= 0x40;
            if (mode == 1 && !paired && (cur->splitFlags & 0x02) && !close) bySplit = close = true;
        }
        if (close) {
            closeIrBlock(f.blocks[f.blockCount + 2], prev, run, true);
            ++f.blockCount;
            if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, PRG_BLOCK_GROWTH))) return s;
            IrBlock& next = f.blocks[f.blockCount + 2];
            prgInitBlock(&next);
            next.firstIr = cur;
            if (isCallKind(cur->flowKind)) {
                if (scmFailed(s = recordIrCallLinks(ds, func, cur, f.blockCount + 2))) return s;
                if (!(f.flags & 0x40) && func != 0)
                    cur->groupFlags =
                        uint8_t((cur->groupFlags & ~0x04) | (prgIsIndirectCallSequence(ds, cur) ? 0x04 : 0));
            }
            run = bySplit ? run + 1 : 0;
            k = 1;
        } else {
            ++k;
        }
        cur->funcIndex = func;
        cur->blockIndex = f.blockCount + 2;
        if (cur == f.lastIr) break;
    }
    closeIrBlock(f.blocks[f.blockCount + 2], f.lastIr ? f.lastIr : first, run, false);
    ++f.blockCount;
    // The end marker must exist; a failed growth is reported, never written past.
    if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, 1))) return s;
    f.blocks[f.blockCount + 2].inUse = 0;
    for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next) {
        if (samples(i->opcode)) f.blocks[i->blockIndex].hasSampling = 1;
        if (!i->target || irIsCallOrReturnKind(i->flowKind)) continue;
        eachBlock(f, [&](uint32_t b, IrBlock& blk) {
            if (blk.firstIr == i->target && i->targetSeq != b) i->targetSeq = b;
        });
    }
    prgMarkUniformBlocks(ds, func);
    f.flags |= 0x40;
    return SCM_OK;
}

void prgMarkUniformBlocks(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = fn(ds, func);
    eachBlock(f, [&](uint32_t, IrBlock& blk) {
        const IrInstr* last = blk.lastIr;
        if (blk.dead || !last || last->flowKind != IR_FLOW_UNIFORM) return;
        blk.uniform = 1;
        const IrInstr* before = last->target ? last->target->prev : nullptr;
        if (before && before->flowKind == IR_FLOW_ELSE && before->funcIndex == func &&
            before->blockIndex < f.blockCapacity && f.blocks[before->blockIndex].inUse &&
            f.blocks[before->blockIndex].lastIr == before)
            f.blocks[before->blockIndex].uniform = 1;
    });
}

// ---- Linking.

int32_t prgLinkBlocks(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = fn(ds, func);
    if (!f.firstIr) return SCM_OK;
    prgAddEdge(ds, 0, 2, 0, func);
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, (uint64_t(f.blockCount) + 1) * 8, &mem))) return SCM_E_OUTOFMEMORY;
    auto* stack = static_cast<uint32_t*>(mem);
    uint32_t depth = 0;
    stack[0] = 0;
    uint32_t end = IR_FIRST_BLOCK;
    while (end < f.blockCapacity && f.blocks[end].inUse) ++end;
    for (uint32_t b = IR_FIRST_BLOCK; b < end; ++b) {
        IrBlock& blk = f.blocks[b];
        IrBlock& top = f.blocks[stack[depth]];
        blk.nestDepth = depth;
        blk.prevSibling = top.lastChild;
        top.lastChild = b;
        blk.enclosing = stack[depth];
        IrInstr* last = blk.lastIr;
        const uint32_t kind = blk.flowKind;
        if (last && last->target && !irIsCallOrReturnKind(kind)) {
            last->targetSeq = last->target->blockIndex;
            const bool twoWay = kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 8 ||
                                kind == 12 || kind == 18 || kind == 19 ||
                                (kind == 7 && (last->opcode == kIfAny || last->opcode == kIfAll));
            if (twoWay) {
                prgAddEdge(ds, b, b + 1, 0, func);
                prgAddEdge(ds, b, last->targetSeq, 1, func);
            } else {
                prgAddEdge(ds, b, last->targetSeq, 0, func);
            }
            if ((kind == 6 || kind == 8) && depth + 1 <= f.blockCount) stack[++depth] = b;
            if ((kind == 7 || kind == 9) && depth > 0) --depth;
            continue;
        }
        if (kind == IR_FLOW_RETURN) {
            if (b + 1 == end) {
                prgAddEdge(ds, b, IR_EXIT_BLOCK, 0, func);
            } else {
                const uint32_t lastBlock = end - 1;
                prgAddEdge(ds, b, f.blocks[lastBlock].flowKind == IR_FLOW_PROGRAM_END ? lastBlock : IR_EXIT_BLOCK, 0,
                           func);
            }
            continue;
        }
        if (isCallKind(kind) && depth > 0 && last && blk.firstIr) {
            uint32_t cursor = IR_NONE, callee;
            while (prgResolveInterfaceCall(ds, last->ifaceIndex, &cursor, blk.firstIr->callSite, &callee))
                ds->program->functions[callee].flags2 |= 0x40;
        }
        if (b + 1 < end) prgAddEdge(ds, b, b + 1, 0, func);
    }
    irFree(ds->context, stack);
    for (uint32_t b = IR_FIRST_BLOCK; b < end; ++b)
        if (f.blocks[b].succ[0] == IR_NONE && f.blocks[b].succ[1] == IR_NONE) {
            prgAddEdge(ds, b, IR_EXIT_BLOCK, 0, func);
            break;
        }
    prgRemoveUnreachableBlocks(ds, func);
    return SCM_OK;
}

void prgMarkReachableBlocks(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    // Sweeps to a fixed point instead of recursing: a long chain of blocks
    // from the stream must not exhaust the C stack. The marks are the same.
    IrFunction& f = fn(ds, func);
    if (block >= f.blockCapacity) return;
    f.blocks[block].visited = 1;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < f.blockCapacity; ++b) {
            const IrBlock& blk = f.blocks[b];
            if (!blk.inUse || !blk.visited) continue;
            for (uint32_t s : blk.succ) {
                if (s == IR_NONE || s >= f.blockCapacity || f.blocks[s].visited) continue;
                f.blocks[s].visited = 1;
                changed = true;
            }
        }
    }
}

void prgRemoveUnreachableBlocks(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = fn(ds, func);
    eachBlock(f, [](uint32_t, IrBlock& b) { b.visited = 0; });
    if (f.blockCapacity <= IR_FIRST_BLOCK || !f.blocks[IR_FIRST_BLOCK].inUse) return;
    prgMarkReachableBlocks(ds, func, IR_FIRST_BLOCK);
    IrRemovalBatch batch;
    bool begun = false;
    eachBlock(f, [&](uint32_t b, IrBlock& blk) {
        if (blk.visited) return;
        // Without its table the removals walk one by one.
        if (!begun) irBeginRemovals(ds, &batch);
        begun = true;
        blk.dead = 1;
        for (uint32_t s : blk.succ) {
            if (s == IR_NONE || s >= f.blockCapacity) continue;
            for (uint32_t& pr : f.blocks[s].preds)
                if (pr == b) pr = IR_NONE;
        }
        while (blk.firstIr) irRemoveInstrBatched(ds, func, &blk, blk.firstIr, &batch);
    });
    irEndRemovals(ds, func, &batch);
}

// ---- Dissolving.

void prgClearBlocks(ScmContext*, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t i = 0; i < p->funcCount; ++i) eachBlock(p->functions[i], [](uint32_t, IrBlock& b) { b.inUse = 0; });
    prgResetCallLinks(ds);
}

void prgRelinkBranchTargets(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t i = 0; i < p->funcCount; ++i) {
        IrFunction& f = p->functions[i];
        eachBlock(f, [&](uint32_t, IrBlock& blk) {
            if (!blk.dead) {
                for (IrInstr* in = blk.firstIr; in; in = in == blk.lastIr ? nullptr : in->next) {
                    if (!irIsBranchWord(in->opcode) || irIsCallOrReturnKind(in->flowKind)) continue;
                    IrFunction& owner = p->functions[in->funcIndex < p->funcCount ? in->funcIndex : i];
                    if (in->targetSeq >= owner.blockCapacity) continue;
                    in->target = owner.blocks[in->targetSeq].firstIr;
                    if (in->target) in->target->branchMark |= IR_BRANCH_TARGET;
                }
            }
        });
        // Free every record only after all targets are read.
        eachBlock(f, [](uint32_t, IrBlock& b) { b.inUse = 0; });
    }
}

uint32_t prgIsIndirectCallSequence(ScmDataStruct*, const IrInstr* i) {
    return i->next && i->next->next && i->next->next->opcode == kBr ? 1 : 0;
}

// ---- Call links.

void prgResetCallLinks(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t i = 0; p->functions && i < p->funcCount; ++i)
        p->functions[i].callerHead = p->functions[i].calleeHead = IR_NONE;
    p->callLinkCount = 0;
}

uint32_t prgNewCallLink(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (p->callLinkCount >= p->callLinkCapacity) {
        const uint64_t growth = uint64_t(p->funcCount ? p->funcCount : 1) * 4;
        if (growth > UINT32_MAX || scmFailed(irGrowArray(ds->context, &p->callLinks, &p->callLinkCapacity,
                                                         uint32_t(growth), sizeof(IrCallLink))))
            return IR_NONE;
    }
    return p->callLinkCount++;
}

uint32_t prgAddCallLink(ScmDataStruct* ds, uint32_t caller, uint32_t callee, uint32_t site) {
    IrProgram* p = ds->program;
    const uint32_t e1 = prgNewCallLink(ds);
    if (e1 == IR_NONE) return IR_NONE;
    const uint32_t e2 = prgNewCallLink(ds);
    if (e2 == IR_NONE) {
        --p->callLinkCount;
        return IR_NONE;
    }
    IrFunction& from = p->functions[caller];
    IrFunction& to = p->functions[callee];
    p->callLinks[e1] = IrCallLink{callee, site, from.calleeHead};
    from.calleeHead = e1;
    p->callLinks[e2] = IrCallLink{caller, site, to.callerHead};
    to.callerHead = e2;
    return e2;
}

// ---- Interfaces.

uint32_t prgResolveInterfaceCall(ScmDataStruct* ds, uint32_t iface, uint32_t* cursor, uint32_t site,
                                 uint32_t* function) {
    const IrProgram* p = ds->program;
    ++*cursor;
    // A plain call of label n names entry n past the declared interfaces
    // (the entry the call's translation added), so the bound is what the
    // table holds, not the declared count.
    if (iface >= p->interfaceCapacity) return 0;
    const IrInterface& e = p->interfaces[iface];
    if (*cursor >= e.words[2]) return 0;
    uint32_t table = e.words[4];
    for (uint32_t k = 0; k < *cursor; ++k) {
        if (table >= p->functionTableCapacity) return 0;
        table = p->functionTables[table].nextTable;
    }
    if (table >= p->functionTableCapacity || site >= p->functionTables[table].bodyCount) return 0;
    uint32_t body = p->functionTables[table].firstBody;
    for (uint32_t k = 0; k < site; ++k) {
        if (body >= p->bodyCapacity) return 0;
        body = p->bodies[body].nextBody & 0x7FFFFFFFu;
    }
    if (body >= p->bodyCapacity || p->bodies[body].function >= p->funcCount) return 0;
    *function = p->bodies[body].function;
    return 1;
}

uint32_t prgFindTableOfBody(ScmDataStruct* ds, uint32_t id) {
    const IrProgram* p = ds->program;
    for (uint32_t i = 0; i < p->interfaceCount && i < p->interfaceCapacity; ++i) {
        uint32_t table = p->interfaces[i].words[4];
        for (uint32_t t = 0; t < p->interfaces[i].words[2] && table < p->functionTableCapacity; ++t) {
            const IrFunctionTable& ft = p->functionTables[table];
            uint32_t body = ft.firstBody;
            for (uint32_t k = 0; k < ft.bodyCount && body < p->bodyCapacity; ++k) {
                if (body == id) return i;
                body = p->bodies[body].nextBody & 0x7FFFFFFFu;
            }
            table = ft.nextTable;
        }
    }
    return IR_NONE;
}

uint32_t prgAddInterfaceEntry(ScmDataStruct* ds, uint32_t n) {
    IrProgram* p = ds->program;
    const uint64_t iface = uint64_t(n) + p->interfaceCount, table = uint64_t(n) + p->functionTableCount,
                   body = uint64_t(n) + p->bodyCount;
    if (!prgReserveInterfaces(ds, iface) || !prgReserveFunctionTables(ds, table) || !prgReserveBodies(ds, body))
        return 0;
    IrInterface& e = p->interfaces[iface];
    e.words[2] = 1;
    e.words[4] = uint32_t(table);
    p->functionTables[table] = IrFunctionTable{1, uint32_t(body), IR_NONE};
    p->bodies[body].function = prgFindFunctionById(ds, uint32_t(body));
    p->bodies[body].nextBody = 0xFFFFFFFFu;
    return 1;
}
