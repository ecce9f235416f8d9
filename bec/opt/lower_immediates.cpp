// Immediate and operand legalisation: constants become special sources
// where the EU has them, integer instructions take their immediate forms
// when the value fits, other constants are loaded into temporaries (one load
// per value, predicate and block), awkward operands of three-source
// instructions are copied, at most one constant-file read and one relative
// operand remain per instruction, and moves that became self-moves go.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kPhysical = 16;
constexpr uint32_t kSpecial = 19;
constexpr uint32_t kIndexedHw = 35;
constexpr uint8_t kKeepImmediate = 0x80;  // suffixFlags[0]
constexpr uint32_t kRelativeCopyOption = 11;
constexpr uint32_t kSfuCheck = 0x08;  // flags word: the result is waited for as an SFU result

// An IR-only family whose member says which of its two sources are
// immediates.
constexpr uint32_t kImmSource1 = 0x8E008485;
constexpr uint32_t kImmSource0 = 0x8F008485;
constexpr uint32_t kImmBoth = 0x90008485;
constexpr uint32_t kImmUnresolved = 0x91008406;

// Values the EU reads as special sources, by special register.
constexpr uint32_t kSpecialValues[10] = {0x00000000, 0x00000001, 0xFFFFFFFF, 0x3F800000, 0x40000000,
                                         0x40800000, 0x41000000, 0x3F000000, 0x3E800000, 0x3E000000};

uint32_t major(uint32_t op) { return op >> 24; }
bool noRepeat(const IrOperand& o) { return (o.elemFlags & IR_NO_REPEAT) != 0; }

bool isFloatOp(uint32_t op) {
    const uint32_t m = major(op);
    if (m >= 0x02 && m <= 0x08) return true;                  // FADD .. FCMP
    if (m >= 0x09 && m <= 0x0F && op != EU_BFE) return true;  // DADD .. DCMP
    if (m >= 0xF0 && m <= 0xF6) return true;                  // RCP .. COS
    return op == EU_FRC || op == EU_FMOV || op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA ||
           op == EU_ROUND || op == EU_FREXP || op == EU_FPTFX || op == EU_FPTFXCC;
}
bool isThreeSource(uint32_t op) {
    return op == EU_SEL || op == EU_BFE || op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA;
}
bool isIntegerOp(uint32_t op) {
    const uint32_t m = major(op);
    return (m >= 0x10 && m <= 0x22) || (m >= 0x40 && m <= 0x4E);
}
bool isConstFile(uint32_t type) {
    return type == IR_REG_BANK_CONST || type == IR_REG_CONST || type == IR_REG_CONST_RELATIVE;
}
bool isRelativeSource(uint32_t type) { return type == IR_REG_CONST_RELATIVE || type == kIndexedHw; }
bool isRegOperand(uint32_t type) {
    return type == IR_REG_GENERAL || type == kPhysical || type == IR_REG_RELATIVE || type == kIndexedHw;
}

// Register and immediate forms of the integer instructions.
struct FormPair {
    uint32_t reg;
    uint32_t imm;
};
constexpr FormPair kForms[] = {
    {EU_IMUL, EU_IMULI}, {EU_IADD, EU_IADDI}, {EU_ICLAMP, EU_ICLAMPI}, {EU_IMAX, EU_IMAXI}, {EU_IMIN, EU_IMINI},
    {EU_ICMP, EU_ICMPI}, {EU_SHL, EU_SHLI},   {EU_SHR, EU_SHRI},       {EU_NOR, EU_NORI},   {EU_AND, EU_ANDI},
    {EU_OR, EU_ORI},     {EU_XOR, EU_XORI},   {EU_LPCMP, EU_LPCMPI},
};
uint32_t immediateForm(uint32_t op) {
    for (const FormPair& f : kForms)
        if (f.reg == op) return f.imm;
    return 0;
}
uint32_t registerForm(uint32_t op) {
    for (const FormPair& f : kForms)
        if (f.imm == op) return f.reg;
    return op;
}

