// Atomic operations on views and shared memory, with and without the
// previous value as result, and the append and consume counters. Each is
// one reduction instruction (REDUT for a typed view, REDUU for a raw or
// structured one, SM_REDU for shared memory) whose sub-operation names the
// operation; the address is computed into a temporary as for the loads.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_memory_common.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

// Reduction sub-operations.
enum ReduOp : uint32_t {
    kAdd = 0,
    kMin = 1,
    kMax = 2,
    kAnd = 3,
    kOr = 4,
    kXor = 5,
    kExch = 6,
    kUmin = 7,
    kUmax = 8,
    kCmpExch = 9
};

struct AtomicKind {
    uint32_t opcode;
    uint32_t subOp;
    bool isSigned;
};
// atomic_and .. atomic_umin (297-305), then imm_atomic_alloc .. imm_atomic_umin (306-317).
constexpr AtomicKind kKinds[] = {
    {297, kAnd, false},  {298, kOr, false},      {299, kXor, false},  {300, kCmpExch, false}, {301, kAdd, true},
    {302, kMax, true},   {303, kMin, true},      {304, kUmax, false}, {305, kUmin, false},    {306, kAdd, true},
    {307, kAdd, true},   {308, kAdd, true},      {309, kAnd, false},  {310, kOr, false},      {311, kXor, false},
    {312, kExch, false}, {313, kCmpExch, false}, {314, kMax, true},   {315, kMin, true},      {316, kUmax, false},
    {317, kUmin, false},
};
constexpr uint32_t kAtomicCmpStore = 300, kImmAlloc = 306, kImmConsume = 307, kImmCmpExch = 313;
constexpr uint32_t kCounterUnit = 15;
constexpr uint8_t kCounterUsed = 0x20;  // counterFlags: the program uses counters
constexpr uint32_t kJobReadCounterFirst = 1u << 29;

const AtomicKind* kindOf(uint32_t opcode) {
    for (const AtomicKind& k : kKinds)
        if (k.opcode == opcode) return &k;
    return nullptr;
}

bool isPixel(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL; }
bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }

void markAtomicView(ScmDataStruct* ds, uint32_t reg, bool relative) {
    iltMarkViewUsed(ds, reg, relative);
    if (ds->bindingTable) return;
    if (!relative) {
        if (reg < 32) ds->uavAtomicMask |= 1u << reg;
        return;
    }
    for (uint32_t v = 0; v < SCM_UAV_RECORDS; ++v)
        if (ds->uavs[v].dimension) ds->uavAtomicMask |= 1u << v;
}

struct Address {
    uint32_t opcode = 0;
    uint32_t temp = 0;
    uint32_t count = 0;
    bool view = false;
};

// The address of a memory operand into a new temporary, and the reduction
// that reaches it.
int addressOf(ScmContext* ctx, const IlInstr* in, const IlDest& mem, Address* out, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    out->temp = irNewTempReg(ds);
    const uint32_t b = out->temp;
    if (mem.type == ILT_UAV) {
        const uint32_t dim = iltViewDimension(ds, mem.reg);
        const uint32_t count = iltCoordCount(in, ILT_UAV, mem.reg);
        out->view = true;
        out->count = count;
        const bool typed = dim != 0 && dim != ILT_DIM_RAW && dim != ILT_DIM_STRUCTURED;
        out->opcode = typed ? EU_REDUT : EU_REDUU;
        // A view the program never declared has no address form.
        if (count == 0) return 0;
        IlInstr mov = iltMemoryStep(in, 0x09);
        iltSetTempDst(mov.ilDst[0], b, (1u << count) - 1);
        return typed ? iltEmitOp1(ctx, &mov, EU_MOV, cursor) : iltTranslateMov(ctx, &mov, cursor);
    }
    // Neither a view nor shared memory: nothing an atomic can reach.
    if (mem.type != ILT_TGSM) return 0;
    const ScmTgsmEntry* entry = iltTgsmEntry(ds, mem.reg);
    // A block the program never declared has no address.
    if (!entry || mem.relative) return 0;
    const IlSource& a = in->ilSrc[0];
    IlSource x = a, y = a;
    iltSplatComponent(x, a.swizzle[0]);
    iltSplatComponent(y, a.swizzle[1]);
    if (entry->kind == ILT_DIM_STRUCTURED) {
        IlInstr imm = iltMemoryStep(in, 0x09);
        iltSetTempDst(imm.ilDst[0], b, 1);
        imm.ilSrc[0] = iltImmediateSource(entry->stride);
        if (!iltEmitImmediateMove(ctx, &imm, cursor) || !iltMadToTemp(ctx, in, b, x, iltTempSource(b, 0), y, cursor) ||
            !iltShiftToTemp(ctx, in, b, iltTempSource(b, 0), 2, cursor))
            return 0;
    } else if (!iltShiftToTemp(ctx, in, b, x, 2, cursor)) {
        return 0;
    }
    if (!iltAddToTemp(ctx, in, b, 0, iltTempSource(b, 0), iltImmediateSource(entry->base / 4), cursor)) return 0;
    iltMarkTgsmUsed(ds, mem.reg);
    out->opcode = EU_SM_REDU;
    return 1;
}

