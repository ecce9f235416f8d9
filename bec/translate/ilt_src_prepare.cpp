// Source preparation: before every handler each source of the scratch copy
// is rewritten into something the mapping knows (a temporary, an input or
// output, a constant or constant-buffer reference, an immediate, a
// register-resident array element), emitting what computes it; then the
// model 1-3 source modifiers are expanded.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpCase = 134;
constexpr uint32_t kOpIadd = 158;
constexpr uint32_t kOpIshl = 169;
constexpr uint32_t kOpUmin = 212;
// The last word the immediate address of a private-memory access names.
constexpr uint64_t kMostPrivateWord = 0xFFFF;
constexpr uint32_t kOpResinfo = 189;
constexpr uint32_t kInputArray = 0xFFFD;
constexpr uint32_t kOutputArray = 0xFFFE;
constexpr uint32_t kFloatOne = 0x3F800000, kFloatTwo = 0x40000000, kFloatHalf = 0x3F000000;
constexpr uint32_t kSemFrontFace = 29;
constexpr uint32_t kMaxTempNumber = 11095;
constexpr uint32_t kUnsizedBufferSize = 0x4000;
constexpr uint32_t kNotPredicateBase = 6148;
constexpr uint32_t kFunctionTableBuffer = 21;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
bool loadsOnRead(const ScmDataStruct* ds) { return (ds->stageFlags & 4) != 0; }
bool isDoubleOpcode(uint32_t op) {
    return (op >= 319 && op <= 330) || (op >= 338 && op <= 340) || (op >= 342 && op <= 345);
}
bool isIntegerFoldOpcode(uint32_t op) { return op == kOpIadd || (op >= 160 && op <= 171); }
bool keepsValues(uint32_t op) { return op >= 206 && op <= 214; }

uint32_t swizzleWord(const IlSource& s) {
    uint32_t w = 0;
    for (uint32_t c = 0; c < 4; ++c) w |= (s.swizzle[c] & 3) << (2 * c);
    return w;
}
uint32_t readMask(const IlSource& s) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c) m |= 1u << (s.swizzle[c] & 3);
    return m;
}

// A local instruction that writes temporary t (mask) from the handler's
// point of view: no predicate, no result modifier.
IlInstr tempStep(const IlInstr* instr, uint32_t opcode, uint32_t operands, uint32_t t, uint32_t mask) {
    IlInstr i = *instr;
    i.ilOpcode = opcode;
    i.ilOperandMask = operands;
    i.ilPredFlags = 0;
    i.ilPred2Flags = 0;
    i.ilRepeat = 0;
    iltSetTempDst(i.ilDst[0], t, mask);
    return i;
}

// ---- Float constants and their defined values.

const uint32_t* constantValues(const ScmDataStruct* ds, uint32_t number) {
    return ds->floatConstGroups[number / ILT_CONSTS_PER_GROUP].regs[number % ILT_CONSTS_PER_GROUP];
}

uint32_t foldModifier(uint32_t v, uint32_t mod, bool integer) {
    if (integer) {
        const int32_t x = int32_t(v);
        const uint32_t abs = x < 0 ? 0u - v : v;
        if (mod == ILT_MOD_NEG) return 0u - v;
        if (mod == ILT_MOD_ABS) return abs;
        if (mod == ILT_MOD_ABS_NEG) return 0u - abs;
        return v;
    }
    if (mod == ILT_MOD_NEG) return v ^ 0x80000000u;
    if (mod == ILT_MOD_ABS) return v & 0x7FFFFFFFu;
    if (mod == ILT_MOD_ABS_NEG) return v | 0x80000000u;
    return v;
}

// ---- Arrays (indexable temporaries).

IrDeclEntry* findArray(ScmDataStruct* ds, uint32_t id) { return irFindDeclEntry(ds, id); }
constexpr uint8_t kArrayMemory = 1, kArrayRegisters = 2, kArrayIndexed = 4;

// Copies an index register into a new temporary when the instruction also
// writes it, so the scalarized channels read the index as it was.
int protectIndex(ScmContext* ctx, IlInstr* instr, IlSource& idx, IrInstr** cursor) {
    const IlDest& d = instr->ilDst[0];
    const bool same = (instr->ilOperandMask & 1) && idx.type == d.type && idx.reg == d.reg &&
                      (d.type != ILT_INDEXABLE || idx.relOffset == d.altIndex);
    if (!same) return 1;
    const uint32_t t = irNewTempReg(iltOwner(instr));
    IlInstr mov = tempStep(instr, IL_MOV, 9, t, 0xF);
    mov.ilSrc[0] = idx;
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    iltSetTempSrc(idx, t, swizzleWord(idx));
    return 1;
}

