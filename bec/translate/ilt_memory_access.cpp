// Raw, structured and typed loads and stores. The memory operand's register
// type picks the road: a read-only resource (t#) is read through the
// sampler, an unordered-access view (u#) through the unit loads and stores,
// shared memory (g#) through SM_RD and SM_WR. The address goes into a
// temporary, one instruction moves every dword, and the loaded words reach
// the destination through the memory operand's swizzle.
#include <algorithm>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_memory_common.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kOpLd = 173, kOpLdMs = 174, kOpLdStructured = 295;
constexpr uint32_t kRangeUav = 0, kRangeResource = 1;
constexpr uint32_t kSplitStructuredOption = 15;  // option value: one access per component
constexpr uint32_t kNoSamplerReadOption = 16;    // option value: typed views never read through the sampler
constexpr uint8_t kRobustAccess = 0x80;          // option byte A: guard on 7168 and select 0 outside
constexpr uint32_t kFirstViewResource = 129;     // a view read through the sampler is resource 129 + view

bool isPixel(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL; }
bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }
bool robust(const ScmContext* ctx) { return (ctx->optionBitsA & kRobustAccess) != 0; }
bool isSamplerOpcode(uint32_t op) {
    const uint32_t major = op >> 24;
    return (major >= (EU_SAMP >> 24) && major <= (EU_SAMP_LOD >> 24)) ||
           (major >= (EU_SAMPLE_C >> 24) && major <= (EU_SAMPLE_C_L >> 24));
}
bool srcRelative(const IlSource& s) { return (s.flags & 0x0E) != 0; }
uint32_t guardFor(const ScmContext* ctx) { return robust(ctx) ? ILT_ROBUST_PREDICATE : ILT_GUARD_PREDICATE; }

uint32_t swizzleOf(const IlSource& s) {
    return (s.swizzle[0] & 3) | (s.swizzle[1] & 3) << 2 | (s.swizzle[2] & 3) << 4 | (s.swizzle[3] & 3) << 6;
}

// The highest dword the destination's components select through `mem`.
uint32_t highestSelector(const IlSource& mem, uint32_t mask) {
    uint32_t c = 0;
    for (uint32_t j = 0; j < 4; ++j)
        if (mask & (1u << j)) c = std::max(c, mem.swizzle[j] & 3);
    return c;
}

bool selectorsDiffer(const IlSource& mem, uint32_t mask) {
    for (uint32_t j = 0; j < 4; ++j)
        if ((mask & (1u << j)) && (mem.swizzle[j] & 3) != j) return true;
    return false;
}

// The instruction's destination (its predicate and result modifier) = t
// through `swizzle`.
int moveToDest(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t swizzle, uint32_t mask, IrInstr** cursor) {
    IlInstr m = *in;
    m.ilOperandMask = 0x09;
    m.ilDst[0].writeMask = mask;
    m.ilSrc[0] = iltTempSource(t, swizzle);
    return iltTranslateMov(ctx, &m, cursor);
}

IlSource splat(const IlSource& s, uint32_t comp = 0) {
    IlSource c = s;
    iltSplatComponent(c, s.swizzle[comp]);
    return c;
}

IlSource immediateVector() {
    IlSource s{};
    iltSetImmSrc(s, 0, 1, 2, 3);
    return s;
}

// The stride of a structured view or resource, known only from a binding table.
uint32_t structureStride(ScmDataStruct* ds, uint32_t kind, uint32_t reg) {
    if (!ds->bindingTable || !ds->program->ranges.count) return 0;
    const IrRangeEntry* e = irFindRangeEntry(ds, kind, 0, reg);
    return e ? e->stride : 0;
}

