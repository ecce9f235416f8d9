// Building the tables of the current register class: the definitions of
// every written component, reaching definitions per block, the reads each
// definition reaches (with value groups), webs, and the renumbered groups.
#include <algorithm>
#include <functional>
#include <cstring>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kPendingPerChunk = 64;
constexpr uint32_t kHullShader = 0xFFFC;
constexpr uint8_t kProgRebuild = 0x20;   // program flags: inside the whole-program analysis
constexpr uint8_t kProgNoChecks = 0x40;  // program flags: leave check marks alone
constexpr uint8_t kProgSetsCc = 0x08;    // program flags: an instruction sets condition codes
constexpr uint32_t kSlotStoreData = 3;
constexpr uint32_t kSlotDestination = 4;
constexpr uint32_t kSlotPredicate = 5;
constexpr uint32_t kSlotLink = 255;

uint32_t arrayKey(uint32_t reg) { return reg >= DF_ARRAY_FIRST ? reg & ~(DF_ARRAY_STRIDE - 1) : reg; }
uint8_t prop(const ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<const uint8_t*>(ds->shaderProps)[byte]; }

// The register type a class's reads carry, and the destination types that
// define it.
uint32_t classUseType(uint32_t cls) {
    return cls == DF_CLASS_PREDICATE ? IR_REG_PREDICATE : cls == DF_CLASS_LINK ? IR_REG_LINK : IR_REG_GENERAL;
}
bool classDefines(uint32_t cls, uint32_t dstType) {
    if (cls == DF_CLASS_GENERAL) return dstType == IR_REG_GENERAL || dstType == IR_REG_RELATIVE;
    return dstType == classUseType(cls);
}

bool writesDest(const IrInstr* i) { return (i->opcode & 4) && !dfIsStore(i->opcode); }

// Writers whose repeat count does not make one value of several components.
bool groupsComponents(const IrInstr* i) {
    if (i->opcode == EU_FMAC || i->opcode == EU_FMADC || i->opcode == EU_IMAC24) return false;
    if (i->opcode == EU_DPTFP || i->opcode == EU_DPTFX) return i->repeat > 1;
    if (i->opcode == EU_FCMP && (i->compareMode & IR_COMPARE_PAIRS)) return i->repeat > 1;
    return true;
}

struct Build {
    ScmDataStruct* ds;
    IrProgram* prog;
    uint32_t cls;
    uint32_t words = 0;  // words of a reaching-definition vector
    // Definitions of each instruction, by its position number: first index
    // and count (collection runs in program order, so they are contiguous).
    uint32_t* firstDef = nullptr;
    uint32_t* defCount = nullptr;
    uint32_t positions = 0;
    uint32_t* running = nullptr;
    // The definitions of each register in rising order: the first of a
    // register by the tables' register chains (or, where they were given
    // up, the sorted register list), the next after each. The buckets mix
    // many registers; a long program's walks along them would be quadratic.
    uint32_t* nextOfReg = nullptr;
    uint32_t* openOfReg = nullptr;  // the same lists, for the web walk to shorten
    uint32_t* sortedRegs = nullptr;
    uint32_t* firstOfReg = nullptr;
    uint32_t regCount = 0;
    bool chains = false;
    // The same lists laid out one after another (the walks of a register
    // defined thousands of times read them in a row): a definition's own
    // register is byReg[sliceStart[d]] up to before byReg[sliceEnd[d]].
    // The reaching-definition vectors number a definition by its place
    // in this row (posOf), so that the definitions of one register are one
    // run of bits: a kill clears a run a word at a time, and a read visits
    // only the reaching ones.
    uint32_t* byReg = nullptr;
    uint32_t* sliceStart = nullptr;
    uint32_t* sliceEnd = nullptr;
    uint32_t* posOf = nullptr;
    uint32_t* webTail = nullptr;  // the last definition of each web
    uint32_t* useTail = nullptr;  // the last use linked to each definition
    // For the web walk of a register with many definitions: every use as
    // (register, reader, definition), sorted; the definitions waiting to
    // be tried against the web being formed, least first; and the web each
    // was last queued for.
    struct Reader {
        uint32_t reg;
        const IrInstr* instr;
        uint32_t def;
    };
    Reader* readers = nullptr;
    uint32_t readerCount = 0;
    uint32_t* heap = nullptr;
    uint32_t heapCount = 0;
    uint32_t* queuedFor = nullptr;
    // The grouped definitions of each value group, listed both ways (a
    // regrouping walked every definition of the program).
    uint32_t* groupFirst = nullptr;
    uint32_t groupCapacity = 0;
    uint32_t* nextInGroup = nullptr;
    uint32_t* prevInGroup = nullptr;
    uint32_t* listedIn = nullptr;  // the group a definition is listed in, or DF_NONE
    uint32_t stamp = 0;
    DfPendingNode* blockNodes = nullptr;
    int32_t status = SCM_OK;

    DfDefinition& def(uint32_t i) const { return *static_cast<DfDefinition*>(irArrayAt(&prog->current->defs, i)); }
    // The first definition of `reg`, DF_NONE when it has none.
    uint32_t firstDefOf(uint32_t reg) const {
        if (chains) return dfFirstDefOfReg(ds, reg);
        const uint32_t* at = std::lower_bound(sortedRegs, sortedRegs + regCount, reg);
        return at != sortedRegs + regCount && *at == reg ? firstOfReg[at - sortedRegs] : DF_NONE;
    }
    bool fail(int32_t s) {
        if (status == SCM_OK) status = s;
        return false;
    }
    // A new group number; a program past the 16-bit group field would let
    // unrelated values share a group and a web.
    bool takeGroup(uint16_t* out) {
        if (prog->nextGroup >= DF_MAX_GROUPS) return fail(SCM_E_INVALIDARG);
        *out = uint16_t(prog->nextGroup);
        return true;
    }
};

// ---- Collection.

bool unguarded(const IrInstr* i) {
    return !dfIsGuarded(i) || (i->dstType == IR_REG_PREDICATE && i->dstReg == i->pred[IR_RESOLVED_PRED].reg);
}

bool newDef(Build& b, uint32_t reg, uint32_t component, IrInstr* instr, uint32_t kind, uint16_t group,
            uint8_t groupFlags) {
    DfDefinition* d = dfSpareDef(b.ds);
    if (!d) return b.fail(SCM_E_OUTOFMEMORY);
    d->reg = reg;
    d->component = component;
    d->kind = kind;
    d->group = group;
    d->groupFlags = groupFlags;
    d->instr = instr;
    d->web = d->nextInWeb = d->firstUse = DF_NONE;
    d->longLatency = instr != DF_NO_INSTR && dfIsLoad(instr->opcode) ? 1 : 0;
    d->pending = nullptr;
    return dfAddDef(b.ds) || b.fail(SCM_E_OUTOFMEMORY);
}

