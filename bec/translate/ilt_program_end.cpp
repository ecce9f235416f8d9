// The end of the program: the write instructions that hand the results to
// the fixed-function pipeline (EMIT for the vertex-processing stages,
// EMITMSK, EMITALPHA, EMITZ and EMITCLR for pixel shaders), with the end
// flag on the last write.
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemPointSize = 4, kSemTexcoord = 5, kSemCoverageOut = 34, kSemCoverageIn = 67;
constexpr uint8_t kSampleMaskSelectAllowed = 0x02;  // pixelPatchBits: the sample-mask select patch
constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kPointSizeConst = 384;
constexpr uint32_t kDepthSlot = 8, kCoverageSlot = 9, kRasterDepthSlot = 49;
constexpr uint32_t kSampleTableBuffer = 25, kSampleTableSize = 16;
constexpr uint32_t kPredCondition = 0x1A00, kPredKillCopy = 0x1902;
constexpr uint32_t kCompareNe = 5;
constexpr uint32_t kOpAnd = 111;
constexpr uint32_t kPdcOne = 3;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }
bool usedOrDeclared(const ScmSlotEntry& e) { return (e.flags & (SCM_SLOT_USED | 0x08)) != 0; }
uint32_t usedMask(const ScmSlotEntry* slot) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (usedOrDeclared(slot[c])) m |= 1u << c;
    return m;
}
uint32_t colorMask(const ScmSlotEntry* slot) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (slot[c].flags & SCM_SLOT_USED) m |= 1u << c;
    return m;
}
uint32_t highest(uint32_t mask) {
    uint32_t t = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) t = c;
    return t;
}
uint32_t lowest(uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) return c;
    return 0;
}

// One write of `count` components of an output register from `first`.
int emitWrite(ScmDataStruct* ds, IrInstr** cursor, uint32_t opcode, uint32_t slot, uint32_t reg, uint32_t first,
              uint32_t count, bool end) {
    IrInstr* o = iltOpenEmit(cursor, opcode);
    iltRawSrc(o, 0, IR_REG_GENERAL, reg);
    o->subOp = slot | first << 16;
    o->repeat = count - 1;
    o->src[0].elemFlags = uint8_t((o->src[0].elemFlags & ~0x3C) | ((count - 1) & 0xF) << 2);
    iltRawGuard(o);
    iltSetEndFlag(o, end);
    return iltCompleteInstr(cursor, ds);
}

}  // namespace

int iltEmitVsOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    ScmSlotTable& out = ds->outputSlots;
    const uint32_t version = ds->versionToken & 0xFFFF;
    const bool clamp = (ds->jobFlags & SCM_JOB_MOVED_OUTPUTS) && (ctx->optionValues[1] || (propByte(ds, 2) & 0x40));
    // Slots in write order (position first) and the register slot each reads.
    uint32_t order[SCM_SLOTS], regSlot[SCM_SLOTS], n = 0;
    int32_t position = -1;
    for (uint32_t s = 0; s < SCM_SLOTS && position < 0; ++s)
        for (const ScmSlotEntry& e : out.slots[s])
            if (usedOrDeclared(e) && e.semantic == kSemPosition) position = int32_t(s);
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) regSlot[s] = s;
    if (position > 0 && version >= 0x0300 && version < 0x0400) {
        for (uint32_t c = 0; c < 4; ++c) {
            const ScmSlotEntry t = out.slots[0][c];
            out.slots[0][c] = out.slots[position][c];
            out.slots[position][c] = t;
        }
        regSlot[0] = uint32_t(position);
        regSlot[position] = 0;
        position = 0;
    }
    if (position >= 0 && usedMask(out.slots[position])) order[n++] = uint32_t(position);
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        if (int32_t(s) != position && usedMask(out.slots[s])) order[n++] = s;
    if (!n) return 1;
    int32_t sizeSlot = -1;
    uint32_t sizeComp = 0;
    for (uint32_t k = 0; k < n && sizeSlot < 0; ++k)
        for (uint32_t c = 0; c < 4; ++c)
            if (usedOrDeclared(out.slots[order[k]][c]) && out.slots[order[k]][c].semantic == kSemPointSize) {
                sizeSlot = int32_t(order[k]);
                sizeComp = c;
                break;
            }
    if (clamp && sizeSlot < 0) {
        sizeSlot = int32_t(order[n - 1]);
        sizeComp = lowest(usedMask(out.slots[sizeSlot]));
        out.slots[sizeSlot][sizeComp].semantic = kSemPointSize;
    }
    const uint32_t wSlot = position >= 0 ? uint32_t(position) : 0;
    const bool wUsed = usedOrDeclared(out.slots[wSlot][3]);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t s = order[k], rs = regSlot[s];
        const bool last = k + 1 == n;
        const uint32_t mask = usedMask(out.slots[s]);
        const uint32_t t = highest(mask);
        const bool texcoord1x = version < 0x0200 && out.slots[s][lowest(mask)].semantic == kSemTexcoord;
        const bool run = mask == 1 || mask == 3 || mask == 7 || mask == 15;
        if (!texcoord1x && !run) {
            for (uint32_t c = 0; c < 4; ++c)
                if ((mask & (1u << c)) && !emitWrite(ds, cursor, EU_EMIT, s, iltOutputReg(rs, c), c, 1, last && c == t))
                    return 0;
            continue;
        }
        if (texcoord1x || !wUsed) {
            for (uint32_t c = 0; c < 4; ++c) {
                if (mask & (1u << c)) continue;
                IrInstr* o = iltOpenRaw(cursor, EU_MOVIMM);
                iltRawDst(o, IR_REG_GENERAL, iltOutputReg(rs, c));
                iltRawSrc(o, 0, IR_REG_IMMEDIATE, kFloatOne);
                if (!iltCompleteInstr(cursor, ds)) return 0;
                out.slots[s][c].flags |= SCM_SLOT_USED;
            }
        }
        if (clamp && int32_t(s) == sizeSlot && scmMajorVersion(ds->versionToken) <= 3) {
            const uint32_t u = irNewTempReg(ds) * 4;
            const uint32_t size = iltOutputReg(rs, sizeComp);
            for (uint32_t c = 0; c < 2; ++c) {
                IrInstr* o = iltOpenRaw(cursor, EU_MOV);
                iltRawDst(o, IR_REG_GENERAL, u + c);
                iltRawSrc(o, 0, IR_REG_BANK_CONST, c | (kPointSizeConst % 16) << 2 | (kPointSizeConst / 16) << 14);
                if (!iltCompleteInstr(cursor, ds)) return 0;
            }
            iltMarkConstantUsed(ds, kPointSizeConst, 0x3);
            const uint32_t ops[2] = {EU_FMAX, EU_FMIN};
            for (uint32_t c = 0; c < 2; ++c) {
                IrInstr* o = iltOpenRaw(cursor, ops[c]);
                iltRawDst(o, IR_REG_GENERAL, size);
                iltRawSrc(o, 0, IR_REG_GENERAL, size);
                iltRawSrc(o, 1, IR_REG_GENERAL, u + c);
                if (!iltCompleteInstr(cursor, ds)) return 0;
            }
        }
        if (!emitWrite(ds, cursor, EU_EMIT, s, iltOutputReg(rs, 0), 0, texcoord1x ? 4 : t + 1, last)) return 0;
    }
    return 1;
}

