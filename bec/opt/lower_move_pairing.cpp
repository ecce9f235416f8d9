// Move pairing after allocation: a MOV, MOVIMM or CLD that follows an
// instruction joins it in one issue group as MOVC or MOVCIMM when the ports
// of the pair and its registers allow it. Finalisation offers every kept
// instruction in program order, so chains pair greedily from the front.
#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint8_t kLinkValid = 0x01;  // groupFlags2
constexpr uint8_t kNoPairing = 0x04;  // flagsA[2]

// Values of the special sources 0-9 and whether each is a float.
struct SpecialValue {
    uint32_t bits;
    bool isFloat;
};
constexpr SpecialValue kSpecialValues[10] = {
    {0x00000000, false}, {0x00000001, false}, {0xFFFFFFFF, false}, {0x3F800000, true}, {0x40000000, true},
    {0x40800000, true},  {0x41000000, true},  {0x3F000000, true},  {0x3E800000, true}, {0x3E000000, true},
};

bool isHeadCandidate(uint32_t op) {
    switch (op) {
    case EU_FMAD:
    case EU_FMADC:
    case EU_FMA:
    case EU_SEL:
    case EU_FADD:
    case EU_FMUL:
    case EU_FMAC:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_IMUL24:
    case EU_IMAC24:
    case EU_IADDC:
    case EU_IADD:
    case EU_ICLAMP:
    case EU_IMAX:
    case EU_IMIN:
    case EU_ICMP:
    case EU_SHL:
    case EU_SHR:
    case EU_NOR:
    case EU_AND:
    case EU_OR:
    case EU_XOR:
    case EU_LPCMP:
    case EU_CBSR:
    case EU_PACK:
    case EU_DLDEXP:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FNCVT:
    case EU_FPTFX:
    case EU_FXTFP:
    case EU_FPTFXCC:
    case EU_SGX:
    case EU_IMUL24I:
    case EU_IADDCI:
    case EU_IADDI:
    case EU_ICLAMPI:
    case EU_IMAXI:
    case EU_IMINI:
    case EU_ICMPI:
    case EU_SHLI:
    case EU_SHRI:
    case EU_NORI:
    case EU_ANDI:
    case EU_ORI:
    case EU_XORI:
    case EU_LPCMPI:
    case EU_DEALI:
    case EU_REPL:
    case EU_MOV:
    case EU_BFMSK_OI:
    case EU_BFMSK_WI:
    case EU_BFMSK_OWI:
    case EU_MOVIMM:
    case EU_ENUM: return true;
    default: return euInRange(op, EU_B, EU_IFALLI);
    }
}

bool clampOrCompare(uint32_t op) {
    return euInRange(op, EU_FCLAMP, EU_FCMP) || euInRange(op, EU_DCLAMP, EU_DCMP) ||
           euInRange(op, EU_ICLAMP, EU_ICMP) || euInRange(op, EU_ICLAMPI, EU_ICMPI);
}

bool writesPredicate(const IrInstr* i) { return i->dstType == IR_REG_PREDICATE || i->dstType == IR_REG_HW_PREDICATE; }
bool writesGeneral(const IrInstr* i) { return i->dstType == IR_REG_GENERAL || i->dstType == IR_REG_HW_GENERAL; }
bool relativeType(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == 35 || t == IR_REG_BANK_CONST_RELATIVE || t == IR_REG_RELATIVE ||
           t == IR_REG_CONST_RELATIVE;
}
uint32_t halfBit(const IrInstr* i) { return (i->dstFlags & IR_DST_HALF) ? 1 : 0; }
// Full-precision instructions allocate whole registers, half ones halves.
uint32_t allocationKind(const IrInstr* i) { return halfBit(i) ? 0 : 1; }

EuPhysReg physOf(ScmDataStruct* ds, uint32_t type, uint32_t reg, const IrInstr* at, uint32_t asUse) {
    IrOperand o{};
    o.opType = type;
    o.reg = reg;
    EuPhysReg p{~0u, ~0u, 0, 0};
    if (!raPhysicalRegister(ds, &o, at, asUse, &p)) p.number = p.bank = ~0u;
    return p;
}

