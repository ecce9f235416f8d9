// Destinations and instruction predicates: a result that cannot go straight
// to the IL destination is redirected to a temporary before the handler and
// moved (shifted, saturated, or written into its array) after it; predicate
// forms the EU cannot express are reduced to one predicate register.
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpAnd = 111;
constexpr uint32_t kOpMul = 5;
constexpr uint32_t kOpDclIndexableTemp = 233;
constexpr uint32_t kOutputArray = 0xFFFE;
constexpr uint32_t kCombinedPredicate = 6149;
constexpr uint32_t kSavedPredicate = 6400;
constexpr uint32_t kSemPointSize = 4;
constexpr uint8_t kArrayMemory = 1, kArrayRegisters = 2, kArrayIndexed = 4;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }

// Opcodes whose EU form does not saturate its result.
bool saturatesApart(uint32_t op, uint32_t major) {
    if (major < 4) return op == 6 || op == 7 || op == 10 || op == 11 || op == 14 || op == 15 || op == 37;
    switch (op) {
    case 153:
    case 164:
    case 165:
    case 175:
    case 179:
    case 180:
    case 196:
    case 205:
    case 643:
    case 644: return true;
    default: return false;
    }
}

// The immediate a result shift multiplies by.
bool shiftFactor(uint32_t shift, uint32_t* value) {
    static constexpr uint32_t kFactors[8] = {0, 0x40000000, 0x40800000, 0x41000000,
                                             0, 0x3E000000, 0x3E800000, 0x3F000000};
    *value = kFactors[shift & 7];
    return *value != 0;
}

bool isHullControlPointOutput(const ScmContext* ctx, const ScmDataStruct* ds, const IlDest& d) {
    return ctx->clientKind == SCM_CLIENT_GL && shaderType(ds) == SCM_TYPE_HULL && ds->program->hsPhase == 2 &&
           (d.type == ILT_OUTPUT) && !d.relative;
}

}  // namespace

int iltDstOverlapsSrc(ScmContext*, const IlInstr* instr, uint32_t d) {
    const IlDest& dst = instr->ilDst[d];
    if (dst.type != ILT_TEMP) return 0;
    const uint32_t m = dst.writeMask;
    const bool x = m & 1, y = m & 2, z = m & 4, w = m & 8;
    for (uint32_t n = 0; n < IL_SOURCES; ++n) {
        if (!(instr->ilOperandMask & (1u << (3 + n)))) continue;
        const IlSource& s = instr->ilSrc[n];
        if (s.type != ILT_TEMP || s.reg != dst.reg) continue;
        const uint32_t sy = s.swizzle[1] & 3, sz = s.swizzle[2] & 3, sw = s.swizzle[3] & 3;
        if (x && y && sy == 0) return 1;
        if (z && ((x && sz == 0) || (y && sz == 1))) return 1;
        if (w && sw < 3 && (m & (1u << sw))) return 1;
    }
    return 0;
}

int iltPrepareDstOperands(ScmContext* ctx, IlInstr* instr, IltPendingDst* pending, uint32_t* flag0, uint32_t* flag1,
                          IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t major = scmMajorVersion(ds->versionToken);
    uint32_t* flags[2] = {flag0, flag1};
    for (uint32_t d = 0; d < 2; ++d) {
        if (d == 0 && !(instr->ilOperandMask & 1)) continue;
        // The readers mark only the first destination in the operand mask.
        if (d == 1 && instr->ilDst[1].writeMask == 0) continue;
        IlDest& dst = instr->ilDst[d];
        // Scalar outputs.
        if (major < 3 && dst.type == ILT_RAST_OUT && (dst.reg == 1 || dst.reg == 2)) dst.writeMask = 1;
        if (major == 3 && dst.type == ILT_TEXCRD_OUT && dst.reg < SCM_SLOTS &&
            ds->outputSlots.slots[dst.reg][0].semantic == kSemPointSize)
            dst.writeMask = 1;
        bool finish = (dst.shift & 7) != 0 || ((dst.resultMod & 1) && saturatesApart(instr->ilOpcode, major)) ||
                      iltDstOverlapsSrc(ctx, instr, d);
        if (isHullControlPointOutput(ctx, ds, dst)) {
            pending->saved[d] = dst;
            *flags[d] = 1;
            continue;
        }
        if (dst.relative && dst.type != ILT_UAV && dst.type != ILT_INDEXABLE &&
            !(shaderType(ds) == SCM_TYPE_HULL && ds->program->hsPhase >= 3 && (ds->shaderProps[0] & 0x1000))) {
            dst.type = ILT_INDEXABLE;
            dst.altIndex = kOutputArray;
        }
        if (dst.type == ILT_INDEXABLE && instr->ilOpcode != kOpDclIndexableTemp) {
            const IrDeclEntry* a = irFindDeclEntry(ds, dst.altIndex);
            if (!a) return 0;
            if (a->flags & kArrayRegisters) {
                if (!(a->flags & kArrayIndexed)) {
                    if (dst.relative) return 0;
                    dst.type = ILT_TEMP;
                    dst.reg = a->translationWords[0] + dst.reg;
                    dst.altIndex = 0;
                } else if (dst.relative) {
                    IlSource& idx = instr->ilSrc[IL_DEST_INDEX_SLOT];
                    if (idx.type == ILT_INDEXABLE &&
                        !iltPrepareIndexableTempSrc(ctx, instr, IL_DEST_INDEX_SLOT, cursor))
                        return 0;
                } else {
                    dst.type = ILT_INDEXABLE_REGS;
                }
                *flags[d] = 0;
                continue;
            }
            finish = true;
        }
        if (!finish) continue;
        pending->saved[d] = dst;
        *flags[d] = 1;
        iltSetTempDst(dst, irNewTempReg(ds), pending->saved[d].writeMask);
    }
    return 1;
}