uint32_t arrayBase(uint32_t array) { return DF_ARRAY_FIRST + DF_ARRAY_STRIDE * array; }
uint32_t arraySize(ScmDataStruct* ds, uint32_t array) {
    const IrDeclEntry* e = irFindDeclEntry(ds, array);
    return e ? e->size & 0x3F : 0;
}

bool collectDestination(Build& b, IrInstr* i) {
    const bool repeat = i->repeat != 0;
    const uint8_t multi = repeat ? DF_GROUP_MULTI : 0;
    const bool load = dfIsLoad(i->opcode);
    for (uint32_t k = 0; k <= i->repeat && k <= irWriteMaskCode(i); ++k) {
        const uint32_t f = dfDestComponent(i->dstReg, k);
        if (b.cls == DF_CLASS_GENERAL) {
            if (f >= DF_SPECIAL_FIRST && f < DF_INPUT_FIRST) {
                if (!newDef(b, f, k, i, DF_KIND_INPUT, 0, multi)) return false;
                continue;
            }
            if (f >= DF_ARRAY_FIRST) {
                const uint32_t array = (f - DF_ARRAY_FIRST) / DF_ARRAY_STRIDE;
                const uint32_t kind = dfKindWith(DF_KIND_ARRAY, f & 0x1FF, arraySize(b.ds, array));
                if (!newDef(b, arrayBase(array), k, i, kind, uint16_t(array), multi)) return false;
                continue;
            }
            if (f >= DF_INPUT_FIRST) {
                if (!newDef(b, f, k, i, dfKindWith(DF_KIND_INPUT, f & 3, 0), 0, multi)) return false;
                continue;
            }
            if (i->dstType == IR_REG_RELATIVE) {
                const uint32_t array = i->dstIndexReg;
                const uint32_t kind = dfKindWith(DF_KIND_ARRAY, 0x1FF, arraySize(b.ds, array));
                if (!newDef(b, arrayBase(array), k, i, kind, uint16_t(array), multi)) return false;
                continue;
            }
        }
        if (repeat && groupsComponents(i)) {
            uint16_t group = 0;
            if (!b.takeGroup(&group)) return false;
            const uint32_t kind =
                dfKindWith(DF_KIND_GROUPED | (load ? DF_KIND_LOAD : 0), f & 3, irWriteMaskCode(i) + 1);
            if (!newDef(b, f, k, i, kind, group, uint8_t(DF_GROUP_UNIFORM | (load ? DF_GROUP_FROM_LOAD : 0))))
                return false;
        } else if (!newDef(b, f, k, i, 0, 0, multi)) {
            return false;
        }
    }
    return true;
}

// An instruction that writes the shader's inputs defines each of them.
bool collectInputs(Build& b, IrInstr* i) {
    if (scmShaderType(b.ds->versionToken) == kHullShader && (i->dstFlags & 0x20)) {
        const IrHullInputTable& t = b.prog->hullInputs[(i->dstFlags >> 6) & 1];
        const uint32_t c = (i->dstFlags >> 1) & 3;
        for (uint32_t s = 0; s <= b.prog->lastHullInputSlot && s < IR_HULL_INPUT_SLOTS; ++s)
            if (dfHullInputCarried(t, s, c) &&
                !newDef(b, DF_HULL_INPUT_FIRST + 4 * s + c, c, i, dfKindWith(DF_KIND_INPUT, (c & 1) ? 2 : 0, 0), 0, 0))
                return false;
        return true;
    }
    const ScmSlotTable& in = b.ds->inputSlots;
    for (uint32_t s = in.firstSlot; s <= in.lastSlot && s < SCM_SLOTS; ++s)
        for (uint32_t j = 0; j < 4; ++j)
            if (!newDef(b, DF_INPUT_FIRST + 4 * s + j, j, i, dfKindWith(DF_KIND_INPUT, (j & 1) ? 2 : 0, 0), 0, 0))
                return false;
    return true;
}

bool collectInstr(Build& b, IrInstr* i) {
    const bool cc = (i->groupFlags2 & IR_SETS_CC) != 0;
    if (b.cls != DF_CLASS_GENERAL && cc) b.prog->structFlags |= kProgSetsCc;
    if (b.cls == DF_CLASS_PREDICATE && cc)
        for (uint32_t k = 0; k < 5; ++k)
            if (!newDef(b, DF_CC_FIRST + 4 * k, 0, i, 0, 0, 0)) return false;
    if (b.cls == DF_CLASS_LINK && i->opcode == EU_BL && !newDef(b, 0, 0, i, 0, 0, 0)) return false;
    if (b.cls == DF_CLASS_GENERAL) {
        if (b.prog->structFlags & kProgRebuild) {
            i->branchMark &= uint8_t(~IR_CHECK);
            i->splitFlags |= IR_WAIT_COUNTS;
        }
        if (cc) b.prog->structFlags |= kProgSetsCc;
    }
    if (writesDest(i) && classDefines(b.cls, i->dstType) && !collectDestination(b, i)) return false;
    if (b.cls == DF_CLASS_GENERAL && i->dstType == IR_REG_GENERAL_INDEXED && !collectInputs(b, i)) return false;
    if (i->repeat) ++b.prog->nextGroup;
    return true;
}

IrInstr* firstInstr(const IrProgram* p) { return p->funcCount ? p->functions[0].firstIr : nullptr; }

bool collectDefs(Build& b) {
    DfClassTables* t = b.prog->current;
    dfResetBuckets(b.ds);
    t->defs.count = 0;
    b.prog->structFlags &= uint8_t(~kProgSetsCc);
    if (b.cls == DF_CLASS_PREDICATE && (prop(b.ds, 0) & 0x0C) &&
        !newDef(b, IR_ENTRY_PREDICATE, 0, DF_NO_INSTR, 0, 0, 0))
        return false;
    uint32_t positions = 0;
    for (IrInstr* i = firstInstr(b.prog); i; i = i->next) positions = i->seq + 1 > positions ? i->seq + 1 : positions;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(positions) * 8 + 8, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.firstDef = static_cast<uint32_t*>(mem);
    b.defCount = b.firstDef + positions + 1;
    b.positions = positions;
    std::memset(b.firstDef, 0, uint64_t(positions) * 8 + 8);
    for (IrInstr* i = firstInstr(b.prog); i; i = i->next) {
        const uint32_t before = t->defs.count;
        if (!collectInstr(b, i)) return false;
        b.firstDef[i->seq] = before;
        b.defCount[i->seq] = t->defs.count - before;
    }
    return true;
}

void layOutSlices(Build& b, uint32_t defs) {
    // A list starts at a definition no other one names as its next.
    std::memset(b.sliceEnd, 0, uint64_t(defs) * 4);
    for (uint32_t d = 0; d < defs; ++d)
        if (b.nextOfReg[d] != DF_NONE) b.sliceEnd[b.nextOfReg[d]] = 1;
    uint32_t at = 0;
    for (uint32_t d = 0; d < defs; ++d) {
        if (b.sliceEnd[d]) continue;
        const uint32_t start = at;
        for (uint32_t e = d; e != DF_NONE; e = b.nextOfReg[e]) b.byReg[at++] = e;
        for (uint32_t k = start; k < at; ++k) {
            b.sliceStart[b.byReg[k]] = start;
            b.sliceEnd[b.byReg[k]] = at;
            b.posOf[b.byReg[k]] = k;
        }
    }
}

