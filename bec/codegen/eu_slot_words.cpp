// One IR instruction into its 64-bit slot word: the instruction's fields in
// the low-half layout of a code word, by format, plus the group bits in the
// top bits. On the way the encoder fills the group's extension word, the
// constant-patch records of moves the driver supplies, and the facts of the
// shader the driver needs (memory access, EMITMSK, texture slots).
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kConstBank = 2;

struct Enc {
    ScmDataStruct* ds;
    EuGroup* g;
    IrInstr* i;
    uint64_t w = 0;
    void set(uint32_t bit, uint32_t width, uint64_t v) { euSetField(w, bit, width, v); }
    uint64_t get(uint32_t bit, uint32_t width) const { return euField(w, bit, width); }
};

uint32_t neg(const IrOperand& s) { return s.mods & 1; }
uint32_t modDa(const IrOperand& s) { return (s.mods >> 1) & 1; }
bool isImm(const IrOperand& s) { return s.opType == IR_REG_IMMEDIATE; }

// The DA bit: with a repeat count it says that only component 0 is read.
uint32_t daOf(const IrInstr* i, const IrOperand& s) { return i->repeat ? (s.elemFlags >> 1) & 1 : modDa(s); }

// The physical source; constant registers above 255 keep bits 8-9 in the group.
EuPhysReg source(Enc& e, uint32_t k) {
    EuPhysReg p{};
    euSourceRegister(e.ds, e.i, k, e.i->opcode, &p);
    if (p.bank == kConstBank && p.number > 255)
        e.g->flags = uint16_t((e.g->flags & ~EU_GROUP_CONST_BANK) | ((p.number >> 8) & 3));
    return p;
}

// SRC0, DA0, S0HP, S0S at bits 0-11.
void source0(Enc& e) {
    const EuPhysReg p = source(e, 0);
    e.set(0, 8, p.number & 0xFF);
    e.set(8, 1, daOf(e.i, e.i->src[0]));
    e.set(9, 1, p.half);
    e.set(10, 2, p.bank);
}

void destination(Enc& e, bool withBank = true) {
    EuPhysReg p{};
    euDestRegister(e.ds, e.i, e.i->opcode, &p);
    e.set(40, 8, p.number & 0xFF);
    if (p.half)
        e.set(48, 1, 1);
    else if ((e.i->opcode >> 2) & 1)
        e.set(48, 1, e.i->dstFlags2 & 1);
    if (withBank) e.set(49, 1, p.bank & 1);
}

void majorCode(Enc& e, uint32_t op) { e.set(32, 8, op >> 24); }
void repeatCount(Enc& e) { e.set(50, 2, e.i->repeat); }
uint32_t saturate(const IrInstr* i) { return i->dstResultMod & 1; }
uint32_t unsignedOp(const IrInstr* i) { return (i->branchMark >> 3) & 1; }
uint32_t setsCc(const IrInstr* i) { return (i->groupFlags2 & IR_SETS_CC) ? 1 : 0; }
uint32_t longLatency(const IrInstr* i) { return (i->suffixFlags[0] & IR_LONG_LATENCY) ? 1 : 0; }
uint32_t subOp(const IrInstr* i) { return i->subOp; }

void threeSource(Enc& e, uint32_t op) {
    source0(e);
    const EuPhysReg s1 = source(e, 1), s2 = source(e, 2);
    e.set(12, 8, s1.number & 0xFF);
    e.set(20, 8, s2.number & 0xFF);
    e.set(28, 1, daOf(e.i, e.i->src[2]));
    e.set(29, 1, s2.half);
    e.set(52, 1, s1.half);
    e.set(53, 1, s1.bank & 1);
    if (op == EU_SEL) {
        e.set(30, 1, s2.bank & 1);
        e.set(31, 1, neg(e.i->src[2]));
        e.set(32, 8, EU_SEL >> 24);
        e.set(54, 1, neg(e.i->src[0]));
    } else {
        e.set(30, 2, s2.bank);
        e.set(32, 1, neg(e.i->src[2]));
        e.set(33, 1, neg(e.i->src[0]));
        e.set(34, 6, op >> 26);
        e.set(54, 1, saturate(e.i));
    }
    destination(e);
    repeatCount(e);
}