// One sampler load of t.x from the address in `coords` on resource `res`.
int samplerLoad(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& coords, const IlSource& res,
                uint32_t coordCount, IrInstr** cursor) {
    IlInstr orig = iltMemoryStep(in, 0x19);
    orig.ilOpcode = kOpLd;
    IlInstr r = orig;
    r.ilOpcode = EU_SAMP_LD;
    iltSetTempDst(r.ilDst[0], t, 1);
    r.ilSrc[0] = coords;
    r.ilSrc[1] = res;
    iltSetSwizzle(r.ilSrc[1], ILT_SWIZZLE_IDENTITY);
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    r.ilSrc[2].reg = isGl(ctx) ? res.reg : 0;
    iltSetSwizzle(r.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    return iltEmitSample(ctx, &r, &orig, cursor, coordCount);
}

// ---- Raw.

int ldRawResource(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[1];
    const uint32_t mask = in->ilDst[0].writeMask;
    const uint32_t a = irNewTempReg(ds), v = irNewTempReg(ds);
    if (!iltMoveToTemp(ctx, in, a, 1, splat(in->ilSrc[0]), cursor)) return 0;
    const bool differs = selectorsDiffer(mem, mask);
    const bool split = __builtin_popcount(mask) > 1 || differs;
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(mask & (1u << j))) continue;
        const uint32_t g = !split ? 0 : differs ? 4 * (mem.swizzle[j] & 3) : 4 * j;
        if (!iltAddToTemp(ctx, in, v, 0, iltTempSource(a, 0), iltImmediateSource(g), cursor) ||
            !samplerLoad(ctx, in, v, iltTempSource(v, 0), mem, 1, cursor) ||
            !moveToDest(ctx, in, v, 0, 1u << j, cursor))
            return 0;
    }
    return 1;
}

