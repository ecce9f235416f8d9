// Pixel kills and barriers. A kill takes lanes out of the execution mask
// (the condition-code predicate) and reports the surviving coverage with
// EMITMSK, which the pixel outputs later move to the program's end; a sync
// becomes a thread-group barrier and/or a memory flush.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"

namespace {

constexpr uint32_t kCmpEq = 2, kCmpGe = 3, kCmpNe = 5;
constexpr uint32_t kLanePredicate = 0x1A00, kKillTest = 0x1805, kKillPart = 0x1806, kSubroutineKill = 0x1902;
constexpr uint32_t kOpAnd = 111;
constexpr uint32_t kOutputControlPointId = 69;
constexpr uint8_t kPropTexkill = 0x04, kPropDiscard = 0x08;
constexpr uint8_t kPropFlush = 0x80;

uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }

IlDest predicateDst(uint32_t reg, uint32_t mask) {
    IlDest d{};
    d.type = ILT_PREDICATE;
    d.reg = reg;
    d.writeMask = mask;
    return d;
}
IlSource predicateSrc(uint32_t reg, uint32_t comp) {
    IlSource s{};
    s.type = ILT_PREDICATE;
    s.reg = reg;
    iltSetSwizzle(s, comp * 0x55);
    return s;
}

IlInstr scratchOf(const IlInstr* in, uint32_t operands) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilExtFlags &= uint8_t(~0x40);
    return c;
}

// to.x = a and b, predicates.
int andPredicates(ScmContext* ctx, const IlInstr* in, IlDest to, IlSource a, IlSource b, IrInstr** cursor) {
    IlInstr c = scratchOf(in, 0x19);
    c.ilOpcode = kOpAnd;
    c.ilDst[0] = to;
    c.ilSrc[0] = a;
    c.ilSrc[1] = b;
    return iltTranslateAnd(ctx, &c, cursor);
}

}  // namespace

int iltEmitKillMask(ScmContext*, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IrInstr* msk = iltOpenEmit(cursor, EU_EMITMSK);
    iltRawSrc(msk, 0, IR_REG_PREDICATE, ILT_LANE_MASK_PRED);
    msk->branchMark |= 1;
    if (!iltCompleteInstr(cursor, ds)) return 0;
    ++ds->killMaskCount;
    return 1;
}

int iltCheckTexkill(ScmContext*, IlInstr* in) {
    ScmDataStruct* ds = iltOwner(in);
    if ((ds->versionToken & 0xFFFF) <= 0x0103 && in->ilDst[0].type != ILT_ADDRESS) return 0;
    propByte(ds, 0) |= kPropTexkill;
    return 1;
}

int iltTranslateTexkill(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t v = iltOwner(in)->versionToken & 0xFFFF;
    IlSource reg{};
    reg.type = in->ilDst[0].type;
    reg.reg = in->ilDst[0].reg;
    uint32_t mask = 7;
    if (v <= 0x0103) {
        reg.type = ILT_TEXCRD_IN;
    } else if (v >= 0x0200) {
        mask = in->ilDst[0].writeMask & 0xF;
    }
    bool first = true;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        IlInstr cmp = scratchOf(in, 0x19);
        cmp.ilDst[0] = predicateDst(first ? kKillTest : kKillPart, 8);
        cmp.ilSrc[0] = reg;
        iltSetSwizzle(cmp.ilSrc[0], c * 0x55);
        iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
        cmp.ilControl = kCmpGe;
        if (!iltTranslateSetp(ctx, &cmp, cursor)) return 0;
        if (!first && !andPredicates(ctx, in, predicateDst(kKillTest, 8), predicateSrc(kKillTest, 3),
                                     predicateSrc(kKillPart, 3), cursor))
            return 0;
        first = false;
    }
    if (first) return 1;
    if (!andPredicates(ctx, in, predicateDst(kLanePredicate, 1), predicateSrc(kLanePredicate, 0),
                       predicateSrc(kKillTest, 3), cursor))
        return 0;
    return iltEmitKillMask(ctx, in, cursor);
}

int iltTranslateDiscard(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    propByte(ds, 0) |= kPropDiscard;
    IlInstr cmp = scratchOf(in, 0x19);
    cmp.ilDst[0] = predicateDst(kKillPart, 8);
    cmp.ilSrc[0] = in->ilSrc[0];
    iltSetSwizzle(cmp.ilSrc[0], (in->ilSrc[0].swizzle[0] & 3) * 0x55);
    iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
    cmp.ilControl = ((in->ilControl >> 7) & 7) ? kCmpEq : kCmpNe;
    if (!iltEmitOp2(ctx, &cmp, EU_ICMPI, cursor)) return 0;
    const bool subroutine = ds->program->curFunction != 0;
    const uint32_t mask = subroutine ? kSubroutineKill : kLanePredicate;
    if (!andPredicates(ctx, in, predicateDst(mask, 1), predicateSrc(mask, 0), predicateSrc(kKillPart, 3), cursor))
        return 0;
    if (scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL && !subroutine) return iltEmitKillMask(ctx, in, cursor);
    return 1;
}

// Hull shaders of the GL client split their control-point loop at a sync:
// every control point reaches it before any goes on.
int iltTranslateSync(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == SCM_TYPE_HULL && ctx->clientKind == SCM_CLIENT_GL) {
        const uint32_t points = (ds->controlPointWord >> 6) & 0x3F;
        return iltEndPhaseLoop(ctx, ds, kOutputControlPointId, points, cursor) &&
               iltBeginPhaseLoop(ctx, ds, kOutputControlPointId, points, cursor);
    }
    // The parser keeps the sync flags in the destination's offset field.
    const uint32_t flags = in->ilDst[0].texelOffset;
    const bool barrier = type == SCM_TYPE_COMPUTE && (flags & 3);
    const bool flush = type != SCM_TYPE_COMPUTE || (flags & 0xC);
    for (uint32_t op : {EU_SYNC, EU_GM_FLUSH}) {
        if ((op == EU_SYNC && !barrier) || (op == EU_GM_FLUSH && !flush)) continue;
        IlInstr c = *in;
        c.ilPredSwizzle &= 3;
        if (!iltStartInstr(&c, op, cursor)) return 0;
        IrInstr* open = *cursor;
        iltRawGuard(open);
        iltSetEndFlag(open, true);
        // The flush reads nothing.
        open->src[0].opType = IR_REG_VOID;
        open->src[0].reg = 0;
        if (op == EU_GM_FLUSH) propByte(ds, 5) |= kPropFlush;
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    return 1;
}
