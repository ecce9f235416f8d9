// Precision before general allocation: half-precision values are packed two
// to a register, so every value must have one precision wherever it is
// defined and read. A program with any half operand switches the shader to
// half mode (a smaller register budget); operands the hardware only takes
// at full precision lose their half mark; instructions that cannot mix
// precisions are made uniform; webs agree on one precision; and a read at
// the other precision gets a conversion just before it.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kHalfMode = 64;
constexpr uint32_t kHalfBudget = 128;

bool countsDestination(uint32_t op) {
    const uint32_t major = op >> 24;
    if (major == 0xF8 || (major >= 0xF9 && major <= 0xFE)) return false;  // branches, control
    return !raIsEmit(op) && op != EU_GM_FLUSH;
}

bool interfaceReg(uint32_t reg) { return reg >= RA_INPUT_FIRST && reg <= RA_PATCH_FIRST; }
bool dstHalf(const IrInstr* i) { return (i->dstFlags & IR_DST_HALF) != 0; }
bool srcHalf(const IrInstr* i, uint32_t k) { return (i->src[k].opFlags2 & IR_SRC_HALF) != 0; }
void setDstHalf(IrInstr* i, bool half) {
    i->dstFlags = uint8_t(half ? i->dstFlags | IR_DST_HALF : i->dstFlags & ~IR_DST_HALF);
}
void setSrcHalf(IrOperand& o, bool half) {
    o.opFlags2 = uint8_t(half ? o.opFlags2 | IR_SRC_HALF : o.opFlags2 & ~IR_SRC_HALF);
}
bool isDoubleArith(uint32_t op) {
    return op == EU_DADD || op == EU_DMUL || op == EU_DCLAMP || op == EU_DMAX || op == EU_DMIN || op == EU_DCMP;
}
bool isFloatArithPair(uint32_t op) {
    return op == EU_FADD || op == EU_FMUL || op == EU_FMAC || op == EU_FCLAMP || op == EU_FMAX || op == EU_FMIN ||
           op == EU_FCMP;
}

bool majorIn(uint32_t op, uint32_t first, uint32_t last) { return irOpInRange(op >> 24, first >> 24, last >> 24); }

// The sources that decide an instruction's precision kind (bit k: source
// k): both operands of the two-source integer and float arithmetic, the
// first of the one-source forms, loads, stores and samples; none of the rest.
uint32_t countedSources(uint32_t op) {
    if (majorIn(op, EU_IMUL, EU_AND) || majorIn(op, EU_OR, EU_DLDEXP)) return 3;
    if (majorIn(op, EU_FADD, EU_FCMP) || majorIn(op, EU_DADD, EU_DCMP)) return 3;
    if (op == EU_ILD_IVO) return 2;  // its first source is an offset, not a value
    if (op == EU_BI || op == EU_BLI || op == EU_IFANYI || op == EU_IFALLI || op == EU_REDUU || op == EU_REDUT ||
        op == EU_GM_REDU || op == EU_SM_REDU || op == EU_ILD_IV)
        return 3;
    if (op == EU_GM_FLUSH || op == EU_ILD || op == EU_ILD_SGV) return 0;
    const uint32_t major = op >> 24;
    if (majorIn(op, EU_FRC, EU_FMOV) || majorIn(op, EU_IMULI, EU_LPCMPI) || majorIn(op, EU_DEALI, EU_BFMSK_OWI) ||
        majorIn(op, EU_ROUND, EU_UNPACK) || majorIn(op, EU_DROUND, EU_FXTDP) || major == (EU_B >> 24) ||
        majorIn(op, EU_RCP, EU_COS) || major == (EU_ILD >> 24) || major == (EU_ILD_SGV >> 24) || dfIsSampler(op) ||
        irIsMemoryOpcode(op) || majorIn(op, EU_SM_RD, EU_SM_REDU))
        return 1;
    return 0;
}

IrInstr* firstInstr(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    return p->funcCount ? p->functions[0].firstIr : nullptr;
}

struct Forced {
    bool dst = false;
    bool src[3] = {};
};

bool pairedWith(const IrInstr* p, const IrInstr* i) {
    return p && (p->groupFlags & IR_GROUP_PAIRED) && p->partner == i;
}
bool isForwarded(uint32_t type) { return type == IR_REG_FORWARD || type == IR_REG_INT_FORWARD; }

// A conditional move paired after an instruction that is not all half (or
// after an all-half one that is itself paired after one that is not) moves
// a full value.
bool movcPartnerNotHalf(const IrInstr* i) {
    const IrInstr* p = i->prev;
    if (!pairedWith(p, i)) return false;
    if (raInstrKind(p) != 0) return true;
    return pairedWith(p->prev, p) && raInstrKind(p->prev) != 0;
}

}  // namespace

uint32_t raInstrKind(const IrInstr* i) {
    bool h = false, f = false;
    auto add = [&](bool half) { (half ? h : f) = true; };
    const uint32_t op = i->opcode;
    if (countsDestination(op) && (op & 4)) add(dstHalf(i));
    if (op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA || op == EU_SEL || op == EU_BFE) {
        if (srcHalf(i, 1)) {
            h = true;
            if (!(srcHalf(i, 0) && srcHalf(i, 2))) f = true;
        } else {
            if (srcHalf(i, 2)) return 2;
            add(srcHalf(i, 0));
            f = true;
        }
    } else {
        const uint32_t counted = countedSources(op);
        for (uint32_t k = 0; k < 2 && k < raSourceCount(op); ++k)
            if (((counted >> k) & 1) && i->src[k].opType != IR_REG_VOID) add(srcHalf(i, k));
    }
    return h && f ? 2 : h ? 0 : 1;
}