int ldRawView(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[1];
    const uint32_t c = highestSelector(mem, in->ilDst[0].writeMask);
    const uint32_t e = irNewTempReg(ds);
    if (!iltMoveToTemp(ctx, in, e, 1, splat(in->ilSrc[0]), cursor)) return 0;
    const bool relative = srcRelative(mem);
    IltViewOperand view{};
    if (!iltViewOperand(ctx, in, relative, mem.reg, 7, mem.reg, &view, cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_LDU);
    iltSetTempDst(u.dst, e, 1);
    u.src[0] = iltTempSource(e, 0);
    u.src[1] = view.src;
    u.sources = 2;
    u.maskCode = u.repeat = c;
    u.noRepeat[0] = 1;
    u.guard = isPixel(ds) ? 0 : ILT_GUARD_PREDICATE;
    u.dynamicUnit = relative;
    if (!relative || isGl(ctx)) u.unit = mem.reg & 63;
    iltMarkViewUsed(ds, mem.reg, relative);
    if (!iltEmitUnitInstr(in, u, cursor)) return 0;
    return moveToDest(ctx, in, e, swizzleOf(mem), in->ilDst[0].writeMask, cursor);
}

// e.x = the dword of byte address `address` in TGSM block `entry`.
int tgsmDwordAddress(ScmContext* ctx, const IlInstr* in, uint32_t e, const IlSource& address, const ScmTgsmEntry& entry,
                     IrInstr** cursor) {
    return iltShiftToTemp(ctx, in, e, splat(address), 2, cursor) &&
           iltAddToTemp(ctx, in, e, 0, iltTempSource(e, 0), iltImmediateSource(entry.base / 4), cursor);
}

int ldRawShared(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[1];
    const ScmTgsmEntry* entry = iltTgsmEntry(ds, mem.reg);
    if (!entry || srcRelative(mem)) return 0;
    iltMarkTgsmUsed(ds, mem.reg);
    const uint32_t c = highestSelector(mem, in->ilDst[0].writeMask);
    const uint32_t e = irNewTempReg(ds);
    if (!tgsmDwordAddress(ctx, in, e, in->ilSrc[0], *entry, cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_SM_RD);
    iltSetTempDst(u.dst, e, 1);
    u.src[0] = iltTempSource(e, 0);
    u.src[1] = immediateVector();
    u.sources = 2;
    u.maskCode = u.repeat = c;
    u.noRepeat[0] = 1;
    u.ilPredicate = !isPixel(ds);
    u.unit = mem.reg & 63;
    u.isSigned = true;
    u.sharedMemory = true;
    if (!iltEmitUnitInstr(in, u, cursor)) return 0;
    return moveToDest(ctx, in, e, swizzleOf(mem), in->ilDst[0].writeMask, cursor);
}

// The destination mask widened to the run from x to its highest component.
void widenFromX(IlDest& d) {
    const uint32_t n = (d.writeMask & 0xE) ? irHighestMaskComponent(d.writeMask) : 0;
    d.writeMask = (1u << (n + 1)) - 1;
}

// ---- Structured.

// The per-component address of a structured access with one access per
// component: a.x = index * stride + offset + o when the stride is known,
// else (a.x, a.y) = (index, offset + o). `m` holds index * stride.
int structuredComponentAddress(ScmContext* ctx, const IlInstr* in, uint32_t a, uint32_t m, uint32_t stride,
                               const IlSource& offset, uint32_t o, IrInstr** cursor) {
    if (!iltAddToTemp(ctx, in, a, stride ? 0 : 1, splat(offset), iltImmediateSource(o), cursor)) return 0;
    return !stride || iltAddToTemp(ctx, in, a, 0, iltTempSource(a, 0), iltTempSource(m, 0), cursor);
}

// a.x = index, and m.x = index * stride when the stride is known.
int structuredIndex(ScmContext* ctx, const IlInstr* in, uint32_t a, uint32_t m, uint32_t stride, IrInstr** cursor) {
    if (!iltMoveToTemp(ctx, in, a, 1, splat(in->ilSrc[0]), cursor)) return 0;
    if (!stride) return 1;
    IlInstr mul = iltMemoryStep(in, 0x19);
    iltSetTempDst(mul.ilDst[0], m, 1);
    mul.ilSrc[0] = iltTempSource(a, 0);
    mul.ilSrc[1] = iltImmediateSource(stride);
    return iltEmitOp2(ctx, &mul, EU_IMUL24, cursor);
}

uint32_t componentOffset(const IlSource& mem, uint32_t mask, uint32_t k) {
    const bool single = __builtin_popcount(mask) == 1 && (mem.swizzle[k] & 3) == k;
    if (single) return 0;
    return selectorsDiffer(mem, mask) ? 4 * (mem.swizzle[k] & 3) : 4 * k;
}

// p = (index, offset).
int packIndexOffset(ScmContext* ctx, const IlInstr* in, uint32_t p, IrInstr** cursor) {
    return iltMoveToTemp(ctx, in, p, 1, splat(in->ilSrc[0]), cursor) &&
           iltMoveToTemp(ctx, in, p, 2, splat(in->ilSrc[1]), cursor);
}

int ldStructuredResource(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[2];
    if (!ctx->optionValues[kSplitStructuredOption]) {
        const uint32_t p = irNewTempReg(ds);
        if (!packIndexOffset(ctx, in, p, cursor)) return 0;
        IlInstr orig = *in;
        orig.ilOpcode = kOpLd;
        IlInstr r = orig;
        r.ilOpcode = EU_SAMP_LD;
        r.ilOperandMask = 0x19;
        r.ilSrc[0] = iltTempSource(p, 0x54);  // x, y
        r.ilSrc[1] = mem;
        r.ilSrc[2] = IlSource{};
        r.ilSrc[2].type = ILT_SAMPLER;
        r.ilSrc[2].reg = isGl(ctx) ? mem.reg : 0;
        for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = mem.swizzle[c];
        return iltEmitSample(ctx, &r, &orig, cursor, 2);
    }
    const uint32_t mask = in->ilDst[0].writeMask;
    const uint32_t stride = structureStride(ds, kRangeResource, mem.reg);
    const uint32_t a = irNewTempReg(ds), m = irNewTempReg(ds), v = irNewTempReg(ds);
    if (!structuredIndex(ctx, in, a, m, stride, cursor)) return 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(mask & (1u << k))) continue;
        if (!structuredComponentAddress(ctx, in, a, m, stride, in->ilSrc[1], componentOffset(mem, mask, k), cursor) ||
            !samplerLoad(ctx, in, v, iltTempSource(a, stride ? 0 : 0x54), mem, stride ? 1 : 2, cursor) ||
            !moveToDest(ctx, in, v, 0, 1u << k, cursor))
            return 0;
    }
    return 1;
}