int iltWriteIndexableTempDst(ScmContext* ctx, IlInstr* instr, IlDest* saved, uint32_t d, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    const IrDeclEntry* a = irFindDeclEntry(ds, saved->altIndex);
    if (!a) return 0;
    if ((a->flags & kArrayRegisters) && (a->flags & kArrayIndexed)) return 1;
    const uint32_t t = instr->ilDst[d].reg;
    if (a->flags & kArrayRegisters) {
        IlInstr mov = *instr;
        mov.ilOpcode = IL_MOV;
        mov.ilOperandMask = 9;
        mov.ilDst[0] = *saved;
        mov.ilDst[0].type = ILT_TEMP;
        mov.ilDst[0].reg = a->translationWords[0] + saved->reg;
        mov.ilDst[0].relative = 0;
        iltSetTempSrc(mov.ilSrc[0], t);
        saved->relative = 0;
        return iltTranslateMov(ctx, &mov, cursor);
    }
    // Arrays in private memory: each written component goes out with a
    // private-memory write of its own.
    IrDeclEntry* array = irFindDeclEntry(ds, saved->altIndex);
    const uint32_t offset = iltPrivateArrayOffset(ds, array);
    const uint32_t mask = saved->writeMask & 0xF;
    const bool relative = saved->relative != 0;
    saved->relative = 0;
    uint32_t address[4] = {};
    // A fixed element past the end writes the last one.
    const uint32_t element = saved->reg < array->size ? saved->reg : array->size - 1u;
    const bool byRegister = relative || iltPrivateWordsPastImmediate(offset, element);
    if (relative) {
        IlSource& idx = instr->ilSrc[IL_DEST_INDEX_SLOT];
        if (idx.type == ILT_INDEXABLE && !iltPrepareIndexableTempSrc(ctx, instr, IL_DEST_INDEX_SLOT, cursor)) return 0;
        if (!iltPrivateArrayAddresses(ctx, instr, array, saved->reg, idx, mask, address, cursor)) return 0;
    } else if (byRegister && !iltPrivateFixedAddresses(ctx, instr, offset, element, mask, address, cursor)) {
        return 0;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        IlInstr wr = *instr;
        wr.ilOpcode = IL_MOV;
        wr.ilOperandMask = 0x19;
        iltSetTempSrc(wr.ilSrc[0], t);
        // An address in a register (in bytes) takes no offset; a fixed one
        // is the immediate word.
        wr.ilSrc[1] = IlSource{};
        wr.ilSrc[1].type = ILT_NULL;
        if (byRegister) {
            iltSetTempDst(wr.ilDst[0], address[c], 1u << c);
        } else {
            const uint32_t word = 4 * (offset + element);
            iltSetImmSrc(wr.ilSrc[1], word, word, word, word);
            wr.ilDst[0] = IlDest{};
            wr.ilDst[0].type = ILT_NULL;
            wr.ilDst[0].writeMask = 1u << c;
        }
        if (!iltEmitPrivateWrite(ctx, &wr, cursor)) return 0;
    }
    return 1;
}