// A load of a value (or copy of an operand) already made in this block.
struct ImmCacheEntry {
    uint32_t reg;
    uint32_t copied;
    IrInstr* copy;
    uint32_t value;
    uint32_t predReg, predPending, predCond;
    uint32_t typeTag;
    ImmCacheEntry* next;
};

struct Legalize {
    ScmDataStruct* ds;
    ScmContext* ctx;
    ImmCacheEntry* cache = nullptr;
    int32_t status = SCM_OK;

    void clearCache() {
        while (cache) {
            ImmCacheEntry* n = cache->next;
            irFree(ds->context, cache);
            cache = n;
        }
    }
    const ImmCacheEntry* find(uint32_t value, const IrInstr* i, uint32_t tag) const {
        const IrPredSlot& r = i->pred[IR_RESOLVED_PRED];
        for (const ImmCacheEntry* e = cache; e; e = e->next)
            if (!e->copied && e->value == value && e->predReg == r.reg && e->predPending == r.enabled &&
                e->predCond == r.negated && e->typeTag == tag)
                return e;
        return nullptr;
    }
    // A copy of a constant-file operand made in this block under the same
    // predicate: `value` is the operand's register, `tag` its form.
    ImmCacheEntry* findCopy(uint32_t value, const IrInstr* i, uint32_t tag) const {
        const IrPredSlot& r = i->pred[IR_RESOLVED_PRED];
        for (ImmCacheEntry* e = cache; e; e = e->next)
            if (e->copied && e->value == value && e->predReg == r.reg && e->predPending == r.enabled &&
                e->predCond == r.negated && e->typeTag == tag)
                return e;
        return nullptr;
    }
    bool remember(uint32_t reg, uint32_t value, const IrInstr* i, uint32_t tag, IrInstr* copy = nullptr) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ds->context, sizeof(ImmCacheEntry), &mem))) return fail();
        const IrPredSlot& r = i->pred[IR_RESOLVED_PRED];
        *static_cast<ImmCacheEntry*>(mem) =
            ImmCacheEntry{reg, copy != nullptr, copy, value, r.reg, r.enabled, r.negated, tag, cache};
        cache = static_cast<ImmCacheEntry*>(mem);
        return true;
    }
    bool fail() {
        status = SCM_E_OUTOFMEMORY;
        return false;
    }
    // A new instruction before `at` with its guards and resolved predicate.
    IrInstr* insertBefore(IrInstr* at, uint32_t op) {
        IrInstr* i = at;
        if (scmFailed(irInsertInstrInBlock(&i, ds, nullptr, 1))) {
            fail();
            return nullptr;
        }
        i->opcode = op;
        for (uint32_t k = 0; k <= IR_RESOLVED_PRED; ++k) i->pred[k] = at->pred[k];
        return i;
    }
};

// The special register of a value, or -1; `negate` is inverted for the
// negated float values.
int specialOf(uint32_t value, bool floatOp, bool* negate) {
    for (int k = 0; k < 10; ++k)
        if (kSpecialValues[k] == value) return k;
    if (!floatOp) return -1;
    if (value == 0x80000000u) {
        *negate = !*negate;
        return 0;
    }
    for (int k = 3; k < 10; ++k)
        if ((kSpecialValues[k] | 0x80000000u) == value) {
            *negate = !*negate;
            return k;
        }
    return -1;
}

void applyNegate(IrOperand& o, bool floatOp) {
    if (!(o.mods & 1)) return;
    o.reg = floatOp ? o.reg ^ 0x80000000u : 0u - o.reg;
    o.mods &= ~1u;
}

// Loads the immediate of operand `o` of `i` into a temporary (or takes a
// load already made) and points the operand at it.
bool loadImmediate(Legalize& l, IrInstr* i, IrOperand& o, uint32_t tag) {
    const uint32_t value = o.reg;
    uint32_t reg;
    if (const ImmCacheEntry* e = l.find(value, i, tag)) {
        reg = e->reg;
    } else {
        IrInstr* mov = l.insertBefore(i, EU_MOVIMM);
        if (!mov) return false;
        reg = irNewTempReg(l.ds) * 4;
        mov->dstType = IR_REG_GENERAL;
        mov->dstReg = reg;
        mov->src[0].opType = IR_REG_IMMEDIATE;
        mov->src[0].reg = value;
        if (i->opcode == EU_EMITCLR) mov->repeat = 3;
        if (!l.remember(reg, value, i, tag)) return false;
    }
    o.opType = IR_REG_GENERAL;
    o.reg = reg;
    o.mods = 0;
    if (i->repeat) o.elemFlags |= IR_NO_REPEAT;
    return true;
}