void bitFieldExtract(Enc& e) {
    source0(e);
    const IrOperand& a = e.i->src[1];
    const IrOperand& b = e.i->src[2];
    if (isImm(a)) {
        e.set(12, 8, a.reg & 0xFF);
        e.set(30, 1, 1);
    } else {
        const EuPhysReg s1 = source(e, 1);
        e.set(12, 8, s1.number & 0xFF);
        e.set(52, 1, s1.half);
    }
    if (isImm(b)) {
        e.set(20, 8, b.reg & 0xFF);
        e.set(31, 1, 1);
    } else {
        const EuPhysReg s2 = source(e, 2);
        e.set(20, 8, s2.number & 0xFF);
        e.set(29, 1, s2.half);
        e.set(28, 1, daOf(e.i, b));
    }
    e.set(32, 8, EU_BFE >> 24);
    e.set(53, 1, unsignedOp(e.i));
    e.set(54, 1, (e.i->encodeFlags & IR_ENCODE_BF_OPTION) ? 1 : 0);
    destination(e);
    repeatCount(e);
}

void twoSource(Enc& e, uint32_t op) {
    source0(e);
    const EuPhysReg s1 = source(e, 1);
    e.set(12, 8, s1.number & 0xFF);
    e.set(20, 1, daOf(e.i, e.i->src[1]));
    e.set(21, 1, s1.half);
    e.set(22, 2, s1.bank);
    e.set(24, 1, neg(e.i->src[1]));
    e.set(25, 1, neg(e.i->src[0]));
    if ((op >> 3) & 1)
        e.set(26, 6, subOp(e.i));
    else if (op == EU_ICMP || op == EU_FCMP || op == EU_LPCMP)
        e.set(28, 3, subOp(e.i));
    else if (op == EU_PACK) {
        e.set(28, 2, e.i->opPos);
        e.set(30, 1, (e.i->groupFlags2 >> 6) & 1);
    } else if (op == EU_BFIMSK) {
        e.set(29, 1, (e.i->encodeFlags & IR_ENCODE_BF_OPTION) ? 1 : 0);
        e.set(30, 1, isImm(e.i->src[0]));
        e.set(31, 1, isImm(e.i->src[1]));
    } else if (op == EU_FMAC) {
        e.set(31, 1, (e.i->groupFlags2 >> 7) & 1);
    }
    majorCode(e, op);
    destination(e);
    repeatCount(e);
    e.set(52, 1, setsCc(e.i));
    e.set(53, 1, unsignedOp(e.i));
    e.set(54, 1, saturate(e.i));
}

bool isConversionWithWidth(uint32_t op) {
    switch (op) {
    case EU_ROUND:
    case EU_FREXP:
    case EU_FPTFX:
    case EU_FXTFP:
    case EU_FPTFXCC:
    case EU_DROUND:
    case EU_DPTFP:
    case EU_FPTDP:
    case EU_DFREXP:
    case EU_DPTFX:
    case EU_FXTDP: return true;
    default: return false;
    }
}

bool takesImmediate16(uint32_t op) {
    return euInRange(op, EU_IMULI, EU_LPCMPI) || op == EU_DEALI || op == EU_MOVLN || op == EU_MOVQLN || op == EU_FFB ||
           op == EU_BFMSK_OI || op == EU_BFMSK_WI || op == EU_BFMSK_OWI;
}