bool raNeedsUniformPrecision(const IrInstr* i) {
    switch (i->opcode) {
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_RCP:
    case EU_RSQ:
    case EU_SQRT:
    case EU_LOG:
    case EU_EXP:
    case EU_SIN:
    case EU_COS:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_SM_REDU:
    case EU_FREXP:
    case EU_LDEXP:
    case EU_IADDC:
    case EU_IMUL:
    case EU_IMAC:
    case EU_IMULI:
    case EU_DEALI: return true;
    case EU_FPTFX:
    case EU_FPTFXCC: return (i->dstResultMod & 1) != 0;
    default: return false;
    }
}

bool raForcedFullOperands(ScmDataStruct*, const IrInstr* i, bool* dst, bool src[3]) {
    Forced f;
    const uint32_t op = i->opcode;
    const uint32_t major = op >> 24;
    const bool ild = major == 0xE0 || major == 0xE1;
    if (raIsEmit(op)) f.src[0] = true;
    if (ild || (i->dstType == IR_REG_GENERAL && interfaceReg(i->dstReg))) f.dst = true;
    for (uint32_t k = 0; k < 3; ++k) {
        const IrOperand& o = i->src[k];
        if (o.opType == IR_REG_GENERAL && interfaceReg(o.reg)) f.src[k] = true;
        if ((o.opType == IR_REG_FORWARD || o.opType == IR_REG_INT_FORWARD) && i->prev &&
            i->prev->dstType == IR_REG_GENERAL && interfaceReg(i->prev->dstReg))
            f.src[k] = true;
    }
    if (op == EU_SIN || op == EU_COS) f.dst = f.src[0] = true;
    if (op == EU_SHL || op == EU_SAMP_GTH_SPO || op == EU_SAMP_LD || op == EU_SAMP_LD_LZ || op == EU_SAMP_LD2DMS ||
        op == EU_SHLI)
        f.dst = true;
    // A resource slot taken from a register is an address operand too.
    const bool slotInRegister = (i->encodeFlags & IR_ENCODE_DYNAMIC_SLOT) != 0;
    if ((op & 0xFF7FFFFFu) == EU_LDU || (op & 0xFF7FFFFFu) == EU_STU) {
        f.src[0] = true;
        if (slotInRegister) f.src[1] = true;
    }
    if (op == EU_PM_RD || op == EU_PM_WR || op == EU_GM_LD || op == EU_GM_ST || op == EU_GM_FLUSH || op == EU_GM_REDU)
        f.src[0] = true;
    if (op == EU_REDUU || op == EU_REDUT || op == EU_SM_REDU) f.dst = f.src[0] = f.src[1] = true;
    if ((op == EU_REDUU || op == EU_REDUT) && slotInRegister) f.src[2] = true;
    if (op == EU_DFMA) f.dst = f.src[0] = f.src[2] = true;
    if (isDoubleArith(op)) f.dst = f.src[0] = f.src[1] = true;
    if (op == EU_DROUND || op == EU_DPTFP || op == EU_FPTDP || op == EU_DPTFX || op == EU_FXTDP)
        f.dst = f.src[0] = true;
    if (op == EU_DFREXP) f.src[0] = true;
    if (op == EU_IMAC) f.dst = true;
    if ((op & 8) && int32_t(i->subOp) > 0) f.dst = true;  // a shift by a positive amount
    if (op == EU_MOVC && movcPartnerNotHalf(i)) f.dst = true;
    *dst = f.dst;
    for (uint32_t k = 0; k < 3; ++k) src[k] = f.src[k];
    return f.dst || f.src[0] || f.src[1] || f.src[2];
}

void raSetWebPrecision(ScmDataStruct* ds, IrInstr* i, bool half) {
    setDstHalf(i, half);
    const uint32_t web = dfGetWeb(ds, i->dstReg, i, 0);
    if (web == DF_NONE) return;
    bool shared = false;
    for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        DfDefinition* def = dfDef(ds, d);
        if (def->instr != DF_NO_INSTR) setDstHalf(def->instr, half);
        shared = shared || (def->kind & (DF_KIND_GROUPED | DF_KIND_INPUT));
    }
    if (!shared) return;
    for (uint32_t d = 0; d < dfDefCount(ds); ++d) {
        DfDefinition* def = dfDef(ds, d);
        if (def->instr != DF_NO_INSTR && (def->reg >> 2) == (i->dstReg >> 2)) setDstHalf(def->instr, half);
    }
}

bool raHasHalfPrecision(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    bool any = false;
    for (IrInstr* i = firstInstr(ds); i && !any; i = i->next) any = raInstrKind(i) != 1;
    if (!any) return false;
    if (ds->halfMode != kHalfMode) {
        ds->halfMode = kHalfMode;
        if (scmShaderType(ds->versionToken) != SCM_TYPE_COMPUTE && p->regBudget > kHalfBudget)
            p->regBudget = kHalfBudget;
    }
    return true;
}

namespace {

bool hasSourceKind(const IrInstr* i, uint32_t kind) {
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k)
        if (i->src[k].opType == kind) return true;
    return false;
}

