// Resource queries: sizes, level counts, sample counts and sample positions.
// None of them touches the sampler: the GL driver keeps these facts of every
// bound resource in driver constant buffers, and the code reads the element
// of the queried slot and shapes it as the instruction returns it.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

// Driver constant buffers and what their elements hold.
constexpr uint32_t kUavSizeBuffer = 18;      // element = view slot: sizes, levels; w also the sample count
constexpr uint32_t kTextureSizeBuffer = 19;  // element = resource slot: sizes, level count
constexpr uint32_t kSampleCountBuffer = 26;  // element 0 rasterizer, slot + 1 resource: float, uint, 0
constexpr uint32_t kSamplePosBuffer = 27;    // 0-15 rasterizer, 16 x (slot + 1) + n resource
constexpr uint32_t kPositionsPerResource = 16;

// Resource-block mask words: slots read, sample count, sample positions, size queried.
constexpr uint32_t kMaskRead = 0, kMaskSampleCount = 6, kMaskSamplePos = 10, kMaskSize = 14;

constexpr uint32_t kReturnRcpFloat = 1, kReturnUint = 2, kSampleInfoUint = 1;
constexpr uint32_t kOpMov = 182, kOpResinfo = 189;
constexpr uint32_t kCmpLess = 4;
constexpr uint32_t kScratchPredicate = 3073;
constexpr uint32_t kRangeResource = 1, kRangeUav = 0;
constexpr uint32_t kXyzw = 0xE4;

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
bool relative(const IlSource& s) { return (s.flags & 0x0E) != 0; }

uint32_t swizzleOf(const IlSource& s) {
    return (s.swizzle[0] & 3) | (s.swizzle[1] & 3) << 2 | (s.swizzle[2] & 3) << 4 | (s.swizzle[3] & 3) << 6;
}

// A step of the handler's own: no predicate of the instruction, no result modifier.
IlInstr scratchOf(const IlInstr* in, uint32_t operands) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilExtFlags &= uint8_t(~0x04);
    return c;
}

void guardOnScratch(IlInstr& c) {
    c.ilPredFlags = 1;
    c.ilPredReg = kScratchPredicate;
    c.ilPredSwizzle = 0x00;
}

IlSource bufferSrc(uint32_t buffer, uint32_t element, uint32_t swizzle) {
    IlSource s{};
    s.type = ILT_CONST_BUFFER;
    s.relOffset = buffer;
    s.reg = element;
    iltSetSwizzle(s, swizzle);
    return s;
}

// mov `m`'s destination = its source 0. A buffer element of ours gets the
// source preparation the walk gives every source (the indexed reads among
// them); the instruction's own sources have had it already.
int moveInto(ScmContext* ctx, IlInstr m, IrInstr** cursor) {
    m.ilOpcode = kOpMov;
    m.ilOperandMask = 0x09;
    if (m.ilSrc[0].type == ILT_CONST_BUFFER && !iltPrepareSrcOperands(ctx, &m, cursor)) return 0;
    return iltTranslateMov(ctx, &m, cursor);
}

// The destination's move: the instruction's predicate and result modifier.
int moveToDest(ScmContext* ctx, const IlInstr* in, const IlSource& value, IrInstr** cursor) {
    IlInstr m = *in;
    m.ilSrc[0] = value;
    return moveInto(ctx, m, cursor);
}

int moveToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t mask, const IlSource& value, IrInstr** cursor) {
    IlInstr m = scratchOf(in, 0x09);
    iltSetTempDst(m.ilDst[0], t, mask);
    m.ilSrc[0] = value;
    return moveInto(ctx, m, cursor);
}

void markElement(ScmDataStruct* ds, uint32_t buffer, uint32_t element) {
    if (element < 16) ds->constBuffers[buffer].regMask |= uint16_t(1u << element);
}

// A texture slot read for a query: read, queried in `word`, highest used slot raised.
void markResource(ScmDataStruct* ds, uint32_t slot, uint32_t word) {
    if (slot >= 128) return;
    ds->resourceMask[kMaskRead + slot / 32] |= 1u << (slot % 32);
    ds->resourceMask[word + slot / 32] |= 1u << (slot % 32);
    if (slot > ds->resourceCount) ds->resourceCount = slot;
}

