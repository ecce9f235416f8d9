// Inputs loaded where they are read. Compute, geometry, hull and domain
// programs have no input prologue: each read of an input or a system value
// loads it into a new temporary first (ILD, ILD_IO, ILD_IV, ILD_IVO or
// ILD_SGV), and the source then reads that temporary. The small load
// emitters here are shared with the pixel-input evaluation.
#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

// System values (IL register types).
constexpr uint32_t kPrimitiveId = 45;
constexpr uint32_t kDomainPoint = 75;
constexpr uint32_t kThreadId = 79;
constexpr uint32_t kGroupId = 80;
constexpr uint32_t kThreadIdInGroup = 81;
constexpr uint32_t kFlatThreadIdInGroup = 83;
constexpr uint32_t kGsInstanceId = 84;
constexpr uint32_t kPatchVerticesIn = 94;
// Inputs read through a slot table.
constexpr uint32_t kMiscInput = 17;
constexpr uint32_t kGenericInput = 21;
constexpr uint32_t kTexcoordInput = 39;
constexpr uint32_t kInputControlPoint = 72;
constexpr uint32_t kOutputControlPoint = 73;
constexpr uint32_t kPatchConstant = 74;
constexpr uint32_t kInputType82 = 82;
constexpr uint32_t kSemInstanceId = 24, kSemVertexId = 25;
constexpr uint32_t kPassThroughBuffer = 24;
constexpr uint32_t kSgvImmediate = 0x1000;
constexpr uint32_t kFloatOne = 0x3F800000;
// The domain point arrives as 16-bit fixed point.
constexpr IltConversion kDomainPointFormat{16, 17, 0, false};
constexpr uint32_t kDomainPointImmediate = 0x450;

uint32_t stageOf(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
bool loadsOnRead(const ScmDataStruct* ds) { return (ds->stageFlags & 4) != 0; }
uint8_t propByte(const ScmDataStruct* ds, uint32_t n) { return uint8_t(ds->shaderProps[n / 4] >> (8 * (n % 4))); }

uint32_t lowest(uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) return c;
    return 0;
}
uint32_t highest(uint32_t mask) {
    for (uint32_t c = 4; c-- > 0;)
        if (mask & (1u << c)) return c;
    return 0;
}

// A scratch instruction writing temporary t (mask) from source 0 = src.
IlInstr loadStep(const IlInstr* instr, uint32_t t, uint32_t mask) {
    IlInstr k = *instr;
    k.ilOpcode = IL_MOV;
    k.ilOperandMask = 9;
    k.ilPredFlags = 0;
    k.ilPred2Flags = 0;
    k.ilRepeat = 0;
    k.ilExtFlags = 0;
    iltSetTempDst(k.ilDst[0], t, mask);
    return k;
}
IlSource identity(IlSource s) {
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = c;
    s.srcMod = 0;
    return s;
}

// One load writing the destination's enabled components from the first
// on, as one instruction repeated over them.
int emitLoad(IlInstr* instr, IrInstr** cursor, uint32_t opcode, bool mark, bool firstOnly) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t mask = instr->ilDst[0].writeMask & 0xF;
    if (!mask) return 1;
    const uint32_t first = lowest(mask);
    if (!iltStartInstr(instr, opcode, cursor)) return 0;
    IrInstr* o = *cursor;
    o->repeat = firstOnly ? 0 : highest(mask) - first;
    if (!iltMapDstOperand(instr, first, cursor, ds)) return 0;
    if (firstOnly) {
        for (uint32_t k = 0; k < 3; ++k) iltRawSrc(o, k, IR_REG_VOID, 0);
    } else if (!iltMapSrcOperand(instr, 0, first, cursor, ds)) {
        return 0;
    }
    if (opcode == EU_ILD_SGV) {
        iltRawSrc(o, 1, IR_REG_IMMEDIATE, kSgvImmediate);
        // Every component the load writes is a definition: without the
        // mask code the allocator would hand the later ones to other values.
        o->dstFlags = uint8_t((o->dstFlags & ~0x18) | (o->repeat & 3) << 3);
    }
    if (mark) o->branchMark |= 1;
    return iltCompleteInstr(cursor, ds);
}

