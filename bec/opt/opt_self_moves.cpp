// Self-move removal and the local integer peepholes: one walk over every
// instruction that simplifies immediate identities, drops moves of a
// register onto itself, and rewrites an instruction against its neighbours
// in the block (small immediates folded into integer instructions, constant
// shifts folded into the shift field of later adds, three-source operand
// order, a compare against zero of a compare's result, a reciprocal of a
// reciprocal).
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kKeepMark = 0x80;         // the "_End" flag byte's bit 7: the value must stay where it is
constexpr uint8_t kNoImmediateSrc1 = 0x04;  // translation flags (flagsA[2]): source 1 stays a register
constexpr uint32_t kMaxImmediate = 0xFFFF;
constexpr uint32_t kCmpEqual = 2, kCmpNotEqual = 5;

uint32_t major(uint32_t op) { return op >> 24; }
bool isInteger(uint32_t op) {
    const uint32_t m = major(op);
    return (m >= major(EU_IMUL) && m <= major(EU_LPCMP)) || (m >= major(EU_IMULI) && m <= major(EU_LPCMPI));
}
bool isImmediateForm(uint32_t op) { return major(op) >= major(EU_IMULI) && major(op) <= major(EU_LPCMPI); }

// The immediate form of a register-form integer opcode; opcodes without one
// keep theirs.
uint32_t immediateForm(uint32_t op) {
    switch (op) {
    case EU_IMUL: return EU_IMULI;
    case EU_IADD: return EU_IADDI;
    case EU_ICLAMP: return EU_ICLAMPI;
    case EU_IMAX: return EU_IMAXI;
    case EU_IMIN: return EU_IMINI;
    case EU_ICMP: return EU_ICMPI;
    case EU_SHL: return EU_SHLI;
    case EU_SHR: return EU_SHRI;
    case EU_NOR: return EU_NORI;
    case EU_AND: return EU_ANDI;
    case EU_OR: return EU_ORI;
    case EU_XOR: return EU_XORI;
    default: return op;
    }
}

bool isSigned(const IrInstr* i) { return (i->branchMark & IR_SIGNED) != 0; }
bool writesDst(const IrInstr* i) { return (i->opcode & 4) != 0; }

bool reads(const IrOperand& o, uint32_t reg, uint32_t type) { return o.reg == reg && o.opType == type; }

// Does `n` write register `reg` of `type` (one of its components, whole
// writes only)?
bool writes(const IrInstr* n, uint32_t reg, uint32_t type) {
    if (!writesDst(n) || irWriteMaskCode(n) != 0 || n->dstType != type) return false;
    return reg >= n->dstReg && reg - n->dstReg <= n->repeat;
}

void setImmediate(IrOperand& o, uint32_t value) {
    const uint8_t keep = o.elemFlags & IR_NO_REPEAT;
    o = IrOperand{};
    o.reg = value;
    o.opType = IR_REG_IMMEDIATE;
    o.elemFlags = keep;
}

IrInstr* nextInBlock(const IrBlock& b, const IrInstr* i) { return i == b.lastIr ? nullptr : i->next; }

