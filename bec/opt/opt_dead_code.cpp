// Dead-code elimination: a mark-and-sweep over the def-use chains. The roots
// are the instructions with effects (stores, emits, branches, writes of the
// link register, of indexed registers and of the entry predicate where the
// program's end reads it); liveness flows from each live instruction to the
// definitions its reads reach (the use records of the three register
// classes) and to the branches that decide whether its block runs. Unread
// trailing components of loads and samples are trimmed, self-moves go with
// the dead instructions.
#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_copy_propagation.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kNotLive = 1;
constexpr uint32_t kRelabelBit = 39;           // option word: relabel uniform branches
constexpr uint8_t kHasFlow = 0x01;             // program flags: flattening will run
constexpr uint8_t kFlowChanged = 0x02;         // program flags
constexpr uint8_t kLatencyBitsCleared = 0x1E;  // "_End" byte bits 1-4
constexpr uint32_t kKeepsFlagBit = 0x02;       // the flags-word bit a self-move may carry
constexpr uint32_t kLastOrdinaryReg = 0xC5FFF;
constexpr uint8_t kDeclaredInput = 0x08;  // input slot entry flags
constexpr uint32_t kDividedSemantic = 27;
constexpr uint32_t kUnusedSemantic = 78;
constexpr uint32_t kKeptSlot = 32;  // its w is never dropped

bool isEmit(uint32_t op) { return irOpInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }
bool isTrimmedLoad(uint32_t op) {
    return op == EU_LDU || op == EU_LDT || op == EU_GM_LD || op == EU_PM_RD || irIsSampleWord(op);
}
bool isZeroImmediate(const IrOperand& o) { return o.opType == IR_REG_IMMEDIATE && o.reg == 0; }

// One pass's working storage, freed whatever the outcome.
struct Dce {
    ScmDataStruct* ds;
    uint32_t positions = 0;     // highest position number + 1
    uint32_t* marks = nullptr;  // per position: 0 live, 1 not found live
    IrInstr** work = nullptr;   // FIFO, each instruction at most once
    uint32_t head = 0, tail = 0;
    // Per position, the first definition whose uses name the instruction,
    // chained through `readNext`; class in the top two bits.
    uint32_t* readHead = nullptr;
    uint32_t* readDef = nullptr;
    uint32_t* readNext = nullptr;
    uint32_t reads = 0;
    uint32_t* scannedFunc = nullptr;
    uint32_t* scannedBlock = nullptr;  // per function, offset by blockOffset
    uint32_t* blockOffset = nullptr;

    bool live(const IrInstr* i) const { return i->seq < positions && marks[i->seq] == 0; }
    void push(IrInstr* i) {
        if (i == DF_NO_INSTR || i == DF_END_OF_PROGRAM || i->seq >= positions || marks[i->seq] != kNotLive) return;
        marks[i->seq] = 0;
        work[tail++] = i;
    }
};

int32_t rebuild(ScmDataStruct* ds, uint32_t cls) {
    dfSelectRegClass(ds, cls);
    dfFreeChains(ds);
    int32_t s = dfResetChains(ds);
    if (!scmFailed(s)) s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    return s;
}

template <typename Visit>
void eachBlock(ScmDataStruct* ds, Visit visit) {
    IrProgram* p = ds->program;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b)
            if (!f.blocks[b].dead) visit(fi, b, f.blocks[b]);
    }
}

// The definition component k of an instruction's destination.
uint32_t componentOf(const DfDefinition& d, const IrInstr* i) {
    return d.reg >= i->dstReg ? d.reg - i->dstReg : d.reg + 4 - i->dstReg;
}

bool hasUse(ScmDataStruct* ds, const DfDefinition& d, const Dce* dce) {
    for (uint32_t u = d.firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const IrInstr* r = dfUseAt(ds, u)->instr;
        if (!dce || r == DF_END_OF_PROGRAM || r == DF_NO_INSTR || dce->live(r)) return true;
    }
    return false;
}

