// Value counts and fixed registers while a block is scheduled: which uses
// and definitions start and end counted values, the orderings that keep a
// value's last use last, the per-node change sums and their chains, and the
// running counts kept as nodes are placed and taken back.
#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_graph.h"

namespace {

constexpr uint32_t kPositions = 6;

SchedNode& nodeAt(SchedState* s, uint32_t n) { return s->nodes.items[n]; }
uint32_t srcLimit(const IrOperand& o) { return (o.elemFlags >> 2) & 0xF; }
bool srcScalar(const IrOperand& o) { return (o.elemFlags & IR_NO_REPEAT) != 0; }
uint32_t lastComponent(const IrInstr* i) {
    return i->repeat < IR_SCHED_COMPONENTS ? i->repeat : IR_SCHED_COMPONENTS - 1;
}
bool inBlock(const IrInstr* i, const IrBlock* b, const IrFunction* f) {
    return i && i != DF_NO_INSTR && i != DF_END_OF_PROGRAM && &f->blocks[i->blockIndex] == b;
}

// The fixed register of a value (web index), or -1 when it has none.
int32_t fixedRegOf(ScmDataStruct* ds, uint32_t web) {
    if (web == DF_NONE || web >= dfWebCount(ds)) return -1;
    const uint32_t first = dfWebAt(ds, web)->firstDef;
    if (first == DF_NONE) return -1;
    const DfDefinition* d = dfDef(ds, first);
    return (d->kind & DF_KIND_GROUPED) ? int32_t(d->group) : -1;
}
uint32_t componentBit(const DfDefinition* d) { return 1u << (dfKindPosition(d->kind) & 3); }

// The register a source position reads at component c, or DF_NONE.
uint32_t positionReg(const IrInstr* i, uint32_t j, uint32_t c) {
    if (j < 3) {
        const IrOperand& o = i->src[j];
        if (srcLimit(o) < c || (srcScalar(o) && c != 0)) return DF_NONE;
        return dfSourceComponent(o.reg, c);
    }
    if (j == 3 || j == 4) return dfSourceComponent(i->dstReg, c);
    return DF_NONE;
}

// Live fixed-register byte of a register, or null past the block's limit.
uint8_t* liveByte(SchedState* s, int32_t reg) {
    return s->liveRegs && reg >= 0 && uint32_t(reg) < s->fixedRegLimit ? &s->liveRegs[reg] : nullptr;
}

void chainAdd(SchedState* s, uint32_t* heads, uint32_t SchedNode::*link, uint32_t n) {
    uint32_t* at = &heads[n % SCHED_CHAINS];
    while (*at != SCHED_NONE) {
        if (*at == n) return;
        at = &(nodeAt(s, *at).*link);
    }
    *at = n;
    nodeAt(s, n).*link = SCHED_NONE;
}
void chainRemove(SchedState* s, uint32_t* heads, uint32_t SchedNode::*link, uint32_t n) {
    for (uint32_t* at = &heads[n % SCHED_CHAINS]; *at != SCHED_NONE; at = &(nodeAt(s, *at).*link))
        if (*at == n) {
            *at = nodeAt(s, n).*link;
            nodeAt(s, n).*link = SCHED_NONE;
            return;
        }
}

struct BlockSets {
    const uint32_t* first;
    const uint32_t* second;
    const uint32_t* third;
    uint32_t words;
};
bool blockSets(ScmDataStruct* ds, IrFunction* f, IrBlock* b, BlockSets* out) {
    const DfFlowRecord* fr = f->flow;
    const uint32_t index = uint32_t(b - f->blocks);
    if (!fr || !fr->entryOfBlock || index >= f->blockCapacity) return false;
    const uint32_t e = fr->entryOfBlock[index];
    if (e == DF_NONE || e >= fr->entryCount) return false;
    *out = BlockSets{fr->entries[e].a, fr->entries[e].b, fr->entries[e].c, (dfDefCount(ds) + 31) / 32};
    return out->first && out->second && out->third;
}

}  // namespace

