// Loop-invariant hoisting: an arithmetic instruction of a loop whose sources
// no instruction of the loop writes computes the same value on every
// iteration, so it moves to the end of the loop's preheader and runs once per
// entry into the loop. Only instructions without side effects, guards or
// partners move, and only when the value they write is theirs alone: the
// destination is a temporary no other instruction of the function writes,
// and every reader of it lies after the instruction in its block or in a
// block that block dominates. Such a reader saw the value of the
// instruction's latest run since the loop was entered, which the hoisted
// copy computes from the same sources; a reader anywhere else could have
// seen a value from an earlier entry, so it keeps the instruction in place.
// Inner loops go first: what they hoist into a preheader inside an outer
// loop can move on out of that one.
#include <cstring>

#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint8_t kIrChanged = 0x80;
// The checks walk the loop and the function for each candidate: past this
// many instruction visits in one compile the remaining candidates stay in
// their loops, so that a long loop body costs no quadratic compile time (a
// loop of 4000 code words took a fifth longer to compile without it).
constexpr uint64_t kVisitBudget = 4000000;
// The temporaries web renaming hands out: read and written by instructions
// only (no input delivered into them, no output read from them at the end).
constexpr uint32_t kTempFirst = 85344;
constexpr uint32_t kTempLast = 811007;

// Operations whose result depends on their sources alone: no memory, lane,
// sampler, predicate or flow effect, no exchange with other lanes.
bool pureOperation(uint32_t opcode) {
    switch (opcode) {
    case EU_FADD:
    case EU_FMUL:
    case EU_FMAD:
    case EU_FMA:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCLAMP:
    case EU_IADD:
    case EU_IADDI:
    case EU_IMUL:
    case EU_IMULI:
    case EU_IMAX:
    case EU_IMIN:
    case EU_IMAXI:
    case EU_IMINI:
    case EU_SHL:
    case EU_SHR:
    case EU_SHLI:
    case EU_SHRI:
    case EU_AND:
    case EU_OR:
    case EU_XOR:
    case EU_ANDI:
    case EU_ORI:
    case EU_XORI:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FPTFX:
    case EU_FXTFP:
    case EU_MOV:
    case EU_MOVIMM:
    case EU_RCP:
    case EU_RSQ:
    case EU_SQRT:
    case EU_LOG:
    case EU_EXP: return true;
    default: return false;
    }
}

bool isIndexType(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE || t == IR_REG_CONST_RELATIVE ||
           t == IR_REG_CONST_HW_INDEXED;
}

bool isFlow(const IrInstr* i) { return i->flowKind != 0 || (i->opcode >> 24) >= 0xF8; }

// The first and last general register an instruction may write, widened to
// whole four-component registers unless it writes one component alone.
bool writesRange(const IrInstr* i, uint32_t* first, uint32_t* last) {
    if (!(i->opcode & 4) || (i->dstType != IR_REG_GENERAL && i->dstType != IR_REG_GENERAL_INDEXED)) return false;
    if (i->repeat == 0 && irWriteMaskCode(i) == 0 && pureOperation(i->opcode)) {
        *first = *last = i->dstReg;
        return true;
    }
    uint32_t span = i->repeat > irWriteMaskCode(i) ? i->repeat : irWriteMaskCode(i);
    if (span < 3) span = 3;
    *first = i->dstReg & ~3u;
    *last = (i->dstReg & ~3u) + ((span + 4) & ~3u) + 3;
    return true;
}

// Whether the instruction may write any of the general registers
// [first, last]; an indexed write or a call writes anything.
bool mayWrite(const IrInstr* i, uint32_t first, uint32_t last) {
    if (irIsCallOrReturnKind(i->flowKind)) return true;
    uint32_t a = 0, b = 0;
    if (!writesRange(i, &a, &b)) return false;
    if (i->dstType == IR_REG_GENERAL_INDEXED || i->dstIndexReg != IR_NO_INDEX) return true;
    return a <= last && first <= b;
}