int ldStructuredView(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[2];
    const uint32_t mask = in->ilDst[0].writeMask;
    const uint32_t stride = structureStride(ds, kRangeUav, mem.reg);
    const bool relative = srcRelative(mem);
    iltMarkViewUsed(ds, mem.reg, relative);
    IltViewOperand view{};
    if (!iltViewOperand(ctx, in, relative, mem.reg, 8, mem.reg, &view, cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_LDU);
    u.src[1] = view.src;
    u.sources = 2;
    u.guard = ILT_GUARD_PREDICATE;
    u.dynamicUnit = relative;
    if (!relative || isGl(ctx)) u.unit = mem.reg & 63;
    if (!ctx->optionValues[kSplitStructuredOption]) {
        const uint32_t e = highestSelector(mem, mask);
        const uint32_t p = irNewTempReg(ds), b = irNewTempReg(ds);
        if (!packIndexOffset(ctx, in, p, cursor)) return 0;
        iltSetTempDst(u.dst, b, 1);
        u.src[0] = iltTempSource(p, 0x54);
        u.element[0] = 1;
        u.maskCode = e;
        u.repeat = e ? e : 1;
        return iltEmitUnitInstr(in, u, cursor) && moveToDest(ctx, in, b, swizzleOf(mem), mask, cursor);
    }
    const uint32_t a = irNewTempReg(ds), m = irNewTempReg(ds), t = irNewTempReg(ds);
    if (!structuredIndex(ctx, in, a, m, stride, cursor)) return 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(mask & (1u << k))) continue;
        if (!structuredComponentAddress(ctx, in, a, m, stride, in->ilSrc[1], componentOffset(mem, mask, k), cursor))
            return 0;
        iltSetTempDst(u.dst, t, 1);
        u.src[0] = iltTempSource(a, 0x54);
        u.element[0] = stride ? 0 : 1;
        u.repeat = stride ? 0 : 1;
        u.maskCode = 0;
        if (!iltEmitUnitInstr(in, u, cursor) || !moveToDest(ctx, in, t, 0, 1u << k, cursor)) return 0;
    }
    return 1;
}

// o.x = stride / 4, the offset in dwords, and b.x = index * o.x + offset
// dwords + the block's base dword.
int tgsmStructuredAddress(ScmContext* ctx, const IlInstr* in, uint32_t b, const ScmTgsmEntry& entry, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t o = irNewTempReg(ds);
    IlInstr imm = iltMemoryStep(in, 0x09);
    iltSetTempDst(imm.ilDst[0], o, 1);
    imm.ilSrc[0] = iltImmediateSource(entry.stride >> 2);
    if (!iltEmitImmediateMove(ctx, &imm, cursor)) return 0;
    const IlSource& offset = in->ilSrc[1];
    IlSource dwords;
    if (offset.type == ILT_IMMEDIATE) {
        dwords = iltImmediateSource(offset.imm[offset.swizzle[0] & 3] >> 2);
    } else {
        const uint32_t d = irNewTempReg(ds);
        if (!iltShiftToTemp(ctx, in, d, splat(offset), 2, cursor)) return 0;
        dwords = iltTempSource(d, 0);
    }
    return iltMadToTemp(ctx, in, b, iltTempSource(o, 0), splat(in->ilSrc[0]), dwords, cursor) &&
           iltAddToTemp(ctx, in, b, 0, iltTempSource(b, 0), iltImmediateSource(entry.base / 4), cursor);
}