int32_t schedRegisterChange(SchedState* s, uint32_t node, uint32_t slot, uint32_t undo, uint32_t query, uint32_t noRegs,
                            int32_t* outDst, int32_t outSrc[6]) {
    ScmDataStruct* ds = s->owner;
    IrInstr* i = nodeAt(s, node).instrs[slot];
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const bool store = schedIsStore(i->opcode);
    uint32_t srcMask = 0;
    bool dstInClass = false;
    if (!noRegs) {
        for (uint32_t k = 0; k < (i->opcode & 3); ++k)
            if (i->src[k].opType == IR_REG_GENERAL) srcMask |= 1u << k;
        dstInClass = (i->opcode & 4) && i->dstType == IR_REG_GENERAL && !store;
    }
    int32_t count = 0;
    uint8_t dstLocal = 0;
    uint8_t srcLocal[kPositions] = {};
    auto readEnds = [&](uint32_t j, uint32_t reg) {
        const int32_t fixed = fixedRegOf(ds, dfGetWeb(ds, reg, i, 1));
        if (fixed < 0) return;
        const uint32_t def = dfLookupReg(ds, reg, i, 1);
        const uint8_t bit = uint8_t(def == DF_NONE ? 1 : componentBit(dfDef(ds, def)));
        uint8_t* live = liveByte(s, fixed);
        if (outSrc[j] == -1) {
            outSrc[j] = fixed;
            srcLocal[j] = live ? *live : 0;
        }
        if (undo) {
            if (live) *live |= bit;
            return;
        }
        const uint8_t before = srcLocal[j];
        srcLocal[j] &= uint8_t(~bit);
        if (!query && live) *live &= uint8_t(~bit);
        if (before && !srcLocal[j]) --count;
    };
    for (uint32_t c = 0; c <= lastComponent(i); ++c) {
        const bool counted = (i->sched.countedDefMask >> c) & 1;
        const bool takeDst = (counted && (noRegs || !store)) || dstInClass;
        if (takeDst) {
            if (c > ((i->dstFlags >> 3) & 3u)) continue;
            const uint32_t reg = dfSourceComponent(i->dstReg, c);
            const uint32_t def = dfLookupReg(ds, reg, i, 0);
            const int32_t fixed = def == DF_NONE ? -1 : fixedRegOf(ds, dfDef(ds, def)->web);
            if (fixed >= 0) {
                const uint8_t bit = uint8_t(componentBit(dfDef(ds, def)));
                uint8_t* live = liveByte(s, fixed);
                if (*outDst == -1) {
                    *outDst = fixed;
                    dstLocal = live ? *live : 0;
                }
                if (undo) {
                    if (live) *live &= uint8_t(~bit);
                    dstLocal &= uint8_t(~bit);
                    if (!dstLocal) i->sched.fixedDst = -1;
                } else {
                    if (!dstLocal) {
                        ++count;
                        if (!query) {
                            i->sched.fixedDst = fixed;
                            if (s->regOwner && uint32_t(fixed) < s->fixedRegLimit)
                                s->regOwner[fixed] = SchedNodeSlot{uint32_t(i->sched.schedNode), slot};
                        }
                    }
                    dstLocal |= bit;
                    if (!query && live) *live |= bit;
                }
            }
        }
        const uint8_t ends = c < IR_SCHED_COMPONENTS ? i->sched.lastUseMask[c] : 0;
        for (uint32_t j = 0; j < kPositions; ++j) {
            if (!((ends >> j) & 1) && !(!noRegs && j < 3 && ((srcMask >> j) & 1))) continue;
            const uint32_t reg = positionReg(i, j, c);
            if (reg != DF_NONE) readEnds(j, reg);
        }
    }
    if (store && !noRegs && i->dstType == IR_REG_GENERAL) readEnds(3, i->dstReg);
    return count;
}