void markUav(ScmDataStruct* ds, uint32_t slot) {
    if (!ds->program->ranges.count && slot < 32) ds->uavMask |= 1u << slot;
}

uint32_t dimensionOf(ScmDataStruct* ds, const IlSource& r) {
    const bool uav = r.type == ILT_UAV;
    if (ds->program->ranges.count) {
        const IrRangeEntry* e = irFindRangeEntry(ds, uav ? kRangeUav : kRangeResource, 0, r.reg);
        return e ? e->dimension : 0;
    }
    if (uav) return r.reg < SCM_UAV_RECORDS ? ds->uavs[r.reg].dimension : 0;
    return r.reg < SCM_RESOURCE_RECORDS ? ds->resources[r.reg].dimension : 0;
}

// The components of a size that halve with each mip level.
uint32_t shrinkingMask(uint32_t dim) {
    switch (dim) {
    case ILT_DIM_BUFFER:
    case ILT_DIM_1D:
    case ILT_DIM_1D_ARRAY: return 0x1;
    case ILT_DIM_2D:
    case ILT_DIM_2D_MS:
    case ILT_DIM_CUBE:
    case ILT_DIM_2D_ARRAY:
    case ILT_DIM_2D_MS_ARRAY:
    case ILT_DIM_CUBE_ARRAY: return 0x3;
    default: return 0x7;
    }
}

// The sizes whose reciprocals the rcpFloat form returns.
uint32_t reciprocalMask(uint32_t dim) {
    switch (dim) {
    case ILT_DIM_BUFFER:
    case ILT_DIM_1D:
    case ILT_DIM_1D_ARRAY: return 0x1;
    case ILT_DIM_2D:
    case ILT_DIM_CUBE:
    case ILT_DIM_2D_ARRAY: return 0x3;
    default: return 0x7;
    }
}

// A view's whole element into the destination; a view chosen at run time
// reads the element its index names (the source preparation left the index
// in the view operand's index register), and every declared view may be it.
int resinfoOfGlView(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& r = in->ilSrc[1];
    ScmConstBuffer& b = ds->constBuffers[kUavSizeBuffer];
    b.flags |= 1;
    IlSource e = bufferSrc(kUavSizeBuffer, r.reg, kXyzw);
    if (relative(r)) {
        e.reg = in->ilSrc[7].reg;
        e.flags = 0x02;
        for (uint32_t v = 0; v < SCM_UAV_RECORDS && v < 16; ++v)
            if (ds->uavs[v].dimension) markElement(ds, kUavSizeBuffer, v);
    } else {
        markElement(ds, kUavSizeBuffer, r.reg);
    }
    return moveToDest(ctx, in, e, cursor);
}

}  // namespace

int iltCheckResinfo(ScmContext*, IlInstr* in) {
    return in->ilSrc[1].type == ILT_RESOURCE || in->ilSrc[1].type == ILT_UAV;
}
int iltCheckBufinfo(ScmContext*, IlInstr* in) {
    return in->ilSrc[0].type == ILT_RESOURCE || in->ilSrc[0].type == ILT_UAV;
}
int iltCheckSampleInfo(ScmContext*, IlInstr* in) {
    const uint32_t t = in->ilSrc[0].type;
    return t == ILT_RESOURCE || t == ILT_RASTERIZER || t == ILT_UAV;
}
int iltCheckSamplePos(ScmContext*, IlInstr* in) {
    return in->ilSrc[0].type == ILT_RESOURCE || in->ilSrc[0].type == ILT_RASTERIZER;
}