// Trims the trailing unread components of loads and samples; `dce` null
// before marking (a use is any use), else uses by dead readers do not count.
void trimComponents(ScmDataStruct* ds, const Dce* dce) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    for (uint32_t n = dfDefCount(ds); n-- > 0;) {
        const DfDefinition& d = *dfDef(ds, n);
        IrInstr* i = d.instr;
        if (i == DF_NO_INSTR || !isTrimmedLoad(i->opcode)) continue;
        const bool used = hasUse(ds, d, dce);
        if (!used) {
            const uint32_t k = componentOf(d, i);
            const uint32_t w = irWriteMaskCode(i);
            if (w != 0 && w == k) i->dstFlags = uint8_t((i->dstFlags & ~0x18) | (k - 1) << 3);
        }
        if (!dce && !used && i->opcode == EU_PM_RD) {
            const uint32_t c = d.reg & 3;
            if (i->repeat >= c && c != 0) {
                bool readLater = false;
                for (uint32_t k = 1; c + k <= 3 && !readLater; ++k) {
                    const uint32_t x = dfFindDef(ds, d.reg + k, i);
                    readLater = x != DF_NONE && hasUse(ds, *dfDef(ds, x), nullptr);
                }
                if (!readLater) i->repeat = c - 1;
            }
        }
        if (dce && irIsSampleWord(i->opcode))
            i->samplerSlotWord = (i->samplerSlotWord & ~0xFu) | ((2u << irWriteMaskCode(i)) - 1);
    }
}

bool hasEffect(const IrInstr* i) {
    const uint32_t op = i->opcode;
    if (op == EU_GM_ST || op == EU_STU || op == EU_STT || op == EU_PM_WR || op == EU_SM_WR || op == EU_GM_FLUSH ||
        op == EU_SYNC || op == EU_JUMP || isEmit(op))
        return true;
    if (irIsBranchWord(op)) return !isZeroImmediate(i->src[0]);
    const uint32_t t = i->dstType;
    if ((op & 4) && (t == IR_REG_GENERAL_INDEXED || t == IR_REG_SPECIAL_A || t == IR_REG_LINK)) return true;
    if (i->src[0].opType == IR_REG_LINK) return true;
    if ((op & 4) && t == IR_REG_PREDICATE && i->dstReg == IR_ENTRY_PREDICATE) return true;
    return (op & 4) && t == IR_REG_GENERAL && irOpInRange(i->dstReg, DF_INPUT_FIRST, DF_ARRAY_FIRST - 1);
}

bool isCandidate(const IrInstr* i) {
    const uint32_t op = i->opcode;
    return hasEffect(i) || op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU || op == EU_SM_WR ||
           op == 0x91008406;
}

bool defReadBy(ScmDataStruct* ds, uint32_t cls, uint32_t reg, const IrInstr* i, IrInstr* reader) {
    dfSelectRegClass(ds, cls);
    const uint32_t d = dfFindDef(ds, reg, i);
    if (d == DF_NONE) return false;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
        if (dfUseAt(ds, u)->instr == reader) return true;
    return false;
}

bool rootIsLive(Dce& x, IrInstr* i) {
    ScmDataStruct* ds = x.ds;
    // Outputs and inputs written here live through their readers only.
    if ((i->opcode & 4) && i->dstType == IR_REG_GENERAL && irOpInRange(i->dstReg, DF_INPUT_FIRST, DF_ARRAY_FIRST - 1))
        return defReadBy(ds, DF_CLASS_GENERAL, i->dstReg, i, DF_NO_INSTR);
    if ((i->opcode & 4) && i->dstType == IR_REG_PREDICATE && i->dstReg == IR_ENTRY_PREDICATE)
        return defReadBy(ds, DF_CLASS_PREDICATE, i->dstReg, i, DF_END_OF_PROGRAM);
    if (irIsBranchWord(i->opcode) && i->src[0].opType == IR_REG_PREDEFINED && i->src[0].reg == 0) {
        for (const IrInstr* n = ds->program->functions[i->funcIndex].firstIr; n; n = n->next)
            if (n->target == i) return true;
        return false;
    }
    return true;
}