// Components a copy of operand `o` of `i` must hold.
uint32_t copiedCount(const IrInstr* i, const IrOperand& o) {
    return noRepeat(o) ? (i->repeat & 3) + 1 : irOperandCount(o);
}

// The reader takes the copy of `count` components. A copy of an operand
// that served every repeated component holds that value in each of its
// components, and is read through them in steps: source B of a
// three-source instruction has no bit for one component read by all.
void readCopy(IrOperand& o, uint32_t reg, uint32_t count) {
    if (noRepeat(o)) o.elemFlags = uint8_t((o.elemFlags & ~(IR_NO_REPEAT | 0x3C)) | ((count - 1) & 0xF) << 2);
    o.opType = IR_REG_GENERAL;
    o.reg = reg;
    o.mods = 0;
    o.indexReg = IR_NO_INDEX;
}

// What makes two constant-file operands the same value for a copy: their
// type, sign modifiers and whether they read one component for all.
uint32_t copyTag(const IrOperand& o) { return o.opType | (o.mods & 3) << 8 | (noRepeat(o) ? 1u << 16 : 0); }

// Copies operand `o` of `i` into a new temporary through `op`. A copied
// constant-file operand is remembered, so that a later read of it in the
// block takes the copy. A MOV copies bits and applies no sign modifier: the
// reader keeps the operand's modifiers and reads the plain copy.
bool copyOperand(Legalize& l, IrInstr* i, IrOperand& o, uint32_t op) {
    IrInstr* mov = l.insertBefore(i, op);
    if (!mov) return false;
    const uint32_t reg = irNewTempReg(l.ds) * 4;
    const uint32_t count = copiedCount(i, o);
    const uint32_t kept = op == EU_MOV ? o.mods : 0;
    mov->dstType = IR_REG_GENERAL;
    mov->dstReg = reg;
    mov->src[0] = o;
    mov->src[0].mods &= ~kept;
    mov->repeat = count - 1;
    mov->dstFlags = uint8_t((mov->dstFlags & ~0x18) | ((count - 1) & 3) << 3);
    const bool remembered = o.opType == IR_REG_CONST;
    const uint32_t value = o.reg, tag = copyTag(mov->src[0]);
    readCopy(o, reg, count);
    o.mods = kept;
    return !remembered || l.remember(reg, value, i, tag, mov);
}

// Takes the copy of operand `o` made earlier in the block, widening it when
// `i` reads more of it; false when there is none.
bool lowerReuseCopiedOperand(Legalize& l, IrInstr* i, IrOperand& o) {
    if (o.opType != IR_REG_CONST) return false;
    ImmCacheEntry* e = l.findCopy(o.reg, i, copyTag(o));
    // A plain MOV copy serves a read with modifiers too, which the reader
    // then applies itself.
    uint32_t kept = 0;
    if (!e && (o.mods & 3)) {
        IrOperand plain = o;
        plain.mods &= ~3u;
        e = l.findCopy(o.reg, i, copyTag(plain));
        if (e && e->copy->opcode != EU_MOV) e = nullptr;
        kept = o.mods;
    }
    if (!e) return false;
    IrInstr* mov = e->copy;
    const uint32_t count = copiedCount(i, o);
    if (count > mov->repeat + 1) {
        mov->repeat = count - 1;
        mov->dstFlags = uint8_t((mov->dstFlags & ~0x18) | ((count - 1) & 3) << 3);
    }
    readCopy(o, e->reg, count);
    o.mods = kept;
    return true;
}

