// The memory and resource declarations: their operand parsers, and the
// translations that fill the tables the memory instructions read back (view
// and resource dimensions, the layout of shared memory with its optional
// zero fill).
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/ilp_operands.h"
#include "bec/il/ilp_reader.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_memory_common.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kTgsmGrowth = 16;
// Shared-memory registers a program may declare.
constexpr uint32_t kMaxTgsmRegister = 4095;

uint32_t& imm(IlInstr* i, uint32_t slot, uint32_t k = 0) { return i->ilSrc[slot].imm[k]; }

bool destination(IlpReader* r, IlInstr* i) { return ilpParseOperandToken(r, i, &i->ilDst[0], 0); }

// Coherence marks of a UAV declared without a binding table.
void markUav(IlpReader* r, const IlInstr* i) {
    if (r->ds->bindingTable) return;
    const uint64_t bit = 1ull << (i->ilDst[0].reg & 63);
    if (r->opcodeToken & (1u << 16)) r->ds->uavCoherentMask |= bit;
    if (r->opcodeToken & (1u << 17)) r->ds->uavRovMask |= bit;
}

bool tgsmFits(IlpReader* r, const IlInstr* i) {
    ScmDataStruct* ds = r->ds;
    const uint32_t reg = i->ilDst[0].reg;
    if (reg > kMaxTgsmRegister) return false;
    while (reg >= ds->tgsmCapacity)
        if (scmFailed(irGrowArray(ds->context, &ds->tgsm, &ds->tgsmCapacity, kTgsmGrowth, sizeof(ScmTgsmEntry))))
            return false;
    return true;
}

}  // namespace

uint32_t ilpParseDclUavTyped(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    imm(i, 0) = i->ilControl & 15;
    uint32_t ret;
    if (!r->take(&ret)) return 0;
    imm(i, 0, 1) = ret;
    for (uint32_t k = 0; k < 4; ++k) imm(i, 1, k) = (ret >> (4 * k)) & 0xF;
    return 1;
}

uint32_t ilpParseDclUavRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    return 1;
}

uint32_t ilpParseDclUavStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    return r->take(&imm(i, 0));
}

uint32_t ilpParseDclResourceRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) { return destination(r, i); }

uint32_t ilpParseDclResourceStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0));
}

uint32_t ilpParseDclTgsmRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0)) && tgsmFits(r, i);
}

uint32_t ilpParseDclTgsmStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0)) && r->take(&imm(i, 1)) && tgsmFits(r, i);
}

uint32_t ilpParseDclThreadGroup(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return r->take(&imm(i, 0)) && r->take(&imm(i, 1)) && r->take(&imm(i, 2));
}

uint32_t ilpParseDclGsInstanceCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!r->take(&imm(i, 0))) return 0;
    r->ds->gsByte = uint8_t((r->ds->gsByte & 3) | (imm(i, 0) & 0x3F) << 2);
    // The description hands the count on from the geometry word's top six
    // bits, beside the primitive types and the vertex count.
    r->ds->shaderProps[2] = (r->ds->shaderProps[2] & ~(0x3Fu << 26)) | (imm(i, 0) & 0x3F) << 26;
    return 1;
}

uint32_t ilpParseSync(IlpReader* r, IlInstr* i, uint32_t* numDst, uint32_t* numSrc) {
    if (!ilpParseSm4Default(r, i, numDst, numSrc)) return 0;
    i->ilDst[0].texelOffset = (r->opcodeToken >> 11) & 0xF;
    return 1;
}

// ---- Translations: the tables the memory instructions read back.