// A MOVIMM of a small value: its immediate goes into the integer
// instructions after it that read the register, until the register is
// written again.
void foldImmediate(ScmDataStruct* ds, const IrBlock& b, IrInstr* mov) {
    const uint32_t value = mov->src[0].reg, reg = mov->dstReg, type = mov->dstType;
    if (mov->src[0].opType != IR_REG_IMMEDIATE || value > kMaxImmediate || (mov->suffixFlags[0] & kKeepMark)) return;
    for (IrInstr* n = nextInBlock(b, mov); n; n = nextInBlock(b, n)) {
        if (isInteger(n->opcode) && !lowerImmediateTooWide(n->opcode, value, isSigned(n))) {
            IrOperand& s0 = n->src[0];
            IrOperand& s1 = n->src[1];
            if (reads(s1, reg, type) && !(s1.mods & 1) && !(n->flagsA[2] & kNoImmediateSrc1)) {
                setImmediate(s1, value);
                n->opcode = immediateForm(n->opcode);
                ds->program->progFlags |= kIrChanged;
            } else if (reads(s0, reg, type) && n->subOp == 0 && !(s0.mods & 1) && n->opcode != EU_NOR &&
                       n->opcode != EU_ICLAMP && n->opcode != EU_SHL && n->opcode != EU_SHR &&
                       s1.opType != IR_REG_IMMEDIATE && !isImmediateForm(n->opcode)) {
                // Source 1 takes slot 0 with its sign and selector; slot 0
                // keeps its own no-repeat bit.
                const uint8_t keep = s0.elemFlags & IR_NO_REPEAT;
                s0 = s1;
                s0.elemFlags = uint8_t((s0.elemFlags & ~IR_NO_REPEAT) | keep);
                setImmediate(s1, value);
                if (n->opcode == EU_ICMP) n->subOp = irSwapCompareCode(n->subOp);
                n->opcode = immediateForm(n->opcode);
                ds->program->progFlags |= kIrChanged;
            }
        }
        if (writes(n, reg, type)) return;
    }
}

constexpr uint32_t kMaxShift = 31, kMaxPixelShift = 15;
constexpr uint32_t kShiftFieldOpcodes = 0x08;  // opcode bit 3: a shift field on source 0

bool isShift(uint32_t op) { return op == EU_SHL || op == EU_SHR || op == EU_SHLI || op == EU_SHRI; }
bool isLeftShift(uint32_t op) { return op == EU_SHL || op == EU_SHLI; }

// x = a << c; y = x + b becomes y = (a << c) + b through the add's shift
// field on source 0. When a itself may change before the add (it is
// overwritten later, or the shift works in place), a is first kept in a
// register of its own.
void foldShift(ScmDataStruct* ds, uint32_t func, IrBlock& b, IrInstr* sh) {
    if (sh->src[0].opType != IR_REG_GENERAL || sh->src[1].opType != IR_REG_IMMEDIATE) return;
    const uint32_t c = sh->src[1].reg;
    if (c > kMaxShift || (scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL && c > kMaxPixelShift)) return;
    const bool left = isLeftShift(sh->opcode);
    const uint32_t reg = sh->dstReg, type = sh->dstType;
    const bool inPlace = type == IR_REG_GENERAL && reg == sh->src[0].reg;
    bool overwritten = false, preserved = false;
    for (IrInstr* n = nextInBlock(b, sh); n; n = nextInBlock(b, n)) {
        const int64_t h = int32_t(n->subOp);
        const bool fits = left ? int64_t(c) + h <= kMaxShift : isSigned(sh) == isSigned(n);
        if ((n->opcode & kShiftFieldOpcodes) && fits && h - int64_t(c) >= -int64_t(kMaxShift)) {
            bool match = reads(n->src[0], reg, type);
            if (!match && reads(n->src[1], reg, type) && n->opcode != EU_NOR && h == 0) {
                const IrOperand t = n->src[0];
                n->src[0] = n->src[1];
                n->src[1] = t;
                match = true;
            }
            if (match && !(n->src[0].mods & 1)) {
                if ((inPlace || overwritten) && !preserved) {
                    if (optSplitShiftSource(ds, func, &b, sh, inPlace ? 0 : 1) == IR_NONE) return;
                    preserved = true;
                }
                n->subOp = uint32_t(left ? int64_t(c) + h : h - int64_t(c));
                n->src[0].reg = sh->src[0].reg;
                n->src[0].opType = type;
                ds->program->progFlags |= kIrChanged;
            }
        }
        if (writes(n, reg, type)) return;
        if (!inPlace && writes(n, sh->src[0].reg, sh->src[0].opType)) overwritten = true;
    }
}

bool isThreeSource(uint32_t op) { return op == EU_SEL || (major(op) >= major(EU_FMAD) && major(op) <= major(EU_DFMA)); }
bool isPortType(uint32_t t) { return t == 0 || t == 16 || t == 20 || t == 35; }