// The per-register lists of the definitions collected.
bool indexRegisters(Build& b) {
    const uint32_t defs = b.prog->current->defs.count;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(defs) * 36 + 36, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.nextOfReg = static_cast<uint32_t*>(mem);
    b.openOfReg = b.nextOfReg + defs;
    uint32_t* order = b.openOfReg + defs;
    b.sortedRegs = order + defs;
    b.firstOfReg = b.sortedRegs + defs;
    b.byReg = b.firstOfReg + defs;
    b.sliceStart = b.byReg + defs;
    b.sliceEnd = b.sliceStart + defs;
    b.posOf = b.sliceEnd + defs;
    b.chains = dfRegChainsKept(b.ds);
    if (b.chains) {
        // Collection appended every definition: each chain is in rising order.
        for (uint32_t d = 0; d < defs; ++d) b.nextOfReg[d] = b.def(d).nextOfReg;
        std::memcpy(b.openOfReg, b.nextOfReg, uint64_t(defs) * 4);
        layOutSlices(b, defs);
        return true;
    }
    uint32_t* regOf = b.firstOfReg;  // the registers by definition while sorting
    for (uint32_t d = 0; d < defs; ++d) {
        order[d] = d;
        regOf[d] = b.def(d).reg;
    }
    std::sort(order, order + defs,
              [&](uint32_t x, uint32_t y) { return regOf[x] != regOf[y] ? regOf[x] < regOf[y] : x < y; });
    uint32_t n = 0;
    for (uint32_t k = 0; k < defs; ++k) {
        const uint32_t d = order[k];
        b.nextOfReg[d] = k + 1 < defs && regOf[order[k + 1]] == regOf[d] ? order[k + 1] : DF_NONE;
        if (k == 0 || regOf[order[k - 1]] != regOf[d]) b.sortedRegs[n++] = regOf[d];
    }
    // The firsts take the place of the registers by definition, so the
    // registers are read from the records now.
    n = 0;
    for (uint32_t k = 0; k < defs; ++k) {
        const uint32_t d = order[k];
        if (k == 0 || b.def(order[k - 1]).reg != b.def(d).reg) b.firstOfReg[n++] = d;
    }
    b.regCount = n;
    std::memcpy(b.openOfReg, b.nextOfReg, uint64_t(defs) * 4);
    layOutSlices(b, defs);
    return true;
}

// ---- The generate-kill step.

void pushPending(Build& b, DfDefinition& holder, uint32_t own, IrInstr* i) {
    auto* n = static_cast<DfPendingNode*>(irPoolAlloc(b.ds, &b.prog->pendingPool));
    if (!n) {
        b.fail(SCM_E_OUTOFMEMORY);
        return;
    }
    if (holder.pendingStamp != b.stamp) holder.pending = nullptr;
    holder.pendingStamp = b.stamp;
    *n = DfPendingNode{own, i, 1, holder.pending, b.blockNodes};
    holder.pending = n;
    b.blockNodes = n;
}

// Definition `own` of instruction i: set in c (and in k); other definitions
// of its register are killed when i is unguarded, or get a pending note
// while uses are linked. c and k are numbered by place (posOf).
void genKill(Build& b, uint32_t own, IrInstr* i, uint32_t* c, uint32_t* k) {
    DfDefinition& mine = b.def(own);
    const uint32_t r = mine.reg;
    const bool array = r >= DF_ARRAY_FIRST;
    const bool inputRule = (prop(b.ds, 1) & 0x18) && r >= DF_INPUT_FIRST && r < DF_ARRAY_FIRST;
    const bool free = unguarded(i);
    const uint32_t from = b.sliceStart[own], to = b.sliceEnd[own], at = b.posOf[own];
    if (!array && !inputRule) {
        // The plain rule reads no other record than a guarded writer's
        // pending notes, and those only for the definitions still reaching
        // (a note on any other is never read: a definition reaches again
        // only through its own writer, which drops its notes).
        if (free) {
            dfClearRange(c, from, to);
            if (k) dfSetRange(k, from, to);
        } else if (!k) {
            dfEachBitIn(c, from, to, [&](uint32_t p) {
                if (p != at) pushPending(b, b.def(b.byReg[p]), own, i);
                return b.status == SCM_OK;
            });
        }
        dfSetBit(c, at);
        if (k)
            dfSetBit(k, at);
        else
            mine.pending = nullptr;
        return;
    }
    dfSetBit(c, at);
    if (k) {
        dfSetBit(k, at);
        // An unguarded input write kills the register's other input
        // definitions in the block's summary; arrays are never killed.
        if (inputRule && free)
            for (uint32_t p = from; p < to; ++p)
                if (p != at && (b.def(b.byReg[p]).kind & DF_KIND_INPUT)) dfSetBit(k, p);
        return;
    }
    mine.pending = nullptr;
    // Complete: no other array definition of the register reaches (for an
    // input, no input definition before this one in the register's row).
    bool noted = false;
    dfEachBitIn(c, from, array ? to : at, [&](uint32_t p) {
        noted = p != at && (b.def(b.byReg[p]).kind & (array ? DF_KIND_ARRAY : DF_KIND_INPUT));
        return !noted;
    });
    if (!noted) mine.groupFlags |= DF_GROUP_COMPLETE;
}

void genKillInstr(Build& b, IrInstr* i, uint32_t* c, uint32_t* k) {
    if (i->seq >= b.positions) return;  // made after collection: defines nothing yet
    const uint32_t first = b.firstDef[i->seq];
    for (uint32_t n = 0; n < b.defCount[i->seq]; ++n) genKill(b, first + n, i, c, k);
}

// ---- Function and block order, reaching definitions.

bool reachingDefs(Build& b) {
    const uint32_t defs = b.prog->current->defs.count;
    b.words = (defs + 31) / 32 + 1;
    int32_t s = dfOrderFunctions(b.ds, true);
    if (scmFailed(s)) return b.fail(s);
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(b.words) * 4, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    auto* entry = static_cast<uint32_t*>(mem);
    std::memset(entry, 0, uint64_t(b.words) * 4);
    if (b.cls == DF_CLASS_PREDICATE)
        for (uint32_t d = 0; d < defs; ++d)
            if (b.def(d).instr == DF_NO_INSTR) dfSetBit(entry, b.posOf[d]);
    for (uint32_t n = 0; n < b.prog->funcCount && s == SCM_OK; ++n) {
        const uint32_t fi = b.prog->funcOrder[n];
        if (fi == DF_NONE) break;
        IrFunction& f = b.prog->functions[fi];
        s = dfPrepareFlowRecord(b.ds, fi, DF_WALK_POSTORDER, b.words);
        if (scmFailed(s)) break;
        DfFlowRecord& fr = *f.flow;
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            const DfBlockEntry& be = fr.entries[e];
            const IrBlock& blk = f.blocks[be.block];
            for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) genKillInstr(b, i, be.a, be.b);
        }
    }
    if (s == SCM_OK) s = dfSolveForward(b.ds, b.prog->funcOrder, b.prog->funcCount, defs, entry, DF_PROBLEM_UNION);
    irFree(b.ds->context, entry);
    return s == SCM_OK ? b.status == SCM_OK : b.fail(s);
}