// Sources 0 and 1 of a three-source instruction exchanged: a SEL chooses
// the other way, and an FMAD keeps a plain negate on source 0.
void swapFirstSources(IrInstr* i) {
    const IrOperand t = i->src[0];
    i->src[0] = i->src[1];
    i->src[1] = t;
    if (i->opcode == EU_SEL) i->src[2].mods ^= 1;
    if (i->opcode == EU_FMAD && i->src[1].mods == 1) {
        i->src[1].mods = 0;
        i->src[0].mods ^= 1;
    }
}

uint32_t copyOpcodeFor(ScmDataStruct* ds, IrInstr* i, const IrOperand& o) {
    if (o.opType == IR_REG_IMMEDIATE) return EU_MOVIMM;
    return (o.mods & 1) || dfCheckDefUses(ds, i, 0) ? EU_FMOV : EU_MOV;
}

bool threeSource(Legalize& l, IrInstr* i) {
    IrOperand& s0 = i->src[0];
    IrOperand& s1 = i->src[1];
    const bool bfe = i->opcode == EU_BFE;
    if (!isRegOperand(s1.opType) || (bfe && (s1.opType == IR_REG_RELATIVE || s1.opType == kIndexedHw)) ||
        (i->repeat && noRepeat(s1))) {
        if (isRegOperand(s0.opType) && !bfe && !noRepeat(s0)) {
            const IrOperand t = s0;
            s0 = s1;
            s1 = t;
            if (i->opcode == EU_SEL) i->src[2].mods ^= 1;
        } else {
            if (i->opcode == EU_FMAD && s1.mods == 1) {
                s1.mods = 0;
                s0.mods ^= 1;
            }
            if (!lowerReuseCopiedOperand(l, i, s1) && !copyOperand(l, i, s1, copyOpcodeFor(l.ds, i, s1))) return false;
        }
    }
    if (s1.mods) {
        if (i->opcode == EU_FMAD && s1.mods == 1) {
            s1.mods = 0;
            s0.mods ^= 1;
        } else if (!copyOperand(l, i, s1, EU_FMOV)) {
            return false;
        }
    }
    return true;
}

// A MOVIMM of a special value becomes a move of the special source.
void movImmediate(IrInstr* i) {
    if (i->suffixFlags[0] & kKeepImmediate) return;
    IrOperand& o = i->src[0];
    bool negate = (o.mods & 1) != 0;
    const int special = specialOf(o.reg, true, &negate);
    if (special < 0) return;
    o.opType = kSpecial;
    o.reg = uint32_t(special);
    o.mods = (o.mods & ~1u) | (negate ? 1u : 0u);
    i->opcode = i->dstType != IR_REG_PREDICATE && o.mods ? EU_FMOV : EU_MOV;
}

// Compare conditions with their operands exchanged.
uint32_t mirrored(uint32_t c) {
    switch (c) {
    case 1: return 4;
    case 4: return 1;
    case 3: return 6;
    case 6: return 3;
    default: return c;
    }
}

// The immediate form with the immediate of source `s` in source 1.
bool toImmediateForm(IrInstr* i, uint32_t s) {
    const uint32_t reg = registerForm(i->opcode);
    if (!((reg >> 8) & 1) || !immediateForm(reg)) return false;
    IrOperand& o = i->src[s];
    if (o.opType != IR_REG_IMMEDIATE || (s == 0 && o.mods)) return false;
    if (lowerImmediateTooWide(reg, o.reg, (i->branchMark & IR_SIGNED) != 0)) return false;
    if (s == 0) {
        if (reg == EU_ICLAMP || reg == EU_NOR || reg == EU_SHL || reg == EU_SHR) return false;
        const IrOperand t = i->src[0];
        i->src[0] = i->src[1];
        i->src[1] = t;
        if (reg == EU_ICMP || reg == EU_LPCMP) i->subOp = mirrored(i->subOp);
    }
    i->opcode = immediateForm(reg);
    return true;
}