// Sources the encoder reads through the register ports go first.
void orderOperands(ScmDataStruct* ds, IrInstr* i) {
    if (isPortType(i->src[1].opType) || !isPortType(i->src[0].opType)) return;
    const IrOperand t = i->src[0];
    i->src[0] = i->src[1];
    i->src[1] = t;
    if (i->opcode == EU_SEL) i->src[2].mods ^= 1;
    ds->program->progFlags |= kIrChanged;
}

bool isCompare(uint32_t op) {
    return op == EU_FCMP || op == EU_DCMP || op == EU_ICMP || op == EU_LPCMP || op == EU_ICMPI || op == EU_LPCMPI;
}
bool isZero(const IrOperand& o) { return o.opType == IR_REG_IMMEDIATE && o.reg == 0; }

// c = cmp(a, b); q = (c != 0) is q = cmp(a, b), and (c == 0) the inverse.
void foldCompareOfCompare(ScmDataStruct* ds, const IrBlock& b, IrInstr* c) {
    IrInstr* n = nextInBlock(b, c);
    if (!n || (n->opcode != EU_ICMP && n->opcode != EU_ICMPI)) return;
    if (n->subOp != kCmpEqual && n->subOp != kCmpNotEqual) return;
    const uint32_t reg = c->dstReg, type = c->dstType;
    if (reads(c->src[0], reg, type) || reads(c->src[1], reg, type)) return;
    const bool against =
        (reads(n->src[0], reg, type) && isZero(n->src[1])) || (reads(n->src[1], reg, type) && isZero(n->src[0]));
    if (!against) return;
    n->subOp = n->subOp == kCmpNotEqual ? c->subOp : 7 - c->subOp;
    n->opcode = c->opcode;
    n->src[0] = c->src[0];
    n->src[1] = c->src[1];
    n->branchMark = uint8_t((n->branchMark & ~IR_SIGNED) | (c->branchMark & IR_SIGNED));
    ds->program->progFlags |= kIrChanged;
}

// rcp(rcp(x)) is x. A reciprocal in place overwrites x, so x is kept in a
// temporary first.
void foldDoubleReciprocal(ScmDataStruct* ds, const IrBlock& b, IrInstr* rcp) {
    const IrOperand& x = rcp->src[0];
    if (rcp->dstWord != 0 || x.opType != IR_REG_GENERAL || rcp->repeat != 0 || (x.mods & 2)) return;
    const uint32_t reg = rcp->dstReg, type = rcp->dstType;
    const bool inPlace = type == IR_REG_GENERAL && reg == x.reg;
    IrOperand value = x;
    bool saved = false;
    for (IrInstr* n = nextInBlock(b, rcp); n; n = nextInBlock(b, n)) {
        if (n->opcode == EU_RCP && reads(n->src[0], reg, type) && n->repeat == 0 && !(n->src[0].mods & 2)) {
            if (inPlace && !saved) {
                IrInstr* keep = rcp;
                if (scmFailed(irInsertInstrInBlock(&keep, ds, nullptr, 1))) {
                    lowerMarkFailure(ds->program, SCM_E_OUTOFMEMORY);
                    return;
                }
                keep->opcode = EU_FMOV;
                keep->dstType = IR_REG_GENERAL;
                keep->dstReg = lowerNewTemp(ds);
                keep->src[0] = x;
                keep->src[0].elemFlags &= uint8_t(~IR_NO_REPEAT);
                keep->pred[IR_RESOLVED_PRED] = rcp->pred[IR_RESOLVED_PRED];
                for (uint32_t k = 1; k < 3; ++k) keep->src[k].opType = IR_REG_VOID;
                value = IrOperand{};
                value.reg = keep->dstReg;
                value.opType = IR_REG_GENERAL;
                saved = true;
            }
            // 1/(-1/x) is -x: the two signs combine.
            const uint32_t negate = (n->src[0].mods ^ value.mods) & 1;
            const uint8_t noRepeat = n->src[0].elemFlags & IR_NO_REPEAT;
            n->src[0] = value;
            n->src[0].mods = (value.mods & ~1u) | negate;
            n->src[0].elemFlags = uint8_t((value.elemFlags & ~IR_NO_REPEAT) | noRepeat);
            n->opcode = EU_FMOV;
            ds->program->progFlags |= kIrChanged;
        }
        if (writes(n, reg, type)) return;
        if (!saved && writes(n, x.reg, x.opType)) return;
    }
}

