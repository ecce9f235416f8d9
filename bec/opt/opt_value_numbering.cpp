// Local value numbering with copy propagation, per block. An instruction
// that recomputes what an earlier instruction of the block computed, from
// the same sources not written in between, becomes a move from the value:
// the earlier instruction's result moves into a new temporary (a move back
// into its old destination follows it) and both read the temporary. The
// block's copies are forwarded while it is walked and again after, until
// neither finds more work.
#include <algorithm>
#include <cstring>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_copy_propagation.h"
#include "bec/opt/opt_services.h"
#include "bec/opt/opt_value_numbering.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kListGrowth = 64;
constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kFromTranslation = 0x20;  // translation flags (flagsA[2])
constexpr uint8_t kIntMark = 0x01;          // the "_int" byte
constexpr uint8_t kEndMark = 0x01;          // the "_End" byte
constexpr uint8_t kMarkBit = 0x01;          // the mark byte (branchMark)
constexpr uint32_t kIgnoredFlag = 0x02;     // flags word: not compared
constexpr uint32_t kWideSampleSlot = 0x800;
constexpr uint32_t kMaxComponents = 16;
// A block stops after this many rounds of numbering and propagation even
// when each round still changes something: broken input must not hang a
// compile.
constexpr uint32_t kMaxRounds = 64;

bool isIndexedType(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE || t == IR_REG_CONST_RELATIVE ||
           t == IR_REG_BANK_CONST_RELATIVE;
}
void setSelector(IrOperand& o, uint32_t n) { o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | (n & 0xF) << 2); }
void setWriteMask(IrInstr* i, uint32_t code) { i->dstFlags = uint8_t((i->dstFlags & ~0x18) | (code & 3) << 3); }

// The computations of a block found so far. A block of thousands of
// instructions (an unrolled loop over an array) keeps thousands of them, so
// neither finding an equal computation nor dropping those a write ends may
// walk the whole list: records are chained by a hash of what the equivalence
// test compares, and each record's sources are chained by their register
// group, so that a write visits only the records that read what it writes.
struct Computation {
    IrInstr* instr;
    uint32_t formerDst;
    uint32_t valueReg;  // all ones until the value is first reused
    uint32_t alive;
    uint32_t nextSame;    // the next record of the same hash bucket
    uint32_t ccStamp;     // condition-code writes counted when it was listed
    uint32_t nextFormer;  // the next record with a value register, by former destination
};
// One source (or the guard) of a listed computation, chained by the group
// of four registers it reads.
struct Reader {
    uint32_t record;
    uint32_t next;
};
constexpr uint32_t kBuckets = 1024;
// The lowering temporaries: the registers value numbering moves values into.
constexpr uint32_t kTempFirst = 50400, kTempEnd = 68960;
constexpr uint32_t kTempWords = (kTempEnd - kTempFirst + 31) / 32;
struct ExprList {
    Computation* records;
    uint32_t capacity;
    uint32_t count;
    Reader* readers;
    uint32_t readerCapacity;
    uint32_t readerCount;
    // Records below this index are gone (a write through an index ends
    // every computation at once).
    uint32_t floor;
    // Writes of the condition codes seen so far in the block.
    uint32_t ccWrites;
    uint32_t sameHeads[kBuckets];
    uint32_t readerHeads[kBuckets];
    uint32_t formerHeads[kBuckets];
    // The temporaries the block names anywhere (read or written), gathered
    // at the first search for a place beside an earlier value.
    uint32_t tempsGathered;
    uint32_t temps[kTempWords];
};

bool isTemp(uint32_t reg) { return reg >= kTempFirst && reg < kTempEnd; }
bool tempNamed(const ExprList& list, uint32_t reg) {
    const uint32_t n = reg - kTempFirst;
    return (list.temps[n >> 5] >> (n & 31)) & 1;
}
void nameTemp(ExprList& list, uint32_t reg) {
    if (!isTemp(reg)) return;
    const uint32_t n = reg - kTempFirst;
    list.temps[n >> 5] |= 1u << (n & 31);
}
// Components 0 to `last` of a run from `reg`, wrapping in its register.
void nameTemps(ExprList& list, uint32_t type, uint32_t reg, uint32_t last) {
    if (type != IR_REG_GENERAL) return;
    for (uint32_t k = 0; k <= last && k < 4; ++k) nameTemp(list, dfDestComponent(reg, k));
}