// ---- Linking uses.

uint8_t loadBits(const IrInstr* reader, const DfDefinition& d) {
    return uint8_t((dfIsLoad(reader->opcode) ? DF_GROUP_READ_BY_LOAD : 0) |
                   (d.instr != DF_NO_INSTR && dfIsLoad(d.instr->opcode) ? DF_GROUP_FROM_LOAD : 0));
}

void unlist(Build& b, uint32_t d) {
    const uint32_t g = b.listedIn[d];
    if (g == DF_NONE) return;
    const uint32_t next = b.nextInGroup[d], prev = b.prevInGroup[d];
    if (prev == DF_NONE)
        b.groupFirst[g] = next;
    else
        b.nextInGroup[prev] = next;
    if (next != DF_NONE) b.prevInGroup[next] = prev;
    b.listedIn[d] = DF_NONE;
}

// Lists definition d in the group its record names (none when it is not
// grouped), after any change of its group or kind.
void relist(Build& b, uint32_t d) {
    const DfDefinition& D = b.def(d);
    const uint32_t g = (D.kind & DF_KIND_GROUPED) ? D.group : DF_NONE;
    if (g == b.listedIn[d]) return;
    unlist(b, d);
    if (g == DF_NONE) return;
    if (g >= b.groupCapacity) {
        uint32_t capacity = b.groupCapacity ? b.groupCapacity : 64;
        while (capacity <= g) capacity *= 2;
        void* mem = nullptr;
        if (scmFailed(irAlloc(b.ds->context, uint64_t(capacity) * 4, &mem))) {
            b.fail(SCM_E_OUTOFMEMORY);
            return;
        }
        auto* first = static_cast<uint32_t*>(mem);
        std::memset(first, 0xFF, uint64_t(capacity) * 4);
        if (b.groupCapacity) std::memcpy(first, b.groupFirst, uint64_t(b.groupCapacity) * 4);
        irFree(b.ds->context, b.groupFirst);
        b.groupFirst = first;
        b.groupCapacity = capacity;
    }
    b.nextInGroup[d] = b.groupFirst[g];
    b.prevInGroup[d] = DF_NONE;
    if (b.groupFirst[g] != DF_NONE) b.prevInGroup[b.groupFirst[g]] = d;
    b.groupFirst[g] = d;
    b.listedIn[d] = g;
}

bool listGroups(Build& b) {
    const uint32_t defs = b.prog->current->defs.count;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(defs) * 12 + 12, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.nextInGroup = static_cast<uint32_t*>(mem);
    b.prevInGroup = b.nextInGroup + defs + 1;
    b.listedIn = b.prevInGroup + defs + 1;
    std::memset(b.listedIn, 0xFF, uint64_t(defs) * 4 + 4);
    for (uint32_t d = 0; d < defs && b.status == SCM_OK; ++d) relist(b, d);
    return b.status == SCM_OK;
}

// Every definition of group g (arrays aside when asked) gets `apply`; what
// `apply` does to one does not depend on the others, so the list's order
// serves. A definition `apply` moves to another group is listed there.
template <typename Apply>
void eachOfGroup(Build& b, uint16_t g, bool withArrays, Apply apply) {
    if (g >= b.groupCapacity) return;
    for (uint32_t d = b.groupFirst[g], next; d != DF_NONE; d = next) {
        next = b.nextInGroup[d];
        DfDefinition& e = b.def(d);
        if (withArrays || !(e.kind & DF_KIND_ARRAY)) {
            apply(e);
            relist(b, d);
        }
    }
}

// The value-group bookkeeping after a read of n components (k-th of them)
// reached definition d; true when it grouped or regrouped.
bool valueGroups(Build& b, uint32_t d, const IrInstr* reader, uint32_t n, uint32_t k) {
    DfDefinition& D = b.def(d);
    const uint8_t bits = loadBits(reader, D);
    const uint32_t count = dfKindCount(D.kind);
    if (n == 1) {
        if (D.kind & DF_KIND_GROUPED) {
            eachOfGroup(b, D.group, true, [&](DfDefinition& e) {
                if (dfKindCount(e.kind) == 1) return;
                e.groupFlags = uint8_t((e.groupFlags & ~DF_GROUP_UNIFORM) | bits);
            });
            D.groupFlags |= bits;
        }
        return false;
    }
    if (D.kind & (DF_KIND_INPUT | DF_KIND_ARRAY)) return false;
    if (!(D.kind & DF_KIND_GROUPED)) {
        const uint32_t pos = n < 5 ? (D.reg & 3) : k;
        uint32_t c = count > n ? count : n;
        if (n < 5) {
            if (pos + n - k > c) c = pos + n - k;
            if (c > 4) c = 4;
        }
        uint16_t g = 0;
        if (!b.takeGroup(&g)) return false;
        D.kind = dfKindWith(D.kind | DF_KIND_GROUPED, pos, c);
        D.group = g;
        D.groupFlags = uint8_t(((D.groupFlags | DF_GROUP_MULTI) & ~DF_GROUP_RENUMBERED) | bits);
        relist(b, d);
        return true;
    }
    uint32_t pos = dfKindPosition(D.kind);
    if (count != n) D.groupFlags &= uint8_t(~DF_GROUP_UNIFORM);
    if (n >= 5) pos = k;
    D.kind = dfKindWith(D.kind, pos, count > n ? count : n);
    uint16_t g = 0;
    if (!b.takeGroup(&g)) return false;
    eachOfGroup(b, D.group, false, [&](DfDefinition& e) {
        if (&e == &D) return;
        e.group = g;
        e.groupFlags &= uint8_t(~DF_GROUP_RENUMBERED);
        if (dfKindCount(e.kind) != n) e.groupFlags &= uint8_t(~DF_GROUP_UNIFORM);
        e.groupFlags |= bits;
    });
    D.group = g;
    D.groupFlags = uint8_t((D.groupFlags & ~DF_GROUP_RENUMBERED) | bits);
    relist(b, d);
    return true;
}