namespace {

constexpr uint32_t kRangeUav = 0, kRangeResource = 1;
constexpr uint32_t kDimRaw = 12, kDimStructured = 13;
constexpr uint8_t kZeroFillShared = 0x01;  // option byte B: clear shared memory at the start
constexpr uint32_t kJobSplitSpace = 1u << 6;
constexpr uint32_t kOpIeq = 160;

// A range-table entry of a declaration made through a binding table.
int addRange(ScmDataStruct* ds, const IlInstr* in, uint32_t kind, uint32_t dimension, uint32_t stride,
             uint32_t returnType) {
    const IlDest& d = in->ilDst[0];
    const bool split = kind == kRangeResource && (ds->jobFlags & kJobSplitSpace);
    const uint32_t space = split ? d.reg >> 16 : 0, reg = split ? d.reg & 0xFFFF : d.reg;
    const uint32_t count = d.index[2] - d.index[1] + 1;
    if (reg > 0xFFFF || count > 0xFFFF) return 0;
    if (scmFailed(irAddRangeEntry(ds))) {
        iltNoteOutOfMemory(ds);
        return 0;
    }
    IrTable& t = ds->program->ranges;
    IrRangeEntry& e = static_cast<IrRangeEntry*>(t.entries)[t.count - 1];
    e.kind = kind;
    e.key = uint16_t(space);
    e.first = uint16_t(reg);
    e.count = uint16_t(count);
    e.dimension = dimension;
    e.stride = stride;
    e.returnType = returnType;
    return 1;
}

int declareUav(const IlInstr* in, uint32_t dimension, uint32_t stride, uint32_t returnType) {
    ScmDataStruct* ds = iltOwner(in);
    if (ds->bindingTable) return addRange(ds, in, kRangeUav, dimension, stride, returnType);
    const uint32_t reg = in->ilDst[0].reg;
    // Views past the table cannot be bound.
    if (reg >= SCM_UAV_RECORDS) return 0;
    ds->uavs[reg].dimension = uint8_t(dimension);
    if (returnType) ds->uavs[reg].returnType = returnType;
    return 1;
}

int declareResource(const IlInstr* in, uint32_t dimension, uint32_t stride) {
    ScmDataStruct* ds = iltOwner(in);
    if (ds->bindingTable) return addRange(ds, in, kRangeResource, dimension, stride, 0);
    const uint32_t reg = in->ilDst[0].reg;
    if (reg >= SCM_RESOURCE_RECORDS) return 0;
    ds->resources[reg].dimension = dimension;
    if (reg > ds->resourceCount) ds->resourceCount = reg;
    return 1;
}

// The zero fill of a new block: only the group's first lane writes, four
// dwords at a time, then every lane waits for it.
int emitTgsmClear(ScmContext* ctx, const IlInstr* in, IrInstr** cursor, const ScmTgsmEntry& e) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t size = e.kind == kDimStructured ? e.stride * e.size : e.size;
    const uint32_t b = e.base / 4;
    const uint32_t t = irNewTempReg(ds);
    // t.xy = the lane's position in its group.
    IlInstr en = iltMemoryStep(in, 0x09);
    iltSetTempDst(en.ilDst[0], t, 1);
    en.ilSrc[0] = iltImmediateSource(0);
    if (!iltStartInstr(&en, EU_ENUM, cursor)) return 0;
    IrInstr* open = *cursor;
    if (!iltMapDstOperand(&en, 0, cursor, ds) || !iltMapSrcOperand(&en, 0, 0, cursor, ds)) return 0;
    open->dstFlags = uint8_t((open->dstFlags & ~0x18) | 1u << 3);
    open->repeat = 1;
    if (!iltCompleteInstr(cursor, ds)) return 0;
    IlInstr orr = iltMemoryStep(in, 0x19);
    iltSetTempDst(orr.ilDst[0], t, 1);
    orr.ilSrc[0] = iltTempSource(t, 0x00);
    orr.ilSrc[1] = iltTempSource(t, 0x55);
    if (!iltTranslateOr(ctx, &orr, cursor)) return 0;
    constexpr uint32_t kFirstLane = 6144;
    IlInstr cmp = iltMemoryStep(in, 0x19);
    cmp.ilDst[0] = IlDest{};
    cmp.ilDst[0].type = ILT_PREDICATE;
    cmp.ilDst[0].reg = kFirstLane;
    cmp.ilDst[0].writeMask = 1;
    cmp.ilSrc[0] = iltTempSource(t, 0x00);
    cmp.ilSrc[1] = iltImmediateSource(0);
    cmp.ilOpcode = kOpIeq;
    if (!iltTranslateIeq(ctx, &cmp, cursor)) return 0;
    IlInstr both = cmp;
    both.ilSrc[0] = IlSource{};
    both.ilSrc[0].type = ILT_PREDICATE;
    both.ilSrc[0].reg = kFirstLane;
    both.ilSrc[1] = IlSource{};
    both.ilSrc[1].type = ILT_PREDICATE;
    both.ilSrc[1].reg = ILT_IL_LANE_PREDICATE;
    if (!iltTranslateAnd(ctx, &both, cursor)) return 0;
    IlInstr zero = iltMemoryStep(in, 0x09);
    iltSetTempDst(zero.ilDst[0], t, 0xF);
    zero.ilSrc[0] = iltImmediateSource(0);
    zero.ilPredFlags = 1;
    zero.ilPredReg = kFirstLane;
    zero.ilPredSwizzle = 0;
    if (!iltTranslateMov(ctx, &zero, cursor)) return 0;
    IltMapped firstLane{};
    if (!iltMapRegister(IltRegRef{ILT_PREDICATE, kFirstLane, 0, 0, 0}, &firstLane, ds, in, nullptr, false)) return 0;
    auto store = [&](uint32_t at, uint32_t comps) {
        IltUnitInstr u = iltUnitInstr(EU_SM_WR);
        iltSetTempDst(u.dst, t, 1);
        u.src[0] = iltImmediateSource(at);
        u.src[1] = iltImmediateSource(0);
        u.sources = 2;
        u.repeat = u.maskCode = comps - 1;
        u.isSigned = true;
        u.sharedMemory = true;
        u.guard = 0;
        IrInstr* emitted = nullptr;
        if (!iltEmitUnitInstr(in, u, cursor, &emitted)) return false;
        emitted->pred[0] = IrPredSlot{firstLane.reg, 1, 0, 0};
        return true;
    };
    for (uint32_t i = 0; i < size / 16; ++i)
        if (!store(b + 4 * i, 4)) return 0;
    if (const uint32_t c = (size >> 2) & 3; c && !store(b + 4 * (size / 16), c)) return 0;
    const IlInstr wait = iltMemoryStep(in, 0);
    if (!iltStartInstr(&wait, EU_SYNC, cursor)) return 0;
    open = *cursor;
    open->pred[0] = IrPredSlot{ILT_GUARD_PREDICATE, 1, 0, 0};
    open->src[0].opType = IR_REG_VOID;
    open->src[0].reg = 0;
    iltSetEndFlag(open, true);
    return iltCompleteInstr(cursor, ds);
}