namespace {

// The coverage output of a pixel shader, masked by the coverage input.
int emitCoverage(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    ScmSlotTable& in = ds->inputSlots;
    if (!ds->coverageInput.present) {
        uint32_t slot = 0;
        for (uint32_t s = 1; s < SCM_SLOTS && !slot; ++s) {
            bool free = true;
            for (const ScmSlotEntry& e : in.slots[s])
                if (e.flags & (SCM_SLOT_USED | 0x08)) free = false;
            if (free) slot = s;
        }
        if (!slot) return 0;  // no input slot left for the coverage input
        ScmSlotEntry& e = in.slots[slot][0];
        e.flags |= SCM_SLOT_USED;
        e.semantic = kSemCoverageIn;
        e.semanticIndex = slot;
        e.reg = iltInputReg(slot, 0);
        ds->coverageInput = ScmSemanticRecord{1, slot, 0, 1};
        IrInstr* first = ds->program->functions[0].firstIr;
        if (scmFailed(irInsertInstr(&first, ds, nullptr, 0))) {
            iltNoteOutOfMemory(ds);
            return 0;
        }
        first->opcode = EU_ILD;
        iltRawDst(first, IR_REG_GENERAL, e.reg);
        iltRawSrc(first, 0, IR_REG_INPUT, slot * 4);
    }
    const bool gl = ctx->clientKind == SCM_CLIENT_GL;
    const uint32_t slot = gl ? ds->outputSemanticMap[kSemCoverageOut].slot : kCoverageSlot;
    if (slot >= SCM_SLOTS) return 0;
    // A GL draw without multisampling leaves the written mask out: the
    // recompile may put 1 into the output before its select.
    if (gl) ds->pixelPatchBits |= kSampleMaskSelectAllowed;
    IlDest outX{};
    outX.type = ILT_OUTPUT;
    outX.reg = slot;
    outX.writeMask = 1;
    IlSource outSrc{};
    outSrc.type = ILT_OUTPUT;
    outSrc.reg = slot;
    if (!gl) {
        ScmConstBuffer& table = ds->constBuffers[kSampleTableBuffer];
        table.flags |= 1;
        table.size = kSampleTableSize;
        // The driver's sample table places bit j of the mask; the steps go
        // through the integer handlers.
        const uint32_t h = irNewTempReg(ds);
        IlInstr and1 = iltScratchOf(ds, kOpAnd);
        and1.ilOperandMask = 0x19;
        iltSetTempDst(and1.ilDst[0], h, 2);
        iltSetTempSrc(and1.ilSrc[0], h, 0);
        iltSetImmSrc(and1.ilSrc[1], 1, 1, 1, 1);
        if (!iltTranslateAnd(ctx, &and1, cursor)) return 0;
    }
    // output.x &= coverage input x
    IlInstr andIn = iltScratchOf(ds, kOpAnd);
    andIn.ilOperandMask = 0x19;
    andIn.ilDst[0] = outX;
    andIn.ilSrc[0] = outSrc;
    IlSource cov{};
    cov.type = ILT_INPUT;
    cov.reg = ds->coverageInput.slot;
    andIn.ilSrc[1] = cov;
    if (!iltTranslateAnd(ctx, &andIn, cursor)) return 0;
    IlInstr sel = iltScratchOf(ds, 0);
    sel.ilOperandMask = 0x39;
    sel.ilDst[0] = outX;
    IlSource cond{};
    cond.type = ILT_PREDICATE;
    cond.reg = kPredCondition;
    sel.ilSrc[0] = cond;
    sel.ilSrc[1] = outSrc;
    iltSetImmSrc(sel.ilSrc[2], 0, 0, 0, 0);
    if (!iltEmitSelect(ctx, &sel, cursor)) return 0;
    IrInstr* cmp = iltOpenRaw(cursor, EU_ICMPI);
    cmp->subOp = kCompareNe;
    cmp->branchMark |= 0x08;
    iltRawDst(cmp, IR_REG_PREDICATE, iltPredicateReg(kPredCondition));
    iltRawSrc(cmp, 0, IR_REG_GENERAL, iltOutputReg(slot, 0));
    iltRawSrc(cmp, 1, IR_REG_IMMEDIATE, 0);
    iltRawGuard(cmp);
    if (!iltCompleteInstr(cursor, ds)) return 0;
    IrInstr* msk = iltOpenEmit(cursor, EU_EMITMSK);
    iltRawSrc(msk, 0, IR_REG_GENERAL, iltOutputReg(slot, lowest(colorMask(ds->outputSlots.slots[slot]))));
    msk->subOp = slot;
    msk->branchMark |= 1;
    if (!iltCompleteInstr(cursor, ds)) return 0;
    ++ds->killMaskCount;
    return 1;
}

// The kill mask: one EMITMSK at the end, a copy of the program's last.
IrInstr* emitKillMask(ScmDataStruct* ds, IrInstr** cursor) {
    IrFunction& main = ds->program->functions[0];
    IrInstr* lastMask = nullptr;
    bool found = false;
    for (IrInstr* i = (*cursor)->prev; i;) {
        IrInstr* prev = i->prev;
        if (i->opcode == EU_EMITMSK) {
            if (!found) {
                irCopyInstr(i, *cursor);
                lastMask = *cursor;
                found = true;
            }
            if (i == main.firstIr) main.firstIr = i->next;
            if (i->prev) i->prev->next = i->next;
            if (i->next) i->next->prev = i->prev;
            i->next = i->prev = nullptr;
        }
        i = prev;
    }
    if (found) {
        lastMask->pred[0].enabled = 0;
        iltSetEndFlag(lastMask, true);
        if (!iltCompleteInstr(cursor, ds)) return nullptr;
        return lastMask;
    }
    // No EMITMSK: the lane mask is saved before the first call and written.
    IrInstr* at = nullptr;
    for (IrInstr* i = main.firstIr; i && i != *cursor; i = i->next)
        if (i->opcode == EU_BL || i->opcode == EU_BLI) {
            at = i;
            break;
        }
    IrInstr* save;
    if (at) {
        IrInstr* pos = at;
        if (scmFailed(irInsertInstr(&pos, ds, nullptr, 1))) {
            iltNoteOutOfMemory(ds);
            return nullptr;
        }
        save = pos;
    } else {
        save = *cursor;
    }
    save->opcode = EU_MOV;
    iltRawDst(save, IR_REG_PREDICATE, iltPredicateReg(kPredKillCopy));
    iltRawSrc(save, 0, IR_REG_PREDICATE, iltPredicateReg(kPredCondition));
    if (!at && !iltCompleteInstr(cursor, ds)) return nullptr;
    IrInstr* msk = iltOpenEmit(cursor, EU_EMITMSK);
    iltRawSrc(msk, 0, IR_REG_PREDICATE, iltPredicateReg(kPredKillCopy));
    iltSetEndFlag(msk, true);
    if (!iltCompleteInstr(cursor, ds)) return nullptr;
    IrInstr* back = iltOpenRaw(cursor, EU_MOV);
    iltRawDst(back, IR_REG_PREDICATE, iltPredicateReg(kPredCondition));
    iltRawSrc(back, 0, IR_REG_PREDICATE, iltPredicateReg(kPredKillCopy));
    if (!iltCompleteInstr(cursor, ds)) return nullptr;
    return msk;
}

}  // namespace

int iltEmitPsOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    ScmSlotTable& out = ds->outputSlots;
    const bool coverage = (propByte(ds, 0) & 0x10) != 0;
    const bool gl = ctx->clientKind == SCM_CLIENT_GL;
    if (coverage && !emitCoverage(ctx, ds, cursor)) return 0;
    IrInstr* killMask = nullptr;
    if (ds->killMaskCount) {
        killMask = emitKillMask(ds, cursor);
        if (!killMask) return 0;
        propByte(ds, 1) |= 0x01;
    }
    // Alpha.
    const uint32_t mask0 = colorMask(out.slots[0]);
    IrInstr* alpha = iltOpenEmit(cursor, EU_EMITALPHA);
    if (mask0 & 8)
        iltRawSrc(alpha, 0, IR_REG_GENERAL, iltOutputReg(0, 3));
    else
        iltRawSrc(alpha, 0, IR_REG_PREDEFINED, kPdcOne);
    iltRawGuard(alpha);
    IrInstr* endHolder = nullptr;
    if (!mask0) {
        iltSetEndFlag(alpha, true);
        if (killMask) iltSetEndFlag(killMask, false);
        endHolder = alpha;
    }
    if (!iltCompleteInstr(cursor, ds)) return 0;
    // Depth.
    const bool depth = (propByte(ds, 0) & 0x01) != 0;
    if (depth) {
        const uint32_t dmask = colorMask(out.slots[kDepthSlot]);
        if (propByte(ds, 3) & 0x10) {
            const uint32_t raster = ds->inputSlots.slots[kRasterDepthSlot][0].reg;
            for (uint32_t c = 0; c < 4; ++c) {
                if (!(dmask & (1u << c))) continue;
                IrInstr* o = iltOpenRaw(cursor, (propByte(ds, 3) & 0x20) ? EU_FMAX : EU_FMIN);
                iltRawDst(o, IR_REG_GENERAL, iltOutputReg(kDepthSlot, c));
                iltRawSrc(o, 0, IR_REG_GENERAL, iltOutputReg(kDepthSlot, c));
                iltRawSrc(o, 1, IR_REG_GENERAL, raster);
                if (!iltCompleteInstr(cursor, ds)) return 0;
            }
        }
        IrInstr* z = iltOpenEmit(cursor, EU_EMITZ);
        iltRawSrc(z, 0, IR_REG_GENERAL, iltOutputReg(kDepthSlot, lowest(dmask)));
        iltRawGuard(z);
        if (endHolder) {
            iltSetEndFlag(endHolder, false);
            iltSetEndFlag(z, true);
            endHolder = z;
        }
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    // Colours: one EMITCLR per run of used components.
    const uint32_t stop = depth ? kDepthSlot : coverage ? kCoverageSlot : SCM_SLOTS;
    const uint32_t skip = gl && coverage ? ds->outputSemanticMap[kSemCoverageOut].slot : SCM_SLOTS;
    for (uint32_t s = 0; s < stop; ++s) {
        const uint32_t mask = colorMask(out.slots[s]);
        if (!mask || s == skip) continue;
        if ((ds->versionToken & 0xFFFF) < 0x0200) {
            for (uint32_t c = 0; c < 4; ++c) {
                IrInstr* o = iltOpenRaw(cursor, EU_FMOV);
                iltRawDst(o, IR_REG_GENERAL, iltOutputReg(s, c));
                iltRawSrc(o, 0, IR_REG_GENERAL, iltOutputReg(s, c));
                if (!iltCompleteInstr(cursor, ds)) return 0;
            }
        }
        IrInstr* lastOfSlot = nullptr;
        for (uint32_t c = 0; c < 4;) {
            if (!(mask & (1u << c))) {
                ++c;
                continue;
            }
            uint32_t len = 0;
            while (c + len < 4 && (mask & (1u << (c + len)))) ++len;
            IrInstr* o = iltOpenEmit(cursor, EU_EMITCLR);
            iltRawSrc(o, 0, IR_REG_GENERAL, iltOutputReg(s, c));
            for (uint32_t k = 0; k < 4; ++k) o->src[0].compWords[k] = (c + k) & 3;  // swizzle from the first
            o->subOp = s | c << 16;
            o->suffixFlags[2] = uint8_t((o->suffixFlags[2] & ~0x06) | (c & 3) << 1);
            o->repeat = len - 1;
            o->src[0].elemFlags = uint8_t((o->src[0].elemFlags & ~0x3C) | ((len - 1) & 0xF) << 2);
            iltRawGuard(o);
            lastOfSlot = o;
            if (!iltCompleteInstr(cursor, ds)) return 0;
            c += len;
        }
        if (lastOfSlot) {
            iltSetEndFlag(lastOfSlot, true);
            if (killMask) iltSetEndFlag(killMask, false);
        }
    }
    return 1;
}