// Whether an operand reads general register r: its components, widened to
// the repeat of the instruction, or its index.
bool operandReads(const IrInstr* u, const IrOperand& o, uint32_t r) {
    if (o.indexReg != IR_NO_INDEX || isIndexType(o.opType)) return true;
    if (o.opType != IR_REG_GENERAL) return false;
    uint32_t n = u->opcode == EU_EMITCLR && irOperandCount(o) < 4 ? 4 : irOperandCount(o);
    if (!(o.elemFlags & IR_NO_REPEAT) && u->repeat + 1 > n) n = u->repeat + 1;
    if (o.elemFlags & IR_NO_REPEAT) n = 1;
    for (uint32_t k = 0; k < n; ++k)
        if (dfSourceComponent(o.reg, k) == r) return true;
    return false;
}

bool readsReg(const IrInstr* u, uint32_t r) {
    if (irIsCallOrReturnKind(u->flowKind)) return true;
    // A store's data is its destination register.
    if (dfIsStore(u->opcode) && u->dstType != IR_REG_PREDICATE) {
        if (u->dstType != IR_REG_GENERAL || u->dstIndexReg != IR_NO_INDEX) return true;
        const uint32_t n = (u->repeat > irWriteMaskCode(u) ? u->repeat : irWriteMaskCode(u)) + 1;
        for (uint32_t k = 0; k < n; ++k)
            if (dfSourceComponent(u->dstReg, k) == r) return true;
    }
    for (uint32_t s = 0; s < 3; ++s)
        if (operandReads(u, u->src[s], r)) return true;
    return false;
}

struct Loop {
    uint32_t header;
    uint32_t preheader;
    uint32_t size;
    uint32_t* member;  // one bit per block record
};

struct Hoister {
    ScmDataStruct* ds;
    uint32_t func;
    IrFunction* fn;
    const IrBlockList* nodes;
    uint32_t words;  // of one block set
    uint64_t* visits;

    bool spent() const { return *visits > kVisitBudget; }

    bool dominates(uint32_t a, uint32_t b) const {
        for (const IrBlockList* n = &nodes[b]; n; n = n->parent)
            if (n->block == &fn->blocks[a]) return true;
        return false;
    }
    bool live(uint32_t b) const { return b < fn->blockCapacity && fn->blocks[b].inUse && !fn->blocks[b].dead; }

    // The loop of the back edge latch -> header, with its preheader; false
    // when it has no single preheader that falls into the header, or a block
    // of it is not dominated by the header.
    bool form(uint32_t header, uint32_t latch, Loop* l, uint32_t* stack) {
        std::memset(l->member, 0, uint64_t(words) * 4);
        l->header = header;
        l->size = 1;
        dfSetBit(l->member, header);
        uint32_t top = 0;
        if (latch != header) {
            dfSetBit(l->member, latch);
            ++l->size;
            stack[top++] = latch;
        }
        while (top) {
            const IrBlock& b = fn->blocks[stack[--top]];
            uint32_t preds = 0;
            for (uint32_t p : b.preds) {
                if (p == IR_NONE) continue;
                ++preds;
                if (!live(p) || dfBit(l->member, p)) continue;
                if (!dominates(header, p)) return false;
                dfSetBit(l->member, p);
                ++l->size;
                stack[top++] = p;
            }
            // A full list may have lost an edge.
            if (preds == IR_MAX_PREDS) return false;
        }
        l->preheader = IR_NONE;
        uint32_t outside = 0;
        for (uint32_t p : fn->blocks[header].preds) {
            if (p == IR_NONE || dfBit(l->member, p)) continue;
            ++outside;
            l->preheader = p;
        }
        if (outside != 1 || !live(l->preheader)) return false;
        const IrBlock& pre = fn->blocks[l->preheader];
        if (pre.succ[0] != header || pre.succ[1] != IR_NONE || !pre.lastIr || isFlow(pre.lastIr)) return false;
        // Nothing is placed behind a call, nor into a loop that holds one.
        for (uint32_t b = IR_FIRST_BLOCK; b < fn->blockCapacity && fn->blocks[b].inUse; ++b) {
            if (!dfBit(l->member, b)) continue;
            const IrBlock& blk = fn->blocks[b];
            for (const IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next)
                if (irIsCallOrReturnKind(i->flowKind)) return false;
        }
        return true;
    }