// Ends the group of p and i: i's forwarded reads name p's result instead.
void breakPair(ScmDataStruct* ds, IrInstr* p, IrInstr* i, uint32_t* passTemp) {
    p->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    p->groupFlags2 &= uint8_t(~(IR_GROUP2_SEPARATE_PAIR | IR_GROUP2_COMBINE_MOVE_NEXT));
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        IrOperand& o = i->src[k];
        if (o.opType >= IR_REG_FORWARD_SRC0 && o.opType <= IR_REG_FORWARD_SRC2) {
            const IrOperand& from = p->src[o.opType - IR_REG_FORWARD_SRC0];
            o.opType = from.opType;
            o.reg = from.reg;
            continue;
        }
        if (o.opType != IR_REG_FORWARD && o.opType != IR_REG_INT_FORWARD) continue;
        if (p->dstType != IR_REG_FORWARD && p->dstType != IR_REG_INT_FORWARD) {
            o.opType = p->dstType;
            o.reg = p->dstReg;
        } else if (i->opcode == EU_SEL && k == 2) {
            o.opType = p->dstType = IR_REG_PREDICATE;
            o.reg = p->dstReg = DF_CC_FIRST + 12;  // the carry flag
        } else {
            if (*passTemp == DF_NONE) *passTemp = 4 * irNewTempReg(ds);
            p->dstType = IR_REG_GENERAL;
            p->dstReg = *passTemp;
            o.opType = IR_REG_GENERAL;
            o.reg = *passTemp;
        }
    }
}

// The coordinates of a sample with four or more of them are read as one
// vector: they take one precision, half when any of them is half, and the
// values feeding them follow.
void unifySampleCoordinates(ScmDataStruct* ds, IrInstr* i) {
    const uint32_t n = irSampleCoordCount(i) >= 8 ? 3 : 2;
    bool half = false;
    for (uint32_t k = 0; k < n; ++k) half = half || (i->src[k].opType != IR_REG_VOID && srcHalf(i, k));
    for (uint32_t k = 0; k < n; ++k) {
        IrOperand& o = i->src[k];
        if (o.opType == IR_REG_VOID || srcHalf(i, k) == half) continue;
        setSrcHalf(o, half);
        if (o.opType != IR_REG_GENERAL) continue;
        const uint32_t d = dfLookupRegClass0(ds, o.reg, i, 1);
        if (d != DF_NONE && dfDef(ds, d)->instr != DF_NO_INSTR) raSetWebPrecision(ds, dfDef(ds, d)->instr, half);
    }
}

// A value forwarded inside a group has the precision its reader reads it
// at. Returns whether a reader's mark had to change, which ends the group.
bool forwardedMarks(ScmDataStruct* ds, IrInstr* p, IrInstr* i) {
    bool changed = false;
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        IrOperand& o = i->src[k];
        if (!isForwarded(o.opType)) continue;
        const bool mark = srcHalf(i, k);
        if (mark == dstHalf(p)) continue;
        if (isForwarded(p->dstType) && raNeedsUniformPrecision(p) && raInstrKind(p) == 2) {
            const bool readerMixed = raNeedsUniformPrecision(i) && raInstrKind(i) == 2;
            setDstHalf(p, !mark);
            setSrcHalf(o, !mark);
            if (readerMixed) {
                setSrcHalf(o, mark);
                changed = true;
            }
        } else if (p->dstType == IR_REG_GENERAL) {
            raSetWebPrecision(ds, p, mark);
        } else {
            setDstHalf(p, mark);
        }
    }
    return changed;
}

void unifyInstrPrecision(ScmDataStruct* ds) {
    uint32_t passTemp = DF_NONE;
    for (IrInstr* i = firstInstr(ds); i; i = i->next) {
        bool fd = false, fs[3] = {};
        const bool forced = raForcedFullOperands(ds, i, &fd, fs);
        if (fd) setDstHalf(i, false);
        for (uint32_t k = 0; k < 3; ++k)
            if (fs[k]) setSrcHalf(i->src[k], false);
        const uint32_t n = raSourceCount(i->opcode);
        if (raNeedsUniformPrecision(i) && raInstrKind(i) == 2) {
            bool half = false;
            if (!forced) {
                half = dstHalf(i);
                if (!half) {
                    bool all = true;
                    for (uint32_t k = 0; k < n; ++k) all = all && srcHalf(i, k);
                    const uint32_t d = dfFindDef(ds, i->dstReg, i);
                    half = all && (d == DF_NONE || !(dfDef(ds, d)->kind & DF_KIND_GROUPED));
                }
            }
            setDstHalf(i, half);
            for (uint32_t k = 0; k < n; ++k) setSrcHalf(i->src[k], half);
        } else if ((i->opcode == EU_REDUU || i->opcode == EU_REDUT || i->opcode == EU_GM_REDU ||
                    i->opcode == EU_SM_REDU) &&
                   dstHalf(i)) {
            raSetWebPrecision(ds, i, false);
        }
        if (i->opcode == EU_SEL)
            for (uint32_t k = 0; k < 3; ++k) setSrcHalf(i->src[k], dstHalf(i));
        if (i->opcode == EU_DEALI && srcHalf(i, 0) != dstHalf(i)) {
            setDstHalf(i, true);
            setSrcHalf(i->src[0], true);
        }
        if (dfIsSampler(i->opcode) && irSampleCoordCount(i) >= 4) unifySampleCoordinates(ds, i);
        IrInstr* p = i->prev;
        bool changed = false;
        if (i->opcode == EU_MOVC) {
            bool q = pairedWith(p, i) && raInstrKind(p) == 0;
            if (q && pairedWith(p->prev, p) && raInstrKind(p->prev) != 0) q = false;
            if (q ? !dstHalf(i) : dstHalf(i)) {
                i->opcode = EU_MOV;
                changed = true;
            }
        }
        if (!pairedWith(p, i)) continue;
        if (forwardedMarks(ds, p, i)) changed = true;
        const bool readsInt = hasSourceKind(i, IR_REG_INT_FORWARD);
        const bool separate = (p->groupFlags2 & IR_GROUP2_SEPARATE_PAIR) && !readsInt;
        const bool oneHalfKind = (raInstrKind(p) == 0) != (raInstrKind(i) == 0);
        const bool marksDiffer = !readsInt && p->dstType != IR_REG_FORWARD && dstHalf(p) != dstHalf(i);
        if (changed || (!separate && (oneHalfKind || marksDiffer))) breakPair(ds, p, i, &passTemp);
    }
}