// The walk goes through each instruction once; a removed one leaves its
// successor to be visited next.
void removeSelfMovesInBlock(ScmDataStruct* ds, uint32_t func, IrBlock& b) {
    for (IrInstr* i = b.firstIr; i;) {
        IrInstr* next = nextInBlock(b, i);
        optSimplifyImmediateOperand(ds, i);
        if (optIsSelfMove(ds, i)) {
            irRemoveInstr(ds, func, &b, i);
            ds->program->progFlags |= kIrChanged;
        } else {
            optPeepholeInstr(ds, func, &b, i);
        }
        if (lowerPassStatus(ds->program) != SCM_OK) return;
        i = next;
    }
}

}  // namespace

void optPeepholeInstr(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* instr) {
    const uint32_t op = instr->opcode;
    if (op == EU_MOVIMM) {
        if (instr != block->lastIr) foldImmediate(ds, *block, instr);
    } else if (isThreeSource(op)) {
        orderOperands(ds, instr);
    } else if (isCompare(op)) {
        foldCompareOfCompare(ds, *block, instr);
    } else if (op == EU_RCP) {
        foldDoubleReciprocal(ds, *block, instr);
    } else if (isShift(op)) {
        foldShift(ds, func, *block, instr);
    }
}

uint32_t optSplitShiftSource(ScmDataStruct* ds, uint32_t, IrBlock* block, IrInstr* shift, uint32_t viaMove) {
    const uint32_t reg = shift->src[0].reg, type = shift->src[0].opType;
    IrInstr* w = nullptr;
    for (IrInstr* i = shift == block->firstIr ? nullptr : shift->prev; i; i = i == block->firstIr ? nullptr : i->prev)
        if (writes(i, reg, type)) {
            w = i;
            break;
        }
    if (!w) return IR_NONE;
    const uint32_t fresh = w->dstType != IR_REG_GENERAL ? irNewPredicateReg(ds) : lowerNewTemp(ds);
    bool readBetween = false;
    for (IrInstr* i = w->next; i && i != shift && !readBetween; i = i->next)
        for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) readBetween |= reads(i->src[s], reg, type);
    // Renaming a writer of several components would take the others from
    // their readers: such a writer gets the move too.
    if (viaMove || readBetween || w->repeat != 0) {
        IrInstr* mov = w;
        if (scmFailed(irInsertInstrInBlock(&mov, ds, nullptr, 0))) {
            lowerMarkFailure(ds->program, SCM_E_OUTOFMEMORY);
            return IR_NONE;
        }
        mov->opcode = EU_MOV;
        mov->dstType = type;
        mov->dstReg = fresh;
        mov->dstWord = 0;
        mov->dstFlags = uint8_t(mov->dstFlags & ~0x18);
        mov->src[0] = IrOperand{};
        mov->src[0].reg = reg;
        mov->src[0].opType = type;
        for (uint32_t s = 1; s < 3; ++s) mov->src[s].opType = IR_REG_VOID;
        shift->src[0].reg = fresh;
    } else {
        w->dstReg = fresh;
        shift->src[0].reg = fresh;
    }
    ds->program->progFlags |= kIrChanged;
    return fresh;
}

void optRemoveSelfMoves(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b) {
            if (fn.blocks[b].dead) continue;
            removeSelfMovesInBlock(ds, f, fn.blocks[b]);
            if (lowerPassStatus(p) != SCM_OK) return;
        }
    }
}