bool listed(const ExprList& list, uint32_t n) { return n >= list.floor && list.records[n].alive; }

bool isFreeImmediate(uint32_t v) {
    switch (v & 0x7FFFFFFFu) {
    case 0x3E000000:  // 0.125
    case 0x3E800000:  // 0.25
    case 0x3F000000:  // 0.5
    case 0x3F800000:  // 1.0
    case 0x40000000:  // 2.0
    case 0x40800000:  // 4.0
    case 0x41000000:  // 8.0
        return true;
    default: return v == 0 || v == 1 || v == 0xFFFFFFFFu;
    }
}

bool isMemoryOp(uint32_t op) {
    switch (op) {
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_FLUSH:
    case EU_GM_REDU:
    case EU_SYNC:
    case EU_IADD_INDEX:
    case EU_BFE:
    case EU_BFI:
    case EU_SM_REDU:
    case EU_SM_WR:
    case EU_SM_RD: return true;
    default: return false;
    }
}

// The copy forms copy propagation records (whatever their guards' kind).
bool isCopyForm(const IrInstr* i) {
    const IrOperand& s = i->src[0];
    if (!optIsMoveForm(i)) return false;
    if (i->dstResultMod || i->pred[0].enabled) return false;
    return s.opType != IR_REG_RELATIVE && s.opType != IR_REG_CONST_RELATIVE;
}

bool guardAllowed(const IrInstr* i) {
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
        if (i->pred[k].enabled && i->pred[k].reg != IR_ENTRY_PREDICATE) return false;
    return !dfIsGuarded(i);
}

bool numberable(ScmDataStruct* ds, const IrInstr* i) {
    const uint32_t op = i->opcode;
    const uint32_t type = scmShaderType(ds->versionToken);
    // Only instructions that compute a register value are numbered.
    if (!(op & 4) || i->dstType == IR_REG_VOID) return false;
    if (op == EU_ILD && !irOpInRange(type, SCM_TYPE_COMPUTE, SCM_TYPE_GEOMETRY)) return false;
    if (irOpInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX || irOpInRange(op, EU_B, EU_IFALLI) || op == EU_JUMP)
        return false;
    if (irIsSampleWord(op) && op != EU_SAMP_LD) return false;
    if (irOpInRange(op, 0x8E008485, 0x90008485) || op == 0x91008406) return false;
    if (!guardAllowed(i) || (i->constFlags & kIntMark)) return false;
    if (i->dstType == IR_REG_GENERAL_INDEXED || i->dstType == IR_REG_RELATIVE) return false;
    if (isCopyForm(i)) return false;
    if (isMemoryOp(op) || (i->suffixFlags[0] & kEndMark)) return false;
    // A read through an index may read another register each time.
    for (uint32_t s = 0; s < irSourceCount(op); ++s)
        if (isIndexedType(i->src[s].opType)) return false;
    if (i->dstReg > DF_INPUT_FIRST) return false;
    return !(op == EU_MOVIMM && isFreeImmediate(i->src[0].reg));
}

bool sourceOneCompared(uint32_t op) {
    return (op & 0x10) || irOpInRange(op, EU_IMULI, EU_LPCMPI) || op == EU_DEALI || op == EU_MOVLN || op == EU_MOVQLN ||
           op == EU_SGX || irOpInRange(op, EU_BFMSK_OI, EU_BFMSK_OWI);
}