// Marks the read a use record stands for: the data flow records one use for
// every source of an instruction that repeats an earlier source's register.
void markUse(ScmDataStruct* ds, IrInstr* i, uint32_t slot, bool half, bool keepForced) {
    bool fd = false, fs[3] = {};
    if (keepForced) raForcedFullOperands(ds, i, &fd, fs);
    const IrOperand& o = i->src[slot];
    for (uint32_t k = slot; k < raSourceCount(i->opcode) && k < 3; ++k) {
        IrOperand& x = i->src[k];
        if (k != slot && (x.reg != o.reg || x.opType != o.opType || ((x.elemFlags ^ o.elemFlags) & IR_NO_REPEAT)))
            continue;
        setSrcHalf(x, half && !fs[k]);
    }
}

bool halfArithmetic(uint32_t op) {
    return irOpInRange(op >> 24, EU_FMAD >> 24, EU_DFMA >> 24) || op == EU_FADD || op == EU_FMUL || op == EU_FMAC ||
           op == EU_DADD || op == EU_DMUL || irOpInRange(op >> 24, EU_IMUL >> 24, EU_IADD >> 24) ||
           irOpInRange(op >> 24, EU_SHL >> 24, EU_XOR >> 24) || op == EU_FRC || op == EU_FMOV ||
           irOpInRange(op >> 24, EU_IMULI >> 24, EU_IADDI >> 24) || irOpInRange(op >> 24, EU_SHLI >> 24, EU_XORI >> 24);
}

void inferWebPrecision(ScmDataStruct* ds) {
    for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
        DfWeb* web = dfWebAt(ds, w);
        if (web->firstDef == DF_NONE) continue;
        const DfDefinition* first = dfDef(ds, web->firstDef);
        if (first->instr == DF_NO_INSTR) continue;
        bool half = dstHalf(first->instr);
        if (!half && first->nextInWeb == DF_NONE && halfArithmetic(first->instr->opcode)) {
            bool all = raSourceCount(first->instr->opcode) > 0;
            for (uint32_t k = 0; k < raSourceCount(first->instr->opcode); ++k) all = all && srcHalf(first->instr, k);
            half = all;
        }
        if (!half && web->firstUse != DF_NONE) {
            bool all = true;
            for (uint32_t u = web->firstUse; u != DF_NONE && all; u = dfUseAt(ds, u)->nextWebUse) {
                const DfUse* use = dfUseAt(ds, u);
                if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR) {
                    all = false;
                } else if (use->slot < 3) {
                    all = srcHalf(use->instr, use->slot);
                } else {
                    all = (use->slot == 3 || use->slot == 4) && dstHalf(use->instr);
                }
            }
            half = all;
        }
        if (!half) continue;
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
            if (dfDef(ds, d)->instr != DF_NO_INSTR) setDstHalf(dfDef(ds, d)->instr, true);
        for (uint32_t u = web->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
            const DfUse* use = dfUseAt(ds, u);
            if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR) continue;
            if (use->slot < 3) markUse(ds, use->instr, use->slot, true, false);
            if (use->instr->opcode == EU_MOV) setDstHalf(use->instr, true);
        }
    }
    // A forwarded result has no web: arithmetic on half values forwards a
    // half value, and its reader takes it as one.
    for (IrInstr* i = firstInstr(ds); i; i = i->next) {
        if (!halfArithmetic(i->opcode) || !isForwarded(i->dstType)) continue;
        const uint32_t n = raSourceCount(i->opcode);
        bool all = n > 0;
        for (uint32_t k = 0; k < n; ++k) all = all && srcHalf(i, k);
        if (!all) continue;
        setDstHalf(i, true);
        if (i->next)
            for (uint32_t k = 0; k < raSourceCount(i->next->opcode); ++k)
                if (isForwarded(i->next->src[k].opType)) setSrcHalf(i->next->src[k], true);
    }
}

bool forcedDestination(ScmDataStruct* ds, const IrInstr* i) {
    bool fd = false, fs[3] = {};
    raForcedFullOperands(ds, i, &fd, fs);
    return fd;
}