int iltTranslateResinfo(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& r = in->ilSrc[1];
    const bool uav = r.type == ILT_UAV;
    if (uav && ctx->clientKind == SCM_CLIENT_GL) return resinfoOfGlView(ctx, in, cursor);
    // The element of a slot chosen at run time is not known here: refused
    // rather than read from the wrong slot.
    if (relative(r)) return 0;
    const uint32_t n = r.reg;
    const uint32_t dim = dimensionOf(ds, r);
    uint32_t buffer = kTextureSizeBuffer;
    if (uav) {
        markUav(ds, n);
        buffer = kUavSizeBuffer;
    } else {
        markResource(ds, n, kMaskSize);
    }
    markElement(ds, buffer, n);

    const uint32_t t = irNewTempReg(ds), l = irNewTempReg(ds), m = irNewTempReg(ds);
    IlInstr zero = scratchOf(in, 0x09);
    iltSetTempDst(zero.ilDst[0], t, 0xF);
    iltSetImmSrc(zero.ilSrc[0], 0, 0, 0, 0);
    if (!iltEmitImmediateMove(ctx, &zero, cursor)) return 0;
    if (!moveToTemp(ctx, in, l, 0xF, bufferSrc(buffer, n, kXyzw), cursor)) return 0;
    // The level: an immediate moves as its value.
    IlSource level = in->ilSrc[0];
    iltSetSwizzle(level, level.swizzle[0] & 3);
    if (level.type == ILT_IMMEDIATE) {
        IlInstr k = scratchOf(in, 0x09);
        iltSetTempDst(k.ilDst[0], m, 0x1);
        const uint32_t v = level.imm[level.swizzle[0] & 3];
        iltSetImmSrc(k.ilSrc[0], v, v, v, v);
        if (!iltEmitImmediateMove(ctx, &k, cursor)) return 0;
    } else if (!moveToTemp(ctx, in, m, 0x1, level, cursor)) {
        return 0;
    }
    if (!moveToTemp(ctx, in, t, 0x8, bufferSrc(buffer, n, 0xFF), cursor)) return 0;

    // p = level < level count (unsigned)
    IlInstr cmp = scratchOf(in, 0x19);
    cmp.ilOpcode = kOpResinfo;
    cmp.ilControl = kCmpLess;
    cmp.ilDst[0] = IlDest{};
    cmp.ilDst[0].type = ILT_PREDICATE;
    cmp.ilDst[0].reg = kScratchPredicate;
    cmp.ilDst[0].writeMask = 0x1;
    iltSetTempSrc(cmp.ilSrc[0], m, 0x00);
    iltSetTempSrc(cmp.ilSrc[1], t, 0xFF);
    if (!iltTranslateSetp(ctx, &cmp, cursor)) return 0;

    // Where p: the sizes of the level, none below 1; t takes them with the count.
    const uint32_t shrink = shrinkingMask(dim);
    IlInstr shr = scratchOf(in, 0x19);
    shr.ilOpcode = kOpResinfo;
    guardOnScratch(shr);
    iltSetTempDst(shr.ilDst[0], l, shrink);
    iltSetTempSrc(shr.ilSrc[0], l);
    iltSetTempSrc(shr.ilSrc[1], m, 0x00);
    if (!iltEmitOp2(ctx, &shr, EU_SHR, cursor)) return 0;
    IlInstr atLeastOne = shr;
    iltSetImmSrc(atLeastOne.ilSrc[1], 1, 1, 1, 1);
    if (!iltEmitOp2(ctx, &atLeastOne, EU_IMAX, cursor)) return 0;
    IlInstr keep = shr;
    keep.ilOperandMask = 0x09;
    iltSetTempDst(keep.ilDst[0], t, 0xF);
    iltSetTempSrc(keep.ilSrc[0], l);
    if (!moveInto(ctx, keep, cursor)) return 0;

    if (in->ilReturnType != kReturnUint) {
        IlInstr cvt = scratchOf(in, 0x09);
        iltSetTempDst(cvt.ilDst[0], t, 0xF);
        iltSetTempSrc(cvt.ilSrc[0], t);
        if (!iltTranslateUtof(ctx, &cvt, cursor)) return 0;
        if (in->ilReturnType == kReturnRcpFloat) {
            IlInstr rcp = cvt;
            rcp.ilDst[0].writeMask = reciprocalMask(dim);
            if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
        }
    }
    IlSource result{};
    iltSetTempSrc(result, t, swizzleOf(r));
    return moveToDest(ctx, in, result, cursor);
}

// The size of level 0, unsigned, of the buffer's first selector.
int iltTranslateBufinfo(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr q = *in;
    q.ilOpcode = kOpResinfo;
    q.ilOperandMask = 0x19;
    q.ilSrc[1] = in->ilSrc[0];
    iltSetSwizzle(q.ilSrc[1], (in->ilSrc[0].swizzle[0] & 3) * 0x55);
    q.ilSrc[0] = IlSource{};
    iltSetImmSrc(q.ilSrc[0], 0, 0, 0, 0);
    q.ilReturnType = kReturnUint;
    return iltTranslateResinfo(ctx, &q, cursor);
}