// ---- Step B: the model 1-3 source modifiers.

int expandModifier(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    const uint32_t mod = s.srcMod;
    if (mod == 0 || mod == ILT_MOD_NEG) return 1;
    ScmDataStruct* ds = iltOwner(instr);
    IlSource plain = s;
    plain.srcMod = 0;
    iltSetSwizzle(plain, ILT_SWIZZLE_IDENTITY);
    uint32_t result = 0;
    uint32_t resultMod = 0;
    switch (mod) {
    case ILT_MOD_BIAS:
    case ILT_MOD_BIAS_NEG:
    case ILT_MOD_SIGN:
    case ILT_MOD_SIGN_NEG: {
        const bool bias = mod <= ILT_MOD_BIAS_NEG;
        const uint32_t t1 = irNewTempReg(ds);
        IlInstr k = tempStep(instr, IL_MOV, 9, t1, 0x9);
        iltSetImmSrc(k.ilSrc[0], bias ? kFloatOne : kFloatTwo, 0, 0, bias ? kFloatHalf : kFloatOne);
        if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
        result = irNewTempReg(ds);
        IlInstr mad = tempStep(instr, 4, 0x39, result, 0xF);
        iltSetTempSrc(mad.ilSrc[0], t1, 0x00);
        mad.ilSrc[1] = plain;
        iltSetTempSrc(mad.ilSrc[2], t1, 0xFF);
        mad.ilSrc[2].srcMod = ILT_MOD_NEG;
        if (!iltTranslateMad(ctx, &mad, cursor)) return 0;
        resultMod = (mod == ILT_MOD_BIAS_NEG || mod == ILT_MOD_SIGN_NEG) ? uint32_t(ILT_MOD_NEG) : 0u;
        break;
    }
    case ILT_MOD_COMP:
    case ILT_MOD_X2:
    case ILT_MOD_X2_NEG: {
        const bool comp = mod == ILT_MOD_COMP;
        const uint32_t t1 = irNewTempReg(ds);
        IlInstr k = tempStep(instr, IL_MOV, 9, t1, 0x8);
        iltSetImmSrc(k.ilSrc[0], 0, 0, 0, comp ? kFloatOne : kFloatTwo);
        if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
        result = irNewTempReg(ds);
        IlInstr op = tempStep(instr, comp ? 2 : 5, 0x19, result, 0xF);
        iltSetTempSrc(op.ilSrc[0], t1, 0xFF);
        op.ilSrc[1] = plain;
        if (comp) op.ilSrc[1].srcMod = ILT_MOD_NEG;
        if (!(comp ? iltTranslateAdd(ctx, &op, cursor) : iltTranslateMul(ctx, &op, cursor))) return 0;
        resultMod = mod == ILT_MOD_X2_NEG ? uint32_t(ILT_MOD_NEG) : 0u;
        break;
    }
    case ILT_MOD_DZ:
    case ILT_MOD_DW: {
        const uint32_t t1 = irNewTempReg(ds);
        IlInstr rcp = tempStep(instr, 6, 9, t1, 0x8);
        rcp.ilSrc[0] = plain;
        iltSetSwizzle(rcp.ilSrc[0], mod == ILT_MOD_DZ ? 0xAA : 0xFF);
        if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
        result = irNewTempReg(ds);
        IlInstr mul = tempStep(instr, 5, 0x19, result, 0xF);
        iltSetTempSrc(mul.ilSrc[0], t1, 0xFF);
        mul.ilSrc[1] = plain;
        if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
        break;
    }
    case ILT_MOD_ABS:
    case ILT_MOD_ABS_NEG: {
        if (isDoubleOpcode(instr->ilOpcode)) return iltMergeDoublePairs(ctx, instr, cursor);
        result = irNewTempReg(ds);
        IlInstr op = tempStep(instr, 0, 0x19, result, readMask(s));
        op.ilSrc[0] = plain;
        op.ilSrc[1] = plain;
        op.ilSrc[1].srcMod = ILT_MOD_NEG;
        int ok;
        if (mod == ILT_MOD_ABS_NEG)
            ok = iltEmitOp2(ctx, &op, EU_FMIN, cursor);
        else if (instr->ilExtFlags & 0x40)
            ok = iltEmitScalarized2Signed(&op, EU_IMAX, cursor);
        else
            ok = iltEmitOp2(ctx, &op, EU_FMAX, cursor);
        if (!ok) return 0;
        break;
    }
    case ILT_MOD_NOT: {
        const uint32_t p = kNotPredicateBase + n;
        IlInstr nor = tempStep(instr, 673, 0x19, 0, 0x2);
        nor.ilDst[0].type = ILT_PREDICATE;
        nor.ilDst[0].reg = p;
        // A predicate source selects one component: the NOR reads that one.
        nor.ilSrc[0] = plain;
        iltSetSwizzle(nor.ilSrc[0], (s.swizzle[0] & 3) * 0x55);
        nor.ilSrc[1] = nor.ilSrc[0];
        if (!iltTranslateNor(ctx, &nor, cursor)) return 0;
        const uint32_t keep = s.flags;
        s.type = ILT_PREDICATE;
        s.reg = p;
        s.srcMod = 0;
        s.relOffset = 0;
        s.flags = uint8_t(keep & 0xB5);
        iltSetSwizzle(s, 0x55);
        return 1;
    }
    default: return 1;
    }
    const uint32_t swizzle = swizzleWord(s);
    iltSetTempSrc(s, result, swizzle);
    s.srcMod = resultMod;
    return 1;
}

}  // namespace