bool sameFile(uint32_t a, uint32_t b) {
    auto file = [](uint32_t t) {
        if (t == IR_REG_GENERAL || t == IR_REG_HW_GENERAL) return 0;
        if (t == IR_REG_PREDICATE || t == IR_REG_HW_PREDICATE) return 1;
        return 2;
    };
    return file(a) == file(b) && file(a) != 2;
}

// Whether the written components of one overlap a range read or written.
bool overlaps(uint32_t a, uint32_t aCount, uint32_t b, uint32_t bCount) { return a < b + bCount && b < a + aCount; }

struct Ports {
    uint32_t reg = 0, constant = 0;
    bool forbidden = false;
};

bool isPortSourceOne(uint32_t op) {
    return op == EU_SEL || euInRange(op, EU_NOR, EU_XOR) || euInRange(op, EU_NORI, EU_XORI) ||
           euInRange(op, EU_CBSR, EU_BFIMSK) || euInRange(op, EU_BFREV, EU_BFMSK_OWI);
}

void countPort(Ports& p, const IrOperand& o, bool general, bool sourceOne, uint32_t op) {
    const uint32_t t = o.opType;
    if (t == IR_REG_INT_FORWARD || (general && relativeType(t))) {
        p.forbidden = true;
        return;
    }
    if (sourceOne && isPortSourceOne(op) && lowerIsPortOperandType(t)) {
        p.forbidden = true;
        return;
    }
    if (t == IR_REG_BANK_CONST || t == IR_REG_BANK_CONST_RELATIVE || t == IR_REG_CONST || t == IR_REG_CONST_RELATIVE)
        ++p.constant;
    else if (t == IR_REG_GENERAL || t == IR_REG_HW_GENERAL || t == IR_REG_GENERAL_INDEXED || t == 35 ||
             t == IR_REG_RELATIVE)
        ++p.reg;
}

bool portsAllow(const IrInstr* first, const IrInstr* partner, bool general) {
    Ports p;
    const uint32_t op = first->opcode;
    if (irIsRegOperandOpcode(op)) countPort(p, first->src[0], general, false, op);
    if (irIsAluOpcode(op)) countPort(p, first->src[1], general, true, op);
    if (op == EU_SEL || op == EU_BFE || euIsThreeSourceFma(op)) countPort(p, first->src[2], general, false, op);
    if (partner->opcode != EU_CLD) countPort(p, partner->src[0], general, false, partner->opcode);
    return !p.forbidden && p.reg <= 3 && p.constant <= 1;
}

bool predicatesAgree(const IrInstr* a, const IrInstr* b) {
    const IrPredSlot& x = a->pred[IR_RESOLVED_PRED];
    const IrPredSlot& y = b->pred[IR_RESOLVED_PRED];
    if (!x.enabled) return !y.enabled;
    return y.enabled == x.enabled && y.negated == x.negated && y.reg == x.reg;
}

bool compatible(ScmDataStruct* ds, IrInstr* first, IrInstr* partner) {
    if ((allocationKind(first) != 0) != (allocationKind(partner) != 0) || halfBit(first) != halfBit(partner))
        return false;
    const uint32_t op = first->opcode;
    if ((op == EU_FMADC || op == EU_FMAC || op == EU_IMAC || op == EU_IMAC24) && partner->repeat) return false;
    if (clampOrCompare(op) && partner->opcode == EU_MOV && !writesPredicate(first)) return false;
    if (lowerPairConflict(ds, first, partner)) return false;
    if (relativeType(first->dstType)) return false;
    if (!predicatesAgree(first, partner)) return false;
    const uint32_t t = partner->src[0].opType;
    return !(relativeType(t) || t == IR_REG_INT_FORWARD);
}

// The register the partner's last written component lands in is read by the
// instruction after the pair: the pair would hide the value from it.
bool nextReaderRefuses(ScmDataStruct* ds, const IrInstr* first, const IrInstr* partner) {
    const IrInstr* n = partner->next;
    if (!n || euIsSampleOpcode(n->opcode) || irIsMemoryOpcode(n->opcode) || n->opcode == EU_PM_WR ||
        n->opcode == EU_GM_ST || first->repeat != partner->repeat)
        return false;
    const uint32_t last = physOf(ds, partner->dstType, partner->dstReg, partner, 0).number + partner->repeat;
    for (uint32_t s = 0; s < irSourceCount(n->opcode); ++s) {
        const IrOperand& o = n->src[s];
        if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_HW_GENERAL) continue;
        const uint32_t r = physOf(ds, o.opType, o.reg, n, 1).number;
        if (overlaps(r, n->repeat + 1, last, 1)) return true;
    }
    return false;
}