uint32_t schedFindLatestUse(IrFunction* f, IrBlock* b, SchedState* s, uint32_t value, uint32_t* outRecord,
                            IrInstr** outInstr, uint32_t* outNode) {
    ScmDataStruct* ds = s->owner;
    uint32_t best = SCHED_NONE, bestRecord = DF_NONE;
    IrInstr* bestInstr = nullptr;
    uint32_t bestLevel = 0;
    for (uint32_t u = dfWebAt(ds, value)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        IrInstr* i = dfUseAt(ds, u)->instr;
        if (!inBlock(i, b, f) || i->sched.schedNode < 0) continue;
        const uint32_t n = schedFindNode(s, i, nullptr);
        if (n == SCHED_NONE) continue;
        if (s->facts.markOutputSlice && (i->constFlags & 0x01) && dfUseAt(ds, u)->nextWebUse != DF_NONE) continue;
        const uint32_t level = schedAdjustedLevel(s, n, i);
        bool better = best == SCHED_NONE || level > bestLevel;
        if (!better && level == bestLevel && n != best) {
            const uint32_t p = nodeAt(s, n).priority, q = nodeAt(s, best).priority;
            better = p < q || (p == q && schedReaches(s, best, n));
        }
        if (better) {
            best = n;
            bestRecord = u;
            bestInstr = i;
            bestLevel = level;
        }
    }
    if (outRecord) *outRecord = bestRecord;
    if (outInstr) *outInstr = bestInstr;
    if (outNode) *outNode = best;
    return best;
}

// Visits in rising order the numbers below `limit` whose bits are set in
// the words `word` gives, while `visit` answers true.
template <typename Word, typename Visit>
void eachBit(uint32_t words, uint32_t limit, Word word, Visit visit) {
    for (uint32_t w = 0; w < words; ++w)
        for (uint32_t bits = word(w); bits; bits &= bits - 1) {
            const uint32_t n = w * 32 + uint32_t(__builtin_ctz(bits));
            if (n >= limit || !visit(n)) return;
        }
}