int32_t allocate(Dce& x) {
    ScmDataStruct* ds = x.ds;
    IrProgram* p = ds->program;
    ScmContext* ctx = ds->context;
    for (IrInstr* i = p->funcCount ? p->functions[0].firstIr : nullptr; i; i = i->next)
        if (i->seq + 1 > x.positions) x.positions = i->seq + 1;
    eachBlock(ds, [&](uint32_t, uint32_t, IrBlock& b) {
        for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next)
            if (i->seq + 1 > x.positions) x.positions = i->seq + 1;
    });
    uint32_t reads = 0;
    for (uint32_t cls = 0; cls < IR_REG_CLASSES; ++cls) {
        dfSelectRegClass(ds, cls);
        reads += dfUseCount(ds);
    }
    uint32_t blocks = 0;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi)
        blocks += p->functions[fi].blocks ? p->functions[fi].blockCapacity : 0;
    void* m[7] = {};
    const uint64_t sizes[7] = {uint64_t(x.positions) * 4 + 4, uint64_t(x.positions) * sizeof(IrInstr*) + 8,
                               uint64_t(x.positions) * 4 + 4, uint64_t(reads) * 4 + 4,
                               uint64_t(reads) * 4 + 4,       uint64_t(p->funcCount) * 8 + 8,
                               uint64_t(blocks) * 4 + 4};
    for (uint32_t k = 0; k < 7; ++k)
        if (scmFailed(irAlloc(ctx, sizes[k], &m[k]))) return SCM_E_OUTOFMEMORY;
    x.marks = static_cast<uint32_t*>(m[0]);
    x.work = static_cast<IrInstr**>(m[1]);
    x.readHead = static_cast<uint32_t*>(m[2]);
    x.readDef = static_cast<uint32_t*>(m[3]);
    x.readNext = static_cast<uint32_t*>(m[4]);
    x.scannedFunc = static_cast<uint32_t*>(m[5]);
    x.blockOffset = x.scannedFunc + p->funcCount;
    x.scannedBlock = static_cast<uint32_t*>(m[6]);
    for (uint32_t k = 0; k < x.positions; ++k) x.marks[k] = kNotLive, x.readHead[k] = DF_NONE;
    std::memset(x.scannedFunc, 0, uint64_t(p->funcCount) * 4);
    std::memset(x.scannedBlock, 0, uint64_t(blocks) * 4);
    for (uint32_t fi = 0, at = 0; fi < p->funcCount; ++fi) {
        x.blockOffset[fi] = at;
        at += p->functions[fi].blocks ? p->functions[fi].blockCapacity : 0;
    }
    // Who reads what: every use record of the three classes.
    for (uint32_t cls = 0; cls < IR_REG_CLASSES; ++cls) {
        dfSelectRegClass(ds, cls);
        for (uint32_t d = 0; d < dfDefCount(ds); ++d)
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
                const IrInstr* r = dfUseAt(ds, u)->instr;
                if (r == DF_END_OF_PROGRAM || r == DF_NO_INSTR || r->seq >= x.positions || x.reads >= reads) continue;
                x.readDef[x.reads] = d | cls << 30;
                x.readNext[x.reads] = x.readHead[r->seq];
                x.readHead[r->seq] = x.reads++;
            }
    }
    return SCM_OK;
}

void release(Dce& x) {
    ScmContext* ctx = x.ds->context;
    for (void* m : {static_cast<void*>(x.marks), static_cast<void*>(x.work), static_cast<void*>(x.readHead),
                    static_cast<void*>(x.readDef), static_cast<void*>(x.readNext), static_cast<void*>(x.scannedFunc),
                    static_cast<void*>(x.scannedBlock)})
        irFree(ctx, m);
}

void markRoots(Dce& x) {
    eachBlock(x.ds, [&](uint32_t, uint32_t, IrBlock& b) {
        for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) {
            i->suffixFlags[0] &= uint8_t(~kLatencyBitsCleared);
            if (isCandidate(i) && rootIsLive(x, i)) x.push(i);
        }
    });
}