bool sameHeader(const IrInstr* a, const IrInstr* b) {
    if (a->opcode != b->opcode || ((a->branchMark ^ b->branchMark) & IR_SIGNED) || a->subOp != b->subOp) return false;
    const uint32_t op = a->opcode;
    if (sourceOneCompared(op) && a->src[1].reg != b->src[1].reg) return false;
    if ((op == EU_MOVIMM || op == EU_ENUM || op == EU_JUMP || op == EU_MOVCIMM) && a->src[0].reg != b->src[0].reg)
        return false;
    if (op == EU_IADD_INDEX && (a->src[1].reg != b->src[1].reg || a->src[2].reg != b->src[2].reg)) return false;
    if (irIsSampleWord(op) && (a->samplerSlotWord != b->samplerSlotWord || a->samplerSpace != b->samplerSpace ||
                               a->samplerOperandCount != b->samplerOperandCount ||
                               a->samplerDimension != b->samplerDimension || a->sampleFlags != b->sampleFlags))
        return false;
    // Conversions carry their kinds and positions beside the opcode.
    return a->opFormat == b->opFormat && a->opFormat2 == b->opFormat2 && a->opPos == b->opPos;
}

}  // namespace

bool optSameComputation(const IrInstr* a, const IrInstr* b) {
    if (!sameHeader(a, b)) return false;
    if (a->repeat != b->repeat || a->dstType != b->dstType || a->dstWord != b->dstWord) return false;
    if ((a->dstResultMod | kIgnoredFlag) != (b->dstResultMod | kIgnoredFlag)) return false;
    if (a->dstShift != b->dstShift || ((a->branchMark ^ b->branchMark) & kMarkBit)) return false;
    bool literal = false;
    for (uint32_t s = 0; s < 3; ++s) {
        const IrOperand& x = a->src[s];
        const IrOperand& y = b->src[s];
        if (((x.elemFlags ^ y.elemFlags) & (IR_NO_REPEAT | 0x3C)) || x.reg != y.reg || x.opType != y.opType ||
            x.mods != y.mods)
            return false;
        if ((x.opType == IR_REG_BANK_CONST || x.opType == IR_REG_FORWARD_SRC2) &&
            (x.indexReg != y.indexReg || x.indexSel != y.indexSel))
            return false;
        literal = literal || x.opType == IR_REG_IMMEDIATE || x.opType == IR_REG_BANK_CONST;
    }
    if (a->opcode == EU_REPL && (a->src[1].chanSel != b->src[1].chanSel)) return false;
    return (a->dstReg <= 0xC6FFF && b->dstReg <= 0xC6FFF) || literal;
}

bool optSameComputationLoose(const IrInstr* a, const IrInstr* b) {
    if (!sameHeader(a, b)) return false;
    for (uint32_t s = 0; s < 3; ++s) {
        const IrOperand& x = a->src[s];
        const IrOperand& y = b->src[s];
        if (((x.elemFlags ^ y.elemFlags) & IR_NO_REPEAT) || x.opType != y.opType || x.mods != y.mods) return false;
    }
    return ((a->src[1].reg ^ b->src[1].reg) & 3) == 0;
}