int iltFinishDstOperands(ScmContext* ctx, ScmDataStruct* ds, IlInstr* instr, IltPendingDst* pending, uint32_t* flag0,
                         uint32_t* flag1, IrInstr** cursor) {
    uint32_t* flags[2] = {flag0, flag1};
    for (uint32_t d = 0; d < 2; ++d) {
        if (!*flags[d]) continue;
        IlDest& saved = pending->saved[d];
        const uint32_t t = instr->ilDst[d].reg;
        if (saved.type == ILT_INDEXABLE) {
            // The second destination is not looked at after an array write.
            return iltWriteIndexableTempDst(ctx, instr, &saved, d, cursor);
        }
        if (saved.relative) continue;
        if (isHullControlPointOutput(ctx, ds, saved)) {
            if (!iltAccessHullControlPoint(ctx, instr, cursor)) return 0;
            continue;
        }
        IlInstr step = *instr;
        step.ilOperandMask = 9;
        step.ilDst[0] = saved;
        step.ilDst[0].shift = 0;
        iltSetTempSrc(step.ilSrc[0], t);
        uint32_t factor = 0;
        int ok;
        if (shiftFactor(saved.shift, &factor)) {
            step.ilOpcode = kOpMul;
            step.ilOperandMask = 0x19;
            iltSetImmSrc(step.ilSrc[1], factor, factor, factor, factor);
            ok = iltTranslateMul(ctx, &step, cursor);
        } else {
            step.ilOpcode = IL_MOV;
            ok = iltTranslateMov(ctx, &step, cursor);
        }
        if (!ok) return 0;
        saved.shift = 0;
    }
    return 1;
}

int iltApplyInstrPredicate(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    if (!(instr->ilPredFlags & 1)) return 1;
    if (instr->ilPred2Flags & 1) {
        IlInstr both = *instr;
        both.ilOpcode = kOpAnd;
        both.ilOperandMask = 25;
        both.ilPredFlags = 0;
        both.ilPred2Flags = 0;
        both.ilDst[0] = IlDest{};
        both.ilDst[0].type = ILT_PREDICATE;
        both.ilDst[0].reg = kCombinedPredicate;
        both.ilDst[0].writeMask = 8;
        both.ilSrc[0] = IlSource{};
        both.ilSrc[0].type = ILT_PREDICATE;
        both.ilSrc[0].reg = instr->ilPredReg;
        iltSetSwizzle(both.ilSrc[0], instr->ilPredSwizzle);
        both.ilSrc[0].srcMod = (instr->ilPredFlags & 2) ? uint32_t(ILT_MOD_NOT) : 0u;
        both.ilSrc[1] = IlSource{};
        both.ilSrc[1].type = ILT_PREDICATE;
        both.ilSrc[1].reg = instr->ilPred2Reg;
        iltSetSwizzle(both.ilSrc[1], instr->ilPred2Swizzle);
        both.ilSrc[1].srcMod = (instr->ilPred2Flags & 2) ? uint32_t(ILT_MOD_NOT) : 0u;
        if (!iltPrepareSrcOperands(ctx, &both, cursor) || !iltTranslateAnd(ctx, &both, cursor)) return 0;
        instr->ilPredReg = kCombinedPredicate;
        instr->ilPredSwizzle = 0xFF;
        instr->ilPredFlags &= uint8_t(~2);
    }
    const IlDest& d = instr->ilDst[0];
    if ((instr->ilOperandMask & 1) && d.type == ILT_PREDICATE && d.reg == instr->ilPredReg) {
        IlInstr save = *instr;
        save.ilOpcode = IL_MOV;
        save.ilOperandMask = 9;
        save.ilPredFlags = 0;
        save.ilDst[0] = IlDest{};
        save.ilDst[0].type = ILT_PREDICATE;
        save.ilDst[0].reg = kSavedPredicate;
        uint32_t mask = 0;
        for (uint32_t c = 0; c < 4; ++c) mask |= 1u << ((instr->ilPredSwizzle >> (2 * c)) & 3);
        save.ilDst[0].writeMask = mask;
        save.ilSrc[0] = IlSource{};
        save.ilSrc[0].type = ILT_PREDICATE;
        save.ilSrc[0].reg = instr->ilPredReg;
        iltSetSwizzle(save.ilSrc[0], ILT_SWIZZLE_IDENTITY);
        if (!iltTranslateMov(ctx, &save, cursor)) return 0;
        instr->ilPredReg = kSavedPredicate;
    }
    return 1;
}