// The parts both forms share: operation, address, value and the fields of
// the memory kind.
IltUnitInstr reduction(const IlInstr* in, const AtomicKind& kind, const Address& addr, const IlSource& value) {
    IltUnitInstr u = iltUnitInstr(addr.opcode);
    u.src[0] = iltTempSource(addr.temp, 0);
    u.src[1] = value;
    u.sources = 2;
    u.subOp = kind.subOp;
    u.isSigned = kind.isSigned;
    u.guard = ILT_GUARD_PREDICATE;
    if (addr.opcode == EU_SM_REDU) u.sharedMemory = true;
    (void)in;
    return u;
}

void viewFields(IltUnitInstr& u, const Address& addr, uint32_t unit) {
    if (!addr.view) return;
    const uint32_t count = addr.count ? addr.count : 1;
    u.repeat = count - 1;
    u.unit = unit & 63;
    u.element[0] = count - 1;
    u.coordMask = (1u << count) - 1;
}

// Compare and new value packed into d.x, d.y; source 1 becomes d.
void compareExchangeFields(IltUnitInstr& u, const Address& addr) {
    u.repeat = 1;
    u.noRepeat[0] = 1;
    u.element[1] = 1;
    if (addr.view && addr.count > 1) {
        u.repeat = addr.count - 1;
        u.element[0] = addr.count - 1;
        u.noRepeat[0] = 0;
    }
}

int packPair(ScmContext* ctx, const IlInstr* in, uint32_t d, const IlSource& x, const IlSource& y, IrInstr** cursor) {
    IlSource a = x, b = y;
    iltSplatComponent(a, x.swizzle[0]);
    iltSplatComponent(b, y.swizzle[0]);
    return iltMoveToTemp(ctx, in, d, 1, a, cursor) && iltMoveToTemp(ctx, in, d, 2, b, cursor);
}

IlDest destOf(const IlDest& d) {
    IlDest out = d;
    if (out.writeMask) {
        uint32_t first = 0;
        while (!(out.writeMask & (1u << first))) ++first;
        out.writeMask = 1u << first;
    }
    return out;
}

}  // namespace

int iltPrepareAtomic(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t saved = in->ilDst[0].writeMask;
    in->ilDst[0].writeMask = 1;
    int ok = iltMaterializeImmediateSrc(ctx, in, 1, cursor);
    if (ok && in->ilOpcode == kAtomicCmpStore) ok = iltMaterializeImmediateSrc(ctx, in, 2, cursor);
    in->ilDst[0].writeMask = saved;
    return ok;
}

int iltPrepareImmAtomic(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t saved = in->ilDst[0].writeMask;
    const uint32_t n = iltCoordCount(in, in->ilDst[1].type, in->ilDst[1].reg);
    in->ilDst[0].writeMask = (1u << n) - 1;
    int ok = iltMaterializeImmediateSrc(ctx, in, 0, cursor);
    in->ilDst[0].writeMask = 1;
    ok = ok && iltMaterializeImmediateSrc(ctx, in, 1, cursor);
    if (ok && in->ilOpcode == kImmCmpExch) ok = iltMaterializeImmediateSrc(ctx, in, 2, cursor);
    in->ilDst[0].writeMask = saved;
    return ok;
}

int iltTranslateAtomic(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const AtomicKind* kind = kindOf(in->ilOpcode);
    if (!kind || !(in->ilOperandMask & 0x19)) return 0;
    const IlDest& mem = in->ilDst[0];
    Address addr;
    if (!addressOf(ctx, in, mem, &addr, cursor)) return 0;
    if (addr.view) markAtomicView(ds, mem.reg, mem.relative != 0);
    IlSource value = in->ilSrc[1];
    iltSplatComponent(value, value.swizzle[0]);
    if (in->ilOpcode == kAtomicCmpStore) {
        const uint32_t d = irNewTempReg(ds);
        if (!packPair(ctx, in, d, in->ilSrc[1], in->ilSrc[2], cursor)) return 0;
        value = iltTempSource(d, 0);
    }
    IltUnitInstr u = reduction(in, *kind, addr, value);
    viewFields(u, addr, mem.reg);
    if (in->ilOpcode == kAtomicCmpStore) compareExchangeFields(u, addr);
    return iltEmitUnitInstr(in, u, cursor);
}