int ldStructuredShared(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[2];
    const ScmTgsmEntry* entry = iltTgsmEntry(ds, mem.reg);
    if (!entry || srcRelative(mem)) return 0;
    iltMarkTgsmUsed(ds, mem.reg);
    const uint32_t mask = in->ilDst[0].writeMask;
    const uint32_t e = highestSelector(mem, mask);
    const uint32_t b = irNewTempReg(ds);
    if (!tgsmStructuredAddress(ctx, in, b, *entry, cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_SM_RD);
    iltSetTempDst(u.dst, b, 1);
    u.src[0] = iltTempSource(b, 0);
    u.src[1] = immediateVector();
    u.sources = 2;
    u.maskCode = e;
    u.repeat = e ? e : 1;
    u.ilPredicate = true;
    u.isSigned = true;
    u.sharedMemory = true;
    u.unit = mem.reg & 63;
    return iltEmitUnitInstr(in, u, cursor) && moveToDest(ctx, in, b, swizzleOf(mem), mask, cursor);
}

// ---- Typed.

// The select of the robust form: each destination component kept where
// P6400.x holds, else 0.
int robustSelect(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) {
    const IlDest& d = in->ilDst[0];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(d.writeMask & (1u << i))) continue;
        IlInstr sel = *in;
        sel.ilOperandMask = 0x39;
        sel.ilPredFlags = 0;
        sel.ilDst[0].writeMask = 1u << i;
        sel.ilSrc[0] = IlSource{};
        sel.ilSrc[0].type = ILT_PREDICATE;
        sel.ilSrc[0].reg = ILT_IL_ROBUST_PREDICATE;
        sel.ilSrc[1] = IlSource{};
        sel.ilSrc[1].type = d.type;
        sel.ilSrc[1].reg = d.reg;
        iltSetSwizzle(sel.ilSrc[1], ILT_SWIZZLE_IDENTITY);
        sel.ilSrc[2] = iltImmediateSource(0);
        if (!iltEmitSelect(ctx, &sel, cursor)) return 0;
    }
    return 1;
}

// Whether the program stores into or updates any view.
bool writesSomeView(const ScmDataStruct* ds) { return ds->uavReadOnlyMask != 0xFFFFFFFFu; }

// A view only read, of the GL client, read through the sampler as the
// resource 129 + view. Only while the program writes no view: a GL program
// may bind the image it writes to its read-only variable too, and the
// sampler's reads would not see its own stores.
bool readsThroughSampler(ScmContext* ctx, ScmDataStruct* ds, uint32_t view) {
    return isGl(ctx) && ctx->optionValues[kNoSamplerReadOption] == 0 && view < 32 &&
           (ds->uavReadOnlyMask & (1u << view)) && !writesSomeView(ds) && ds->resourceCount + 2 < ds->resourceLimit;
}