int32_t schedOrderFixedRegisterLiveOuts(IrFunction* f, IrBlock* b, SchedState* s) {
    ScmDataStruct* ds = s->owner;
    ScmContext* ctx = ds->context;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    s->liveInValues = 0;
    s->fixedRegLimit = 0;
    BlockSets sets{};
    if (!blockSets(ds, f, b, &sets)) return SCM_OK;  // no flow facts for the block: nothing is counted
    const uint32_t words = sets.words;
    const uint32_t webs = dfWebCount(ds);
    const uint32_t webWords = (webs + 31) / 32;
    void* live = nullptr;
    void* scratch = nullptr;
    irFree(ctx, s->liveInSet);
    s->liveInSet = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(words) * 4 + 4, &live))) return SCM_E_OUTOFMEMORY;
    s->liveInSet = static_cast<uint32_t*>(live);
    // T, then the values counted live, noted fixed, handled and searched
    // for their first definition in the block.
    if (scmFailed(irAlloc(ctx, (uint64_t(words) + 4ull * webWords) * 4 + 4, &scratch))) return SCM_E_OUTOFMEMORY;
    auto* t = static_cast<uint32_t*>(scratch);
    uint32_t* counted = t + words;
    uint32_t* noted = counted + webWords;
    uint32_t* handled = noted + webWords;
    uint32_t* searched = handled + webWords;
    std::memset(counted, 0, uint64_t(webWords) * 16);
    bool toggle = false;
    const uint32_t defs = dfDefCount(ds);
    for (uint32_t w = 0; w < words; ++w) {
        const uint32_t a = sets.first[w], bb = sets.second[w], c = sets.third[w];
        s->liveInSet[w] = (bb & a) | (~bb & c);
        t[w] = bb & (~c | s->liveInSet[w]);
    }
    // The sets hold few of the program's definitions: only theirs are
    // visited, not every definition for every block.
    const uint32_t* liveIn = s->liveInSet;
    eachBit(
        words, defs, [&](uint32_t w) { return liveIn[w] | sets.second[w] | sets.third[w]; },
        [&](uint32_t d) {
            const uint32_t value = dfDef(ds, d)->web;
            if (value == DF_NONE || value >= webs) return true;
            if (dfBit(s->liveInSet, d) && !dfBit(counted, value)) {
                dfSetBit(counted, value);
                ++s->liveInValues;
            }
            if (dfBit(s->liveInSet, d) || dfBit(sets.second, d) || dfBit(sets.third, d)) {
                const int32_t reg = fixedRegOf(ds, value);
                if (reg >= 0 && !dfBit(noted, value)) {
                    dfSetBit(noted, value);
                    if (uint32_t(reg) + 1 > s->fixedRegLimit) s->fixedRegLimit = uint32_t(reg) + 1;
                    toggle = true;
                }
            }
            return true;
        });
    if (toggle) s->rebuildRequested = !s->rebuildRequested;
    int32_t st = SCM_OK;
    eachBit(
        words, defs, [&](uint32_t w) { return t[w]; },
        [&](uint32_t d) {
            const DfDefinition* def = dfDef(ds, d);
            const uint32_t value = def->web;
            if (value == DF_NONE || value >= webs || dfBit(handled, value) || (def->kind & DF_KIND_ARRAY)) return true;
            dfSetBit(handled, value);
            uint32_t record = DF_NONE;
            IrInstr* latest = nullptr;
            uint32_t latestNode = SCHED_NONE;
            if (schedFindLatestUse(f, b, s, value, &record, &latest, &latestNode) == SCHED_NONE) return true;
            for (uint32_t u = dfWebAt(ds, value)->firstUse; u != DF_NONE && st == SCM_OK;
                 u = dfUseAt(ds, u)->nextWebUse) {
                IrInstr* i = dfUseAt(ds, u)->instr;
                if (u == record || !inBlock(i, b, f)) continue;
                const uint32_t n = schedFindNode(s, i, nullptr);
                if (n == SCHED_NONE || n == latestNode) continue;
                const uint32_t lastSlot = nodeAt(s, n).instrCount - 1u;
                uint32_t result = 0;
                st = schedInsertEdge(
                    s, n, latestNode,
                    SchedPendingEdge{n, lastSlot, latestNode, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER}, 0, 1,
                    &result);
            }
            const DfUse* use = dfUseAt(ds, record);
            if (use->component < IR_SCHED_COMPONENTS && use->slot < kPositions)
                latest->sched.lastUseMask[use->component] |= uint8_t(1u << use->slot);
            return st == SCM_OK;
        });
    if (st == SCM_OK)
        eachBit(
            words, defs, [&](uint32_t w) { return sets.second[w]; },
            [&](uint32_t d) {
                if (dfBit(sets.first, d) && !dfBit(sets.third, d)) return true;
                const DfDefinition* def = dfDef(ds, d);
                const uint32_t value = def->web;
                if (value == DF_NONE || value >= webs || dfBit(handled, value)) return true;
                const DfDefinition* mark = nullptr;
                if (dfWebAt(ds, value)->firstDef == d) {
                    mark = def;
                } else if (!dfBit(searched, value)) {
                    // The search gives the same definition for every other
                    // member of the value, and marking it again changes
                    // nothing: a value whose definitions all reach the block
                    // is searched once, not once per definition.
                    dfSetBit(searched, value);
                    for (uint32_t e = dfWebAt(ds, value)->firstDef; e != DF_NONE; e = dfDef(ds, e)->nextInWeb)
                        if (inBlock(dfDef(ds, e)->instr, b, f)) {
                            mark = dfDef(ds, e);
                            break;
                        }
                }
                if (mark && inBlock(mark->instr, b, f) && mark->component < IR_SCHED_COMPONENTS)
                    mark->instr->sched.countedDefMask |= uint8_t(1u << mark->component);
                return true;
            });
    irFree(ctx, scratch);
    return st;
}