// ---- Per-kind routines.

int iltPrepareIntConstSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    ScmDataStruct* ds = iltOwner(instr);
    const bool boolean = s.type == ILT_CONST_BOOL;
    if (s.reg >= ILT_CONSTS_PER_GROUP) return 0;
    const uint32_t group = boolean ? ILT_BOOL_CONST_GROUP : ILT_INT_CONST_GROUP;
    const uint32_t number = group * ILT_CONSTS_PER_GROUP + s.reg;
    if (!iltConstantKnown(ds, number)) {
        iltMarkConstantUsed(ds, number, 0xF);
        s.type = ILT_CONST;
        s.reg = number;
        s.relOffset = group;
        ScmConstBuffer& b = ds->constBuffers[group];
        b.flags |= 1;
        b.size = 64;
        return 1;
    }
    const uint32_t* v = constantValues(ds, number);
    const uint32_t t = irNewTempReg(ds);
    IlInstr k = tempStep(instr, IL_MOV, 9, t, 0xF);
    if (boolean)
        iltSetImmSrc(k.ilSrc[0], v[0], v[0], v[0], v[0]);
    else
        iltSetImmSrc(k.ilSrc[0], v[0], v[1], v[2], v[3]);
    if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
    const uint32_t mod = s.srcMod;
    iltSetTempSrc(s, t, swizzleWord(s));
    s.srcMod = mod;
    return 1;
}

int iltPrepareFloatConstSrc(ScmDataStruct* ds, IlInstr* instr, uint32_t n) {
    IlSource& s = instr->ilSrc[n];
    const uint32_t buffer = s.relOffset;
    const uint64_t number = (buffer >= 1 && buffer <= 15) ? uint64_t(s.reg) + 16ull * buffer : s.reg;
    // A constant past the groups is left to the mapping, which refuses it.
    if (number >= ILT_CONST_GROUPS * ILT_CONSTS_PER_GROUP) return 1;
    if (!iltConstantKnown(ds, uint32_t(number))) {
        iltMarkConstantUsed(ds, uint32_t(number), 0xF);
        s.relOffset = uint32_t(number / ILT_CONSTS_PER_GROUP);
        s.reg = uint32_t(number % ILT_CONSTS_PER_GROUP);
        s.type = ILT_CONST;
        return 1;
    }
    const uint32_t* v = constantValues(ds, uint32_t(number));
    const uint32_t op = instr->ilOpcode;
    const bool fold =
        !keepsValues(op) && (s.srcMod == ILT_MOD_NEG || s.srcMod == ILT_MOD_ABS || s.srcMod == ILT_MOD_ABS_NEG);
    for (uint32_t c = 0; c < 4; ++c) s.imm[c] = fold ? foldModifier(v[c], s.srcMod, isIntegerFoldOpcode(op)) : v[c];
    if (fold) s.srcMod = 0;
    s.type = ILT_IMMEDIATE;
    s.relOffset = 0;
    s.reg = 0;
    s.flags &= uint8_t(~0x0E);
    return 1;
}

int iltPrepareIndexedConstSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    ScmDataStruct* ds = iltOwner(instr);
    if (s.reg > kMaxTempNumber && s.transWords[0] == 0) return 1;
    if (s.type == ILT_CONST) {
        for (uint32_t b = 0; b < 16; ++b) {
            ds->constBuffers[b].flags |= 1;
            ds->constBuffers[b].size = 64;
        }
    } else if (s.type == ILT_CONST_BUFFER || s.type == ILT_ICB) {
        if (s.relOffset >= SCM_CONST_BUFFERS) return 0;
        ScmConstBuffer& b = ds->constBuffers[s.relOffset];
        b.flags |= 1;
        if (b.size == 0) {
            b.size = kUnsizedBufferSize;
            ds->unsizedConstBuffer = 1;
        }
    }
    IlSource& idx = instr->ilSrc[6 + n];
    if (idx.type == ILT_INDEXABLE && !iltPrepareIndexableTempSrc(ctx, instr, 6 + n, cursor)) return 0;
    const uint32_t t = irNewTempReg(ds);
    const bool uav = s.type == ILT_UAV;
    IlInstr add = tempStep(instr, kOpIadd, 0x19, t, uav ? instr->ilDst[0].writeMask : readMask(s));
    add.ilSrc[0] = idx;
    const uint32_t c = idx.swizzle[0] & 3;
    iltSetSwizzle(add.ilSrc[0], c | c << 2 | c << 4 | c << 6);
    iltSetImmSrc(add.ilSrc[1], s.reg, s.reg, s.reg, s.reg);
    add.ilRepeat = instr->ilRepeat;
    if (!iltTranslateIadd(ctx, &add, cursor)) return 0;
    if (uav) {
        iltSetTempSrc(idx, t, swizzleWord(idx));
        return 1;
    }
    s.type = ILT_CONST_BUFFER;
    s.reg = t;
    s.flags |= 0x02;
    s.transWords[0] = 0;
    return 1;
}

int iltPrepareIcbSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    if (s.flags & 0x0A) return iltPrepareIndexedConstSrc(ctx, instr, n, cursor);
    ScmDataStruct* ds = iltOwner(instr);
    const IrProgram* p = ds->program;
    uint32_t v[4] = {0, 0, 0, 0};
    if (p->icbData && s.reg < p->icbEntries) std::memcpy(v, p->icbData + size_t(s.reg) * 4, sizeof v);
    const uint32_t t = irNewTempReg(ds);
    IlInstr k = tempStep(instr, IL_MOV, 9, t, 0xF);
    iltSetImmSrc(k.ilSrc[0], v[0], v[1], v[2], v[3]);
    if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
    const uint32_t mod = s.srcMod;
    iltSetTempSrc(s, t, swizzleWord(s));
    s.srcMod = mod;
    return 1;
}

int iltPrepareIndexableTempSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    ScmDataStruct* ds = iltOwner(instr);
    const IrDeclEntry* a = findArray(ds, s.relOffset);
    if (!a) return 0;
    const bool relative = (s.flags & 0x08) != 0;
    if (a->flags & kArrayRegisters) {
        if (relative && n < IL_SOURCES && !protectIndex(ctx, instr, instr->ilSrc[6 + n], cursor)) return 0;
        if (!(a->flags & kArrayIndexed)) {
            if (relative) return 0;  // an array without indexed access has no run-time index
            const uint32_t mod = s.srcMod;
            iltSetTempSrc(s, a->translationWords[0] + s.reg, swizzleWord(s));
            s.srcMod = mod;
            return 1;
        }
        if (!relative) s.type = ILT_INDEXABLE_REGS;
        return 1;
    }
    // Arrays in private memory: the components the source reads, one
    // private-memory read each, into a new temporary, which the source then
    // reads through its own swizzle.
    IrDeclEntry* array = findArray(ds, s.relOffset);
    const uint32_t offset = iltPrivateArrayOffset(ds, array);
    const uint32_t value = irNewTempReg(ds);
    const uint32_t mask = readMask(s);
    uint32_t address[4] = {};
    // A fixed element past the end reads the last one.
    const uint32_t element = s.reg < array->size ? s.reg : array->size - 1u;
    const bool byRegister = relative || iltPrivateWordsPastImmediate(offset, element);
    if (relative) {
        if (n < IL_SOURCES && instr->ilSrc[6 + n].type == ILT_INDEXABLE &&
            !iltPrepareIndexableTempSrc(ctx, instr, 6 + n, cursor))
            return 0;
        if (!iltPrivateArrayAddresses(ctx, instr, array, s.reg, instr->ilSrc[6 + n], mask, address, cursor)) return 0;
    } else if (byRegister && !iltPrivateFixedAddresses(ctx, instr, offset, element, mask, address, cursor)) {
        return 0;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        // An address in a register (in bytes) takes no offset; a fixed one
        // is the immediate word.
        IlInstr rd = tempStep(instr, IL_MOV, 0x19, value, 1u << c);
        rd.ilSrc[0] = IlSource{};
        rd.ilSrc[1] = IlSource{};
        rd.ilSrc[0].type = rd.ilSrc[1].type = ILT_NULL;
        if (byRegister) {
            iltSetTempSrc(rd.ilSrc[0], address[c], 0x00);
        } else {
            const uint32_t word = 4 * (offset + element);
            iltSetImmSrc(rd.ilSrc[1], word, word, word, word);
        }
        if (!iltEmitPrivateRead(ctx, &rd, cursor)) return 0;
    }
    const uint32_t mod = s.srcMod;
    iltSetTempSrc(s, value, swizzleWord(s));
    s.srcMod = mod;
    s.flags &= uint8_t(~0x0E);
    return 1;
}

uint32_t iltPrivateArrayOffset(ScmDataStruct* ds, IrDeclEntry* a) {
    if (!(a->flags & kArrayMemory)) {
        a->flags |= kArrayMemory;
        a->translationWords[1] = ds->privateArraySize;
        ds->privateArraySize += a->size;
    }
    return a->translationWords[1];
}

bool iltPrivateWordsPastImmediate(uint32_t offset, uint32_t element) {
    return 4ull * (uint64_t(offset) + element) + 3 > kMostPrivateWord;
}

int iltPrivateFixedAddresses(ScmContext* ctx, const IlInstr* instr, uint32_t offset, uint32_t element, uint32_t mask,
                             uint32_t address[4], IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        const uint32_t bytes = 16 * (offset + element) + 4 * c;
        address[c] = irNewTempReg(ds);
        IlInstr k = tempStep(instr, IL_MOV, 9, address[c], 1);
        iltSetImmSrc(k.ilSrc[0], bytes, bytes, bytes, bytes);
        if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
    }
    return 1;
}

int iltPrivateArrayAddresses(ScmContext* ctx, const IlInstr* instr, IrDeclEntry* a, uint32_t element,
                             const IlSource& idx, uint32_t mask, uint32_t address[4], IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t offset = iltPrivateArrayOffset(ds, a);
    const uint32_t last = a->size ? a->size - 1u : 0u;
    const uint32_t at = irNewTempReg(ds);
    // at = min(index + element, last) as unsigned: an index outside the
    // array (a negative one too) reaches its last element rather than
    // memory past the invocation's share.
    IlInstr add = tempStep(instr, kOpIadd, 0x19, at, 1);
    add.ilSrc[0] = idx;
    const uint32_t c0 = idx.swizzle[0] & 3;
    iltSetSwizzle(add.ilSrc[0], c0 * 0x55);
    iltSetImmSrc(add.ilSrc[1], element, element, element, element);
    if (!iltTranslateIadd(ctx, &add, cursor)) return 0;
    IlInstr clamp = tempStep(instr, kOpUmin, 0x19, at, 1);
    iltSetTempSrc(clamp.ilSrc[0], at, 0x00);
    iltSetImmSrc(clamp.ilSrc[1], last, last, last, last);
    if (!iltTranslateUmin(ctx, &clamp, cursor)) return 0;
    // 16 bytes an element, 4 a component.
    IlInstr shift = tempStep(instr, kOpIshl, 0x19, at, 1);
    iltSetTempSrc(shift.ilSrc[0], at, 0x00);
    iltSetImmSrc(shift.ilSrc[1], 4, 4, 4, 4);
    if (!iltTranslateIshl(ctx, &shift, cursor)) return 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        const uint32_t base = 16 * offset + 4 * c;
        if (!base) {
            address[c] = at;
            continue;
        }
        address[c] = irNewTempReg(ds);
        IlInstr move = tempStep(instr, kOpIadd, 0x19, address[c], 1);
        iltSetTempSrc(move.ilSrc[0], at, 0x00);
        iltSetImmSrc(move.ilSrc[1], base, base, base, base);
        if (!iltTranslateIadd(ctx, &move, cursor)) return 0;
    }
    return 1;
}