// A guarded reader skips a definition that a redefinition under the same
// guard has replaced on this path.
bool shadowedByPending(Build& b, const DfDefinition& d, const IrInstr* reader) {
    if (!dfIsGuarded(reader) || d.pendingStamp != b.stamp) return false;
    if (d.instr != DF_NO_INSTR && (d.instr->repeatFlags2 & IR_KEEP_REACHING)) return false;
    const IrPredSlot& rp = reader->pred[IR_RESOLVED_PRED];
    for (const DfPendingNode* p = d.pending; p; p = p->next) {
        const IrPredSlot& pp = p->instr->pred[IR_RESOLVED_PRED];
        if (p->active && pp.reg == rp.reg && pp.negated == rp.negated) return true;
    }
    return false;
}

void markLongLatencyRead(Build& b, const DfDefinition& d, IrInstr* reader) {
    if (!(b.prog->structFlags & kProgNoChecks)) {
        reader->branchMark |= IR_CHECK;
        if (d.instr != DF_NO_INSTR && d.instr->funcIndex == reader->funcIndex &&
            d.instr->blockIndex == reader->blockIndex)
            reader->splitFlags &= uint8_t(~IR_WAIT_COUNTS);
    }
    for (uint32_t s = 0; s < irSourceCount(reader->opcode) && s < 3; ++s) {
        IrOperand& o = reader->src[s];
        if (o.opType == IR_REG_GENERAL && (o.reg & ~3u) == (d.reg & ~3u)) o.elemFlags |= IR_READS_LONG_LATENCY;
    }
}

// Use u at the end of definition d's list (walking the list for its end
// made a value read thousands of times quadratic).
void linkUse(Build& b, uint32_t d, uint32_t u) {
    DfDefinition& D = b.def(d);
    dfUseAt(b.ds, u)->nextUse = DF_NONE;
    if (b.useTail[d] != DF_NONE)
        dfUseAt(b.ds, b.useTail[d])->nextUse = u;
    else if (D.firstUse == DF_NONE)
        D.firstUse = u;
    else
        dfLinkUse(b.ds, d, u);
    b.useTail[d] = u;
}

// A read of n components of register r by `reader` through `slot`; gives
// the mask of the low four components that found no reaching definition.
uint32_t linkOperandUses(Build& b, IrInstr* reader, uint32_t r, uint32_t slot, uint32_t n) {
    uint32_t missing = 0;
    bool grouped = false;
    for (uint32_t k = 0; k < n && b.status == SCM_OK; ++k) {
        const uint32_t cr = dfSourceComponent(r, k);
        const bool array = cr >= DF_ARRAY_FIRST;
        const uint32_t key = arrayKey(cr);
        bool found = false;
        const uint32_t first = b.firstDefOf(array ? key : cr);
        if (first == DF_NONE) {
            if (k < 4) missing |= 1u << k;
            continue;
        }
        bool lost = false;
        dfEachBitIn(b.running, b.sliceStart[first], b.sliceEnd[first], [&](uint32_t p) {
            const uint32_t d = b.byReg[p];
            DfDefinition& e = b.def(d);
            if (array && !(e.kind & DF_KIND_ARRAY)) return true;
            if (shadowedByPending(b, e, reader)) return true;
            uint32_t u = 0;
            DfUse* use = dfNewUse(b.ds, &u);
            if (!use) {
                b.fail(SCM_E_OUTOFMEMORY);
                lost = true;
                return false;
            }
            use->instr = reader;
            use->slot = slot;
            use->component = uint8_t(k);
            linkUse(b, d, u);
            if (b.def(d).longLatency) markLongLatencyRead(b, b.def(d), reader);
            grouped |= valueGroups(b, d, reader, n, k);
            found = true;
            return true;
        });
        if (lost) return 0;
        if (!found && k < 4) missing |= 1u << k;
    }
    if (grouped) ++b.prog->nextGroup;
    return missing;
}

// A general-register source without a reaching definition reads zero: the
// operand becomes the constant, or the components that lack one are set to
// zero right before the reader.
bool defineMissing(Build& b, IrInstr* reader, uint32_t s, uint32_t n, uint32_t missing) {
    IrOperand& o = reader->src[s];
    const uint32_t all = n >= 4 ? 0xF : (1u << n) - 1;
    if (missing == 0) return true;
    if ((missing & all) == all && n <= 4) {
        o.opType = IR_REG_IMMEDIATE;
        o.reg = 0;
        return true;
    }
    if (dfIsSampler(reader->opcode)) {
        // The encoder takes the coordinates from the instruction's count:
        // both shrink, or it would read the component nobody wrote.
        const uint32_t count = irOperandCount(o);
        if (count > 1) o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | ((count - 2) & 0xF) << 2);
        if (const uint32_t coords = irSampleCoordCount(reader))
            reader->sampleFlags = uint8_t((reader->sampleFlags & 0x0F) | (coords - 1) << 4);
        return true;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(missing & (1u << k))) continue;
        IrInstr* at = reader;
        if (scmFailed(irInsertInstrInBlock(&at, b.ds, nullptr, 1))) return b.fail(SCM_E_OUTOFMEMORY);
        irResetInstr(at);
        at->opcode = EU_MOV;
        at->dstType = IR_REG_GENERAL;
        at->dstReg = dfSourceComponent(o.reg, k);
        at->src[0].opType = IR_REG_IMMEDIATE;
        at->src[0].reg = 0;
        at->pred[IR_RESOLVED_PRED] = reader->pred[IR_RESOLVED_PRED];
    }
    return true;
}

bool sameEarlierOperand(const IrInstr* i, uint32_t s) {
    const IrOperand& o = i->src[s];
    for (uint32_t e = 0; e < s; ++e) {
        const IrOperand& p = i->src[e];
        if (p.reg == o.reg && p.opType == o.opType && ((p.elemFlags ^ o.elemFlags) & IR_NO_REPEAT) == 0) return true;
    }
    return false;
}