void oneSource(Enc& e, uint32_t op) {
    source0(e);
    if (op == EU_UNPACK && e.i->repeat) e.set(8, 1, 0);
    e.set(12, 1, neg(e.i->src[0]));
    const uint32_t imm = e.i->src[1].reg;
    if (op == EU_FNCVT) {
        e.set(13, 4, e.i->opFormat);
        e.set(17, 4, e.i->opFormat2);
        e.set(25, 2, subOp(e.i));
        e.set(28, 2, e.i->opPos);
    } else if (op == EU_SGX) {
        e.set(13, 4, e.i->opFormat);
        e.set(25, 2, subOp(e.i));
    } else if (op == EU_UNPACK) {
        e.set(13, 2, (e.i->dstFlags >> 3) & 3);
        e.set(25, 2, subOp(e.i));
        e.set(28, 2, e.i->opPos);
        e.set(30, 1, (e.i->groupFlags2 >> 6) & 1);
    } else if (isConversionWithWidth(op)) {
        EuPhysReg d{};
        euDestRegister(e.ds, e.i, op, &d);
        uint32_t width = (imm >> 6) & 0x3F;
        if (d.half && width == 31) width = 15;
        e.set(13, 6, imm & 0x3F);
        e.set(19, 6, width);
        const bool fixedPoint =
            op == EU_FPTFX || op == EU_FXTFP || op == EU_FPTFXCC || op == EU_DPTFX || op == EU_FXTDP;
        e.set(25, 2, fixedPoint ? (imm >> 14) & 3 : subOp(e.i));
        if (op == EU_DPTFP) e.set(27, 1, 1);
    } else if (takesImmediate16(op)) {
        e.set(13, 16, imm & 0xFFFF);
        if ((op >> 3) & 1) {
            e.set(13, 13, imm & 0x1FFF);
            e.set(26, 6, subOp(e.i));
        } else if (op == EU_ICMPI || op == EU_LPCMPI) {
            e.set(13, 16, 0);
            e.set(13, 15, imm & 0x7FFF);
            e.set(28, 3, subOp(e.i));
        } else if (op == EU_DEALI) {
            e.set(31, 1, e.i->encodeFlags2 & 1);
        }
    }
    majorCode(e, op);
    destination(e);
    if (op != EU_UNPACK && op != EU_FREXP) repeatCount(e);
    e.set(52, 1, setsCc(e.i));
    e.set(53, 1, unsignedOp(e.i));
    e.set(54, 1, saturate(e.i));
}

void immediateMove(Enc& e, uint32_t op) {
    e.set(0, 32, e.i->src[0].reg);
    majorCode(e, op);
    destination(e);
    repeatCount(e);
    if (op == EU_ENUM &&
        (e.ds->shaderType == SCM_TYPE_COMPUTE || scmShaderType(e.ds->versionToken) == SCM_TYPE_COMPUTE)) {
        if (e.ds->computeMode == 2) e.set(52, 1, 1), e.set(54, 1, 1);
        if (e.ds->computeMode == 1) e.set(54, 1, 1);
    }
}

void branch(Enc& e, uint32_t op) {
    source0(e);
    e.set(12, 1, neg(e.i->src[0]));
    e.set(32, 8, 0xF8);
    e.set(50, 4, (op >> 20) & 0xF);
}

// The wait forms are CHECK with one wait bit.
bool checkBit(uint32_t op, uint32_t* bit) {
    switch (op) {
    case EU_CHK_SMP: *bit = 13; return true;
    case EU_CHK_SFU: *bit = 14; return true;
    case EU_CHK_SMC: *bit = 15; return true;
    case EU_CHK_UAV: *bit = 16; return true;
    case EU_CHK_BLD: *bit = 17; return true;
    case EU_CHK_SMPSRC: *bit = 18; return true;
    case EU_CHK_LSSRC: *bit = 19; return true;
    case EU_CHK_ILD: *bit = 21; return true;
    default: return false;
    }
}

void control(Enc& e, uint32_t op) {
    e.set(13, 17, e.i->src[0].reg);
    majorCode(e, op);
    if (op == EU_JUMP && scmShaderType(e.ds->versionToken) == SCM_TYPE_PIXEL) e.set(49, 1, 1);
}

void transcendental(Enc& e, uint32_t op) {
    source0(e);
    e.set(12, 1, neg(e.i->src[0]));
    majorCode(e, op);
    destination(e);
    repeatCount(e);
    e.set(53, 1, saturate(e.i));
    e.set(54, 1, longLatency(e.i));
}

void setMaskBit(uint32_t* mask, uint32_t bit) {
    if (bit < 128) mask[bit >> 5] |= 1u << (bit & 31);
}