bool integerOp(Legalize& l, IrInstr* i) {
    // One source at most is taken in place: with both constant, the first
    // becomes a predefined constant or a register (left as it was, the
    // encoder would read its value as a register number).
    if (i->src[0].opType == IR_REG_IMMEDIATE && i->src[1].opType == IR_REG_IMMEDIATE) {
        IrOperand& a = i->src[0];
        applyNegate(a, false);
        bool negate = false;
        const int special = specialOf(a.reg, false, &negate);
        if (special >= 0) {
            a.opType = kSpecial;
            a.reg = uint32_t(special);
        } else if (!loadImmediate(l, i, a, IR_REG_GENERAL)) {
            return false;
        }
    }
    if (i->src[0].opType == IR_REG_IMMEDIATE && i->src[1].opType != IR_REG_IMMEDIATE && !toImmediateForm(i, 0)) {
        applyNegate(i->src[0], false);
        if (!loadImmediate(l, i, i->src[0], IR_REG_GENERAL)) return false;
    }
    IrOperand& o = i->src[1];
    if (o.opType != IR_REG_IMMEDIATE) return true;
    bool negate = (o.mods & 1) != 0;
    const int special = specialOf(o.reg, false, &negate);
    if (special >= 0) {
        i->opcode = registerForm(i->opcode);
        o.opType = kSpecial;
        o.reg = uint32_t(special);
        return true;
    }
    applyNegate(o, false);
    if (!lowerImmediateTooWide(i->opcode, o.reg, (i->branchMark & IR_SIGNED) != 0)) {
        if (const uint32_t imm = immediateForm(i->opcode)) i->opcode = imm;
        return true;
    }
    i->opcode = registerForm(i->opcode);
    if (lowerPlaceImmediateInConstant(l.ds, i, 1)) return true;
    return loadImmediate(l, i, o, IR_REG_GENERAL);
}

// Immediates other instructions keep in place.
bool keptInPlace(const IrInstr* i, uint32_t s, uint32_t value) {
    const uint32_t op = i->opcode;
    if (s == 2 && (op & 0xFF7FFFFFu) == EU_REDUU) return value <= 63;
    if (op == EU_BFE || op == EU_BFIMSK) return value < 32;
    if (s > 0 && ((op & 0xFF7FFFFFu) == EU_LDU || (op & 0xFF7FFFFFu) == EU_STU)) return value <= 63;
    // The control word of a fixed-point conversion (fraction bits, width and
    // rounding mode) is packed into the instruction's own fields.
    return s == 1 && (op == EU_FPTFX || op == EU_FPTFXCC || op == EU_FXTFP || op == EU_DPTFX || op == EU_FXTDP);
}

bool otherOp(Legalize& l, IrInstr* i) {
    const bool floatOp = isFloatOp(i->opcode);
    const bool noSpecial = dfIsSampler(i->opcode) || i->opcode == EU_SM_WR || (i->suffixFlags[0] & kKeepImmediate);
    for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
        IrOperand& o = i->src[s];
        if (o.opType != IR_REG_IMMEDIATE) continue;
        if (i->opcode == EU_FMOV && s == 0 && i->dstResultMod != 1) {
            // A float move of a constant is a constant load itself.
            applyNegate(o, true);
            i->opcode = EU_MOVIMM;
            movImmediate(i);
            if (i->opcode == EU_MOVIMM && !l.remember(i->dstReg, o.reg, i, i->dstType)) return false;
            return true;
        }
        bool negate = (o.mods & 1) != 0;
        const int special = noSpecial ? -1 : specialOf(o.reg, floatOp, &negate);
        if (special >= 0) {
            o.opType = kSpecial;
            o.reg = uint32_t(special);
            o.mods = (o.mods & ~1u) | (negate ? 1u : 0u);
            continue;
        }
        applyNegate(o, floatOp);
        if (keptInPlace(i, s, o.reg) || !lowerImmediateTooWide(i->opcode, o.reg, (i->branchMark & IR_SIGNED) != 0))
            continue;
        if (lowerPlaceImmediateInConstant(l.ds, i, s)) continue;
        if (!loadImmediate(l, i, o, IR_REG_GENERAL)) return false;
    }
    return true;
}