int iltTranslateImmAtomic(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const AtomicKind* kind = kindOf(in->ilOpcode);
    if (!kind) return 0;
    const uint32_t op = in->ilOpcode;
    const bool counter = op == kImmAlloc || op == kImmConsume;
    if (!counter && !(in->ilOperandMask & 0x19)) return 0;
    const IlDest& mem = in->ilDst[1];
    const bool relative = mem.relative != 0;
    Address addr;
    bool counterForm = false;
    if (mem.type == ILT_UAV) {
        const uint32_t dim = iltViewDimension(ds, mem.reg);
        const bool typed = dim != 0 && dim != ILT_DIM_RAW && dim != ILT_DIM_STRUCTURED;
        addr.view = true;
        addr.opcode = typed ? EU_REDUT : EU_REDUU;
        addr.temp = irNewTempReg(ds);
        addr.count = iltCoordCount(in, ILT_UAV, mem.reg);
        // A multisample image's sample is among the address's components.
        if (addr.count == 0) return 0;
        if (counter && !typed) {
            if (isGl(ctx)) {
                IlInstr imm = iltMemoryStep(in, 0x09);
                iltSetTempDst(imm.ilDst[0], addr.temp, (1u << addr.count) - 1);
                imm.ilSrc[0] = iltImmediateSource(0);
                if (!iltEmitImmediateMove(ctx, &imm, cursor)) return 0;
            } else {
                counterForm = true;
                ds->counterFlags |= kCounterUsed;
                IlInstr imm = iltMemoryStep(in, 0x09);
                iltSetTempDst(imm.ilDst[0], addr.temp, 1);
                imm.ilSrc[0] = iltImmediateSource(4 * mem.reg);
                if (!iltEmitImmediateMove(ctx, &imm, cursor)) return 0;
                if (ds->jobFlags & kJobReadCounterFirst) {
                    IltUnitInstr ld = iltUnitInstr(EU_LDU);
                    iltSetTempDst(ld.dst, addr.temp, 1);
                    ld.src[0] = iltTempSource(addr.temp, 0);
                    ld.src[1] = iltImmediateSource(kCounterUnit);
                    ld.sources = 2;
                    ld.unit = kCounterUnit;
                    ld.counterAccess = true;
                    ld.guard = isPixel(ds) ? 0 : ILT_GUARD_PREDICATE;
                    if (!iltEmitUnitInstr(in, ld, cursor)) return 0;
                }
                addr.count = 1;
            }
        } else if (!counter) {
            IlInstr mov = iltMemoryStep(in, 0x09);
            iltSetTempDst(mov.ilDst[0], addr.temp, (1u << addr.count) - 1);
            if (!(typed ? iltEmitOp1(ctx, &mov, EU_MOV, cursor) : iltTranslateMov(ctx, &mov, cursor))) return 0;
        }
        markAtomicView(ds, mem.reg, relative);
    } else {
        IlInstr c = *in;
        c.ilDst[0] = mem;
        if (!addressOf(ctx, &c, mem, &addr, cursor)) return 0;
    }

    IlSource value = in->ilSrc[1];
    iltSplatComponent(value, value.swizzle[0]);
    IlDest result = destOf(in->ilDst[0]);
    if (op == kImmCmpExch || counter) {
        const uint32_t f = irNewTempReg(ds);
        if (op == kImmCmpExch) {
            if (!packPair(ctx, in, f, in->ilSrc[1], in->ilSrc[2], cursor)) return 0;
        } else {
            IlInstr m = iltMemoryStep(in, 0x09);
            iltSetTempDst(m.ilDst[0], f, 1);
            m.ilSrc[0] = iltImmediateSource(op == kImmAlloc ? 1u : 0xFFFFFFFFu);
            if (!iltTranslateMov(ctx, &m, cursor)) return 0;
        }
        value = iltTempSource(f, 0);
        if (op == kImmConsume) iltSetTempDst(result, addr.temp, 1);
    }
    IltUnitInstr u = reduction(in, *kind, addr, value);
    u.dst = result;
    if (addr.view) {
        if (relative) {
            u.src[2] = in->ilSrc[IL_DEST_INDEX_SLOT];
            iltSplatComponent(u.src[2], u.src[2].swizzle[0]);
            u.dynamicUnit = true;
        } else {
            u.src[2] = iltImmediateSource(counterForm ? kCounterUnit : mem.reg);
        }
        u.sources = 3;
        viewFields(u, addr, counterForm ? kCounterUnit : mem.reg);
        u.counterAccess = counterForm;
    }
    if (op == kImmCmpExch) compareExchangeFields(u, addr);
    if (!iltEmitUnitInstr(in, u, cursor)) return 0;
    if (op != kImmConsume) return 1;
    // The value consumed is the one below the previous count.
    IlInstr dec = *in;
    dec.ilOperandMask = 0x19;
    dec.ilPredFlags = 0;
    dec.ilDst[0] = destOf(in->ilDst[0]);
    dec.ilSrc[0] = iltTempSource(addr.temp, 0);
    dec.ilSrc[1] = iltImmediateSource(0xFFFFFFFFu);
    IrInstr* first = *cursor;
    if (!iltEmitSignedIadd(ctx, &dec, cursor)) return 0;
    for (IrInstr* i = first; i && i != *cursor; i = i->next) i->pred[0] = IrPredSlot{ILT_GUARD_PREDICATE, 1, 0, 0};
    return 1;
}