// The branches that decide whether I's block runs.
void markBranchesInto(Dce& x, const IrInstr* at) {
    IrProgram* p = x.ds->program;
    if (at->funcIndex >= p->funcCount) return;
    IrFunction& f = p->functions[at->funcIndex];
    if (!f.blocks || at->blockIndex >= f.blockCapacity) return;
    if (!x.scannedFunc[at->funcIndex]) {
        x.scannedFunc[at->funcIndex] = 1;
        eachBlock(x.ds, [&](uint32_t fi, uint32_t, IrBlock& b) {
            if (fi != at->funcIndex) return;
            for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next)
                if (i->opcode == EU_BR) x.push(i);
        });
    }
    uint32_t& scanned = x.scannedBlock[x.blockOffset[at->funcIndex] + at->blockIndex];
    if (scanned) return;
    scanned = 1;
    for (uint32_t pb : f.blocks[at->blockIndex].preds) {
        if (pb == IR_NONE || pb >= f.blockCapacity) continue;
        IrBlock& b = f.blocks[pb];
        for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) {
            if (!irIsBranchWord(i->opcode) || isZeroImmediate(i->src[0]) || irIsCallOrReturnKind(i->flowKind)) continue;
            if (i->target && i->target->funcIndex == at->funcIndex && i->target->blockIndex == at->blockIndex)
                x.push(i);
        }
    }
}

void propagate(Dce& x) {
    ScmDataStruct* ds = x.ds;
    while (x.head < x.tail) {
        IrInstr* i = x.work[x.head++];
        markBranchesInto(x, i);
        for (uint32_t r = x.readHead[i->seq]; r != DF_NONE; r = x.readNext[r]) {
            dfSelectRegClass(ds, x.readDef[r] >> 30);
            x.push(dfDef(ds, x.readDef[r] & 0x3FFFFFFF)->instr);
        }
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
}

bool isFlaggedInput(const ScmDataStruct* ds, uint32_t reg) {
    if (reg < DF_SPECIAL_FIRST || reg >= DF_INPUT_FIRST) return false;
    const uint32_t slot = (reg - DF_SPECIAL_FIRST) / 4;
    if (slot >= SCM_SLOTS) return false;
    for (const ScmSlotEntry& e : ds->inputSlots.slots[slot])
        if (e.flags & kDeclaredInput) return true;
    return false;
}

bool isMove(const IrInstr* i) { return i->opcode == EU_MOV || i->opcode == EU_FMOV; }

// Whether F continues the run of divides of U's register by the same
// reciprocal: an FMUL in place (source m is its destination) by U's other
// source.
bool divideNeighbour(const IrInstr* f, const IrInstr* u, uint32_t m) {
    return f && f->opcode == EU_FMUL && (f->dstReg & ~3u) == (u->dstReg & ~3u) && f->src[m].reg == f->dstReg &&
           f->src[m].opType == IR_REG_GENERAL && f->src[1 - m].reg == u->src[1 - m].reg &&
           f->src[1 - m].opType == u->src[1 - m].opType;
}

// A pixel input read only by dead code that divides the input's register
// in place by the reciprocal of the input's w (the perspective divide of
// several components, some of it live): the component's declaration can go.
bool onlyPerspectiveDivide(Dce& x, const IrInstr* dead, uint32_t v) {
    ScmDataStruct* ds = x.ds;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t web = dfGetWeb(ds, v, dead, 1);
    if (web == DF_NONE) return false;
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        const IrInstr* r = dfUseAt(ds, u)->instr;
        if (r == DF_END_OF_PROGRAM || r == DF_NO_INSTR || x.live(r)) return false;
    }
    uint32_t k = 0, l = 0;
    bool other = false, move = false, examined = false, contiguous = true;
    for (uint32_t n = dfWebAt(ds, web)->firstUse; n != DF_NONE; n = dfUseAt(ds, n)->nextWebUse) {
        const DfUse& use = *dfUseAt(ds, n);
        const IrInstr* u = use.instr;
        if (isMove(u)) {
            move = true;
            continue;
        }
        if (u->opcode != EU_FMUL || use.slot > 1) {
            other = true;
            continue;
        }
        const uint32_t m = use.slot;
        if (u->dstReg != u->src[m].reg) {
            other = true;
            continue;
        }
        const uint32_t rd = u->src[1 - m].opType == IR_REG_GENERAL ? dfLookupReg(ds, u->src[1 - m].reg, u, 1) : DF_NONE;
        const IrInstr* rcp = rd == DF_NONE ? nullptr : dfDef(ds, rd)->instr;
        if (!rcp || rcp == DF_NO_INSTR || dfDef(ds, rd)->nextInWeb != DF_NONE || rcp->opcode != EU_RCP ||
            rcp->src[0].opType != IR_REG_GENERAL || (rcp->src[0].reg & 3) != 3 ||
            !isFlaggedInput(ds, rcp->src[0].reg)) {
            other = true;
            continue;
        }
        const uint32_t own = dfFindDef(ds, u->dstReg, u);
        if (own != DF_NONE)
            for (uint32_t w = dfDef(ds, own)->firstUse; w != DF_NONE; w = dfUseAt(ds, w)->nextUse) {
                const IrInstr* r = dfUseAt(ds, w)->instr;
                if (r != DF_END_OF_PROGRAM && r != DF_NO_INSTR && isMove(r))
                    move = true;
                else
                    other = true;
            }
        ++k;
        const IrInstr* before = u->prev;
        const IrInstr* after = u->next;
        uint32_t lastBefore = u->dstReg, lastAfter = u->dstReg;
        auto take = [&](const IrInstr*& at, uint32_t& last, bool forward) {
            if (!divideNeighbour(at, u, m)) return;
            ++k;
            if (x.live(at))
                ++l;
            else if ((at->dstReg > last ? at->dstReg - last : last - at->dstReg) > 1)
                contiguous = false;
            last = at->dstReg;
            at = forward ? at->next : at->prev;
        };
        for (uint32_t t = 0; t < 3; ++t) {
            take(before, lastBefore, false);
            take(after, lastAfter, true);
        }
        examined = true;
    }
    return examined && move && !other && l > 0 && k > 2 && k >= 2 * l && k - l >= 2 && contiguous;
}