// At most one constant-file read and one relative operand per instruction.
bool operandLimits(Legalize& l, IrInstr* i) {
    const uint32_t n = irSourceCount(i->opcode) < 3 ? irSourceCount(i->opcode) : 3;
    uint32_t constReads = 0;
    for (uint32_t s = 0; s < n; ++s) constReads += isConstFile(i->src[s].opType);
    if (constReads > 1) {
        uint32_t s = i->src[0].opType == IR_REG_CONST ? 0 : isThreeSource(i->opcode) ? 2 : 1;
        if (!isConstFile(i->src[s].opType))
            for (s = n; s-- > 0 && !isConstFile(i->src[s].opType);) {}
        if (lowerReuseCopiedOperand(l, i, i->src[s])) {
            if (isThreeSource(i->opcode) && i->repeat && noRepeat(i->src[1])) swapFirstSources(i);
        } else if (!copyOperand(l, i, i->src[s], EU_MOV)) {
            return false;
        }
    }
    bool seen = i->dstType == IR_REG_RELATIVE || i->dstType == kIndexedHw;
    for (uint32_t s = n; s-- > 0;) {
        if (!isRelativeSource(i->src[s].opType)) continue;
        if (seen && !copyOperand(l, i, i->src[s], EU_MOV)) return false;
        seen = true;
    }
    return true;
}

bool samePredicate(const IrInstr* a, const IrInstr* b) {
    const IrPredSlot& x = a->pred[IR_RESOLVED_PRED];
    const IrPredSlot& y = b->pred[IR_RESOLVED_PRED];
    if (x.enabled != y.enabled) return false;
    return !x.enabled || (x.reg == y.reg && x.negated == y.negated);
}

// Moves: folded into their producer, or dropped as self-moves; true when
// the move is gone.
bool moves(Legalize& l, IrInstr* i) {
    if (i->opcode != EU_MOV && i->opcode != EU_FMOV) return false;
    IrOperand& o = i->src[0];
    if (!i->repeat && !o.mods && !(i->dstResultMod & 1) && o.opType == IR_REG_GENERAL && o.reg < DF_SPECIAL_FIRST &&
        lowerFoldMoveIntoProducer(l.ds, i))
        return true;
    const bool self = o.reg == i->dstReg && o.opType == i->dstType && !o.mods && o.opType != IR_REG_GENERAL_INDEXED &&
                      o.opType != IR_REG_LINK && o.opType != IR_REG_RELATIVE && o.opType != IR_REG_CONST_RELATIVE;
    if (!self) return false;
    irRemoveInstrInPlace(l.ds, i);
    return true;
}

// Readers that take |x| in place of the value of FMAX r, x, -x.
bool acceptsAbsolute(const IrInstr* u) {
    switch (u->opcode) {
    case EU_DCLAMP:
    case EU_DMAX:
    case EU_DMIN:
    case EU_DCMP:
    case EU_CBSR:
    case EU_LDEXP:
    case EU_DLDEXP:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FREXP:
    case EU_FPTFX:
    case EU_FPTFXCC:
    case EU_DROUND:
    case EU_DPTFP:
    case EU_FPTDP:
    case EU_DFREXP:
    case EU_DPTFX:
    case EU_BFMSK_OI:
    case EU_BFMSK_WI:
    case EU_BFMSK_OWI: return true;
    case EU_IADD:
    case EU_ICLAMP:
    case EU_IMAX:
    case EU_IMIN:
    case EU_ICMP:
    case EU_LPCMP:
    case EU_IADDI:
    case EU_ICLAMPI:
    case EU_IMAXI:
    case EU_IMINI:
    case EU_ICMPI: return (u->branchMark & IR_SIGNED) != 0;
    default: return false;
    }
}

// Nothing from after `from` up to `to` branches or writes x.
bool quietBetween(const IrInstr* from, const IrInstr* to, const IrOperand& x) {
    for (const IrInstr* i = from->next; i; i = i->next) {
        if (i == to) return true;
        if ((i->opcode >> 24) == 0xF8) return false;
        if ((i->opcode & 4) && i->dstType == x.opType && (i->dstReg & ~3u) == (x.reg & ~3u)) return false;
    }
    return false;
}