// Webs that share one register (vector-group members, output components)
// take one precision.
void unifySharedFirstDefinitions(ScmDataStruct* ds) {
    const uint32_t webs = dfWebCount(ds);
    for (uint32_t w = 0; w < webs; ++w) {
        const DfWeb* web = dfWebAt(ds, w);
        if (web->firstDef == DF_NONE) continue;
        const DfDefinition* a = dfDef(ds, web->firstDef);
        if (a->instr == DF_NO_INSTR) continue;
        if (a->kind & DF_KIND_ARRAY) {
            const IrDeclEntry* e = irFindDeclEntry(ds, a->group);
            if (e && (e->flags & 0x04))
                for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
                    if (dfDef(ds, d)->instr != DF_NO_INSTR) setDstHalf(dfDef(ds, d)->instr, false);
            continue;
        }
        const bool output = a->reg >= RA_OUTPUT_FIRST && a->reg <= RA_PATCH_FIRST;
        if (!(a->kind & DF_KIND_GROUPED) && !output) continue;
        for (uint32_t v = w + 1; v < webs; ++v) {
            const DfWeb* other = dfWebAt(ds, v);
            if (other->firstDef == DF_NONE) continue;
            const DfDefinition* b = dfDef(ds, other->firstDef);
            if (b->instr == DF_NO_INSTR || !(b->kind & (DF_KIND_GROUPED | DF_KIND_INPUT)) ||
                (b->reg >> 2) != (a->reg >> 2) || dstHalf(a->instr) == dstHalf(b->instr))
                continue;
            const bool full = forcedDestination(ds, a->instr) || forcedDestination(ds, b->instr);
            setDstHalf(a->instr, !full);
            setDstHalf(b->instr, !full);
        }
    }
}

void unifySharedRegisters(ScmDataStruct* ds) {
    unifySharedFirstDefinitions(ds);
    for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
        DfWeb* web = dfWebAt(ds, w);
        if (web->firstDef == DF_NONE) continue;
        bool some = false, all = true, several = dfDef(ds, web->firstDef)->nextInWeb != DF_NONE;
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
            const IrInstr* i = dfDef(ds, d)->instr;
            if (i == DF_NO_INSTR) continue;
            some = some || dstHalf(i);
            all = all && dstHalf(i);
        }
        if (!several) continue;
        if (some && !all)
            for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
                if (dfDef(ds, d)->instr != DF_NO_INSTR) setDstHalf(dfDef(ds, d)->instr, true);
        // Every read takes the precision of the definition it reads, unless
        // the hardware forces it full.
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
            const IrInstr* maker = dfDef(ds, d)->instr;
            const bool half = maker != DF_NO_INSTR && dstHalf(maker);
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
                const DfUse* use = dfUseAt(ds, u);
                if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR || use->slot >= 3) continue;
                markUse(ds, use->instr, use->slot, half, true);
            }
        }
    }
}

bool floatProducer(const IrInstr* d) {
    const uint32_t op = d->opcode;
    if (isFloatArithPair(op) || op == EU_FRC || op == EU_FMOV || op == EU_ROUND || op == EU_FNCVT || op == EU_FREXP ||
        op == EU_FPTDP || op == EU_FXTFP || irOpInRange(op >> 24, EU_RCP >> 24, EU_COS >> 24) || op == EU_FMAD ||
        op == EU_FMADC || op == EU_FMA)
        return true;
    if (dfIsSampler(op))
        return op != EU_SAMP_LD && op != EU_SAMP_LD_LZ && op != EU_SAMP_LD2DMS && op != EU_SAMP_GTH_SPO;
    return op == EU_MOV && d->src[0].opType == IR_REG_PREDEFINED && d->src[0].reg >= 3 && d->src[0].reg <= 9;
}

// Whether some value reaching the first source of `i` was made by a float
// operation: then the bits are a float and convert as one.
bool floatSource(ScmDataStruct* ds, const IrInstr* i) {
    const IrOperand& o = i->src[0];
    if (o.opType != IR_REG_GENERAL) return false;
    for (uint32_t j = 0; j < irOperandCount(o); ++j) {
        const uint32_t d = dfLookupReg(ds, raStep(o.reg, j), i, 1);
        if (d != DF_NONE && dfDef(ds, d)->instr != DF_NO_INSTR && floatProducer(dfDef(ds, d)->instr)) return true;
    }
    return false;
}

// The output slot entry an EMIT form writes (its register and component).
const ScmSlotEntry* emitSlotEntry(ScmDataStruct* ds, const IrInstr* emit) {
    const uint32_t slot = emit->subOp & 0xFFFF;
    return slot < RA_OUTPUT_SLOTS ? &ds->outputSlots.slots[slot][(emit->subOp >> 16) & 3] : nullptr;
}
constexpr uint8_t kSlotIntegerBits = 0x08;  // second flags: the output takes integer bits
constexpr uint8_t kSlotNotFloat = 0x04;

// The encoder takes a conversion's direction from its format words: a float
// conversion names the source and result formats (0 half, 1 full), a sign
// extension to full names its source format and is a signed operation.
void setConversionFormats(IrInstr* x, bool signedExtension) {
    if (x->opcode == EU_FNCVT) {
        x->opPos = 0;
        x->opFormat = dstHalf(x) ? 0 : 1;
        x->opFormat2 = dstHalf(x) ? 1 : 0;
    } else if (x->opcode == EU_SGX) {
        x->opFormat = 1;
        if (signedExtension) x->branchMark |= IR_SIGNED;
    }
}

uint32_t resourceFormat(ScmDataStruct* ds, const IrInstr* i) {
    const uint32_t slot = i->unitGroup & 0x3F;
    if (ds->requestAux) {
        const IrRangeEntry* r = irFindRangeEntry(ds, 0, 0, slot);
        return r ? r->returnType & 0xF : 0;
    }
    return slot < 32 ? ds->resourceTable[slot].kind & 0xF : 0;
}

// One value read at the other precision than it was made at.
struct Candidate {
    uint32_t* reg;       // the register field the reader names
    IrOperand* operand;  // null for the stored register of STT
    uint32_t slot;       // source position
    uint32_t count;      // components read
    bool half;           // the precision of the read
};