    bool writtenInLoop(const Loop& l, uint32_t first, uint32_t last) const {
        for (uint32_t b = IR_FIRST_BLOCK; b < fn->blockCapacity && fn->blocks[b].inUse; ++b) {
            if (!dfBit(l.member, b)) continue;
            const IrBlock& blk = fn->blocks[b];
            for (const IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                ++*visits;
                if (mayWrite(i, first, last)) return true;
            }
        }
        return false;
    }

    bool invariantSources(const Loop& l, const IrInstr* i) const {
        for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s) {
            const IrOperand& o = i->src[s];
            if (o.indexReg != IR_NO_INDEX || isIndexType(o.opType)) return false;
            switch (o.opType) {
            case IR_REG_IMMEDIATE:
            case IR_REG_CONST:
            case IR_REG_BANK_CONST:
            case IR_REG_PREDEFINED:
            case IR_REG_VOID: continue;
            case IR_REG_GENERAL: break;
            default: return false;
            }
            if (o.reg >= DF_INPUT_FIRST) return false;
            const uint32_t n = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t r = dfSourceComponent(o.reg, k);
                if (writtenInLoop(l, r, r)) return false;
            }
        }
        return true;
    }

    // The instruction writes its register alone in the function, and each
    // reader comes after it in its block or in a block its block dominates.
    bool ownsItsValue(const IrInstr* def) const {
        const uint32_t r = def->dstReg;
        bool after = false;
        for (uint32_t b = IR_FIRST_BLOCK; b < fn->blockCapacity && fn->blocks[b].inUse; ++b) {
            const IrBlock& blk = fn->blocks[b];
            if (!blk.firstIr) continue;
            const bool same = b == def->blockIndex;
            const bool below = !same && !blk.dead && dominates(def->blockIndex, b);
            after = false;
            for (const IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                ++*visits;
                if (i == def) {
                    after = true;
                    continue;
                }
                if (mayWrite(i, r, r)) return false;
                if (readsReg(i, r) && !(same ? after : below)) return false;
            }
        }
        return true;
    }

    bool candidate(const IrInstr* i) const {
        if (!pureOperation(i->opcode) || !(i->opcode & 4)) return false;
        if (dfIsGuarded(i) || irGuardMode(i) != IR_GUARD_SLOT) return false;
        for (const IrPredSlot& p : i->pred)
            if (p.enabled) return false;
        if (i->partner || i->repeat || irWriteMaskCode(i) || i->rcpTag != -1) return false;
        if ((i->groupFlags2 & IR_SETS_CC) || (i->listMarks & IR_QUAD_MARK) || isFlow(i)) return false;
        if (i->dstType != IR_REG_GENERAL || i->dstIndexReg != IR_NO_INDEX || isIndexType(i->dstIndexType)) return false;
        if (i->dstIndexInstr || i->srcIndexInstr[0] || i->srcIndexInstr[1] || i->srcIndexInstr[2]) return false;
        return i->dstReg >= kTempFirst && i->dstReg <= kTempLast;
    }

    // Moves the instruction to the end of the preheader.
    void move(IrInstr* i, uint32_t preheader) {
        IrBlock& from = fn->blocks[i->blockIndex];
        IrBlock& to = fn->blocks[preheader];
        if (from.firstIr == i && i->next && from.lastIr != i) irMoveBranchTargetFlag(fn, i, i->next);
        IrInstr* after = to.lastIr;
        irMoveInstrBetweenBlocks(ds, func, &from, i, &to, after);
        i->blockIndex = preheader;
        i->constructOpen = after->constructOpen;
        i->loopParent = after->loopParent;
        i->issueOrder = after->issueOrder;
        ds->program->progFlags |= kIrChanged;
    }

    // Hoists what the loop allows, round by round (an instruction may
    // become invariant once the ones it reads have moved); the count moved.
    uint32_t hoist(const Loop& l) {
        uint32_t moved = 0;
        for (bool more = true; more;) {
            more = false;
            for (uint32_t b = IR_FIRST_BLOCK; b < fn->blockCapacity && fn->blocks[b].inUse; ++b) {
                if (!dfBit(l.member, b)) continue;
                IrBlock& blk = fn->blocks[b];
                for (IrInstr* i = blk.firstIr; i;) {
                    IrInstr* next = i == blk.lastIr ? nullptr : i->next;
                    // A block keeps at least one instruction: the blocks'
                    // bounds and branch targets are instructions.
                    if (spent()) return moved;
                    if (blk.firstIr != blk.lastIr && candidate(i) && invariantSources(l, i) && ownsItsValue(i)) {
                        move(i, l.preheader);
                        ++moved;
                        more = true;
                    }
                    i = next;
                }
            }
        }
        return moved;
    }
};