int ldTypedThroughSampler(ScmContext* ctx, const IlInstr* in, uint32_t view, uint32_t dim, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    ds->uavSamplerFlags |= 0x08;
    ds->uavs[view].samplerRead = 1;
    ds->uavs[view].samplerSlot = uint8_t(view + 128);
    const uint32_t slot = kFirstViewResource + view;
    ds->resources[slot].dimension = dim;
    IlInstr ld = *in;
    ld.ilSrc[1].type = ILT_RESOURCE;
    ld.ilSrc[1].reg = slot;
    ld.ilSrc[1].flags &= uint8_t(~0x0E);
    ld.ilSrc[2] = IlSource{};
    ld.ilSrc[2].type = ILT_SAMPLER;
    ld.ilSrc[2].reg = slot;
    iltSetSwizzle(ld.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    IrInstr* first = *cursor;
    int ok;
    if (dim == ILT_DIM_2D_MS || dim == ILT_DIM_2D_MS_ARRAY) {
        ld.ilOpcode = kOpLdMs;
        ld.ilOperandMask |= 0x20;
        ld.ilSrc[2] = in->ilSrc[0];
        iltSplatComponent(ld.ilSrc[2], in->ilSrc[0].swizzle[dim == ILT_DIM_2D_MS ? 2 : 3]);
        ok = iltTranslateLdMs(ctx, &ld, cursor);
    } else {
        // The image's coordinates, then zeros: the components past them
        // are the level the fetch reads, always the view's own.
        uint32_t c = iltCoordCount(in, ILT_UAV, view);
        if (dim == ILT_DIM_CUBE_ARRAY) --c;
        if (c == 0 || c > 4) return 0;
        const uint32_t t = irNewTempReg(ds);
        IlInstr mov = iltMemoryStep(in, 0x09);
        iltSetTempDst(mov.ilDst[0], t, (1u << c) - 1);
        if (!iltEmitOp1(ctx, &mov, EU_MOV, cursor)) return 0;
        if (c < 4) {
            IlInstr zero = iltMemoryStep(in, 0x09);
            iltSetTempDst(zero.ilDst[0], t, 0xFu & ~((1u << c) - 1));
            zero.ilSrc[0] = iltImmediateSource(0);
            if (!iltEmitOp1(ctx, &zero, EU_MOV, cursor)) return 0;
        }
        ld.ilSrc[0] = iltTempSource(t);
        ld.ilOpcode = kOpLd;
        ok = iltTranslateLd(ctx, &ld, cursor);
    }
    if (!ok) return 0;
    if (!robust(ctx)) return 1;
    // The sampler read and what follows it run only where the access is in bounds.
    bool reached = false;
    for (IrInstr* i = first; i && i != *cursor; i = i->next) {
        reached = reached || isSamplerOpcode(i->opcode);
        if (reached) i->pred[0] = IrPredSlot{ILT_ROBUST_PREDICATE, 1, 0, 0};
    }
    return 1;
}

int ldTypedUnit(ScmContext* ctx, const IlInstr* in, uint32_t view, uint32_t dim, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource& mem = in->ilSrc[1];
    uint32_t c = iltCoordCount(in, ILT_UAV, view);
    if (dim == ILT_DIM_CUBE_ARRAY) --c;
    if (c == 0) return 0;
    const uint32_t b = irNewTempReg(ds), d = irNewTempReg(ds);
    IlInstr mov = iltMemoryStep(in, 0x09);
    iltSetTempDst(mov.ilDst[0], b, (1u << c) - 1);
    if (!iltEmitOp1(ctx, &mov, EU_MOV, cursor)) return 0;
    const bool relative = srcRelative(mem);
    IltViewOperand viewOp{};
    if (!iltViewOperand(ctx, in, relative, mem.reg, 7, 0, &viewOp, cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_LDT);
    iltSetTempDst(u.dst, d, 0xF);
    u.src[0] = iltTempSource(b, 0);
    u.src[1] = viewOp.src;
    u.sources = 2;
    u.element[0] = c - 1;
    u.repeat = u.maskCode = 3;
    u.unit = view & 63;
    u.dynamicUnit = relative;
    u.guard = isPixel(ds) ? 0 : guardFor(ctx);
    iltMarkViewUsed(ds, view, relative);
    if (!iltEmitUnitInstr(in, u, cursor)) return 0;
    IlInstr out = *in;
    out.ilOperandMask = 0x09;
    out.ilSrc[0] = iltTempSource(d, swizzleOf(mem));
    return iltEmitOp1(ctx, &out, EU_MOV, cursor);
}

}  // namespace

// ---- Checks and prepares.

int iltCheckLdRaw(ScmContext*, IlInstr* in) {
    const uint32_t t = in->ilSrc[1].type;
    return t == ILT_UAV || t == ILT_TGSM || t == ILT_RESOURCE;
}
int iltCheckStoreRaw(ScmContext*, IlInstr* in) {
    const uint32_t t = in->ilDst[0].type;
    return (in->ilOperandMask & 0x19) && (t == ILT_UAV || t == ILT_TGSM);
}
int iltCheckLdStructured(ScmContext*, IlInstr* in) {
    const uint32_t t = in->ilSrc[2].type;
    return (in->ilOperandMask & 0x39) && (t == ILT_UAV || t == ILT_TGSM || t == ILT_RESOURCE);
}
int iltCheckStoreStructured(ScmContext*, IlInstr* in) {
    const uint32_t t = in->ilDst[0].type;
    return (in->ilOperandMask & 0x39) && (t == ILT_UAV || t == ILT_TGSM);
}
int iltCheckLdUavTyped(ScmContext*, IlInstr* in) { return in->ilSrc[1].type == ILT_UAV; }
int iltCheckStoreUavTyped(ScmContext*, IlInstr* in) { return in->ilDst[0].type == ILT_UAV; }

int iltPrepareMemSrcs(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!iltMaterializeImmediateSrc(ctx, in, 0, cursor)) return 0;
    // A structured read of shared memory folds an immediate byte offset into
    // its address arithmetic as a dword count.
    if (in->ilOpcode == kOpLdStructured && in->ilSrc[2].type == ILT_TGSM) return 1;
    return iltMaterializeImmediateSrc(ctx, in, 1, cursor);
}
int iltPrepareStoreRaw(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!iltPrepareMemSrcs(ctx, in, cursor)) return 0;
    widenFromX(in->ilDst[0]);
    return 1;
}
int iltPrepareStoreStructured(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltMaterializeImmediateSrc(ctx, in, 2, cursor);
}
int iltPrepareStoreUavTyped(ScmContext*, IlInstr* in, IrInstr**) {
    widenFromX(in->ilDst[0]);
    return 1;
}
int iltPrepareLdUavTyped(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t saved = in->ilDst[0].writeMask;
    const uint32_t n = iltCoordCount(in, ILT_UAV, in->ilSrc[1].reg);
    in->ilDst[0].writeMask = (1u << n) - 1;
    const int ok = iltMaterializeImmediateSrc(ctx, in, 0, cursor);
    in->ilDst[0].writeMask = saved;
    return ok;
}