// FMAX r, x, -x: every reader of r reads |x| instead, and the FMAX goes;
// only into the readers listed above.
bool foldAbsolute(Legalize& l, IrInstr* i) {
    const IrOperand& a = i->src[0];
    const IrOperand& b = i->src[1];
    const bool operandKind = a.opType == IR_REG_GENERAL || isConstFile(a.opType);
    if (i->opcode != EU_FMAX || !operandKind || a.opType != b.opType || a.reg != b.reg ||
        ((a.mods ^ b.mods) & 1) == 0 || ((a.mods | b.mods) & 2) || i->repeat || i->dstType != IR_REG_GENERAL ||
        (i->dstResultMod & 1))
        return false;
    dfSelectRegClass(l.ds, DF_CLASS_GENERAL);
    const uint32_t d = dfFindDef(l.ds, i->dstReg, i);
    if (d == DF_NONE || dfDef(l.ds, d)->firstUse == DF_NONE) return false;
    for (uint32_t u = dfDef(l.ds, d)->firstUse; u != DF_NONE; u = dfUseAt(l.ds, u)->nextUse) {
        const DfUse& use = *dfUseAt(l.ds, u);
        const IrInstr* r = use.instr;
        if (r == DF_END_OF_PROGRAM || use.slot > 2 || r->funcIndex != i->funcIndex || r->repeat ||
            !acceptsAbsolute(r) || !quietBetween(i, r, a))
            return false;
        // The reader takes only this value in that operand.
        uint32_t other = d, next = u;
        if (dfNextUse(l.ds, i->dstReg, r, &other, &next) && other != d) return false;
    }
    const IrOperand x = a;
    for (uint32_t u = dfDef(l.ds, d)->firstUse; u != DF_NONE; u = dfUseAt(l.ds, u)->nextUse) {
        IrOperand& o = dfUseAt(l.ds, u)->instr->src[dfUseAt(l.ds, u)->slot];
        o.opType = x.opType;
        o.reg = x.reg;
        o.indexReg = x.indexReg;
        o.indexSel = x.indexSel;
        o.mods |= 2u;  // a negated reader reads -|x|
    }
    irRemoveInstrInPlace(l.ds, i);
    return true;
}

bool immediateVariant(IrInstr* i) {
    if ((i->opcode < kImmSource1 || i->opcode > kImmBoth) && i->opcode != kImmUnresolved) return false;
    const bool imm0 = i->src[0].opType == IR_REG_IMMEDIATE, imm1 = i->src[1].opType == IR_REG_IMMEDIATE;
    if (imm0 && imm1)
        i->opcode = kImmBoth;
    else if (imm0)
        i->opcode = kImmSource0;
    else if (imm1)
        i->opcode = kImmSource1;
    return true;
}

// Chips other than 20 and 25 wait on an FMAX's SFU-check only when its
// source value serves that FMAX alone.
void fmaxCheck(Legalize& l, IrInstr* i) {
    if (i->opcode != EU_FMAX || !(i->dstResultMod & kSfuCheck) || i->src[0].opType != IR_REG_GENERAL) return;
    if (l.ctx && (l.ctx->chipCode == 20 || l.ctx->chipCode == 25)) return;
    dfSelectRegClass(l.ds, DF_CLASS_GENERAL);
    uint32_t d = DF_NONE, u = DF_NONE;
    if (!dfFindUse(l.ds, i->src[0].reg, i, &d, &u)) return;
    const uint32_t first = dfDef(l.ds, d)->firstUse;
    if (first != DF_NONE && dfUseAt(l.ds, first)->nextUse != DF_NONE) i->dstResultMod &= ~kSfuCheck;
}

bool legalize(Legalize& l, IrInstr* i) {
    if (i->repeat == 0)
        for (IrOperand& o : i->src)
            if (noRepeat(o)) o.elemFlags &= uint8_t(~0x3E);
    if (l.ctx && l.ctx->optionValues[kRelativeCopyOption])
        for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
            IrOperand& o = i->src[s];
            if (noRepeat(o) && (o.opType == kIndexedHw || o.opType == IR_REG_RELATIVE) &&
                !copyOperand(l, i, o, isFloatOp(i->opcode) ? EU_FMOV : EU_MOV))
                return false;
        }
    if (isThreeSource(i->opcode) && !threeSource(l, i)) return false;
    if (i->opcode == EU_MOVIMM) {
        movImmediate(i);
    } else if (isIntegerOp(i->opcode)) {
        if (!integerOp(l, i)) return false;
    } else if (!immediateVariant(i) && !otherOp(l, i)) {
        return false;
    }
    return operandLimits(l, i);
}

}  // namespace