bool linkSources(Build& b, IrInstr* i) {
    const uint32_t own = classUseType(b.cls);
    const uint32_t count = irSourceCount(i->opcode);
    for (uint32_t s = 0; s < count && s < 3 && b.status == SCM_OK; ++s) {
        IrOperand& o = i->src[s];
        if (b.cls == DF_CLASS_GENERAL) {
            if (o.opType == IR_REG_RELATIVE) {
                if (o.indexType != IR_REG_LOOP_COUNTER) linkOperandUses(b, i, o.reg, s, 1);
                linkOperandUses(b, i, arrayBase(o.indexReg), s, 1);
                continue;
            }
            if (o.opType == IR_REG_CONST_RELATIVE) {
                linkOperandUses(b, i, o.reg, s, 1);
                continue;
            }
            if (o.opType == IR_REG_GENERAL_INDEXED) {
                if (o.indexType != IR_REG_LOOP_COUNTER) linkOperandUses(b, i, o.reg, s, 1);
                if (o.elemFlags & IR_INPUT_TABLE_READ) {
                    const IrHullInputTable& t = b.prog->hullInputs[(o.elemFlags >> 7) & 1];
                    const uint32_t c = o.chanSel & 3;
                    for (uint32_t j = 0; j < IR_HULL_INPUT_SLOTS && b.status == SCM_OK; ++j)
                        if (dfHullInputCarried(t, j, c)) linkOperandUses(b, i, DF_HULL_INPUT_FIRST + c + 4 * j, s, 1);
                }
                continue;
            }
        }
        if (o.opType != own || sameEarlierOperand(i, s)) continue;
        const uint32_t n = i->opcode == EU_EMITCLR ? 4 : (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
        const uint32_t missing = linkOperandUses(b, i, o.reg, s, n);
        if (b.cls == DF_CLASS_GENERAL && !irIsBranchMajor(i->opcode) && i->opcode != EU_EMITCLR &&
            i->opcode != EU_EMITALPHA && !defineMissing(b, i, s, n, missing))
            return false;
    }
    return b.status == SCM_OK;
}

bool linkInstr(Build& b, IrInstr* i) {
    if (i->dstType == IR_REG_PREDICATE)
        for (DfPendingNode* p = b.blockNodes; p; p = p->nextInBlock)
            if (p->active && p->instr->pred[IR_RESOLVED_PRED].reg == i->dstReg) p->active = 0;
    if (b.cls == DF_CLASS_GENERAL && (i->dstType == IR_REG_GENERAL_INDEXED || i->dstType == IR_REG_RELATIVE))
        linkOperandUses(b, i, i->dstReg, kSlotDestination, 1);
    if (!linkSources(b, i)) return false;
    if (b.cls == DF_CLASS_PREDICATE && dfIsGuarded(i))
        linkOperandUses(b, i, i->pred[IR_RESOLVED_PRED].reg, kSlotPredicate, 1);
    if (b.cls == DF_CLASS_GENERAL) {
        if (dfIsStore(i->opcode) && i->dstType == IR_REG_GENERAL)
            linkOperandUses(b, i, i->dstReg, kSlotStoreData, irWriteMaskCode(i) + 1);
        if (i->src[0].opType == IR_REG_GENERAL_INDEXED && irSourceCount(i->opcode) > 0) {
            uint32_t slot = 0;
            while (b.status == SCM_OK && irNextFlaggedInputSlot(&b.ds->inputSlots, &slot)) {
                linkOperandUses(b, i, DF_SPECIAL_FIRST + 4 * slot, 0, 4);
                ++slot;
            }
        }
    }
    if (b.cls == DF_CLASS_LINK && (i->opcode == EU_BL || i->opcode == EU_BR)) linkOperandUses(b, i, 0, kSlotLink, 1);
    if (b.status != SCM_OK) return false;
    genKillInstr(b, i, b.running, nullptr);
    return b.status == SCM_OK;
}

bool linkUses(Build& b) {
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(b.words) * 4, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.running = static_cast<uint32_t*>(mem);
    const uint32_t defs = b.prog->current->defs.count;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(defs) * 4 + 4, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.useTail = static_cast<uint32_t*>(mem);
    std::memset(b.useTail, 0xFF, uint64_t(defs) * 4 + 4);
    b.prog->current->uses.count = 0;
    for (uint32_t n = 0; n < b.prog->funcCount; ++n) {
        const uint32_t fi = b.prog->funcOrder[n];
        if (fi == DF_NONE) break;
        IrFunction& f = b.prog->functions[fi];
        const DfFlowRecord& fr = *f.flow;
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            const DfBlockEntry& be = fr.entries[e];
            std::memcpy(b.running, be.c, uint64_t(b.words) * 4);
            irPoolReset(&b.prog->pendingPool);
            ++b.stamp;
            b.blockNodes = nullptr;
            const IrBlock& blk = f.blocks[be.block];
            IrInstr* last = blk.lastIr;
            for (IrInstr* i = blk.firstIr; i; i = i == last ? nullptr : i->next)
                if (!linkInstr(b, i)) return false;
        }
    }
    if (b.cls == DF_CLASS_PREDICATE && b.prog->funcCount) {
        // Values of the entry predicate that reach the program's end are
        // read there.
        const DfFlowRecord& fr = *b.prog->functions[0].flow;
        const uint32_t exitEntry = fr.entryOfBlock ? fr.entryOfBlock[IR_EXIT_BLOCK] : DF_NONE;
        if (exitEntry != DF_NONE) {
            const uint32_t* in = fr.entries[exitEntry].c;
            for (uint32_t d = 0; d < b.prog->current->defs.count; ++d) {
                if (b.def(d).reg != IR_ENTRY_PREDICATE || !dfBit(in, b.posOf[d])) continue;
                uint32_t u = 0;
                DfUse* use = dfNewUse(b.ds, &u);
                if (!use) return b.fail(SCM_E_OUTOFMEMORY);
                use->instr = DF_END_OF_PROGRAM;
                use->slot = kSlotPredicate;
                linkUse(b, d, u);
            }
        }
    }
    return true;
}

// ---- Webs.

bool shareReader(Build& b, uint32_t web, uint32_t e) {
    for (uint32_t d = dfWebAt(b.ds, web)->firstDef; d != DF_NONE; d = b.def(d).nextInWeb)
        for (uint32_t u = b.def(d).firstUse; u != DF_NONE; u = dfUseAt(b.ds, u)->nextUse)
            for (uint32_t v = b.def(e).firstUse; v != DF_NONE; v = dfUseAt(b.ds, v)->nextUse)
                if (dfUseAt(b.ds, u)->instr == dfUseAt(b.ds, v)->instr) return true;
    return false;
}

void reconcileGroups(Build& b, uint32_t h, uint32_t x) {
    DfDefinition& head = b.def(h);
    DfDefinition& e = b.def(x);
    const bool hg = head.kind & DF_KIND_GROUPED, eg = e.kind & DF_KIND_GROUPED;
    // The grouped one's fields, its component position with them: the web
    // takes its node's place in the group from its first definition.
    if (hg && !eg) {
        e.kind = dfKindWith(e.kind | DF_KIND_GROUPED, dfKindPosition(head.kind), dfKindCount(head.kind));
        e.group = head.group;
        e.groupFlags = head.groupFlags;
    } else if (eg && !hg) {
        head.kind = dfKindWith(head.kind | DF_KIND_GROUPED, dfKindPosition(e.kind), dfKindCount(e.kind));
        head.group = e.group;
        head.groupFlags = e.groupFlags;
    } else if (hg && eg && head.group != e.group) {
        const uint16_t from = e.group;
        const uint32_t count =
            dfKindCount(head.kind) > dfKindCount(e.kind) ? dfKindCount(head.kind) : dfKindCount(e.kind);
        const uint8_t flags = uint8_t(head.groupFlags | e.groupFlags);
        eachOfGroup(b, from, true, [&](DfDefinition& x) {
            x.group = head.group;
            x.kind = dfKindWith(x.kind, dfKindPosition(x.kind), count);
            x.groupFlags = flags;
        });
        head.kind = dfKindWith(head.kind, dfKindPosition(head.kind), count);
        head.groupFlags = flags;
    }
    relist(b, h);
    relist(b, x);
}