int32_t schedComputeChanges(IrFunction*, IrBlock*, SchedState* s, uint32_t buildChains) {
    for (uint32_t k = 0; k < SCHED_CHAINS; ++k)
        s->growLists[k] = s->shrinkLists[k] = s->placedGrowLists[k] = s->pendingShrinkLists[k] = SCHED_NONE;
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        SchedNode& x = nodeAt(s, n);
        int32_t sum = 0;
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            IrInstr* i = x.instrs[k];
            int32_t dst = -1;
            int32_t src[kPositions] = {-1, -1, -1, -1, -1, -1};
            schedRegisterChange(s, n, k, 0, 1, 1, &dst, src);
            IrSchedFields& f = i->sched;
            f.regChange = f.regTouched = 0;
            const uint32_t last = i->opcode == 0xE9008081u && i->repeat == 0 ? 3 : lastComponent(i);
            for (uint32_t c = 0; c <= last && c < IR_SCHED_COMPONENTS; ++c) {
                if ((f.countedDefMask >> c) & 1) {
                    ++f.regTouched;
                    if (dst == -1 || s->phase == 1) ++f.regChange;
                }
                for (uint32_t j = 0; j < kPositions; ++j)
                    if ((f.lastUseMask[c] >> j) & 1) {
                        --f.regTouched;
                        if (src[j] == -1 || s->phase == 1) --f.regChange;
                    }
            }
            f.regChangeLeft = f.regChange;
            sum += f.regChange;
        }
        x.changeSum = x.heldValueCount = sum;
        x.growNext = x.shrinkNext = x.placedGrowNext = x.pendingShrinkNext = SCHED_NONE;
        if (!buildChains) continue;
        if (sum > 0) chainAdd(s, s->growLists, &SchedNode::growNext, n);
        if (sum < 0) {
            chainAdd(s, s->shrinkLists, &SchedNode::shrinkNext, n);
            chainAdd(s, s->pendingShrinkLists, &SchedNode::pendingShrinkNext, n);
        }
    }
    return SCM_OK;
}

int32_t schedInitLiveRegisters(SchedState* s) {
    ScmDataStruct* ds = s->owner;
    ScmContext* ctx = ds->context;
    if (!s->liveRegs && s->fixedRegLimit) {
        void* a = nullptr;
        void* o = nullptr;
        if (scmFailed(irAlloc(ctx, s->fixedRegLimit, &a))) return SCM_E_OUTOFMEMORY;
        if (scmFailed(irAlloc(ctx, uint64_t(s->fixedRegLimit) * sizeof(SchedNodeSlot), &o))) {
            irFree(ctx, a);
            return SCM_E_OUTOFMEMORY;
        }
        s->liveRegs = static_cast<uint8_t*>(a);
        s->regOwner = static_cast<SchedNodeSlot*>(o);
        std::memset(s->liveRegs, 0, s->fixedRegLimit);
    }
    if (s->liveRegs) {
        for (uint32_t r = 0; r < s->fixedRegLimit; ++r) s->regOwner[r] = SchedNodeSlot{SCHED_NONE, 0};
        if (s->liveInSet) {
            dfSelectRegClass(ds, DF_CLASS_GENERAL);
            const uint32_t webs = dfWebCount(ds);
            for (uint32_t d = 0; d < dfDefCount(ds); ++d) {
                if (!dfBit(s->liveInSet, d)) continue;
                const uint32_t value = dfDef(ds, d)->web;
                const int32_t reg = value < webs ? fixedRegOf(ds, value) : -1;
                if (uint8_t* live = liveByte(s, reg)) {
                    *live |= uint8_t(componentBit(dfDef(ds, d)));
                    s->regOwner[reg] = SchedNodeSlot{SCHED_NONE, 0};
                }
            }
        }
    }
    irFree(ctx, s->liveInSet);
    s->liveInSet = nullptr;
    return SCM_OK;
}

void schedAccountPressure(SchedState* s, uint32_t node, uint32_t undo) {
    SchedNode& x = nodeAt(s, node);
    int32_t sum = 0;
    if (!undo) {
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            IrInstr* i = x.instrs[k];
            int32_t dst = -1;
            int32_t src[kPositions] = {-1, -1, -1, -1, -1, -1};
            sum += schedRegisterChange(s, node, k, 0, 0, 1, &dst, src);
            s->pressure += i->sched.regChange;
            if (s->pressure > s->pressurePeak) s->pressurePeak = s->pressure;
            s->touched += i->sched.regTouched;
            if (s->touched > s->touchedPeak) s->touchedPeak = s->touched;
            i->sched.pressureAfter = s->pressure;
            i->sched.pressurePeak = s->pressurePeak;
            i->sched.touchedAfter = s->touched;
            i->sched.touchedPeak = s->touchedPeak;
            i->sched.issueCycle = int32_t(s->cycle);
        }
        x.changeSumAtPlace = sum;
        x.placedCycle = int32_t(s->cycle);
        x.order = s->placedCount;
        return;
    }
    for (uint32_t k = x.instrCount; k-- > 0;) {
        int32_t dst = -1;
        int32_t src[kPositions] = {-1, -1, -1, -1, -1, -1};
        sum += schedRegisterChange(s, node, k, 1, 0, 1, &dst, src);
    }
    x.changeSumAtPlace = sum;
}