void sample(Enc& e, uint32_t op) {
    ScmDataStruct* ds = e.ds;
    IrInstr* i = e.i;
    ++ds->samplerInstrCount;
    uint32_t t = (i->samplerSlotWord >> 4) & 0xFF;
    if ((ds->tableFlags & SCM_TABLE_HIGH_SLOTS_BOUND) && t >= SCM_FIRST_HIGH_SLOT &&
        t - SCM_FIRST_HIGH_SLOT < SCM_HIGH_SLOTS) {
        t = ds->resourceTable[t - SCM_FIRST_HIGH_SLOT].hwSlot;
        i->samplerSlotWord = (i->samplerSlotWord & ~0x3FFF0u) | (t & 0xFF) << 4 | 15u << 12;
    }
    const bool dynTex = i->sampleFlags & IR_SAMPLE_DYNAMIC_TEXTURE;
    const bool dynSmp = i->sampleFlags & IR_SAMPLE_DYNAMIC_SAMPLER;
    if (!ds->requestAux) {
        if (!dynTex) {
            setMaskBit(ds->resourceUseMask, t);
        } else {
            const uint32_t last = ds->resourceCount ? ds->resourceCount : 127;
            for (uint32_t b = 0; b <= last && b < 128; ++b) setMaskBit(ds->resourceUseMask, b);
        }
    }
    const EuPhysReg a = source(e, 0);
    e.set(0, 8, a.number & 0xFF);
    e.set(8, 1, daOf(i, i->src[0]));
    e.set(9, 1, a.half);
    e.set(11, 1, dynTex || dynSmp);
    if (!dynSmp) e.set(12, 4, (i->samplerSlotWord >> 12) & 0xF);
    if (!dynTex) e.set(16, 7, t);
    const uint32_t mask = i->samplerSlotWord & 0xF;
    uint32_t high = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if ((mask >> c) & 1) high = c;
    e.set(23, 2, high);
    const bool compare = euInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L);
    e.set(26, 1, compare ? 1 : (i->opModeFlags >> 4) & 1);
    e.set(27, 1, (i->opModeFlags >> 5) & 1);
    if (op == EU_SAMP_GTH || op == EU_SAMP_GTH_SPO)
        e.set(28, 2, i->gatherComp);
    else if (op != EU_SAMP_LOD)
        e.set(28, 1, (i->opModeFlags >> 6) & 1);
    uint32_t major = op >> 24;
    if (op == EU_SAMPLE_C) major = EU_SAMP >> 24;
    if (op == EU_SAMPLE_C_B) major = EU_SAMP_B >> 24;
    if (op == EU_SAMPLE_C_L) major = EU_SAMP_L >> 24;
    if (op == EU_SAMPLE_C_LZ) major = EU_SAMP_LZ >> 24;
    e.set(32, 8, major);
    destination(e, false);
    const uint32_t coords = irSampleCoordCount(i);
    e.set(50, 4, e.get(11, 1) ? coords - 2 : coords);
    e.set(54, 1, longLatency(i));
}

uint32_t resourceKind(ScmDataStruct* ds, uint32_t slot) {
    if (ds->requestAux) {
        const IrRangeEntry* r = irFindRangeEntry(ds, 0, 0, slot);
        return r ? r->returnType : 0;
    }
    return slot < 32 ? ds->resourceTable[slot].kind : 0;
}

void memory(Enc& e, uint32_t op) {
    ScmDataStruct* ds = e.ds;
    IrInstr* i = e.i;
    const bool shared = op == EU_SM_RD || op == EU_SM_WR || op == EU_SM_REDU;
    const bool reduction = op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU;
    if (!shared) ds->accessFlags |= 0x80;
    e.set(30, 1, isImm(i->src[0]));
    e.set(31, 9, op >> 23);
    destination(e, false);
    if (op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_REDUU || op == EU_REDUT) {
        const EuPhysReg a = source(e, 0);
        e.set(0, 8, a.number & 0xFF);
        e.set(9, 1, a.half);
        const uint32_t slot = i->unitGroup & 0x3F;
        const uint32_t kind = resourceKind(ds, slot);
        if ((kind == 12 || kind == 13) && (op == EU_LDU || op == EU_STU || op == EU_REDUU)) e.set(13, 1, 1);
        if (!(i->encodeFlags & IR_ENCODE_DYNAMIC_SLOT)) {
            e.set(15, 6, slot);
        } else {
            const IrOperand& s = i->src[(op == EU_REDUU || op == EU_REDUT) ? 2 : 1];
            if (isImm(s)) {
                e.set(15, 6, s.reg & 0x3F);
                i->unitGroup = uint8_t((i->unitGroup & 0xC0) | (s.reg & 0x3F));
                i->encodeFlags &= uint8_t(~IR_ENCODE_DYNAMIC_SLOT);
            } else {
                e.set(14, 1, 1);
            }
        }
    } else if (op == EU_GM_LD || op == EU_GM_ST || op == EU_GM_REDU || op == EU_GM_FLUSH) {
        e.set(0, 8, source(e, 0).number & 0xFF);
        e.set(12, 2, (i->encodeFlags >> 6) & 3);
    }
    if (shared || op == EU_PM_RD || op == EU_PM_WR) {
        if (isImm(i->src[0])) {
            e.set(0, 12, i->src[0].reg & 0xFFF);
            e.set(15, 4, (i->src[0].reg >> 12) & 0xF);
        } else {
            e.set(0, 12, source(e, 0).number & 0xFFF);
        }
    }
    if (shared) {
        e.set(21, 2, i->opFormat & 3);
    } else if ((op == EU_LDU || op == EU_STU) && i->opFormat == 1) {
        e.set(21, 1, 1);
        e.set(23, 1, 1);
    } else if (op != EU_STT && op != EU_LDT && op != EU_REDUT && op != EU_GM_FLUSH) {
        e.set(23, 1, 1);
    }
    if (reduction)
        e.set(25, 4, subOp(i) & 0xF);
    else
        e.set(52, 2, (i->dstFlags >> 3) & 3);
    if (!shared) {
        e.set(49, 1, (i->suffixFlags[0] >> 6) & 1);
        if (op == EU_GM_LD || op == EU_GM_ST || op == EU_GM_REDU)
            e.set(50, 2, 1);
        else if (op != EU_GM_FLUSH && !isImm(i->src[0]))
            e.set(50, 2, (i->src[0].elemFlags >> 2) & 3);
    }
    if (op != EU_STU && op != EU_STT && op != EU_GM_ST && op != EU_SM_WR && op != EU_PM_WR)
        e.set(54, 1, longLatency(i));
}