int32_t hoistFunction(ScmDataStruct* ds, uint32_t func, uint32_t* moved, uint64_t* visits) {
    IrProgram* p = ds->program;
    IrFunction& fn = p->functions[func];
    const uint32_t n = fn.blockCapacity;
    if (n <= IR_FIRST_BLOCK || !fn.blocks) return SCM_OK;
    int32_t s = prgComputeDominators(ds, func);
    // A function whose tree could not be made is left alone.
    if (scmFailed(s)) return s == SCM_E_OUTOFMEMORY ? s : SCM_OK;
    Hoister h{ds, func, &fn, p->blockLists[func], (n + 31) / 32, visits};
    // The back edges, each a loop; a header's loops are taken one by one.
    uint32_t edges = 0;
    for (uint32_t b = IR_FIRST_BLOCK; b < n && fn.blocks[b].inUse; ++b)
        for (uint32_t t : fn.blocks[b].succ)
            if (h.live(b) && h.live(t) && t >= IR_FIRST_BLOCK && h.dominates(t, b)) ++edges;
    if (!edges) return SCM_OK;
    void* mem = nullptr;
    const uint64_t bytes = uint64_t(edges) * (sizeof(Loop) + uint64_t(h.words) * 4) + uint64_t(n) * 4;
    if (scmFailed(irAlloc(ds->context, bytes, &mem))) return SCM_E_OUTOFMEMORY;
    auto* loops = static_cast<Loop*>(mem);
    auto* sets = reinterpret_cast<uint32_t*>(loops + edges);
    uint32_t* stack = sets + uint64_t(edges) * h.words;
    uint32_t count = 0;
    for (uint32_t b = IR_FIRST_BLOCK; b < n && fn.blocks[b].inUse; ++b)
        for (uint32_t t : fn.blocks[b].succ) {
            if (!h.live(b) || !h.live(t) || t < IR_FIRST_BLOCK || !h.dominates(t, b)) continue;
            Loop& l = loops[count];
            l.member = sets + uint64_t(count) * h.words;
            if (h.form(t, b, &l, stack)) ++count;
        }
    // Smallest first: an inner loop before the loops around it.
    for (uint32_t a = 1; a < count; ++a)
        for (uint32_t b = a; b > 0 && loops[b - 1].size > loops[b].size; --b) {
            const Loop t = loops[b];
            loops[b] = loops[b - 1];
            loops[b - 1] = t;
        }
    for (uint32_t k = 0; k < count; ++k) *moved += h.hoist(loops[k]);
    irFree(ds->context, mem);
    return SCM_OK;
}

}  // namespace

int32_t optHoistLoopInvariants(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p || p->funcCount == 0 || scmShaderType(ds->versionToken) == SCM_TYPE_HULL) return SCM_OK;
    int32_t s = prgAllocBlockLists(ds);
    if (scmFailed(s)) return s;
    uint32_t moved = 0;
    uint64_t visits = 0;
    for (uint32_t f = 0; f < p->funcCount && !scmFailed(s); ++f) s = hoistFunction(ds, f, &moved, &visits);
    prgFreeBlockLists(ds);
    if (scmFailed(s) || !moved) return s;
    // The passes after this one read the general class's tables.
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    s = dfResetChains(ds);
    return scmFailed(s) ? s : dfBuildChains(ds);
}