// Buffer 26 holds (count as float, count as uint, 0): x reads the form the
// instruction returns, the other selectors read the zero.
int iltSampleInfoRasterizer(ScmContext* ctx, IlInstr* in, uint32_t swizzle, IrInstr** cursor) {
    ScmConstBuffer& b = owner(in)->constBuffers[kSampleCountBuffer];
    b.flags2 |= 0x02;
    markElement(owner(in), kSampleCountBuffer, 0);
    return moveToDest(ctx, in, bufferSrc(kSampleCountBuffer, 0, swizzle), cursor);
}

int iltSampleInfoUav(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const uint32_t n = in->ilSrc[0].reg;
    markElement(ds, kUavSizeBuffer, n);
    markUav(ds, n);
    return moveToDest(ctx, in, bufferSrc(kUavSizeBuffer, n, 0xFF), cursor);
}

int iltTranslateSampleInfo(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& r = in->ilSrc[0];
    if (r.type != ILT_RASTERIZER && relative(r)) return 0;
    if (r.type == ILT_UAV) return iltSampleInfoUav(ctx, in, cursor);
    const uint32_t remap[4] = {in->ilReturnType == kSampleInfoUint ? 1u : 0u, 2, 2, 2};
    const uint32_t swizzle = remap[r.swizzle[0] & 3] | remap[r.swizzle[1] & 3] << 2 | remap[r.swizzle[2] & 3] << 4 |
                             remap[r.swizzle[3] & 3] << 6;
    if (r.type == ILT_RASTERIZER) return iltSampleInfoRasterizer(ctx, in, swizzle, cursor);
    const uint32_t n = r.reg;
    markResource(ds, n, kMaskSampleCount);
    markElement(ds, kSampleCountBuffer, n + 1);
    return moveToDest(ctx, in, bufferSrc(kSampleCountBuffer, n + 1, swizzle), cursor);
}

// Positions of the rasterizer's samples, or (base > 0) of a resource's. A
// sample index in a register reads the element base + its value.
int iltSamplePosRasterizer(ScmContext* ctx, IlInstr* in, uint32_t base, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& index = in->ilSrc[1];
    IlSource e = bufferSrc(kSamplePosBuffer, base, kXyzw);
    IlInstr m = *in;
    if (index.type == ILT_IMMEDIATE) {
        // A sample the table does not hold (16 positions per slot) has the
        // position 0 instead of another slot's.
        const uint32_t sample = index.imm[index.swizzle[0] & 3];
        if (sample >= kPositionsPerResource) {
            m.ilSrc[0] = iltImmediateSource(0);
            return moveInto(ctx, m, cursor);
        }
        e.reg = base + sample;
    } else {
        // The element is known at run time only: an indexed read of the
        // buffer, whose size covers every position of this slot.
        ScmConstBuffer& b = ds->constBuffers[kSamplePosBuffer];
        b.flags |= 1;
        const uint32_t need = (base + kPositionsPerResource) * 4;
        if (b.size < need) b.size = uint16_t(need);
        e.flags = 0x0A;
        m.ilSrc[6] = index;
        iltSetSwizzle(m.ilSrc[6], (index.swizzle[0] & 3) * 0x55);
    }
    m.ilSrc[0] = e;
    return moveInto(ctx, m, cursor);
}

int iltTranslateSamplePos(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const IlSource& r = in->ilSrc[0];
    if (r.type == ILT_RASTERIZER) {
        ds->constBuffers[kSamplePosBuffer].flags2 |= 0x04;
        markElement(ds, kSamplePosBuffer, 0);
        return iltSamplePosRasterizer(ctx, in, 0, cursor);
    }
    if (relative(r) || r.reg >= 128) return 0;
    const uint32_t n = r.reg;
    markResource(ds, n, kMaskSamplePos);
    markElement(ds, kSamplePosBuffer, n + 1);
    return iltSamplePosRasterizer(ctx, in, kPositionsPerResource * (n + 1), cursor);
}