// ---- Translations.

int iltTranslateLdRaw(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!(in->ilOperandMask & 0x19)) return 0;
    switch (in->ilSrc[1].type) {
    case ILT_RESOURCE: return ldRawResource(ctx, in, cursor);
    case ILT_UAV: return ldRawView(ctx, in, cursor);
    default: return ldRawShared(ctx, in, cursor);
    }
}

int iltTranslateStoreRaw(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlDest& mem = in->ilDst[0];
    const uint32_t n = irHighestMaskComponent(mem.writeMask);
    const uint32_t b = irNewTempReg(ds);
    if (!iltMoveToTemp(ctx, in, b, mem.writeMask, in->ilSrc[1], cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_STU);
    iltSetTempDst(u.dst, b, 1);
    u.sources = 2;
    u.repeat = u.maskCode = n;
    u.guard = ILT_GUARD_PREDICATE;
    u.noRepeat[0] = 1;
    if (mem.type == ILT_UAV) {
        const bool relative = mem.relative != 0;
        IltViewOperand view{};
        if (!iltViewOperand(ctx, in, relative, mem.reg, IL_DEST_INDEX_SLOT, mem.reg, &view, cursor)) return 0;
        u.src[0] = splat(in->ilSrc[0]);
        u.src[1] = view.src;
        u.dynamicUnit = relative;
        if (!relative || isGl(ctx)) u.unit = mem.reg & 63;
        iltMarkViewUsed(ds, mem.reg, relative);
        return iltEmitUnitInstr(in, u, cursor);
    }
    const ScmTgsmEntry* entry = iltTgsmEntry(ds, mem.reg);
    if (!entry || mem.relative) return 0;
    iltMarkTgsmUsed(ds, mem.reg);
    const uint32_t h = irNewTempReg(ds);
    if (!tgsmDwordAddress(ctx, in, h, in->ilSrc[0], *entry, cursor)) return 0;
    u.opcode = EU_SM_WR;
    u.src[0] = iltTempSource(h, 0);
    u.src[1] = immediateVector();
    u.unit = mem.reg & 63;
    u.isSigned = true;
    u.sharedMemory = true;
    return iltEmitUnitInstr(in, u, cursor);
}

int iltTranslateLdStructured(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    switch (in->ilSrc[2].type) {
    case ILT_RESOURCE: return ldStructuredResource(ctx, in, cursor);
    case ILT_UAV: return ldStructuredView(ctx, in, cursor);
    default: return ldStructuredShared(ctx, in, cursor);
    }
}

int iltTranslateStoreStructured(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlDest& mem = in->ilDst[0];
    const uint32_t a = mem.writeMask;
    const uint32_t n = irHighestMaskComponent(a);
    const uint32_t b = irNewTempReg(ds);
    if (!iltMoveToTemp(ctx, in, b, a, in->ilSrc[2], cursor)) return 0;
    IltUnitInstr u = iltUnitInstr(EU_STU);
    u.sources = 2;
    u.guard = ILT_GUARD_PREDICATE;
    if (mem.type == ILT_TGSM) {
        const ScmTgsmEntry* entry = iltTgsmEntry(ds, mem.reg);
        if (!entry || mem.relative) return 0;
        iltMarkTgsmUsed(ds, mem.reg);
        const uint32_t v = irNewTempReg(ds);
        if (!tgsmStructuredAddress(ctx, in, v, *entry, cursor)) return 0;
        u.opcode = EU_SM_WR;
        iltSetTempDst(u.dst, b, 1);
        u.src[0] = iltTempSource(v, 0);
        u.src[1] = immediateVector();
        u.maskCode = n;
        u.repeat = n ? n : 1;
        u.isSigned = true;
        u.sharedMemory = true;
        u.unit = mem.reg & 63;
        return iltEmitUnitInstr(in, u, cursor);
    }
    const bool relative = mem.relative != 0;
    iltMarkViewUsed(ds, mem.reg, relative);
    IltViewOperand view{};
    if (!iltViewOperand(ctx, in, relative, mem.reg, IL_DEST_INDEX_SLOT, mem.reg, &view, cursor)) return 0;
    u.src[1] = view.src;
    u.dynamicUnit = relative;
    if (!relative || isGl(ctx)) u.unit = mem.reg & 63;
    const uint32_t stride = structureStride(ds, kRangeUav, mem.reg);
    const uint32_t r = irNewTempReg(ds), m = irNewTempReg(ds);
    if (!structuredIndex(ctx, in, r, m, stride, cursor)) return 0;
    u.src[0] = iltTempSource(r, 0x54);
    if (!ctx->optionValues[kSplitStructuredOption]) {
        if (!iltMoveToTemp(ctx, in, r, 2, splat(in->ilSrc[1]), cursor)) return 0;
        iltSetTempDst(u.dst, b, 1);
        u.element[0] = 1;
        u.maskCode = n;
        u.repeat = n ? n : 1;
        return iltEmitUnitInstr(in, u, cursor);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(a & (1u << i))) continue;
        if (!structuredComponentAddress(ctx, in, r, m, stride, in->ilSrc[1], 4 * i, cursor)) return 0;
        iltSetTempDst(u.dst, b, 1u << i);
        u.element[0] = stride ? 0 : 1;
        u.repeat = stride ? 0 : 1;
        u.maskCode = 0;
        if (!iltEmitUnitInstr(in, u, cursor)) return 0;
    }
    return 1;
}