void makeSpecialImmediate(ScmDataStruct*, IrInstr* first) {
    const uint32_t r = first->src[0].reg;
    uint32_t v = r <= 9 ? kSpecialValues[r].bits : 0;
    if (halfBit(first) && r <= 9 && kSpecialValues[r].bits && kSpecialValues[r].isFloat) v = irFloatToHalf(v);
    first->opcode = EU_MOVIMM;
    first->src[0] = IrOperand{};
    first->src[0].opType = IR_REG_IMMEDIATE;
    first->src[0].reg = v;
    first->src[0].indexReg = IR_NO_INDEX;
}

void setSpecial(IrOperand& o, uint32_t reg) {
    o = IrOperand{};
    o.opType = IR_REG_PREDEFINED;
    o.reg = reg;
    o.indexReg = IR_NO_INDEX;
}

// The rewrite into paired forms; false when the pair is not made after all.
bool rewrite(ScmDataStruct* ds, IrInstr* first, IrInstr* partner) {
    if (first->opcode != EU_MOV) {
        if (writesGeneral(partner)) {
            if (partner->opcode == EU_MOV) {
                partner->opcode = EU_MOVC;
            } else if (partner->opcode == EU_MOVIMM) {
                partner->opcode = EU_MOVCIMM;
                if (halfBit(partner) && partner->src[0].reg) {
                    const uint32_t d = dfFindDef(ds, partner->dstReg, partner);
                    const DfDefinition* def = d == DF_NONE ? nullptr : dfDef(ds, d);
                    if (def && def->firstUse != DF_NONE) {
                        const DfUse* u = dfUseAt(ds, def->firstUse);
                        if (u->instr && u->instr != DF_END_OF_PROGRAM && dfCheckDefUses(ds, u->instr, u->component))
                            partner->src[0].reg = irFloatToHalf(partner->src[0].reg);
                    }
                }
            }
        } else if (!(partner->opcode == EU_MOV && clampOrCompare(first->opcode))) {
            return false;
        }
        first->groupFlags |= IR_GROUP_COMBINE_NEXT;
        return true;
    }
    if (partner->opcode != EU_MOV) return false;
    if (first->src[0].opType == IR_REG_PREDEFINED && first->src[0].reg != 2) {
        makeSpecialImmediate(ds, first);
        first->groupFlags |= IR_GROUP_COMBINE_NEXT;
        if (!writesPredicate(first) && !writesPredicate(partner)) partner->opcode = EU_MOVC;
        return true;
    }
    if (!writesPredicate(first)) return false;
    // The partner becomes a SEL, which reads its source 0 without a sign: a
    // move of a predicate's complement would copy the predicate itself.
    if (partner->src[0].mods) return false;
    const IrOperand old = first->src[0];
    first->opcode = EU_AND;
    setSpecial(first->src[1], 2);
    first->subOp = 0;
    first->groupFlags |= IR_GROUP_COMBINE_NEXT;
    partner->opcode = EU_SEL;
    setSpecial(partner->src[1], 0);
    partner->src[2] = IrOperand{};
    partner->src[2].opType = IR_REG_HW_PREDICATE;
    partner->src[2].indexReg = IR_NO_INDEX;
    if (lowerIsPortOperandType(old.opType) && lowerIsPortOperandType(partner->src[0].opType)) {
        first->src[1] = old;
        setSpecial(first->src[0], 2);
    }
    return true;
}

void breakPair(IrInstr* i) {
    i->groupFlags &= uint8_t(~IR_GROUP_PAIRED);
    i->groupFlags2 &= uint8_t(~kLinkValid);
    i->partner = nullptr;
}

}  // namespace