// t.mask = a + b (integers).
int addInto(ScmContext* ctx, const IlInstr* instr, uint32_t t, uint32_t mask, const IlSource& a, const IlSource& b,
            IrInstr** cursor) {
    IlInstr k = loadStep(instr, t, mask);
    k.ilOpcode = 158;  // iadd
    k.ilOperandMask = 0x19;
    k.ilSrc[0] = a;
    k.ilSrc[1] = b;
    return iltTranslateIadd(ctx, &k, cursor);
}
IlSource tempSrc(uint32_t t, uint32_t swizzle = 0xE4) {
    IlSource s{};
    iltSetTempSrc(s, t, swizzle);
    return s;
}
IlSource immSrc(uint32_t v) {
    IlSource s{};
    iltSetImmSrc(s, v, v, v, v);
    return s;
}
// t.mask = op(a, b) scalarized, with the conversion fields when given.
int op2Into(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, uint32_t t, uint32_t mask, const IlSource& a,
            const IlSource& b, IrInstr** cursor, const IltConversion* conv = nullptr) {
    IlInstr k = loadStep(instr, t, mask);
    k.ilOperandMask = 0x19;
    k.ilSrc[0] = a;
    k.ilSrc[1] = b;
    return conv ? iltEmitOp2Cond(ctx, &k, opcode, cursor, *conv) : iltEmitOp2(ctx, &k, opcode, cursor);
}
int moveImmInto(ScmContext* ctx, const IlInstr* instr, uint32_t t, uint32_t mask, uint32_t v, IrInstr** cursor) {
    IlInstr k = loadStep(instr, t, mask);
    k.ilSrc[0] = immSrc(v);
    return iltEmitImmediateMove(ctx, &k, cursor);
}

// The thread id in the group added to components `mask` of t: from ENUM
// when lanes are laid out by the group mode, else from its own load.
int addIdInGroup(ScmContext* ctx, const IlInstr* instr, uint32_t t, uint32_t mask, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t e = irNewTempReg(ds);
    IlInstr k = loadStep(instr, e, mask);
    if (ds->groupMode) {
        if (!iltEmitEnum(ctx, &k, cursor)) return 0;
    } else {
        k.ilSrc[0] = IlSource{};
        k.ilSrc[0].type = kThreadIdInGroup;
        k.ilSrc[0] = identity(k.ilSrc[0]);
        if (!iltEmitIldSgv(ctx, &k, cursor)) return 0;
    }
    return addInto(ctx, instr, t, mask, tempSrc(t), tempSrc(e), cursor);
}