int32_t schedUpdateUseCounts(IrFunction* f, IrBlock* b, SchedState* s, uint32_t node, uint32_t undo) {
    ScmDataStruct* ds = s->owner;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    SchedNode& x = nodeAt(s, node);
    for (uint32_t step = 0; step < x.instrCount; ++step) {
        const uint32_t k = undo ? x.instrCount - 1 - step : step;
        IrInstr* i = x.instrs[k];
        int32_t dst = -1;
        int32_t src[kPositions] = {-1, -1, -1, -1, -1, -1};
        schedRegisterChange(s, node, k, 0, 1, 1, &dst, src);
        for (uint32_t c = 0; c <= lastComponent(i); ++c)
            for (uint32_t j = 0; j < kPositions; ++j) {
                if (!((i->sched.lastUseMask[c] >> j) & 1) || (src[j] != -1 && s->phase != 1)) continue;
                const uint32_t reg = positionReg(i, j, c);
                if (reg == DF_NONE) continue;
                const uint32_t value = dfGetWeb(ds, reg, i, 1);
                if (value == DF_NONE || value >= dfWebCount(ds)) continue;
                for (uint32_t d = dfWebAt(ds, value)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
                    const DfDefinition* def = dfDef(ds, d);
                    IrInstr* u = def->instr;
                    if (!inBlock(u, b, f)) continue;
                    const uint32_t un = schedFindNode(s, u, nullptr);
                    if (un == node || un == SCHED_NONE) continue;
                    bool reads = false;
                    for (uint32_t e = def->firstUse; e != DF_NONE && !reads; e = dfUseAt(ds, e)->nextUse)
                        reads = dfUseAt(ds, e)->instr == i;
                    if (!reads || u->sched.regChange <= 0 || def->component >= IR_SCHED_COMPONENTS ||
                        !((u->sched.countedDefMask >> def->component) & 1))
                        continue;
                    IrSchedFields& uf = u->sched;
                    SchedNode& owner = nodeAt(s, un);
                    if (!undo) {
                        if (uf.regChangeLeft > 0) {
                            --uf.regChangeLeft;
                            --owner.heldValueCount;
                            if (uf.regChangeLeft == 0 && owner.heldValueCount == 0 && (owner.state & SCHED_NODE_PLACED))
                                chainRemove(s, s->placedGrowLists, &SchedNode::placedGrowNext, un);
                        }
                        ++uf.useCount;
                    } else {
                        if (uf.useCount <= uf.regChange && uf.regChangeLeft < uf.regChange) {
                            if (uf.regChangeLeft == 0 && owner.heldValueCount == 0)
                                chainAdd(s, s->placedGrowLists, &SchedNode::placedGrowNext, un);
                            ++uf.regChangeLeft;
                            ++owner.heldValueCount;
                        }
                        --uf.useCount;
                    }
                }
            }
    }
    if (!undo) {
        if (x.changeSum < 0) chainRemove(s, s->pendingShrinkLists, &SchedNode::pendingShrinkNext, node);
        if (x.changeSum > 0) chainAdd(s, s->placedGrowLists, &SchedNode::placedGrowNext, node);
    } else {
        if (x.changeSum < 0) chainAdd(s, s->pendingShrinkLists, &SchedNode::pendingShrinkNext, node);
        if (x.changeSum > 0) chainRemove(s, s->placedGrowLists, &SchedNode::placedGrowNext, node);
    }
    return SCM_OK;
}