int declareTgsm(ScmContext* ctx, const IlInstr* in, IrInstr** cursor, uint8_t kind, uint32_t stride, uint32_t size) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t reg = in->ilDst[0].reg;
    if (reg >= ds->tgsmCapacity) return 0;
    const uint64_t bytes = kind == kDimStructured ? uint64_t(stride) * size : size;
    uint32_t& w = scmSharedMemoryWord(ds);
    const uint64_t base = (uint64_t(w) + 3) & ~3ull;
    // Blocks past 4 GB cannot be addressed; refused rather than wrapped.
    if (base + bytes > 0xFFFFFFFFull) return 0;
    ScmTgsmEntry& e = ds->tgsm[reg];
    e = ScmTgsmEntry{kind, stride, size, uint32_t(base)};
    // The reported size covers every block, rounded bases included.
    w = uint32_t(base + bytes);
    if (reg >= ds->tgsmCount) ds->tgsmCount = reg + 1;
    if ((ctx->optionBitsB & kZeroFillShared) && scmShaderType(ds->versionToken) == SCM_TYPE_COMPUTE)
        emitTgsmClear(ctx, in, cursor, e);
    return 1;
}

}  // namespace

int iltTranslateDclUavTyped(ScmContext*, IlInstr* in, IrInstr**) {
    return declareUav(in, in->ilSrc[0].imm[0], 0, in->ilSrc[0].imm[1]);
}
int iltTranslateDclUavRaw(ScmContext*, IlInstr* in, IrInstr**) { return declareUav(in, kDimRaw, 0, 0); }
int iltTranslateDclUavStructured(ScmContext*, IlInstr* in, IrInstr**) {
    return declareUav(in, kDimStructured, in->ilSrc[0].imm[0], 0);
}
int iltTranslateDclResourceRaw(ScmContext*, IlInstr* in, IrInstr**) { return declareResource(in, kDimRaw, 0); }
int iltTranslateDclResourceStructured(ScmContext*, IlInstr* in, IrInstr**) {
    return declareResource(in, kDimStructured, in->ilSrc[0].imm[0]);
}
int iltTranslateDclTgsmRaw(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return declareTgsm(ctx, in, cursor, kDimRaw, 0, in->ilSrc[0].imm[0]);
}
int iltTranslateDclTgsmStructured(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return declareTgsm(ctx, in, cursor, kDimStructured, in->ilSrc[0].imm[0], in->ilSrc[1].imm[0]);
}