int iltTranslateLdUavTyped(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t view = in->ilSrc[1].reg;
    const uint32_t dim = iltViewDimension(ds, view);
    const bool sampler = !srcRelative(in->ilSrc[1]) && readsThroughSampler(ctx, ds, view);
    if (!(sampler ? ldTypedThroughSampler(ctx, in, view, dim, cursor) : ldTypedUnit(ctx, in, view, dim, cursor)))
        return 0;
    return !robust(ctx) || robustSelect(ctx, in, cursor);
}

int iltTranslateStoreUavTyped(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlDest& mem = in->ilDst[0];
    const uint32_t view = mem.reg;
    const uint32_t dim = iltViewDimension(ds, view);
    uint32_t c = iltCoordCount(in, ILT_UAV, view);
    if (dim == ILT_DIM_CUBE_ARRAY) --c;
    // The sample of a multisample image is among the address's components
    // (iltCoordCount), which the unit places among the pixel's samples: it
    // is not folded into x by a view parameter the driver would provide.
    if (c == 0 || c > 4) return 0;
    const uint32_t b = irNewTempReg(ds), a2 = irNewTempReg(ds);
    if (!iltMoveToTemp(ctx, in, a2, (1u << c) - 1, in->ilSrc[0], cursor) ||
        !iltMoveToTemp(ctx, in, b, mem.writeMask, in->ilSrc[1], cursor))
        return 0;
    const bool relative = mem.relative != 0;
    IltViewOperand viewOp{};
    if (!iltViewOperand(ctx, in, relative, view, IL_DEST_INDEX_SLOT, view, &viewOp, cursor)) return 0;
    const uint32_t n = irHighestMaskComponent(mem.writeMask);
    IltUnitInstr u = iltUnitInstr(EU_STT);
    iltSetTempDst(u.dst, b, 1);
    u.src[0] = iltTempSource(a2, 0);
    u.src[1] = viewOp.src;
    u.sources = 2;
    u.repeat = std::max(n, c - 1);
    u.maskCode = n;
    u.element[0] = c - 1;
    u.guard = guardFor(ctx);
    u.unit = view & 63;
    u.dynamicUnit = relative;
    iltMarkViewUsed(ds, view, relative);
    return iltEmitUnitInstr(in, u, cursor);
}