void interpolationLoad(Enc& e, uint32_t op) {
    IrInstr* i = e.i;
    e.set(0, 8, (op == EU_ILD_IO || op == EU_ILD_IVO) ? source(e, 0).number : i->src[0].reg);
    e.set(12, 8, (op == EU_ILD_IV || op == EU_ILD_IVO) ? source(e, 1).number : i->src[1].reg);
    e.set(24, 2, (i->opModeFlags >> 4) & 3);
    e.set(26, 2, (i->unitGroup >> 6) & 3);
    e.set(28, 1, (i->opModeFlags >> 6) & 1);
    e.set(30, 10, op >> 22);
    destination(e, false);
    e.set(49, 1, 1);
    e.set(52, 2, i->repeat);
    e.set(54, 1, longLatency(i));
}

void emit(Enc& e, uint32_t op) {
    IrInstr* i = e.i;
    scmCountOutputWrite(e.ds, irIsIndexedEmitWord(op), subOp(i) & 0xFF);
    source0(e);
    if (op == EU_EMIT || op == EU_EMITCUT || op == EU_EMIT_IO || op == EU_EMITCUT_IO)
        e.set(26, 2, (i->unitGroup >> 6) & 3);
    if (op == EU_EMIT) e.set(28, 3, i->flagsA[0] & 7);
    majorCode(e, op);
    e.set(40, 8, (op == EU_EMIT_IO || op == EU_EMITCUT_IO) ? source(e, 1).number : subOp(i) & 0xFF);
    if (!((i->opModeFlags >> 3) & 1)) e.set(49, 1, 1);
    repeatCount(e);
    e.set(52, 2, (subOp(i) >> 16) & 3);
    if (op == EU_EMITMSK) {
        e.set(54, 1, 1);
        e.ds->layoutFlags |= 0x01;
    } else {
        e.set(54, 1, longLatency(i));
    }
}

bool isEmitFamily(uint32_t op) { return euInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }

void formatFields(Enc& e, uint32_t op) {
    uint32_t bit = 0;
    if (euIsThreeSourceFma(op) || op == EU_SEL)
        threeSource(e, op);
    else if (op == EU_BFE)
        bitFieldExtract(e);
    else if (euIsTwoSourceAlu(op))
        twoSource(e, op);
    else if (euIsOneSourceForm(op))
        oneSource(e, op);
    else if (op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM)
        immediateMove(e, op);
    else if (euInRange(op, EU_B, EU_IFALLI))
        branch(e, op);
    else if (checkBit(op, &bit)) {
        e.set(bit, 1, 1);
        e.set(32, 8, EU_CHECK >> 24);
    } else if (op == EU_SYNC || op == EU_FORK || op == EU_CHECK || op == EU_NOP || op == EU_JOIN || op == EU_JUMP)
        control(e, op);
    else if (euInRange(op, EU_RCP, EU_COS))
        transcendental(e, op);
    else if (euIsSampleOpcode(op))
        sample(e, op);
    else if (euIsMemoryOpcode(op))
        memory(e, op);
    else if (euInRange(op, EU_ILD, EU_ILD_SGV))
        interpolationLoad(e, op);
    else if (isEmitFamily(op))
        emit(e, op);
}