uint32_t lowerToRegisterForm(uint32_t op) { return registerForm(op); }

uint32_t lowerImmediateKeptInPlace(const IrInstr* instr, uint32_t source, uint32_t value) {
    return keptInPlace(instr, source, value) ? 1 : 0;
}

uint32_t lowerImmediateTooWide(uint32_t op, uint32_t value, bool isSigned) {
    switch (registerForm(op)) {
    case EU_IMUL: return value >= (isSigned ? 0x8000u : 0x10000u);
    case EU_IADD:
    case EU_ICLAMP:
    case EU_IMAX:
    case EU_IMIN:
    case EU_LPCMP: return value >= (isSigned ? 0x800u : 0x1000u);
    case EU_ICMP: return value >= (isSigned ? 0x4000u : 0x8000u);
    case EU_SHL:
    case EU_SHR: return value >= 32;
    case EU_NOR:
    case EU_AND:
    case EU_OR:
    case EU_XOR: return value >= 0x1000;
    case EU_B:
    case EU_BL:
    case EU_IFANY:
    case EU_IFALL:
    case EU_BI:
    case EU_BLI:
    case EU_IFANYI:
    case EU_IFALLI: return value >= 0x40000;
    // The lane controls of the quad exchanges: a 16-bit field of the word
    // (lane swizzle and sub-selection); read from a register they would name
    // the register.
    case EU_DEALI:
    case EU_MOVLN:
    case EU_MOVQLN: return value >= 0x10000;
    default: return value != 0;
    }
}

uint32_t lowerFoldMoveIntoProducer(ScmDataStruct* ds, IrInstr* move) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    uint32_t d = DF_NONE, u = DF_NONE;
    const uint32_t reg = move->src[0].reg;
    if (!dfFindUse(ds, reg, move, &d, &u)) return 0;
    uint32_t d2 = d, u2 = u;
    if (dfNextUse(ds, reg, move, &d2, &u2)) return 0;  // more than one reaching definition
    const DfDefinition& def = *dfDef(ds, d);
    if (def.instr == DF_NO_INSTR || dfUseAt(ds, def.firstUse)->nextUse != DF_NONE) return 0;
    IrInstr* producer = def.instr;
    if (producer != move->prev || producer->repeat != move->repeat || producer->funcIndex != move->funcIndex ||
        producer->blockIndex != move->blockIndex || !samePredicate(producer, move))
        return 0;
    IrFunction& f = ds->program->functions[move->funcIndex];
    const IrInstr* blockLast = f.blocks[move->blockIndex].lastIr;
    if (blockLast != move && optRangeReadsDest(ds, move->next, blockLast->next, producer)) return 0;
    producer->dstReg = move->dstReg;
    producer->dstType = move->dstType;
    dfMoveDefToInstr(ds, move, producer);
    irRemoveInstr(ds, move->funcIndex, &f.blocks[move->blockIndex], move);
    return 1;
}

int32_t lowerLegalizeImmediates(ScmDataStruct* ds, ScmContext* ctx) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    Legalize l{ds, ctx};
    for (uint32_t fi = 0; fi < p->funcCount && l.status == SCM_OK; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            if (f.blocks[b].dead) continue;
            for (IrInstr* i = f.blocks[b].firstIr; i;) {
                IrInstr* last = f.blocks[b].lastIr;
                IrInstr* next = i == last ? nullptr : i->next;
                if (!legalize(l, i)) break;
                if (!moves(l, i)) {
                    fmaxCheck(l, i);
                    foldAbsolute(l, i);
                }
                i = next;
            }
            l.clearCache();
            if (l.status != SCM_OK) break;
        }
    }
    l.clearCache();
    return l.status;
}
