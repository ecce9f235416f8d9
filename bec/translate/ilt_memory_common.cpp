// What the memory loads, stores and atomics share: coordinate counts of
// views, the view operand, the use marks the slot binding reads, and the
// building of one unit instruction.
#include "bec/translate/ilt_memory_common.h"

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kRangeUav = 0, kRangeResource = 1;
constexpr uint8_t kResourceDimFromToken = 0x10;  // ilExtFlags: the extended token names the dimension
constexpr uint8_t kCoordMaskLow = 0xC0;          // branchMark bits 6-7: coordinate mask bits 0-1

uint32_t countOfDimension(uint32_t dim) {
    switch (dim) {
    case ILT_DIM_BUFFER:
    case ILT_DIM_1D:
    case ILT_DIM_RAW: return 1;
    case ILT_DIM_3D:
    case ILT_DIM_CUBE:
    case ILT_DIM_2D_ARRAY:
    case ILT_DIM_2D_MS_ARRAY: return 3;
    case ILT_DIM_CUBE_ARRAY: return 4;
    case ILT_DIM_2D:
    case ILT_DIM_2D_MS:
    case ILT_DIM_1D_ARRAY:
    case ILT_DIM_RECT:
    case ILT_DIM_STRUCTURED: return 2;
    default: return 0;
    }
}

bool hasRanges(const ScmDataStruct* ds) { return ds->program->ranges.count != 0; }

}  // namespace

uint32_t iltViewDimension(ScmDataStruct* ds, uint32_t reg) {
    if (hasRanges(ds)) {
        const IrRangeEntry* e = irFindRangeEntry(ds, kRangeUav, 0, reg);
        return e ? e->dimension : 0;
    }
    return reg < SCM_UAV_RECORDS ? ds->uavs[reg].dimension : 0;
}

uint32_t iltCoordCount(const IlInstr* in, uint32_t type, uint32_t reg) {
    ScmDataStruct* ds = iltOwner(in);
    uint32_t dim = 0;
    if (type == ILT_UAV) {
        dim = iltViewDimension(ds, reg);
        // A multisample image's address names the sample after the texel,
        // which the unit places among the pixel's samples.
        if (dim == ILT_DIM_2D_MS) return 3;
        if (dim == ILT_DIM_2D_MS_ARRAY) return 4;
    } else if (type == ILT_TGSM) {
        const ScmTgsmEntry* e = iltTgsmEntry(ds, reg);
        dim = e ? e->kind : 0;
    } else if (type == ILT_RESOURCE) {
        if (in->ilExtFlags & kResourceDimFromToken) {
            dim = in->ilResourceDim;
        } else if (hasRanges(ds)) {
            const IrRangeEntry* e = irFindRangeEntry(ds, kRangeResource, 0, reg);
            dim = e ? e->dimension : 0;
        } else {
            dim = reg < SCM_RESOURCE_RECORDS ? ds->resources[reg].dimension : 0;
        }
    }
    return countOfDimension(dim);
}

const ScmTgsmEntry* iltTgsmEntry(ScmDataStruct* ds, uint32_t reg) {
    // A register the program never declared has no block to address.
    if (reg >= ds->tgsmCapacity || !ds->tgsm || ds->tgsm[reg].kind == 0) return nullptr;
    return &ds->tgsm[reg];
}

void iltMarkTgsmUsed(ScmDataStruct* ds, uint32_t reg) { ds->tgsmUsedMask |= 1ull << (reg & 63); }

void iltMarkViewUsed(ScmDataStruct* ds, uint32_t reg, bool relative) {
    if (ds->bindingTable) return;
    if (!relative) {
        if (reg < 32) ds->uavMask |= 1u << reg;
        return;
    }
    for (uint32_t v = 0; v < SCM_UAV_RECORDS; ++v)
        if (ds->uavs[v].dimension) ds->uavMask |= 1u << v;
}

int iltViewOperand(ScmContext* ctx, const IlInstr* in, bool relative, uint32_t reg, uint32_t indexSlot,
                   uint32_t directValue, IltViewOperand* out, IrInstr** cursor) {
    out->dynamic = relative;
    if (!relative) {
        out->src = iltImmediateSource(directValue);
        return 1;
    }
    const IlSource& idx = in->ilSrc[indexSlot];
    if (reg == 0) {
        out->src = idx;
        iltSplatComponent(out->src, idx.swizzle[0]);
        return 1;
    }
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr a = iltMemoryStep(in, 0x19);
    iltSetTempDst(a.ilDst[0], t, 1);
    a.ilSrc[0] = idx;
    iltSplatComponent(a.ilSrc[0], idx.swizzle[0]);
    a.ilSrc[1] = iltImmediateSource(reg);
    if (!iltTranslateIadd(ctx, &a, cursor)) return 0;
    out->src = iltTempSource(t, 0);
    return 1;
}

IltUnitInstr iltUnitInstr(uint32_t opcode) {
    IltUnitInstr u{};
    u.opcode = opcode;
    u.dst.type = ILT_NULL;
    u.unit = 15;  // what a new instruction holds
    return u;
}

IlInstr iltMemoryStep(const IlInstr* in, uint32_t operands) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilRepeat = 0;
    c.ilExtFlags &= uint8_t(~0x84);
    c.ilDst[0].resultMod = 0;
    c.ilDst[0].shift = 0;
    return c;
}