void constantPatch(Enc& e, uint32_t* patchCounter) {
    ScmDataStruct* ds = e.ds;
    IrInstr* i = e.i;
    if (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED) && (i->prev->groupFlags & IR_GROUP_COMBINE_NEXT))
        i->opcode = EU_MOVCIMM;
    IrProgram* prog = ds->program;
    if (!prog->extraTable || *patchCounter >= prog->extraCount) return;
    ScmConstPatchRecord& r = static_cast<ScmConstPatchRecord*>(prog->extraTable)[(*patchCounter)++];
    const IrOperand& c = i->src[1];
    if (scmMajorVersion(ds->versionToken) < 4) {
        const uint32_t v = c.reg;
        r.slotComp = uint8_t(((v >> 14) & 0x1F) | (v & 3) << 5);
        r.constOffset = uint16_t(((v >> 2) & 0xFFF) + 16 * (v >> 14));
        if ((ds->constShiftFlag & 1) && (ds->inputFlags & 0x08) && r.constOffset < 288) r.constOffset -= 2;
    } else {
        r.slotComp = uint8_t((c.indexReg & 0x1F) | (c.chanSel & 3) << 5);
        r.constOffset = uint16_t(c.reg);
    }
    r.instrIndex = i->finalIndex;
    r.kind = 1;
    r.patchFlags = uint8_t(((i->constFlags >> 2) & 1) | ((i->constFlags >> 3) & 1) << 1 | (i->src[0].mods & 3) << 2);
}

void extensionWord(Enc& e, uint32_t op) {
    IrInstr* i = e.i;
    uint64_t& x = e.g->extWord;
    if (euIsSampleOpcode(op)) {
        const uint32_t addr = uint32_t(e.get(0, 8));
        if (e.get(50, 4) > 3) {
            euSetField(x, 0, 8, (addr + 4) & 0xFF);
            euSetField(x, 9, 1, e.get(9, 1));
        }
        if (e.get(11, 1)) {
            euSetField(x, 48, 1, e.get(9, 1));
            euSetField(x, 40, 8, (addr + irSampleCoordCount(i) - 1) & 0xFF);
        }
        if ((e.ds->compileWord >> 6) & 1) {
            const bool ownHeaps = e.ds->context && e.ds->context->clientKind == SCM_CLIENT_NO_FRONT_END;
            euSetField(x, 52, 3, ownHeaps ? i->sampleHeaps & 7 : (e.ds->compileWord >> 3) & 7);
            euSetField(x, 49, 3, ownHeaps ? (i->sampleHeaps >> 4) & 7 : e.ds->compileWord & 7);
        }
    } else if (op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU) {
        const EuPhysReg s1 = source(e, 1);
        euSetField(x, 0, 8, s1.number & 0xFF);
        euSetField(x, 10, 2, s1.bank);
        if (subOp(i) == 9) {
            euSetField(x, 12, 8, (s1.number + 1) & 0xFF);
            euSetField(x, 22, 2, s1.bank);
        }
        if (e.get(14, 1)) euSetField(x, 40, 8, source(e, 2).number & 0xFF);
    } else if ((op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT) &&
               (i->encodeFlags & IR_ENCODE_DYNAMIC_SLOT)) {
        euSetField(x, 40, 8, source(e, 1).number & 0xFF);
    }
}

void privateMemory(Enc& e, uint32_t op) {
    IrInstr* i = e.i;
    if (op == EU_PM_WR) {
        e.set(40, 8, e.get(0, 8));
        if (i->dstType == IR_REG_VOID) {
            e.set(0, 12, i->src[1].reg & 0xFFF);
            e.set(15, 4, (i->src[1].reg >> 12) & 0xF);
            e.set(30, 1, 1);
        } else {
            EuPhysReg d{};
            euDestRegister(e.ds, i, op, &d);
            e.set(0, 8, d.number & 0xFF);
            e.set(30, 1, 0);
        }
        e.set(52, 2, i->repeat);
    } else {
        if (i->src[0].opType == IR_REG_VOID) {
            e.set(0, 12, i->src[1].reg & 0xFFF);
            e.set(15, 4, (i->src[1].reg >> 12) & 0xF);
            e.set(30, 1, 1);
        } else {
            e.set(30, 1, 0);
        }
        e.set(52, 2, (i->dstFlags >> 3) & 3);
    }
    e.set(50, 2, 0);
    e.set(13, 1, (i->groupFlags >> 5) & 1);
}