int loadSystemValue(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor, uint32_t t) {
    ScmDataStruct* ds = iltOwner(instr);
    IlSource& s = instr->ilSrc[n];
    const uint32_t type = s.type;
    const bool threadIds =
        type == kThreadId || type == kGroupId || type == kThreadIdInGroup || type == kFlatThreadIdInGroup;
    const uint32_t mask = threadIds ? 0x7 : type == kDomainPoint ? 0x3 : 0x1;
    IlInstr k = loadStep(instr, t, mask);
    k.ilSrc[0] = identity(s);
    k.ilSrc[0].flags = 0;
    if (!iltEmitIldSgv(ctx, &k, cursor)) return 0;
    if (type == kThreadId && !addIdInGroup(ctx, instr, t, ds->groupMode ? 0x3 : 0x7, cursor)) return 0;
    if ((type == kThreadIdInGroup || type == kFlatThreadIdInGroup) && ds->groupMode &&
        !addIdInGroup(ctx, instr, t, 0x3, cursor))
        return 0;
    if (type == kFlatThreadIdInGroup) {
        // x + y * size x + z * size y * size x.
        const uint32_t u = irNewTempReg(ds);
        const uint32_t sx = ds->groupSize[0], sxy = ds->groupSize[0] * ds->groupSize[1];
        if (!op2Into(ctx, instr, EU_IMUL24, u, 0x1, tempSrc(t, 0xAA), immSrc(sxy), cursor) ||
            !op2Into(ctx, instr, EU_IMUL24, u, 0x2, tempSrc(t, 0x55), immSrc(sx), cursor) ||
            !addInto(ctx, instr, t, 0x1, tempSrc(t), tempSrc(u, 0x00), cursor) ||
            !addInto(ctx, instr, t, 0x1, tempSrc(t), tempSrc(u, 0x55), cursor))
            return 0;
    }
    if (type == kDomainPoint) {
        if (!op2Into(ctx, instr, EU_FXTFP, t, 0x3, tempSrc(t), immSrc(kDomainPointImmediate), cursor,
                     &kDomainPointFormat))
            return 0;
        bool readsZ = false;
        for (uint32_t c = 0; c < 4; ++c) readsZ |= (s.swizzle[c] & 3) == 2;
        if (readsZ) {
            if (((propByte(ds, 9) >> 4) & 3) == 2) {
                // Barycentric: z = 1 - (x + y).
                const uint32_t u = irNewTempReg(ds);
                IlSource sum = tempSrc(u, 0x00);
                sum.srcMod = ILT_MOD_NEG;
                if (!op2Into(ctx, instr, EU_FADD, u, 0x1, tempSrc(t, 0x00), tempSrc(t, 0x55), cursor) ||
                    !moveImmInto(ctx, instr, u, 0x2, kFloatOne, cursor) ||
                    !op2Into(ctx, instr, EU_FADD, t, 0x4, tempSrc(u, 0x55), sum, cursor))
                    return 0;
            } else if (!moveImmInto(ctx, instr, t, 0x4, 0, cursor)) {
                return 0;
            }
        }
    }
    return 1;
}

bool isSystemValue(const ScmDataStruct* ds, const IlSource& s) {
    switch (s.type) {
    case kPrimitiveId:
    case kDomainPoint:
    case kThreadId:
    case kGroupId:
    case kThreadIdInGroup:
    case kFlatThreadIdInGroup:
    case kGsInstanceId: return true;
    case ILT_INPUT:
        for (uint32_t code : {kSemInstanceId, kSemVertexId}) {
            const ScmSemanticRecord& r = ds->inputSemanticMap[code];
            if (r.present && r.slot == s.reg) return true;
        }
        return false;
    default: return false;
    }
}

// The slot an input type reads, or all ones for a type with no slot.
uint32_t slotOf(const IlSource& s) {
    switch (s.type) {
    case ILT_INPUT:
    case kInputControlPoint:
    case kOutputControlPoint:
    case kPatchConstant: return s.reg;
    case kMiscInput: return s.reg + 10;
    case kGenericInput: return s.reg + 14;
    case kTexcoordInput:
    case kInputType82: return s.reg + 2;
    default: return IR_NONE;
    }
}

ScmSlotTable& tableOf(ScmDataStruct* ds, uint32_t type) {
    const uint32_t st = stageOf(ds);
    const bool tess = st == SCM_TYPE_HULL || st == SCM_TYPE_DOMAIN;
    if (type == kPatchConstant) return ds->patchSlots;
    if (type == kOutputControlPoint && tess) return ds->outputSlots;
    return ds->inputSlots;
}

uint32_t groupOf(const ScmDataStruct* ds, uint32_t type) {
    const uint32_t st = stageOf(ds);
    if (type == kPatchConstant && (st == SCM_TYPE_HULL || st == SCM_TYPE_DOMAIN)) return 2;
    if ((type == kOutputControlPoint && st == SCM_TYPE_HULL) || (type == kInputControlPoint && st == SCM_TYPE_DOMAIN))
        return 1;
    return 0;
}