namespace {

// Components of a register an instruction covers from `reg`: a four-bit
// mask, wrapping in the register.
uint32_t componentMask(uint32_t reg, uint32_t last) {
    if (last >= 3) return 0xF;
    uint32_t m = 0;
    for (uint32_t k = 0; k <= last; ++k) m |= 1u << ((reg + k) & 3);
    return m;
}

bool writesSourceOf(const IrInstr* w, const IrInstr* l) {
    if (!(w->opcode & 4) || w->dstType == IR_REG_VOID) return false;
    // A write through an index may land on any source.
    if (w->dstType == IR_REG_GENERAL_INDEXED || w->dstType == IR_REG_RELATIVE) return true;
    const uint32_t written = componentMask(w->dstReg, optLastWrittenComponent(w));
    for (uint32_t s = 0; s < irSourceCount(l->opcode); ++s) {
        const IrOperand& o = l->src[s];
        if (o.opType != w->dstType || (o.reg & ~3u) != (w->dstReg & ~3u)) continue;
        const uint32_t last = (o.elemFlags & IR_NO_REPEAT) ? 0 : l->repeat;
        if (written & componentMask(o.reg, last < kMaxComponents ? last : 3)) return true;
    }
    return false;
}

bool guardedBy(const IrInstr* l, const IrInstr* w) {
    if (w->dstType != IR_REG_PREDICATE || !(w->opcode & 4)) return false;
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
        if (l->pred[k].enabled && l->pred[k].reg == w->dstReg) return true;
    return false;
}

uint32_t groupBucket(uint32_t type, uint32_t reg) { return ((reg >> 2) * 0x9E3779B1u ^ type * 0x85EBCA77u) >> 22; }

// The bucket of a computation: a hash of fields the equivalence test
// compares, so that equal computations share a bucket.
uint32_t sameBucket(const IrInstr* i) {
    uint32_t h = i->opcode * 0x9E3779B1u ^ uint32_t(i->subOp) * 0x85EBCA77u ^ i->repeat * 0xC2B2AE3Du ^ i->dstType;
    for (const IrOperand& o : i->src) h = (h ^ o.reg * 0x27D4EB2Fu ^ o.opType << 7 ^ o.mods << 13) * 0x165667B1u;
    return h >> 22;
}

// A write ends every listed computation that reads a register it writes
// (or is guarded by the predicate it writes); the copies of private memory
// are never numbered, so no write of it ends one.
void exprListKill(ExprList& list, const IrInstr* w) {
    if (!(w->opcode & 4) || w->dstType == IR_REG_VOID) return;
    // A write through an index may land on any source.
    if (w->dstType == IR_REG_GENERAL_INDEXED || w->dstType == IR_REG_RELATIVE) {
        list.floor = list.count;
        return;
    }
    uint32_t* link = &list.readerHeads[groupBucket(w->dstType, w->dstReg)];
    while (*link != IR_NONE) {
        Reader& r = list.readers[*link];
        if (!listed(list, r.record)) {
            *link = r.next;  // the record is gone: so is its reader
            continue;
        }
        const IrInstr* l = list.records[r.record].instr;
        if (writesSourceOf(w, l) || guardedBy(l, w)) list.records[r.record].alive = 0;
        link = &r.next;
    }
}

bool isFloatFamily(uint32_t op) {
    return irOpInRange(op, EU_FADD, EU_FCMP) || (irOpInRange(op, EU_DADD, EU_DCMP) && op != EU_BFE) || op == EU_FRC ||
           op == EU_FMOV || irOpInRange(op, EU_FMAD, EU_FMA) || op == EU_DFMA;
}

bool isWideSample(const IrInstr* i) {
    return (i->opcode == EU_SAMP_LD || i->opcode == EU_SAMP_LD_LZ) &&
           (i->samplerSlotWord & 0xFF0) == (kWideSampleSlot & 0xFF0);
}

// I becomes a move of the value register.
void turnIntoMove(IrInstr* i, const IrInstr* e, uint32_t valueReg, uint32_t opcode) {
    if (isWideSample(i)) setWriteMask(i, 3);
    const uint32_t repeatFrom =
        e->opcode == EU_FMAC || e->opcode == EU_FMADC || e->opcode == EU_IMAC24 || e->opcode == EU_IMAC;
    i->opcode = opcode;
    IrOperand v{};
    v.reg = valueReg;
    v.opType = e->dstType;
    v.indexReg = IR_NO_INDEX;
    i->src[0] = v;
    i->src[1] = IrOperand{};
    i->src[1].opType = IR_REG_VOID;
    i->src[1].indexReg = IR_NO_INDEX;
    i->src[2] = i->src[1];
    i->subOp = 0;
    if (repeatFrom) i->repeat = irWriteMaskCode(e);
    setSelector(i->src[0], repeatFrom ? irWriteMaskCode(e) : (isWideSample(e) ? 3 : i->repeat));
    if (i->opcode == EU_ILD && i->pred[0].enabled && !i->pred[0].negated && i->pred[0].reg == IR_ENTRY_PREDICATE)
        i->pred[0].enabled = 0;
    i->dstWord = 0;
    i->dstResultMod = 0;
    i->branchMark &= uint8_t(~IR_SIGNED);
}

bool writtenBetween(const IrInstr* from, const IrInstr* to, uint32_t reg, uint32_t type) {
    for (const IrInstr* x = from->next; x && x != to; x = x->next) {
        if (!(x->opcode & 4) || x->dstType != type) continue;
        for (uint32_t k = 0; k <= optLastWrittenComponent(x); ++k)
            if (dfDestComponent(x->dstReg, k) == reg) return true;
    }
    return false;
}

void gatherTemps(ScmDataStruct* ds, ExprList& list, const IrInstr* at) {
    list.tempsGathered = 1;
    const IrBlock& b = ds->program->functions[at->funcIndex].blocks[at->blockIndex];
    for (const IrInstr* x = b.firstIr; x; x = x == b.lastIr ? nullptr : x->next) {
        if ((x->opcode & 4) || dfIsStore(x->opcode)) nameTemps(list, x->dstType, x->dstReg, optLastWrittenComponent(x));
        for (uint32_t s = 0; s < irSourceCount(x->opcode); ++s) {
            const IrOperand& o = x->src[s];
            const uint32_t selector = (o.elemFlags >> 2) & 0xF;
            nameTemps(list, o.opType, o.reg, (o.elemFlags & IR_NO_REPEAT) ? 0 : std::max(x->repeat, selector));
        }
    }
}

// Whether the `count` components from `reg` are temporaries the block names
// nowhere.
bool tempsFree(const ExprList& list, uint32_t reg, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t r = dfDestComponent(reg, k);
        if (!isTemp(r) || tempNamed(list, r)) return false;
    }
    return true;
}