void commonRepeatAndDa(Enc& e, uint32_t op) {
    IrInstr* i = e.i;
    const bool keep = i->groupFlags2 & IR_GROUP2_KEEP_REPEAT;
    if (op == EU_IMUL || op == EU_IMAC) {
        if (keep) {
            e.set(50, 2, i->repeat);
        } else {
            e.set(50, 2, 0);
            e.set(8, 1, modDa(i->src[0]));
            e.set(20, 1, modDa(i->src[1]));
        }
    } else if (op == EU_IMULI || op == EU_DROUND || op == EU_DPTFP || op == EU_FPTDP || op == EU_FXTDP ||
               op == EU_DFMA || euInRange(op, EU_DADD, EU_DCMP)) {
        if (keep) {
            e.set(50, 2, i->repeat);
        } else {
            e.set(50, 2, 0);
            e.set(8, 1, modDa(i->src[0]));
            if (euInRange(op, EU_DADD, EU_DCMP)) e.set(20, 1, modDa(i->src[1]));
            if (op == EU_DFMA) e.set(28, 1, modDa(i->src[2]));
        }
    }
}

void doublePrecision(Enc& e, uint32_t op) {
    uint32_t to = 0;
    switch (op) {
    case EU_FADD: to = EU_DADD; break;
    case EU_FMUL: to = EU_DMUL; break;
    case EU_FMAX: to = EU_DMAX; break;
    case EU_FMIN: to = EU_DMIN; break;
    case EU_FCMP: to = EU_DCMP; break;
    case EU_LDEXP: to = EU_DLDEXP; break;
    case EU_ROUND: to = EU_DROUND; break;
    case EU_FREXP: to = EU_DFREXP; break;
    case EU_FMA: to = EU_DFMA; break;
    case EU_FMOV: e.set(32, 8, EU_MOV >> 24); return;
    case EU_IADDC:
    case EU_MOV:
    case EU_MOVC: return;
    default: break;
    }
    if (to) e.set(32, 8, to >> 24);
    e.set(50, 2, 0);
}

}  // namespace

uint64_t euEncodeInstr(ScmDataStruct* ds, EuGroup* group, uint32_t j, uint32_t* patchCounter) {
    IrInstr* i = group->instrs[j];
    Enc e{ds, group, i};
    group->flags = uint16_t(group->flags & ~((7u << EU_GROUP_DEC_SHIFT) | EU_GROUP_CHK));
    i->finalIndex = ds->encodedInstrCount;
    if ((i->opcode == EU_MOVIMM || i->opcode == EU_MOVCIMM) && (i->constFlags & IR_CONST_FROM_SLOT))
        constantPatch(e, patchCounter);
    if (i->opcode == EU_NOP) group->flags = uint16_t(group->flags | 1u << EU_GROUP_DEC_SHIFT);
    const uint32_t op = i->opcode;
    formatFields(e, op);
    if (((op >> 2) & 1) && !e.get(48, 1) && (i->dstFlags2 & 1)) e.set(48, 1, 1);
    commonRepeatAndDa(e, op);
    if (i->pred[IR_RESOLVED_PRED].enabled) {
        IrOperand p{};
        p.reg = i->pred[IR_RESOLVED_PRED].reg;
        p.opType = IR_REG_PREDICATE;
        EuPhysReg r{};
        raPhysicalRegister(ds, &p, i, 1, &r);
        e.set(56, 4, r.number & 0xF);
        e.set(60, 1, i->pred[IR_RESOLVED_PRED].negated & 1);
    }
    if (euNeedsExtensionWord(ds, i)) extensionWord(e, op);
    if (op == EU_PM_WR || op == EU_PM_RD) privateMemory(e, op);
    if (i->encodeFlags & IR_ENCODE_DOUBLE) doublePrecision(e, op);
    if (i->groupFlags & IR_GROUP_PAIRED)
        e.w |= (i->groupFlags2 & IR_GROUP2_SEPARATE_PAIR) ? EU_MARK_SEPARATE : EU_MARK_COMBINED;
    e.set(55, 1, group->flags & 1);
    e.set(61, 1, (group->flags >> 1) & 1);
    i->slotWord = e.w;
    return e.w;
}