int iltPrepareSrcOperands(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    if (instr->ilOpcode == kOpCase) return 1;
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t major = scmMajorVersion(ds->versionToken);
    const bool matrix = instr->ilOpcode >= 20 && instr->ilOpcode <= 24 && major < 4;
    for (uint32_t n = 0; n < IL_SOURCES && (instr->ilOperandMask & (1u << (3 + n))); ++n) {
        IlSource& s = instr->ilSrc[n];
        if (matrix && n == 1 && s.type != ILT_TEMP) continue;
        // Step A: the kind of the source.
        if (!loadsOnRead(ds) && s.type == ILT_INPUT && (s.flags & 0x0A)) {
            s.type = ILT_INDEXABLE;
            s.relOffset = kInputArray;
        }
        if (major == 3 && s.type == ILT_MISC_INPUT && s.reg + 10 < SCM_SLOTS &&
            ds->inputSlots.slots[s.reg + 10][0].semantic == kSemFrontFace)
            iltSetSwizzle(s, 0x00);
        if (s.type == ILT_THIS) {
            s.type = ILT_CONST_BUFFER;
            s.relOffset = kFunctionTableBuffer;
            s.reg += ds->program->bodyCount;
        }
        int ok = 1;
        const bool relative = (s.flags & 0x0A) != 0;
        if (s.type == ILT_CONST_BUFFER && relative) {
            // A buffer chosen at run time, or a sampled constant of models
            // 1-3, is loaded through the sampler.
            if ((s.flags & 0x04) || (major < 4 && (ctx->optionBitsB & 0x10)))
                ok = iltTranslateLd(ctx, instr, cursor);
            else
                ok = iltPrepareIndexedConstSrc(ctx, instr, n, cursor);
        } else if ((s.type == ILT_CONST && relative) ||
                   (s.type == ILT_UAV && relative && instr->ilOpcode == kOpResinfo)) {
            ok = iltPrepareIndexedConstSrc(ctx, instr, n, cursor);
        } else if (s.type == ILT_CONST_BOOL || s.type == ILT_CONST_INT) {
            ok = iltPrepareIntConstSrc(ctx, instr, n, cursor);
        } else if (s.type == ILT_CONST) {
            ok = iltPrepareFloatConstSrc(ds, instr, n);
        } else if (s.type == ILT_ICB) {
            s.relOffset = 17;
            ok = iltPrepareIcbSrc(ctx, instr, n, cursor);
        } else if (s.type == ILT_INDEXABLE) {
            ok = iltPrepareIndexableTempSrc(ctx, instr, n, cursor);
        }
        if (!ok) return 0;
        if (ctx->clientKind == SCM_CLIENT_GL && s.type == 73 && shaderType(ds) == SCM_TYPE_HULL &&
            !iltAccessHullControlPoint(ctx, instr, cursor))
            return 0;
        if ((instr->ilOpcode < 331 || instr->ilOpcode > 333) && !iltPrepareInputSrc(ctx, instr, n, cursor)) return 0;
        if (s.type == ILT_THREAD_GROUP_SIZE && shaderType(ds) == SCM_TYPE_COMPUTE) {
            const uint32_t sw = swizzleWord(s), mod = s.srcMod;
            iltSetImmSrc(s, ds->groupSize[0], ds->groupSize[1], ds->groupSize[2], 0);
            iltSetSwizzle(s, sw);
            s.srcMod = mod;
        }
        if (s.type == ILT_OUTPUT && (s.flags & 0x0A) &&
            !(shaderType(ds) == SCM_TYPE_HULL && ds->program->hsPhase >= 3 && (ds->shaderProps[0] & 0x1000))) {
            s.type = ILT_INDEXABLE;
            s.relOffset = kOutputArray;
        }
        // Step B: modifiers.
        if (!expandModifier(ctx, instr, n, cursor)) return 0;
    }
    return 1;
}
