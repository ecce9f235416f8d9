// Precision before general allocation: half-precision values are packed two
// to a register, so every value must have one precision wherever it is
// defined and read. A program with any half operand switches the shader to
// half mode (a smaller register budget); operands the hardware only takes
// at full precision lose their half mark; instructions that cannot mix
// precisions are made uniform; webs agree on one precision; and a read at
// the other precision gets a conversion just before it.
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_instr.h"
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
bool inRange(uint32_t op, uint32_t first, uint32_t last) { return op >= first && op <= last; }
bool isDoubleArith(uint32_t op) {
    return op == EU_DADD || op == EU_DMUL || op == EU_DCLAMP || op == EU_DMAX || op == EU_DMIN || op == EU_DCMP;
}
bool isFloatArithPair(uint32_t op) {
    return op == EU_FADD || op == EU_FMUL || op == EU_FMAC || op == EU_FCLAMP || op == EU_FMAX || op == EU_FMIN ||
           op == EU_FCMP;
}

IrInstr* firstInstr(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    return p->funcCount ? p->functions[0].firstIr : nullptr;
}

struct Forced {
    bool dst = false;
    bool src[3] = {};
};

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
        for (uint32_t k = 0; k < raSourceCount(op) && k < 2; ++k)
            if (i->src[k].opType != IR_REG_VOID) add(srcHalf(i, k));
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
    if ((op & 0xFF7FFFFFu) == EU_LDU || (op & 0xFF7FFFFFu) == EU_STU) {
        f.src[0] = true;
        // Wide addresses are marked by the encoder flags, which are not kept
        // yet: the second source stays as it is.
    }
    if (op == EU_PM_RD || op == EU_PM_WR || op == EU_GM_LD || op == EU_GM_ST || op == EU_GM_FLUSH || op == EU_GM_REDU)
        f.src[0] = true;
    if (op == EU_REDUU || op == EU_REDUT || op == EU_SM_REDU) f.dst = f.src[0] = f.src[1] = true;
    if (op == EU_DFMA) f.dst = f.src[0] = f.src[2] = true;
    if (isDoubleArith(op)) f.dst = f.src[0] = f.src[1] = true;
    if (op == EU_DROUND || op == EU_DPTFP || op == EU_FPTDP || op == EU_DPTFX || op == EU_FXTDP)
        f.dst = f.src[0] = true;
    if (op == EU_DFREXP) f.src[0] = true;
    if (op == EU_IMAC) f.dst = true;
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

bool pairedWith(const IrInstr* p, const IrInstr* i) {
    return p && (p->groupFlags & IR_GROUP_PAIRED) && p->partner == i;
}
bool hasSourceKind(const IrInstr* i, uint32_t kind) {
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k)
        if (i->src[k].opType == kind) return true;
    return false;
}

// Ends the group of p and i: i's forwarded reads name p's result instead.
void breakPair(ScmDataStruct* ds, IrInstr* p, IrInstr* i, uint32_t* passTemp) {
    p->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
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
        const bool oneHalfKind = (raInstrKind(p) == 0) != (raInstrKind(i) == 0);
        const bool marksDiffer =
            !hasSourceKind(i, IR_REG_INT_FORWARD) && p->dstType != IR_REG_FORWARD && dstHalf(p) != dstHalf(i);
        if (changed || oneHalfKind || marksDiffer) breakPair(ds, p, i, &passTemp);
    }
}

bool halfArithmetic(uint32_t op) {
    return inRange(op >> 24, EU_FMAD >> 24, EU_DFMA >> 24) || op == EU_FADD || op == EU_FMUL || op == EU_FMAC ||
           op == EU_DADD || op == EU_DMUL || inRange(op >> 24, EU_IMUL >> 24, EU_IADD >> 24) ||
           inRange(op >> 24, EU_SHL >> 24, EU_XOR >> 24) || op == EU_FRC || op == EU_FMOV ||
           inRange(op >> 24, EU_IMULI >> 24, EU_IADDI >> 24) || inRange(op >> 24, EU_SHLI >> 24, EU_XORI >> 24);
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
            if (use->slot < 3) setSrcHalf(use->instr->src[use->slot], true);
            if (use->instr->opcode == EU_MOV) setDstHalf(use->instr, true);
        }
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
        if (!several || !some) continue;
        if (!all)
            for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
                if (dfDef(ds, d)->instr != DF_NO_INSTR) setDstHalf(dfDef(ds, d)->instr, true);
        // Every read takes the precision of the definition it reads, unless
        // the hardware forces it full.
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
                const DfUse* use = dfUseAt(ds, u);
                if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR || use->slot >= 3) continue;
                bool fd = false, fs[3] = {};
                raForcedFullOperands(ds, use->instr, &fd, fs);
                if (!fs[use->slot]) setSrcHalf(use->instr->src[use->slot], true);
            }
    }
}