struct Conversions {
    ScmDataStruct* ds;
    uint32_t temps[7][2];  // by source position (3-5 paired, 6 stored data) and precision
    uint32_t emitTemps[256];
    bool inserted = false;

    uint32_t temp(uint32_t& t) {
        if (t == DF_NONE) t = 4 * irNewTempReg(ds);
        return t;
    }
};

// Whether the converted value is used as a float where it is read.
bool readsAsFloat(ScmDataStruct* ds, IrInstr* i, const Candidate& c) {
    if (!c.operand && resourceFormat(ds, i) != 3 && resourceFormat(ds, i) != 4) return true;
    if (isForwarded(i->dstType) && i->next) {
        IrInstr* next = i->next;
        if (!raIsEmit(next->opcode)) return dfCheckDefUses(ds, next, 0) != 0;
        const ScmSlotEntry* e = emitSlotEntry(ds, next);
        if (e && !(e->flags2 & kSlotIntegerBits)) return !(e->flags2 & kSlotNotFloat);
    }
    if (i->opcode == EU_PM_WR && c.operand && c.slot == 0) return !(i->constFlags & 0x04);
    return dfCheckDefUses(ds, i, 0) != 0;
}

uint32_t conversionOpcode(ScmDataStruct* ds, IrInstr* i, const Candidate& c, uint32_t component) {
    bool toFloat;
    if (readsAsFloat(ds, i, c)) {
        toFloat = true;
        if (dfIsSampler(i->opcode)) {
            // A coordinate made from integer bits stays integer.
            const uint32_t d = dfLookupRegClass0(ds, component, i, 1);
            const IrInstr* x = d != DF_NONE ? dfDef(ds, d)->instr : DF_NO_INSTR;
            if (x != DF_NO_INSTR && (x->opcode == EU_FPTFX || x->opcode == EU_FPTFXCC ||
                                     (x->opcode == EU_MOV && x->src[0].opType == IR_REG_PREDEFINED &&
                                      (x->src[0].reg == 1 || x->src[0].reg == 2))))
                toFloat = false;
        }
    } else {
        toFloat = floatSource(ds, i);
    }
    if (toFloat) return EU_FNCVT;
    return c.half ? EU_MOV : EU_SGX;
}

// The precision the candidate was made at, when it differs from the read.
bool madeAtOtherPrecision(ScmDataStruct* ds, IrInstr* i, const Candidate& c) {
    const uint32_t d = dfLookupRegClass0(ds, *c.reg, i, 1);
    if (d != DF_NONE && dfDef(ds, d)->instr != DF_NO_INSTR) return dstHalf(dfDef(ds, d)->instr) != c.half;
    if (d != DF_NONE) return false;
    const IrInstr* p = i->prev;
    return p && (p->opcode & 4) && p->dstType == IR_REG_GENERAL && p->dstReg == *c.reg && dstHalf(p) != c.half;
}

// A group whose first member writes a component the candidate reads at the
// other precision is split, so the conversion can sit between the two.
void splitOverlappingPair(IrInstr* i, const Candidate& c) {
    IrInstr* p = i->prev;
    if (!pairedWith(p, i) || isForwarded(p->dstType) || dstHalf(p) == c.half) return;
    const uint32_t written = (p->repeat < irWriteMaskCode(p) ? p->repeat : irWriteMaskCode(p)) + 1;
    bool overlap = false;
    for (uint32_t a = 0; a < written && !overlap; ++a)
        for (uint32_t b = 0; b < c.count && !overlap; ++b) overlap = raStep(p->dstReg, a) == raStep(*c.reg, b);
    if (!overlap) return;
    p->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    p->groupFlags2 &= uint8_t(~IR_GROUP2_SEPARATE_PAIR);
    p->partner = nullptr;
}