void buildWebUses(Build& b, uint32_t web) {
    DfWeb* w = dfWebAt(b.ds, web);
    w->firstUse = DF_NONE;
    for (uint32_t d = w->firstDef; d != DF_NONE; d = b.def(d).nextInWeb)
        for (uint32_t u = b.def(d).firstUse; u != DF_NONE; u = dfUseAt(b.ds, u)->nextUse) {
            DfUse* use = dfUseAt(b.ds, u);
            bool seen = false;
            for (uint32_t v = w->firstUse; v != DF_NONE && !seen; v = dfUseAt(b.ds, v)->nextWebUse)
                seen = v == u || dfUseAt(b.ds, v)->instr == use->instr;
            if (seen) continue;
            use->nextWebUse = w->firstUse;
            w->firstUse = u;
        }
}

bool joinsWeb(Build& b, uint32_t web, const DfDefinition& head, uint32_t e) {
    const DfDefinition& E = b.def(e);
    if (b.cls == DF_CLASS_PREDICATE && E.reg >= DF_RENAMED_PRED_FIRST && E.reg < b.prog->predRenameBound) return true;
    if ((head.kind & DF_KIND_GROUPED) && (E.kind & DF_KIND_GROUPED) && head.group == E.group) return true;
    return shareReader(b, web, e);
}

// An earlier grouped web whose first definition has the same register and
// group, or all ones.
uint32_t earlierGroupedWeb(Build& b, uint32_t web, const DfDefinition& head) {
    for (uint32_t d = b.firstDefOf(head.reg); d != DF_NONE; d = b.nextOfReg[d]) {
        const DfDefinition& x = b.def(d);
        if (x.web == DF_NONE || x.web >= web || !(x.kind & DF_KIND_GROUPED)) continue;
        if (x.group == head.group && dfWebAt(b.ds, x.web)->firstDef == d) return x.web;
    }
    return DF_NONE;
}

// A web's definitions in the order they join it, each at its end: the
// last of each web is kept, a web of thousands would be walked at each join.
void addToWeb(Build& b, uint32_t w, uint32_t d) {
    DfDefinition& D = b.def(d);
    D.web = w;
    D.nextInWeb = DF_NONE;
    if (b.webTail[w] == DF_NONE)
        dfWebAt(b.ds, w)->firstDef = d;
    else
        b.def(b.webTail[w]).nextInWeb = d;
    b.webTail[w] = d;
}

// A register with more definitions than this forms its webs from the
// definitions that can join (those sharing a reader with the web, or in the
// head's value group) instead of trying each later one against each web.
constexpr uint32_t kWalkedDefinitions = 32;

bool readerLess(const Build::Reader& x, const Build::Reader& y) {
    if (x.reg != y.reg) return x.reg < y.reg;
    if (x.instr != y.instr) return std::less<const IrInstr*>()(x.instr, y.instr);
    return x.def < y.def;
}

bool listReaders(Build& b) {
    const uint32_t defs = b.prog->current->defs.count;
    bool many = false;
    for (uint32_t d = 0; d < defs && !many; ++d) many = b.sliceEnd[d] - b.sliceStart[d] > kWalkedDefinitions;
    if (!many) return true;
    const uint32_t uses = b.prog->current->uses.count;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(uses + 1) * sizeof(Build::Reader) + uint64_t(defs) * 8 + 8, &mem)))
        return b.fail(SCM_E_OUTOFMEMORY);
    b.readers = static_cast<Build::Reader*>(mem);
    b.heap = reinterpret_cast<uint32_t*>(b.readers + uses + 1);
    b.queuedFor = b.heap + defs + 1;
    std::memset(b.queuedFor, 0xFF, uint64_t(defs) * 4 + 4);
    for (uint32_t d = 0; d < defs; ++d)
        for (uint32_t u = b.def(d).firstUse; u != DF_NONE && b.readerCount < uses; u = dfUseAt(b.ds, u)->nextUse)
            b.readers[b.readerCount++] = Build::Reader{b.def(d).reg, dfUseAt(b.ds, u)->instr, d};
    std::sort(b.readers, b.readers + b.readerCount, readerLess);
    return true;
}

void pushCandidate(Build& b, uint32_t h, uint32_t d) {
    if (b.def(d).web != DF_NONE || b.queuedFor[d] == h) return;
    b.queuedFor[d] = h;
    uint32_t at = b.heapCount++;
    for (; at > 0 && b.heap[(at - 1) / 2] > d; at = (at - 1) / 2) b.heap[at] = b.heap[(at - 1) / 2];
    b.heap[at] = d;
}

uint32_t popCandidate(Build& b) {
    const uint32_t top = b.heap[0];
    const uint32_t last = b.heap[--b.heapCount];
    uint32_t at = 0;
    for (;;) {
        uint32_t child = 2 * at + 1;
        if (child >= b.heapCount) break;
        if (child + 1 < b.heapCount && b.heap[child + 1] < b.heap[child]) ++child;
        if (b.heap[child] >= last) break;
        b.heap[at] = b.heap[child];
        at = child;
    }
    if (b.heapCount) b.heap[at] = last;
    return top;
}

// The definitions of m's register that read where m is read.
void queueReaders(Build& b, uint32_t h, uint32_t m) {
    const uint32_t reg = b.def(m).reg;
    for (uint32_t u = b.def(m).firstUse; u != DF_NONE; u = dfUseAt(b.ds, u)->nextUse) {
        const Build::Reader key{reg, dfUseAt(b.ds, u)->instr, 0};
        const Build::Reader* at = std::lower_bound(b.readers, b.readers + b.readerCount, key, readerLess);
        for (; at != b.readers + b.readerCount && at->reg == reg && at->instr == key.instr; ++at)
            pushCandidate(b, h, at->def);
    }
}

// The definitions of the head's register in value group g.
void queueGroup(Build& b, uint32_t h, uint32_t g) {
    if (g >= b.groupCapacity) return;
    const uint32_t reg = b.def(h).reg;
    for (uint32_t d = b.groupFirst[g]; d != DF_NONE; d = b.nextInGroup[d])
        if (b.def(d).reg == reg) pushCandidate(b, h, d);
}

// The web of head h from the definitions that can join it: a definition
// that can join stays able to (the web only grows, and the head's group
// only takes in others), so joining the least of them each time joins them
// in the order the walk of every later definition joins them.
void joinCandidates(Build& b, uint32_t w, uint32_t h) {
    b.heapCount = 0;
    queueReaders(b, h, h);
    if (b.def(h).kind & DF_KIND_GROUPED) queueGroup(b, h, b.def(h).group);
    while (b.heapCount && b.status == SCM_OK) {
        const uint32_t e = popCandidate(b);
        DfDefinition& E = b.def(e);
        if (E.web != DF_NONE) continue;
        if (!joinsWeb(b, w, b.def(h), e)) {
            b.queuedFor[e] = DF_NONE;  // another member may bring it in
            continue;
        }
        // The head's group takes in the joining one's (the head takes it,
        // or its members move to the head's): they can join from now on.
        const bool headGrouped = b.def(h).kind & DF_KIND_GROUPED;
        if ((E.kind & DF_KIND_GROUPED) && (!headGrouped || E.group != b.def(h).group)) queueGroup(b, h, E.group);
        reconcileGroups(b, h, e);
        if (E.longLatency) dfWebAt(b.ds, w)->longLatency = 1;
        addToWeb(b, w, e);
        queueReaders(b, h, e);
    }
}