// Pixel shaders: the declarations of input components that only dead
// perspective-divide code read are dropped.
void dropDividedInputs(Dce& x) {
    ScmDataStruct* ds = x.ds;
    if (scmShaderType(ds->versionToken) != SCM_TYPE_PIXEL) return;
    eachBlock(ds, [&](uint32_t, uint32_t, IrBlock& b) {
        for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) {
            if ((x.live(i) && !optIsSelfMove(ds, i)) || irIsStoreWord(i->opcode)) continue;
            for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s) {
                const IrOperand& o = i->src[s];
                if (o.opType != IR_REG_GENERAL || !isFlaggedInput(ds, o.reg)) continue;
                const uint32_t slot = (o.reg - DF_SPECIAL_FIRST) / 4, comp = o.reg & 3;
                if ((slot == kKeptSlot && comp == 3) || !onlyPerspectiveDivide(x, i, o.reg)) continue;
                ScmSlotEntry& e = ds->inputSlots.slots[slot][comp];
                if ((e.flags & kDeclaredInput) && e.semantic == kDividedSemantic) {
                    e.flags &= uint8_t(~kDeclaredInput);
                    e.semantic = kUnusedSemantic;
                }
            }
        }
    });
}

void removeDead(Dce& x) {
    ScmDataStruct* ds = x.ds;
    IrProgram* p = ds->program;
    dropDividedInputs(x);
    p->structFlags &= uint8_t(~kFlowChanged);
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    // The branches aimed at removed instructions are redirected in one walk
    // of each function, not one walk per removal.
    IrRemovalBatch batch;
    uint32_t batchFunction = IR_NONE;
    eachBlock(ds, [&](uint32_t fi, uint32_t, IrBlock& b) {
        if (fi != batchFunction) {
            if (batchFunction != IR_NONE) irEndRemovals(ds, batchFunction, &batch);
            irBeginRemovals(ds, &batch);  // without its table the removals walk one by one
            batchFunction = fi;
        }
        IrInstr* next = nullptr;
        for (IrInstr* i = b.firstIr; i && b.lastIr; i = next) {
            const bool last = i == b.lastIr;
            next = i->next;
            if ((!x.live(i) || optIsSelfMove(ds, i)) && !irIsStoreWord(i->opcode)) {
                for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s) {
                    const IrOperand& o = i->src[s];
                    if (o.opType != IR_REG_GENERAL || o.reg > kLastOrdinaryReg) continue;
                    const uint32_t web = dfGetWeb(ds, o.reg, i, 1);
                    if (web != DF_NONE) dfUnlinkWebUse(ds, web, i);
                }
                const bool flow = irIsBranchWord(i->opcode) || i->opcode == EU_JUMP;
                irRemoveInstrBatched(ds, fi, &b, i, &batch);
                if (flow || (!b.firstIr && !b.lastIr)) p->structFlags |= kFlowChanged;
            }
            if (last) break;
        }
    });
    if (batchFunction != IR_NONE) irEndRemovals(ds, batchFunction, &batch);
    if (p->structFlags & kFlowChanged) prgRelinkBranchTargets(ds);
}

}  // namespace