uint32_t lowerIsPortOperandType(uint32_t t) {
    switch (t) {
    case IR_REG_GENERAL:
    case IR_REG_GENERAL_INDEXED:
    case IR_REG_BANK_CONST:
    case IR_REG_BANK_CONST_RELATIVE:
    case IR_REG_HW_GENERAL:
    case IR_REG_RELATIVE:
    case IR_REG_CONST:
    case IR_REG_CONST_RELATIVE:
    case 35: return 1;
    default: return 0;
    }
}

uint32_t lowerPairConflict(ScmDataStruct* ds, const IrInstr* first, const IrInstr* partner) {
    const EuPhysReg fd = physOf(ds, first->dstType, first->dstReg, first, 0);
    const EuPhysReg pd = physOf(ds, partner->dstType, partner->dstReg, partner, 0);
    const uint32_t fn = first->repeat + 1, pn = partner->repeat + 1;
    if ((writesPredicate(first) && writesPredicate(partner)) || (writesGeneral(first) && writesGeneral(partner)))
        if (overlaps(fd.number, fn, pd.number, pn)) return 1;
    for (uint32_t s = 0; s < irSourceCount(partner->opcode); ++s) {
        const IrOperand& o = partner->src[s];
        if (!sameFile(o.opType, first->dstType)) continue;
        if (overlaps(physOf(ds, o.opType, o.reg, partner, 1).number, pn, fd.number, fn)) return 1;
    }
    const IrPredSlot& pp = partner->pred[IR_RESOLVED_PRED];
    if (writesPredicate(first) && pp.enabled) {
        const uint32_t r = physOf(ds, IR_REG_PREDICATE, pp.reg, partner, 1).number;
        if (overlaps(r, 1, fd.number, fn)) return 1;
    }
    if (writesGeneral(partner)) {
        for (uint32_t s = 0; s < irSourceCount(first->opcode); ++s) {
            const IrOperand& o = first->src[s];
            if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_HW_GENERAL) continue;
            const uint32_t r = physOf(ds, o.opType, o.reg, first, 1).number;
            if (!overlaps(r, fn, pd.number, pn)) continue;
            // The same component read and overwritten in one group is fine.
            if (r == pd.number && !(o.elemFlags & IR_NO_REPEAT)) continue;
            return 1;
        }
    }
    return 0;
}

int32_t lowerPairMoves(ScmDataStruct* ds, IrInstr* first) {
    dfSelectRegClass(ds, 0);
    if (!isHeadCandidate(first->opcode) || (first->flagsA[2] & kNoPairing)) return 0;
    IrInstr* partner = nullptr;
    bool throughLink = false;
    IrInstr* older = nullptr;
    if (first->groupFlags & IR_GROUP_PAIRED) {
        if (!(first->groupFlags2 & kLinkValid) || !first->partner) return 0;
        partner = first->partner;
        throughLink = true;
    } else {
        partner = first->next;
        if (!partner || partner->funcIndex != first->funcIndex || partner->blockIndex != first->blockIndex) return 0;
        IrInstr* before = first->prev;
        if (before && (before->groupFlags & IR_GROUP_PAIRED)) {
            if (!(before->groupFlags2 & kLinkValid)) return 0;
            older = before;
        }
    }
    const uint32_t pop = partner->opcode;
    if ((pop != EU_MOV && pop != EU_MOVIMM && pop != EU_CLD) ||
        (!throughLink && (partner->groupFlags & IR_GROUP_PAIRED)))
        return 0;
    if (partner->dstType == IR_REG_PREDICATE) {
        if (partner->repeat != first->repeat) return 0;
    } else if (!writesGeneral(partner) || partner->repeat > first->repeat) {
        return 0;
    }
    if (!compatible(ds, first, partner)) return 0;
    const bool general =
        (first->opcode != EU_MOV && writesGeneral(partner)) || (writesGeneral(first) && writesGeneral(partner));
    if (!portsAllow(first, partner, general)) return 0;
    if (general && (nextReaderRefuses(ds, first, partner) || halfBit(partner) != (allocationKind(first) == 0)))
        return 0;
    if (!rewrite(ds, first, partner)) return 0;
    if (throughLink) {
        first->groupFlags2 &= uint8_t(~kLinkValid);
        return 0;
    }
    first->groupFlags |= IR_GROUP_PAIRED;
    first->partner = partner;
    if (older) breakPair(older);
    return 0;
}