bool formWebs(Build& b) {
    DfClassTables* t = b.prog->current;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(t->defs.count) * 4 + 4, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    b.webTail = static_cast<uint32_t*>(mem);
    std::memset(b.webTail, 0xFF, uint64_t(t->defs.count) * 4 + 4);
    t->webs.count = 0;
    t->groupedWebs = t->inputWebs = t->arrayWebs = 0;
    DfWeb* reuse = nullptr;
    uint32_t reuseIndex = 0;
    for (uint32_t h = 0; h < t->defs.count; ++h) {
        if (b.def(h).web != DF_NONE) continue;
        uint32_t w = 0;
        if (reuse) {
            w = reuseIndex;
            reuse = nullptr;
        } else if (!dfNewWeb(b.ds, &w)) {
            return b.fail(SCM_E_OUTOFMEMORY);
        }
        DfWeb* web = dfWebAt(b.ds, w);
        web->firstDef = web->firstUse = DF_NONE;
        web->longLatency = b.def(h).longLatency;
        addToWeb(b, w, h);
        const DfDefinition& H = b.def(h);
        const bool renamedPredicate =
            b.cls == DF_CLASS_PREDICATE && H.reg >= DF_RENAMED_PRED_FIRST && H.reg < b.prog->predRenameBound;
        const bool candidates = b.readers && !renamedPredicate && b.sliceEnd[h] - b.sliceStart[h] > kWalkedDefinitions;
        if (candidates) joinCandidates(b, w, h);
        // Along the register's definitions still without a web: one that
        // has a web keeps it, so it leaves the list for the later walks.
        uint32_t* link = &b.openOfReg[h];
        for (uint32_t e = candidates ? DF_NONE : *link; e != DF_NONE;) {
            DfDefinition& E = b.def(e);
            if (E.web != DF_NONE) {
                e = *link = b.openOfReg[e];
                continue;
            }
            if (joinsWeb(b, w, b.def(h), e)) {
                reconcileGroups(b, h, e);
                if (E.longLatency) dfWebAt(b.ds, w)->longLatency = 1;
                addToWeb(b, w, e);
                *link = b.openOfReg[e];
                link = &b.openOfReg[h];  // a new member can bring in earlier ones
                e = *link;
                continue;
            }
            link = &b.openOfReg[e];
            e = *link;
        }
        buildWebUses(b, w);
        const DfDefinition& head = b.def(h);
        if (head.kind & DF_KIND_GROUPED) {
            const uint32_t into = earlierGroupedWeb(b, w, head);
            if (into != DF_NONE) {
                for (uint32_t d = dfWebAt(b.ds, w)->firstDef; d != DF_NONE;) {
                    const uint32_t next = b.def(d).nextInWeb;
                    addToWeb(b, into, d);
                    d = next;
                }
                dfWebAt(b.ds, into)->longLatency |= dfWebAt(b.ds, w)->longLatency;
                buildWebUses(b, into);
                std::memset(dfWebAt(b.ds, w), 0, sizeof(DfWeb));
                b.webTail[w] = DF_NONE;
                reuse = dfWebAt(b.ds, w);
                reuseIndex = w;
                continue;
            }
            ++t->groupedWebs;
        }
        if (head.kind & DF_KIND_INPUT) ++t->inputWebs;
        if (head.kind & DF_KIND_ARRAY) ++t->arrayWebs;
    }
    // A cleared record left for reuse at the end is not a web.
    if (reuse && reuseIndex + 1 == t->webs.count) --t->webs.count;
    return true;
}

// Value groups numbered again from 0 in the order of their first member,
// array members aside (their group is the array's number).
bool renumberGroups(Build& b) {
    b.prog->nextGroup = 0;
    const uint32_t n = b.prog->current->defs.count;
    const auto renumbered = [&b](uint32_t d) {
        const DfDefinition& D = b.def(d);
        return (D.kind & DF_KIND_GROUPED) && !(D.kind & DF_KIND_ARRAY) && !(D.groupFlags & DF_GROUP_RENUMBERED);
    };
    uint32_t groups = 0;
    for (uint32_t d = 0; d < n; ++d)
        if (renumbered(d) && b.def(d).group >= groups) groups = b.def(d).group + 1u;
    if (groups == 0) return true;
    void* mem = nullptr;
    if (scmFailed(irAlloc(b.ds->context, uint64_t(groups) * 4, &mem))) return b.fail(SCM_E_OUTOFMEMORY);
    auto* number = static_cast<uint32_t*>(mem);
    std::memset(number, 0xFF, uint64_t(groups) * 4);
    for (uint32_t d = 0; d < n; ++d) {
        if (!renumbered(d)) continue;
        DfDefinition& D = b.def(d);
        if (number[D.group] == DF_NONE) number[D.group] = b.prog->nextGroup++;
        D.group = uint16_t(number[D.group]);
        D.groupFlags |= DF_GROUP_RENUMBERED;
    }
    irFree(b.ds->context, number);
    return true;
}

}  // namespace

int32_t dfBuildChains(ScmDataStruct* ds) {
    IrProgram* prog = ds->program;
    if (!prog || !prog->current) return SCM_OK;
    if (prog->pendingPool.elementSize == 0) irPoolInit(&prog->pendingPool, sizeof(DfPendingNode), kPendingPerChunk);
    Build b{ds, prog, prog->regClassCurrent};
    prog->current->uses.count = prog->current->webs.count = 0;
    prog->current->groupedWebs = prog->current->inputWebs = prog->current->arrayWebs = 0;
    bool ok = collectDefs(b);
    if (ok && prog->current->defs.count == 0) {
        irFree(ds->context, b.firstDef);
        return SCM_OK;
    }
    ok = ok && indexRegisters(b) && listGroups(b) && reachingDefs(b) && linkUses(b) && listReaders(b) && formWebs(b) &&
         renumberGroups(b);
    irFree(ds->context, b.nextOfReg);
    irFree(ds->context, b.firstDef);
    irFree(ds->context, b.running);
    irFree(ds->context, b.webTail);
    irFree(ds->context, b.useTail);
    irFree(ds->context, b.readers);
    irFree(ds->context, b.nextInGroup);
    irFree(ds->context, b.groupFirst);
    return ok ? SCM_OK : (b.status != SCM_OK ? b.status : SCM_E_OUTOFMEMORY);
}