int iltEmitProgramEnd(ScmContext* ctx, IlInstr* lastIl, IrInstr** cursor) {
    ScmDataStruct* ds = lastIl ? iltOwner(lastIl) : nullptr;
    if (!ds) return 0;
    if (propByte(ds, 1) & 0x08) {
        for (auto& slot : ds->outputSlots.slots) {
            bool any = false;
            for (const ScmSlotEntry& e : slot)
                if (e.flags & 0x08) any = true;
            if (!any) continue;
            for (ScmSlotEntry& e : slot)
                if (e.flags & 0x08) e.flags |= SCM_SLOT_USED;
        }
    }
    switch (shaderType(ds)) {
    case SCM_TYPE_PIXEL: return iltEmitPsOutputs(ctx, lastIl, cursor);
    case SCM_TYPE_VERTEX:
        if (!iltEmitClipCullOutputs(ctx, lastIl, cursor)) return 0;
        return iltEmitVsOutputs(ctx, lastIl, cursor);
    default:
        // Domain shaders pack clip and cull results first; the writes of
        // every other stage come with geometry emission.
        if (shaderType(ds) == SCM_TYPE_DOMAIN && !iltEmitClipCullOutputs(ctx, lastIl, cursor)) return 0;
        return iltEmitVertexOutputs(ctx, lastIl, cursor, 0, EU_EMIT);
    }
}