uint32_t optIsSelfMove(ScmDataStruct*, const IrInstr* i) {
    const IrOperand& s = i->src[0];
    if (i->opcode != EU_MOV && i->opcode != EU_FMOV) return 0;
    // A negated or modified source changes the value, for MOV as for FMOV.
    if (s.mods || (i->opcode == EU_FMOV && i->dstWord)) return 0;
    if (i->dstResultMod & ~kKeepsFlagBit) return 0;
    if (i->pred[IR_RESOLVED_PRED].enabled) return 0;
    // A broadcast source with a repeat spreads one component over others.
    if (i->repeat && ((s.elemFlags & IR_NO_REPEAT) || irOperandCount(s) <= i->repeat)) return 0;
    return s.reg == i->dstReg && s.opType == i->dstType ? 1 : 0;
}

int32_t optRebuildChains(ScmDataStruct* ds) {
    int32_t s = dfResetChains(ds);
    if (!scmFailed(s)) s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    return s;
}

// A subroutine whose only instruction is its return.
bool onlyReturns(const IrFunction& f) {
    return f.firstIr && f.firstIr == f.lastIr && f.firstIr->flowKind == IR_FLOW_RETURN;
}

// Calls of subroutines that only return do nothing: they go. (The lone
// return stays: the function is then never called, and a function without
// instructions is nothing the later steps expect.)
void removeCallsOfEmptySubroutines(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    bool any = false;
    for (uint32_t f = 1; f < p->funcCount; ++f) any = any || onlyReturns(p->functions[f]);
    if (!any) return;
    for (IrInstr* i = p->functions[0].firstIr; i;) {
        IrInstr* next = i->next;
        uint32_t cursor = IR_NONE, callee = 0;
        if (i->opcode == EU_BL && i->funcIndex < p->funcCount &&
            prgResolveInterfaceCall(ds, i->ifaceIndex, &cursor, i->callSite, &callee) && callee != 0 &&
            callee < p->funcCount && onlyReturns(p->functions[callee])) {
            IrFunction& owner = p->functions[i->funcIndex];
            if (owner.blocks && i->blockIndex < owner.blockCapacity) {
                irRemoveInstr(ds, i->funcIndex, &owner.blocks[i->blockIndex], i);
                p->structFlags |= kFlowChanged;
            }
        }
        i = next;
    }
}

int32_t optEliminateDeadCode(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p || !p->functions || p->funcCount == 0) return SCM_OK;
    int32_t s = SCM_OK;
    for (uint32_t cls : {DF_CLASS_PREDICATE, DF_CLASS_LINK, DF_CLASS_GENERAL})
        if (scmFailed(s = rebuild(ds, cls))) break;
    Dce x{ds};
    if (!scmFailed(s)) trimComponents(ds, nullptr);
    if (!scmFailed(s)) s = allocate(x);
    if (!scmFailed(s)) {
        markRoots(x);
        propagate(x);
        trimComponents(ds, &x);
        removeDead(x);
        removeCallsOfEmptySubroutines(ds);
        if (p->structFlags & kFlowChanged) {
            prgResetCallLinks(ds);
            for (uint32_t fi = 0; fi < p->funcCount && !scmFailed(s); ++fi) {
                s = prgFormBlocks(ds, fi, 0);
                if (!scmFailed(s)) s = prgLinkBlocks(ds, fi);
            }
            p->structFlags &= uint8_t(~kFlowChanged);
        }
        if (!scmFailed(s) && ((ds->optionFlags >> kRelabelBit) & 1) && (p->progFlags & kHasFlow))
            s = optRelabelUniformBranches(ds);
    }
    release(x);
    for (uint32_t cls : {DF_CLASS_PREDICATE, DF_CLASS_LINK}) {
        dfSelectRegClass(ds, cls);
        dfFreeChains(ds);
    }
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return s;
}