uint32_t movedBack(uint32_t reg, uint32_t k) { return (reg & ~3u) | ((reg - k) & 3u); }

// A place for the value of E, which writes only the first c components of
// its register, beside the values the register's other components already
// moved into: the temporary a numbered copy of a later component reads,
// or the value register of a like computation that wrote a later
// component, each moved back to E's components. Scalar merging can then
// join the computations into one. A place is taken only when the block
// names its components nowhere (a value of the walk, still read, may sit
// in a register no listed computation writes any more). All ones: none.
uint32_t placeBeside(ScmDataStruct* ds, ExprList& list, const IrInstr* e) {
    const uint32_t c = irWriteMaskCode(e) + 1;
    if (!list.tempsGathered) gatherTemps(ds, list, e);
    const OptCopyTable& t = ds->program->copyLocal;
    for (uint32_t k = c; k <= 3 && t.entries; ++k) {
        const uint32_t n = optCopyLookup(ds, dfDestComponent(e->dstReg, k), e->dstType);
        if (n == DF_NONE) continue;
        const OptCopyEntry& copy = t.entries[n];
        if (!copy.valid || !copy.numbered || copy.srcType != IR_REG_GENERAL || !isTemp(copy.src)) continue;
        const uint32_t place = movedBack(copy.src, k);
        if (!tempsFree(list, place, c)) break;
        return place;
    }
    for (uint32_t l = c; l <= 3; ++l) {
        const uint32_t reg = dfDestComponent(e->dstReg, l);
        const Computation* like = nullptr;
        // Newest first: the last one found is the first listed.
        for (uint32_t n = list.formerHeads[groupBucket(IR_REG_GENERAL, reg)]; n != IR_NONE;
             n = list.records[n].nextFormer) {
            const Computation& r = list.records[n];
            if (listed(list, n) && r.formerDst == reg && r.instr->dstType == IR_REG_GENERAL &&
                optSameComputationLoose(r.instr, e))
                like = &r;
        }
        if (!like) continue;
        const uint32_t place = movedBack(like->valueReg, l);
        if (tempsFree(list, place, c)) return place;
    }
    return IR_NONE;
}