// An index operand with an immediate part is added to it first, into a new
// temporary that the load then reads.
int prepareIndex(ScmContext* ctx, IlInstr* instr, uint32_t slot, uint32_t immediate, IrInstr** cursor) {
    IlSource& idx = instr->ilSrc[slot];
    if (idx.type == ILT_INDEXABLE) {
        IlInstr k = *instr;
        k.ilSrc[0] = idx;
        k.ilOperandMask |= 0x8;
        if (!iltPrepareIndexableTempSrc(ctx, &k, 0, cursor)) return 0;
        idx = k.ilSrc[0];
    }
    if (!immediate) return 1;
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t t = irNewTempReg(ds);
    IlSource only = idx;
    for (uint32_t c = 1; c < 4; ++c) only.swizzle[c] = only.swizzle[0];
    if (!addInto(ctx, instr, t, 0x1, only, immSrc(immediate), cursor)) return 0;
    idx = tempSrc(t, 0x00);
    return 1;
}

int loadInput(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor, uint32_t t) {
    ScmDataStruct* ds = iltOwner(instr);
    IlSource& s = instr->ilSrc[n];
    const uint32_t slot = slotOf(s);
    if (slot >= SCM_SLOTS) return 0;
    ScmSlotTable& table = tableOf(ds, s.type);
    const uint32_t st = stageOf(ds);
    const bool regRelative = (s.flags & (st == SCM_TYPE_COMPUTE ? 0x02 : 0x08)) != 0;
    const bool vertexRelative =
        (s.flags & 0x04) && (st == SCM_TYPE_GEOMETRY || st == SCM_TYPE_HULL || st == SCM_TYPE_DOMAIN);
    // What the load covers: up to the highest component declared or used,
    // all four under a run-time register index.
    uint32_t top = 0;
    if (regRelative) {
        top = 3;
        for (uint32_t r = 0; r < SCM_SLOTS; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (table.slots[r][c].flags & 0x08) table.slots[r][c].flags |= SCM_SLOT_USED;
    } else {
        table.slotMask |= uint64_t(1) << (s.reg & 63);
        for (uint32_t c = 0; c < 4; ++c) {
            ScmSlotEntry& e = table.slots[slot][c];
            for (uint32_t k = 0; k < 4; ++k)
                if ((s.swizzle[k] & 3) == c) e.flags |= SCM_SLOT_USED;
            if (e.flags & (0x08 | SCM_SLOT_USED)) top = c;
        }
    }
    if (vertexRelative && !prepareIndex(ctx, instr, 10 + n, s.relOffset, cursor)) return 0;
    if (regRelative && !prepareIndex(ctx, instr, 6 + n, vertexRelative ? 0 : s.reg, cursor)) return 0;
    const uint32_t group = groupOf(ds, s.type);
    IlInstr k = loadStep(instr, t, (1u << (top + 1)) - 1);
    IlSource input = identity(s);
    input.flags = 0;
    k.ilSrc[0] = regRelative ? instr->ilSrc[6 + n] : input;
    uint32_t opcode;
    if (vertexRelative) {
        opcode = regRelative ? EU_ILD_IVO : EU_ILD_IV;
        k.ilSrc[1] = instr->ilSrc[10 + n];
        k.ilOperandMask = 0x39;
    } else {
        opcode = regRelative ? EU_ILD_IO : EU_ILD;
        k.ilOperandMask = 0x19;
    }
    if (!iltStartInstr(&k, opcode, cursor)) return 0;
    IrInstr* o = *cursor;
    o->repeat = top;
    if (!iltMapDstOperand(&k, 0, cursor, ds)) return 0;
    // Every component the load writes is a definition (as for the system
    // values): without the mask code the data flow takes the components
    // after the first for never written.
    o->dstFlags = uint8_t((o->dstFlags & ~0x18) | (top & 3) << 3);
    if (!iltMapSrcOperand(&k, 0, 0, cursor, ds)) return 0;
    if (vertexRelative) {
        if (!iltMapSrcOperand(&k, 1, 0, cursor, ds)) return 0;
        iltRawSrc(o, 2, IR_REG_IMMEDIATE, group << 2 | 0x10);
    } else {
        const uint32_t second = (s.flags & 0x04) ? 0 : s.relOffset;
        iltRawSrc(o, 1, IR_REG_IMMEDIATE, second | kSgvImmediate | group << 10);
        iltRawSrc(o, 2, IR_REG_VOID, 0);
    }
    o->unitGroup = uint8_t((o->unitGroup & 0x3F) | (group & 3) << 6);
    iltRawGuard(o);
    return iltCompleteInstr(cursor, ds);
}

int loadPatchVertexCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t t) {
    ScmDataStruct* ds = iltOwner(instr);
    if (stageOf(ds) == SCM_TYPE_DOMAIN) return moveImmInto(ctx, instr, t, 0x1, propByte(ds, 8) & 0x3F, cursor);
    // Hull programs read the count the driver keeps in the first register
    // of its buffer; the buffer gets that register in the constant file.
    ScmConstBuffer& b = ds->constBuffers[kPassThroughBuffer];
    b.flags |= 1;
    if (b.size < 4) b.size = 4;
    IlInstr k = loadStep(instr, t, 0x1);
    k.ilSrc[0] = IlSource{};
    k.ilSrc[0].type = ILT_CONST_BUFFER;
    k.ilSrc[0].relOffset = kPassThroughBuffer;
    return iltTranslateMov(ctx, &k, cursor);
}

}  // namespace

int iltPrepareInputSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    if (!loadsOnRead(ds)) return 1;
    IlSource& s = instr->ilSrc[n];
    const bool count = s.type == kPatchVerticesIn, system = isSystemValue(ds, s);
    if (!count && !system && slotOf(s) == IR_NONE) return 1;
    const uint32_t t = irNewTempReg(ds);
    int ok;
    if (count) {
        ok = loadPatchVertexCount(ctx, instr, cursor, t);
        for (uint32_t& c : s.swizzle) c = 0;
    } else if (system) {
        ok = loadSystemValue(ctx, instr, n, cursor, t);
    } else {
        ok = loadInput(ctx, instr, n, cursor, t);
    }
    if (!ok) return 0;
    // The source reads the temporary with its own swizzle.
    const uint32_t mod = s.srcMod;
    uint32_t sw = 0;
    for (uint32_t c = 0; c < 4; ++c) sw |= (s.swizzle[c] & 3) << (2 * c);
    iltSetTempSrc(s, t, sw);
    s.srcMod = mod;
    s.relOffset = 0;
    s.flags = uint8_t((s.flags & ~0x0E) | 0x10);
    return 1;
}

int iltEmitIldSgv(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    return emitLoad(instr, cursor, EU_ILD_SGV, true, false);
}
int iltEmitIldMarked(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    return emitLoad(instr, cursor, EU_ILD, true, false);
}
int iltEmitIld(ScmContext*, IlInstr* instr, IrInstr** cursor) { return emitLoad(instr, cursor, EU_ILD, false, false); }
int iltEmitIldFirst(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    return emitLoad(instr, cursor, EU_ILD, true, true);
}

int iltEmitEnum(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(instr->ilDst[0].writeMask & (1u << c))) continue;
        if (!iltStartInstr(instr, EU_ENUM, cursor)) return 0;
        IrInstr* o = *cursor;
        if (!iltMapDstOperand(instr, c, cursor, ds)) return 0;
        for (uint32_t k = 0; k < 3; ++k) iltRawSrc(o, k, IR_REG_VOID, 0);
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    return 1;
}