int iltEmitUnitInstr(const IlInstr* base, const IltUnitInstr& u, IrInstr** cursor, IrInstr** emitted) {
    ScmDataStruct* ds = iltOwner(base);
    IlInstr m = iltMemoryStep(base, 0x01 | ((1u << u.sources) - 1) << 3);
    m.ilDst[0] = u.dst;
    for (uint32_t k = 0; k < u.sources; ++k) m.ilSrc[k] = u.src[k];
    if (u.ilPredicate) {
        m.ilPredFlags = 1;
        m.ilPredReg = ILT_IL_LANE_PREDICATE;
        m.ilPredSwizzle = 0;
    }
    if (!iltStartInstr(&m, u.opcode, cursor)) return 0;
    IrInstr* open = *cursor;
    if (u.dst.type == ILT_NULL || u.dst.writeMask == 0) {
        open->dstType = IR_REG_VOID;
        open->dstReg = 0;
    } else {
        uint32_t first = 0;
        while (!(u.dst.writeMask & (1u << first))) ++first;
        if (!iltMapDstOperand(&m, first, cursor, ds)) return 0;
    }
    for (uint32_t k = 0; k < u.sources; ++k) {
        if (!iltMapSrcOperand(&m, k, 0, cursor, ds)) return 0;
        IrOperand& o = open->src[k];
        o.elemFlags = uint8_t((o.elemFlags & ~0x3E) | (u.element[k] & 0xF) << 2 | (u.noRepeat[k] ? IR_NO_REPEAT : 0));
    }
    open->dstFlags = uint8_t((open->dstFlags & ~0x18) | (u.maskCode & 3) << 3);
    open->repeat = u.repeat;
    if (u.guard) open->pred[0] = IrPredSlot{u.guard, 1, 0, 0};
    open->unitGroup = uint8_t((open->unitGroup & 0xC0) | (u.unit & 63));
    if (u.dynamicUnit) open->encodeFlags |= IR_ENCODE_DYNAMIC_SLOT;
    if (u.isSigned) open->branchMark |= IR_SIGNED;
    if (u.sharedMemory) open->counterOp = 2;
    open->subOp = u.subOp;
    if (u.coordMask) {
        open->branchMark = uint8_t((open->branchMark & ~kCoordMaskLow) | (u.coordMask & 3) << 6);
        open->flagsA[0] = uint8_t((open->flagsA[0] & ~0x03) | ((u.coordMask >> 2) & 3));
    }
    if (u.counterAccess) open->flagsA[2] |= IR_COUNTER_ACCESS;
    if (emitted) *emitted = open;
    return iltCompleteInstr(cursor, ds);
}

int iltMoveToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t mask, const IlSource& value,
                  IrInstr** cursor) {
    IlInstr m = iltMemoryStep(in, 0x09);
    iltSetTempDst(m.ilDst[0], t, mask);
    m.ilSrc[0] = value;
    return iltTranslateMov(ctx, &m, cursor);
}

int iltAddToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t comp, const IlSource& a, const IlSource& b,
                 IrInstr** cursor) {
    IlInstr m = iltMemoryStep(in, 0x19);
    iltSetTempDst(m.ilDst[0], t, 1u << comp);
    m.ilSrc[0] = a;
    m.ilSrc[1] = b;
    iltSplatComponent(m.ilSrc[0], a.swizzle[0]);
    iltSplatComponent(m.ilSrc[1], b.swizzle[0]);
    return iltEmitIadd(ctx, &m, cursor);
}

int iltShiftToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, uint32_t shift,
                   IrInstr** cursor) {
    IlInstr m = iltMemoryStep(in, 0x19);
    iltSetTempDst(m.ilDst[0], t, 1);
    m.ilSrc[0] = a;
    iltSplatComponent(m.ilSrc[0], a.swizzle[0]);
    m.ilSrc[1] = iltImmediateSource(shift);
    return iltTranslateUshr(ctx, &m, cursor);
}

int iltMadToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, const IlSource& b,
                 const IlSource& c, IrInstr** cursor) {
    IlInstr m = iltMemoryStep(in, 0x39);
    iltSetTempDst(m.ilDst[0], t, 1);
    m.ilSrc[0] = a;
    m.ilSrc[1] = b;
    m.ilSrc[2] = c;
    for (uint32_t k = 0; k < 3; ++k) iltSplatComponent(m.ilSrc[k], m.ilSrc[k].swizzle[0]);
    IrInstr* first = *cursor;
    if (!iltTranslateUmad(ctx, &m, cursor)) return 0;
    for (IrInstr* i = first; i && i != *cursor; i = i->next)
        if (i->opcode == EU_IMUL) i->src[0].elemFlags |= IR_NO_REPEAT;
    return 1;
}

int iltFoldSampleIndex(ScmContext* ctx, const IlInstr* in, IrInstr** cursor, uint32_t view, uint32_t address,
                       uint32_t scratch, bool array) {
    ScmDataStruct* ds = iltOwner(in);
    ds->driverConstFlags |= 1;
    if (view < 32) ds->viewParamMask |= 1u << view;
    IlSource param{};
    param.type = ILT_CONST_BUFFER;
    param.relOffset = ILT_VIEW_PARAM_BUFFER;
    param.reg = view;
    iltSetSwizzle(param, 0x00);
    IlInstr mul = iltMemoryStep(in, 0x19);
    iltSetTempDst(mul.ilDst[0], scratch, 1);
    mul.ilSrc[0] = param;
    mul.ilSrc[1] = iltTempSource(address, array ? 0xFF : 0xAA);
    if (!iltPrepareSrcOperands(ctx, &mul, cursor) || !iltEmitOp2(ctx, &mul, EU_IMUL24, cursor)) return 0;
    return iltAddToTemp(ctx, in, address, 0, iltTempSource(address, 0), iltTempSource(scratch, 0), cursor);
}