// 1 when I became a move of an earlier value, 0 when not, a failure.
int32_t reuseEarlierResult(ScmDataStruct* ds, ExprList& list, IrInstr* i) {
    Computation* rec = nullptr;
    // The first listed record of an equal computation; the records of the
    // bucket that are gone leave its chain on the way
    // (newest first: the last one found is the first listed).
    for (uint32_t* link = &list.sameHeads[sameBucket(i)]; *link != IR_NONE;) {
        Computation& c = list.records[*link];
        if (!listed(list, *link)) {
            *link = c.nextSame;
            continue;
        }
        if (optSameComputation(i, c.instr)) rec = &c;
        link = &c.nextSame;
    }
    if (!rec) return 0;
    IrInstr* e = rec->instr;
    // No write between the two reached a source: it would have ended the
    // record. The condition codes are counted instead.
    if (rec->ccStamp != list.ccWrites)
        for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s) {
            const IrOperand& o = i->src[s];
            if (o.opType == IR_REG_PREDICATE && o.reg >= DF_CC_FIRST && o.reg <= DF_CC_FIRST + 16) return 0;
        }
    for (uint32_t s = 0; s < irSourceCount(e->opcode); ++s)
        if (e->src[s].opType == e->dstType && (e->src[s].reg & ~3u) == (e->dstReg & ~3u)) return 0;
    if (rec->valueReg == IR_NONE) {
        uint32_t value = IR_NONE;
        if (e->dstType == IR_REG_PREDICATE) {
            value = irNewPredicateReg(ds);
        } else {
            if (irWriteMaskCode(e) < 3 && e->dstType == IR_REG_GENERAL) value = placeBeside(ds, list, e);
            if (value != IR_NONE) {
                for (uint32_t k = 0; k <= irWriteMaskCode(e); ++k)
                    optCopyKillReg(ds, dfDestComponent(value, k), IR_REG_GENERAL, nullptr, 0, 1);
            } else {
                value = lowerNewTemp(ds) | (e->dstReg & 3);
            }
            if (list.tempsGathered) nameTemps(list, e->dstType, value, irWriteMaskCode(e));
        }
        IrInstr* mov = e;
        if (scmFailed(irInsertInstrInBlock(&mov, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        const uint32_t former = e->dstReg;
        rec->formerDst = former;
        rec->valueReg = value;
        uint32_t& formerHead = list.formerHeads[groupBucket(IR_REG_GENERAL, former)];
        rec->nextFormer = formerHead;
        formerHead = uint32_t(rec - list.records);
        const uint32_t code = isWideSample(e) ? 3 : irWriteMaskCode(e);
        mov->opcode = EU_MOV;
        mov->dstReg = former;
        mov->dstType = e->dstType;
        mov->dstIndexReg = e->dstIndexReg;
        mov->dstIndexSel = e->dstIndexSel;
        mov->dstFlags = e->dstFlags;
        setWriteMask(mov, code);
        mov->repeat = code;
        mov->src[0].reg = value;
        mov->src[0].opType = e->dstType;
        setSelector(mov->src[0], code);
        mov->src[1].opType = mov->src[2].opType = IR_REG_VOID;
        e->dstReg = value;
        if (!writtenBetween(mov, i, former, e->dstType) && former <= 0xC6FFF &&
            !(mov->dstType == IR_REG_PREDICATE && former >= DF_CC_FIRST && former <= DF_CC_FIRST + 16) &&
            !(mov->flagsA[2] & kFromTranslation) && optIsLocalCopyCandidate(mov) &&
            scmFailed(optCopyTableAddInstr(ds, mov, 1, 1)))
            return SCM_E_OUTOFMEMORY;
        turnIntoMove(i, e, value, EU_MOV);
    } else {
        turnIntoMove(i, e, rec->valueReg, isFloatFamily(i->opcode) ? EU_FMOV : EU_MOV);
    }
    ds->program->structFlags |= kIrChanged;
    return 1;
}

int32_t addReader(ScmDataStruct* ds, ExprList& list, uint32_t record, uint32_t type, uint32_t reg) {
    if (list.readerCount == list.readerCapacity &&
        scmFailed(irGrowArray(ds->context, &list.readers, &list.readerCapacity, 3 * kListGrowth, sizeof(Reader))))
        return SCM_E_OUTOFMEMORY;
    uint32_t& head = list.readerHeads[groupBucket(type, reg)];
    list.readers[list.readerCount] = Reader{record, head};
    head = list.readerCount++;
    return SCM_OK;
}

int32_t listAdd(ScmDataStruct* ds, ExprList& list, IrInstr* i) {
    if (list.count == list.capacity &&
        scmFailed(irGrowArray(ds->context, &list.records, &list.capacity, kListGrowth, sizeof(Computation))))
        return SCM_E_OUTOFMEMORY;
    const uint32_t n = list.count++;
    uint32_t& head = list.sameHeads[sameBucket(i)];
    // Its own write of the condition codes comes after it.
    const uint32_t stamp = list.ccWrites + ((i->groupFlags2 & IR_SETS_CC) ? 1 : 0);
    list.records[n] = Computation{i, IR_NONE, IR_NONE, 1, head, stamp, IR_NONE};
    head = n;
    for (uint32_t s = 0; s < irSourceCount(i->opcode); ++s)
        if (scmFailed(addReader(ds, list, n, i->src[s].opType, i->src[s].reg))) return SCM_E_OUTOFMEMORY;
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
        if (i->pred[k].enabled && scmFailed(addReader(ds, list, n, IR_REG_PREDICATE, i->pred[k].reg)))
            return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}

}  // namespace

int32_t optNumberValuesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* changed) {
    *changed = 0;
    int32_t s = optCopyTableReset(ds, func, block, 1, 0);
    if (scmFailed(s)) return s;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, sizeof(ExprList), &mem))) return SCM_E_OUTOFMEMORY;
    ExprList& list = *static_cast<ExprList*>(mem);
    list = ExprList{};
    for (uint32_t k = 0; k < kBuckets; ++k) list.sameHeads[k] = list.readerHeads[k] = list.formerHeads[k] = IR_NONE;
    void* records = nullptr;
    void* readers = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(kListGrowth) * sizeof(Computation), &records)) ||
        scmFailed(irAlloc(ds->context, uint64_t(3 * kListGrowth) * sizeof(Reader), &readers))) {
        irFree(ds->context, records);
        irFree(ds->context, &list);
        return SCM_E_OUTOFMEMORY;
    }
    list.records = static_cast<Computation*>(records);
    list.capacity = kListGrowth;
    list.readers = static_cast<Reader*>(readers);
    list.readerCapacity = 3 * kListGrowth;
    IrBlock& b = ds->program->functions[func].blocks[block];
    IrInstr* next = nullptr;
    for (IrInstr* i = b.firstIr; i && !scmFailed(s); i = next) {
        const bool last = i == b.lastIr;
        next = i->next;
        bool mayNumber = numberable(ds, i);
        for (;;) {
            uint32_t remove = 0;
            optPropagateCopiesIntoInstr(ds, i, &remove);
            if (remove) {
                irRemoveInstr(ds, func, &b, i);
                ds->program->structFlags |= kIrChanged;
                break;
            }
            optCopyKillWrites(ds, i);
            if (optIsLocalCopyCandidate(i) && i->dstReg < DF_INPUT_FIRST) {
                if (scmFailed(s = optCopyTableAddInstr(ds, i, 1, 0))) break;
            } else if (mayNumber) {
                const int32_t r = reuseEarlierResult(ds, list, i);
                if (r < 0) {
                    s = r;
                    break;
                }
                if (r == 1) {
                    *changed = 1;
                    mayNumber = false;
                    continue;
                }
                if (scmFailed(s = listAdd(ds, list, i))) break;
            }
            exprListKill(list, i);
            if (i->groupFlags2 & IR_SETS_CC) ++list.ccWrites;
            break;
        }
        if (last) break;
    }
    irFree(ds->context, list.records);
    irFree(ds->context, list.readers);
    irFree(ds->context, &list);
    return s;
}

int32_t optLocalCopyPropagation(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = ds->program->functions[func];
    int32_t s = SCM_OK;
    for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse && !scmFailed(s); ++b) {
        if (f.blocks[b].dead) continue;
        uint32_t numbered = 0, propagated = 0;
        s = optNumberValuesInBlock(ds, func, b, &numbered);
        for (uint32_t round = 0; !scmFailed(s) && round < kMaxRounds; ++round) {
            if (round > 0) {
                s = optNumberValuesInBlock(ds, func, b, &numbered);
                if (scmFailed(s) || !numbered) break;
            }
            propagated = 0;
            s = optPropagateCopiesInBlock(ds, func, b, 0, &propagated);
            optCopyTableFree(ds, 1);
            if (!propagated) break;
        }
    }
    optCopyTableFree(ds, 1);
    return s;
}