int32_t newConversion(Conversions& cv, IrInstr* i, IrInstr** out) {
    IrInstr* at = i;
    if (scmFailed(irInsertInstrInBlock(&at, cv.ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
    IrInstr* x = at;
    for (uint32_t g = 0; g < 4; ++g) x->pred[g] = i->pred[g];
    if (dfIsGuarded(i) && scmFailed(raAddGuardRead(cv.ds, i, x))) return SCM_E_OUTOFMEMORY;
    x->dstType = IR_REG_GENERAL;
    for (uint32_t j = 1; j < 3; ++j) {
        x->src[j] = IrOperand{};
        x->src[j].opType = IR_REG_VOID;
        x->src[j].indexReg = IR_NO_INDEX;
    }
    *out = x;
    cv.inserted = true;
    return SCM_OK;
}

void setExtent(IrInstr* x, uint32_t count) {
    x->repeat = count - 1;
    x->dstFlags = uint8_t((x->dstFlags & ~0x18) | ((x->repeat > 3 ? 3 : x->repeat) << 3));
}

// The read of an EMIT form stays on its register: the web it reads is made
// in a temporary instead, and one conversion writes the register.
// Returns the register the web now lives in: `t`, or the temporary an
// earlier EMIT of the same value moved it to.
uint32_t renameEmitWeb(ScmDataStruct* ds, IrInstr* emit, const Candidate& c, uint32_t t) {
    const uint32_t reg = *c.reg;
    const uint32_t d0 = dfLookupRegClass0(ds, reg, emit, 1);
    if (d0 == DF_NONE) return t;
    const IrInstr* maker = dfDef(ds, d0)->instr;
    if (maker != DF_NO_INSTR && maker->dstType == IR_REG_GENERAL && (maker->dstReg >> 2) != (reg >> 2))
        return maker->dstReg & ~3u;
    const uint32_t web = dfDef(ds, d0)->web;
    for (uint32_t d = web != DF_NONE ? dfWebAt(ds, web)->firstDef : d0; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        const DfDefinition* def = dfDef(ds, d);
        if (def->instr != DF_NO_INSTR && def->instr->dstType == IR_REG_GENERAL &&
            (def->instr->dstReg >> 2) == (reg >> 2))
            def->instr->dstReg = t + (def->instr->dstReg & 3);
        for (uint32_t u = def->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const DfUse* use = dfUseAt(ds, u);
            if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR || use->slot >= 3 ||
                raIsEmit(use->instr->opcode))
                continue;
            IrOperand& o = use->instr->src[use->slot];
            if (o.opType == IR_REG_GENERAL && (o.reg >> 2) == (reg >> 2)) o.reg = t + (o.reg & 3);
        }
        if (web == DF_NONE) break;
    }
    return t;
}

int32_t convert(Conversions& cv, IrInstr* i, const Candidate& c) {
    ScmDataStruct* ds = cv.ds;
    splitOverlappingPair(i, c);
    const bool emit = raIsEmit(i->opcode) && c.operand;
    const bool sample = dfIsSampler(i->opcode) && c.operand;
    const uint32_t position = c.slot + (raPaired(i->prev) ? 3 : 0);
    const uint32_t t =
        cv.temp(emit ? cv.emitTemps[i->subOp & 0xFF] : cv.temps[c.operand ? position : 6][c.half ? 1 : 0]);
    const uint32_t reg = *c.reg;
    const bool keepSign = !(emit && emitSlotEntry(ds, i) && (emitSlotEntry(ds, i)->flags2 & kSlotIntegerBits));
    const uint32_t conversions = sample ? c.count : 1;
    // The kinds are chosen before anything is renamed: they read the
    // definitions that reach the candidate.
    uint32_t opcodes[16];
    for (uint32_t j = 0; j < conversions && j < 16; ++j) opcodes[j] = conversionOpcode(ds, i, c, raStep(reg, j));
    const uint32_t from = emit ? renameEmitWeb(ds, i, c, t) : t;
    for (uint32_t j = 0; j < conversions && j < 16; ++j) {
        IrInstr* x = nullptr;
        if (scmFailed(newConversion(cv, i, &x))) return SCM_E_OUTOFMEMORY;
        x->opcode = opcodes[j];
        if (c.operand) x->src[0] = *c.operand;
        x->src[0].opType = IR_REG_GENERAL;
        x->src[0].mods = 0;  // the reader keeps its negation and absolute value
        if (sample) {
            // One conversion per coordinate component, into the same place
            // of the temporary.
            x->src[0].reg = raStep(reg, j);
            x->src[0].elemFlags = uint8_t(x->src[0].elemFlags & ~0x3C);
            x->dstReg = raStep(t + (reg & 3), j);
            setExtent(x, 1);
        } else if (emit) {
            x->src[0].reg = from + (reg & 3);
            x->dstReg = reg;
            setExtent(x, c.count);
        } else {
            x->src[0].reg = reg;
            x->src[0].elemFlags = uint8_t((x->src[0].elemFlags & ~0x3C) | ((c.count - 1) & 0xF) << 2);
            x->dstReg = t;
            setExtent(x, c.count);
        }
        setDstHalf(x, c.half);
        setSrcHalf(x->src[0], !c.half);
        setConversionFormats(x, keepSign);
    }
    if (sample)
        *c.reg = t + (reg & 3);
    else if (!emit)
        *c.reg = t;
    return SCM_OK;
}

int32_t rebuildChains(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    return dfBuildChains(ds);
}

// Conversions before one instruction: its sources (EMIT forms or the rest,
// as asked) and the register STT stores.
int32_t convertReads(Conversions& cv, IrInstr* i, bool emits) {
    ScmDataStruct* ds = cv.ds;
    if (raIsEmit(i->opcode) != emits) return SCM_OK;
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        IrOperand& o = i->src[k];
        if (o.opType != IR_REG_GENERAL) continue;
        const Candidate c{&o.reg, &o, k, irOperandCount(o), srcHalf(i, k)};
        if (madeAtOtherPrecision(ds, i, c) && scmFailed(convert(cv, i, c))) return SCM_E_OUTOFMEMORY;
    }
    if (i->opcode == EU_STT && i->dstType == IR_REG_GENERAL) {
        const Candidate c{&i->dstReg, nullptr, 3, irWriteMaskCode(i) + 1, dstHalf(i)};
        if (madeAtOtherPrecision(ds, i, c) && scmFailed(convert(cv, i, c))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

// A value read at the other precision than it was made gets a conversion
// into a pass temporary just before the reader. The reads of EMIT forms go
// first: they move whole webs to temporaries, which every other reader and
// its conversion must then find in the tables.
int32_t insertPrecisionConversions(ScmDataStruct* ds) {
    Conversions cv{ds, {}, {}};
    for (auto& t : cv.temps) t[0] = t[1] = DF_NONE;
    for (uint32_t& t : cv.emitTemps) t = DF_NONE;
    for (bool emits : {true, false}) {
        cv.inserted = false;
        for (IrInstr* i = firstInstr(ds); i; i = i->next)
            if (scmFailed(convertReads(cv, i, emits))) return SCM_E_OUTOFMEMORY;
        if (cv.inserted) {
            const int32_t s = rebuildChains(ds);
            if (scmFailed(s)) return s;
        }
    }
    return SCM_OK;
}

// The first use of a definition: the use record with the lowest index.
const DfUse* firstUseOf(ScmDataStruct* ds, uint32_t d) {
    uint32_t best = DF_NONE;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
        if (u < best) best = u;
    return best == DF_NONE ? nullptr : dfUseAt(ds, best);
}

bool inRangeOf(uint32_t v, uint32_t a, uint32_t b) { return v >= a && v <= b; }

// The return format of the texture a sample reads.
uint32_t textureReturnFormat(ScmDataStruct* ds, const IrInstr* sample) {
    const uint32_t slot = (sample->samplerSlotWord >> 4) & 0xFF;
    if (ds->requestAux) {
        const IrRangeEntry* r = irFindRangeEntry(ds, 0, sample->sampleHeaps & 7, slot);
        return r ? r->returnType : 0;
    }
    return slot < SCM_LOW_RESOURCE_SLOTS ? ds->textureFormats[slot] : 0;
}

// Whether a move feeding a sample parameter converts as a float: integer
// textures take integer coordinates, offsets and loaded texel positions
// are integers.
bool sampleReadsFloat(ScmDataStruct* ds, const IrInstr* s, const DfUse* u) {
    const uint32_t at = 4 * u->slot + u->component;
    const uint32_t n = irSampleCoordCount(s);
    const uint32_t op = s->opcode;
    const bool compare = op == EU_SAMPLE_C || op == EU_SAMPLE_C_LZ || op == EU_SAMPLE_C_B || op == EU_SAMPLE_C_L ||
                         (s->opModeFlags & 0x10);
    const uint32_t n1 = compare && n ? n - 1 : n;
    const uint32_t v = textureReturnFormat(ds, s);
    const bool integerTexture = inRangeOf(v, 7, 10);
    if (integerTexture && at == n) return false;
    const uint32_t m = integerTexture && n1 ? n1 - 1 : n1;
    if ((op == EU_SAMP_GTH_SPO || (s->opModeFlags & 0x20)) && at == m) return false;
    if (op != EU_SAMP_LD && op != EU_SAMP_LD_LZ && op != EU_SAMP_LD2DMS) return true;
    return op == EU_SAMP_LD && !(v <= 1 || v == 12 || v == 13 || integerTexture) && at == n;
}

// Whether a move between precisions converts a float (else it moves or
// sign-extends bits).
bool moveOfFloat(ScmDataStruct* ds, IrInstr* i) {
    if (i->opcode == EU_FMOV || (i->src[0].opType == IR_REG_PREDEFINED && i->src[0].reg >= 3 && i->src[0].reg <= 9))
        return true;
    const uint32_t d = dfFindDef(ds, i->dstReg, i);
    const DfUse* u = d != DF_NONE && i->dstType == IR_REG_GENERAL ? firstUseOf(ds, d) : nullptr;
    const bool usable = u && u->instr != DF_END_OF_PROGRAM && u->instr != DF_NO_INSTR;
    if (!usable) {
        if (!isForwarded(i->dstType) || !i->next) return floatSource(ds, i);
        if (raIsEmit(i->next->opcode)) {
            const ScmSlotEntry* e = emitSlotEntry(ds, i);
            if (!e || (e->flags2 & kSlotIntegerBits)) return false;
            return !(e->flags2 & kSlotNotFloat);
        }
        return dfCheckDefUses(ds, i->next, 0) != 0 || floatSource(ds, i);
    }
    if (dfIsSampler(u->instr->opcode)) return sampleReadsFloat(ds, u->instr, u);
    return dfCheckDefUses(ds, u->instr, 0) != 0 || floatSource(ds, i);
}

// Moves between precisions become conversions: float values convert, other
// bits are moved (to half) or sign-extended (to full).
void convertMoves(ScmDataStruct* ds) {
    for (IrInstr* i = firstInstr(ds); i; i = i->next) {
        if (i->opcode == EU_MOVIMM && dstHalf(i) && i->src[0].reg != 0) {
            // A float immediate written to a half register takes its half bits.
            const uint32_t d = dfFindDef(ds, i->dstReg, i);
            const DfUse* u = d != DF_NONE ? firstUseOf(ds, d) : nullptr;
            if (u && u->instr != DF_END_OF_PROGRAM && u->instr != DF_NO_INSTR &&
                dfCheckDefUses(ds, u->instr, u->component))
                i->src[0].reg = irFloatToHalf(i->src[0].reg);
            continue;
        }
        if ((i->opcode != EU_MOV && i->opcode != EU_FMOV) || dstHalf(i) == srcHalf(i, 0)) continue;
        if (moveOfFloat(ds, i))
            i->opcode = EU_FNCVT;
        else if (!dstHalf(i))
            i->opcode = EU_SGX;
        setConversionFormats(i, true);
    }
}

}  // namespace

void raLegalisePrecision(ScmDataStruct* ds) {
    if (!ds->program || !raHasHalfPrecision(ds)) return;
    dfSelectRegClassTables(ds, DF_CLASS_GENERAL);
    unifySharedRegisters(ds);
    inferWebPrecision(ds);
    unifyInstrPrecision(ds);
    unifySharedRegisters(ds);
    if (scmFailed(insertPrecisionConversions(ds))) ds->program->lowerOutOfMemory = 1;
    convertMoves(ds);
}