// The encoder takes a conversion's direction from its format words: a float
// conversion names the source and result formats (0 half, 1 full), a sign
// extension to full names its source format.
void setConversionFormats(IrInstr* x) {
    if (x->opcode == EU_FNCVT) {
        x->opPos = 0;
        x->opFormat = dstHalf(x) ? 0 : 1;
        x->opFormat2 = dstHalf(x) ? 1 : 0;
    } else if (x->opcode == EU_SGX) {
        x->opFormat = 1;
    }
}

// A value read at the other precision than it was made gets a conversion
// into a pass temporary just before the reader.
int32_t insertPrecisionConversions(ScmDataStruct* ds) {
    uint32_t temps[6][2];
    for (auto& t : temps) t[0] = t[1] = DF_NONE;
    bool inserted = false;
    for (IrInstr* i = firstInstr(ds); i; i = i->next) {
        for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
            IrOperand& o = i->src[k];
            if (o.opType != IR_REG_GENERAL) continue;
            const uint32_t d = dfLookupRegClass0(ds, o.reg, i, 1);
            if (d == DF_NONE || dfDef(ds, d)->instr == DF_NO_INSTR) continue;
            const bool made = dstHalf(dfDef(ds, d)->instr);
            const bool read = srcHalf(i, k);
            if (made == read) continue;
            const uint32_t position = k + (raPaired(i->prev) ? 3 : 0);
            uint32_t& t = temps[position][read ? 1 : 0];
            if (t == DF_NONE) t = 4 * irNewTempReg(ds);
            IrInstr* at = i;
            if (scmFailed(irInsertInstrInBlock(&at, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
            IrInstr* x = at;
            const bool isFloat = dfCheckDefUses(ds, i, 0) != 0;
            x->opcode = isFloat ? EU_FNCVT : read ? EU_MOV : EU_SGX;
            setConversionFormats(x);
            x->dstType = IR_REG_GENERAL;
            x->dstReg = t;
            x->repeat = irOperandCount(o) - 1;
            x->dstFlags = uint8_t((x->dstFlags & ~0x18) | ((x->repeat > 3 ? 3 : x->repeat) << 3));
            setDstHalf(x, read);
            x->src[0] = o;
            setSrcHalf(x->src[0], made);
            for (uint32_t j = 1; j < 3; ++j) {
                x->src[j] = IrOperand{};
                x->src[j].opType = IR_REG_VOID;
                x->src[j].indexReg = IR_NO_INDEX;
            }
            for (uint32_t g = 0; g < 4; ++g) x->pred[g] = i->pred[g];
            o.reg = t;
            inserted = true;
        }
    }
    if (!inserted) return SCM_OK;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfResetChains(ds);
    return dfBuildChains(ds);
}

bool floatProducer(const IrInstr* d) {
    const uint32_t op = d->opcode;
    if (isFloatArithPair(op) || op == EU_FRC || op == EU_FMOV || op == EU_ROUND || op == EU_FNCVT || op == EU_FREXP ||
        op == EU_FPTDP || op == EU_FXTFP || inRange(op >> 24, EU_RCP >> 24, EU_COS >> 24) || op == EU_FMAD ||
        op == EU_FMADC || op == EU_FMA)
        return true;
    if (dfIsSampler(op))
        return op != EU_SAMP_LD && op != EU_SAMP_LD_LZ && op != EU_SAMP_LD2DMS && op != EU_SAMP_GTH_SPO;
    return op == EU_MOV && d->src[0].opType == IR_REG_PREDEFINED && d->src[0].reg >= 3 && d->src[0].reg <= 9;
}

// Moves between precisions become conversions: float values convert, other
// bits are moved (to half) or sign-extended (to full).
void convertMoves(ScmDataStruct* ds) {
    for (IrInstr* i = firstInstr(ds); i; i = i->next) {
        if (i->opcode == EU_MOVIMM && dstHalf(i) && i->src[0].reg != 0) {
            // A float immediate written to a half register takes its half bits.
            const IrInstr* reader = dfFirstUseInstr(ds, i);
            if (reader && reader != DF_END_OF_PROGRAM && reader != DF_NO_INSTR && dfCheckDefUses(ds, reader, 0))
                i->src[0].reg = irFloatToHalf(i->src[0].reg);
            continue;
        }
        if ((i->opcode != EU_MOV && i->opcode != EU_FMOV) || dstHalf(i) == srcHalf(i, 0)) continue;
        bool isFloat =
            i->opcode == EU_FMOV || (i->src[0].opType == IR_REG_PREDEFINED && i->src[0].reg >= 3 && i->src[0].reg <= 9);
        if (!isFloat && i->src[0].opType == IR_REG_GENERAL)
            for (uint32_t j = 0; j < irOperandCount(i->src[0]) && !isFloat; ++j) {
                const uint32_t d = dfLookupReg(ds, raStep(i->src[0].reg, j), i, 1);
                isFloat = d != DF_NONE && dfDef(ds, d)->instr != DF_NO_INSTR && floatProducer(dfDef(ds, d)->instr);
            }
        if (isFloat)
            i->opcode = EU_FNCVT;
        else if (!dstHalf(i))
            i->opcode = EU_SGX;
        setConversionFormats(i);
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
