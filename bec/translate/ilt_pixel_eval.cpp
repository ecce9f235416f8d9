// Pixel inputs evaluated away from where the interpolator took them:
// `eval_centroid` reads a centroid copy of the input; `eval_snapped` and
// `eval_sample_index` add the attribute's screen gradients, weighted by an
// offset, to it. The copies and the gradient pair are extra input slots
// loaded at the start of the program; the pixel-input patching later turns
// their loads into the right interpolation.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpEvalSnapped = 331;
constexpr uint32_t kOpIadd = 158, kOpIshl = 169, kOpIshr = 170, kOpItof = 171, kOpMul = 184, kOpMad = 178;
constexpr uint32_t kSemPosition = 35, kSemSampleIndex = 59;
constexpr uint32_t kSamplePositions = 20;
constexpr uint32_t kSamplePositionsOtherClients = 32;
constexpr uint16_t kGlPositionWords = 20;
constexpr uint32_t kSixteenth = 0x3D800000;  // 1/16
constexpr uint16_t kFirstGradient = 0x1, kSecondGradient = 0x2, kModeFlag = 0x4;
constexpr uint8_t kCentroidCopy = 0x80;
constexpr uint8_t kDeclared = 0x08, kInterpolated = 0x10;
constexpr uint8_t kPerSampleInput = 0x20;  // shaderProps byte 0

uint32_t slotField(const ScmSlotEntry& e) { return (e.marks >> 3) & 0x3F; }
uint16_t withSlot(uint16_t marks, uint32_t slot) { return uint16_t((marks & ~0x1F8u) | (slot & 0x3F) << 3); }

struct Input {
    uint32_t slot;
    uint32_t swizzle[4];
};

// The input slot source 0 reads: the input itself, or the input that the
// latest earlier instruction writing the same register read. False when
// that is no input slot of the program.
bool findInput(const IlInstr* instr, Input* in) {
    const IlSource& s0 = instr->ilSrc[0];
    const IlSource* from = &s0;
    if (s0.type != ILT_INPUT) {
        for (const IlInstr* p = instr->prev; p; p = p->prev) {
            if (!(p->ilOperandMask & 1) || p->ilDst[0].type != s0.type || p->ilDst[0].reg != s0.reg) continue;
            from = &p->ilSrc[0];
            break;
        }
    }
    in->slot = from->reg;
    for (uint32_t c = 0; c < 4; ++c) in->swizzle[c] = from->swizzle[c] & 3;
    if (from->type != ILT_INPUT || in->slot >= SCM_SLOTS) return false;
    ScmDataStruct* ds = iltOwner(instr);
    bool declared = false;
    for (const ScmSlotEntry& e : ds->inputSlots.slots[in->slot]) declared |= (e.flags & kDeclared) != 0;
    if (!declared) return false;
    for (uint32_t c = 0; c < 4; ++c) ds->inputSlots.slots[in->slot][in->swizzle[c]].flags |= SCM_SLOT_USED;
    return true;
}

// An ILD of component c of an extra slot, after the main function's first
// instruction; in front of it when that is still the open one, which the
// evaluation is about to fill.
int loadExtra(ScmDataStruct* ds, uint32_t slot, uint32_t c, IrInstr* open) {
    IrFunction& main = ds->program->functions[0];
    IrInstr* at = main.firstIr;
    const bool front = at == open;
    if (!at || scmFailed(irInsertInstr(&at, ds, nullptr, front ? 1 : 0))) {
        iltNoteOutOfMemory(ds);
        return 0;
    }
    if (front) {
        if (main.firstIl && main.firstIl->irLink == main.firstIr) main.firstIl->irLink = at;
        main.firstIr = at;
    }
    iltOpenRaw(&at, EU_ILD);
    iltRawDst(at, IR_REG_GENERAL, iltInputReg(slot, c));
    at->repeat = 0;
    iltRawSrc(at, 0, IR_REG_INPUT, slot * 4 + c);
    return 1;
}

// A copy of slot `from`'s components in the next free slot, naming its own
// register and slot number. All ones when the table has no room.
uint32_t appendSlot(ScmDataStruct* ds, uint32_t from) {
    ScmSlotTable& t = ds->inputSlots;
    const uint32_t j = t.slotCount;
    if (j >= SCM_SLOTS) return IR_NONE;
    for (uint32_t c = 0; c < 4; ++c) {
        ScmSlotEntry& e = t.slots[j][c];
        e = t.slots[from][c];
        e.reg = iltInputReg(j, c);
        e.semanticIndex = j;
    }
    t.slotCount = uint16_t(j + 1);
    return j;
}

// The gradient pair of slot s: found, or appended and loaded.
uint32_t gradientSlots(ScmDataStruct* ds, uint32_t s, uint32_t mode, IrInstr* open) {
    ScmSlotTable& t = ds->inputSlots;
    for (uint32_t g = 0; g + 1 < SCM_SLOTS && g + 1 < t.slotCount; ++g) {
        const ScmSlotEntry& a = t.slots[g][0];
        const ScmSlotEntry& b = t.slots[g + 1][0];
        if ((a.marks & kFirstGradient) && slotField(a) == s && (b.marks & kSecondGradient) && slotField(b) == g)
            return g;
    }
    if (uint32_t(t.slotCount) + 2 > SCM_SLOTS) return IR_NONE;
    const uint32_t g0 = appendSlot(ds, s), g1 = appendSlot(ds, s);
    const uint16_t modeBit = mode ? kModeFlag : 0;
    for (uint32_t c = 0; c < 4; ++c) {
        ScmSlotEntry& a = t.slots[g0][c];
        a.marks = withSlot(uint16_t((a.marks & ~0x7u) | kFirstGradient | modeBit), s);
        ScmSlotEntry& b = t.slots[g1][c];
        if (c < 2)
            b.marks = withSlot(uint16_t((b.marks & ~0x7u) | kSecondGradient | modeBit), g0);
        else
            b.flags &= uint8_t(~(SCM_SLOT_USED | kDeclared));
    }
    ++t.secondCount;
    for (uint32_t g : {g0, g1})
        for (uint32_t c = 0; c < 4; ++c)
            if ((t.slots[g][c].flags & kDeclared) && !loadExtra(ds, g, c, open)) return IR_NONE;
    return g0;
}

IlSource inputSrc(uint32_t slot, uint32_t swizzle) {
    IlSource s{};
    s.type = ILT_INPUT;
    s.reg = slot;
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (swizzle >> (2 * c)) & 3;
    return s;
}
IlSource tempSrc(uint32_t t, uint32_t swizzle) {
    IlSource s{};
    iltSetTempSrc(s, t, swizzle);
    return s;
}
IlSource immSrc(uint32_t v) {
    IlSource s{};
    iltSetImmSrc(s, v, v, v, v);
    return s;
}
uint32_t swizzleOf(const uint32_t sw[4]) {
    uint32_t w = 0;
    for (uint32_t c = 0; c < 4; ++c) w |= (sw[c] & 3) << (2 * c);
    return w;
}

// A step writing temporary t (mask) of the program, unpredicated.
IlInstr step(ScmDataStruct* ds, uint32_t opcode, uint32_t t, uint32_t mask, IlSource a, IlSource b = {},
             IlSource c = {}, uint32_t sources = 2) {
    IlInstr k = iltScratchOf(ds, opcode);
    k.ilOperandMask = 1u | (sources >= 1 ? 8u : 0u) | (sources >= 2 ? 16u : 0u) | (sources >= 3 ? 32u : 0u);
    iltSetTempDst(k.ilDst[0], t, mask);
    k.ilSrc[0] = a;
    k.ilSrc[1] = b;
    k.ilSrc[2] = c;
    return k;
}

// Mode 1 tells the patching to snap the gradient offsets for the GL front
// end; the position and sample-index inputs are never snapped.
bool snappedInput(const ScmDataStruct* ds, uint32_t slot) {
    if (slot >= SCM_SLOTS) return false;
    const uint32_t code = ds->inputSlots.slots[slot][0].semantic;
    return code == kSemPosition || code == kSemSampleIndex;
}
uint32_t modeFlag(ScmContext* ctx, const IlInstr* instr) {
    if (ctx->clientKind != SCM_CLIENT_GL) return 0;
    const IlSource& s0 = instr->ilSrc[0];
    if (s0.type == ILT_INPUT) return snappedInput(iltOwner(instr), s0.reg) ? 0 : 1;
    const IlInstr* p = instr->prev;
    if (s0.type == ILT_TEMP && p && (p->ilOperandMask & 1) && p->ilDst[0].type == ILT_TEMP &&
        p->ilDst[0].reg == s0.reg && p->ilSrc[0].type == ILT_INPUT && snappedInput(iltOwner(instr), p->ilSrc[0].reg)) {
        bool overlaps = false;
        for (uint32_t c = 0; c < 4; ++c) overlaps |= (p->ilDst[0].writeMask >> (s0.swizzle[c] & 3)) & 1;
        if (overlaps) return 0;
    }
    return 1;
}

}  // namespace

int iltEmitEvalAttribute(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t mode) {
    ScmDataStruct* ds = iltOwner(instr);
    Input in;
    if (!findInput(instr, &in)) return 0;
    const uint32_t g0 = gradientSlots(ds, in.slot, mode, *cursor);
    if (g0 == IR_NONE) return 0;
    const uint32_t g1 = g0 + 1;
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds), c = irNewTempReg(ds), d = irNewTempReg(ds);
    // The x and then the y gradient of every component out of the pair.
    for (uint32_t t : {a, b}) {
        const uint32_t axis = t == a ? 0x00 : 0x55;
        for (uint32_t i = 0; i < 4; ++i) {
            IlInstr k = step(ds, 0, t, 1u << i, inputSrc(g1, axis), immSrc(0xE400 | (i * 0x55)));
            if (!iltEmitOp2(ctx, &k, EU_DEALI, cursor)) return 0;
        }
    }
    IlSource ox, oy;
    if (instr->ilOpcode == kOpEvalSnapped) {
        // The offset in 4-bit signed fixed point, sixteenths of a pixel.
        const uint32_t e = irNewTempReg(ds);
        IlInstr shl = step(ds, kOpIshl, e, 0x3, instr->ilSrc[1], immSrc(28));
        IlInstr shr = step(ds, kOpIshr, e, 0x3, tempSrc(e, 0xE4), immSrc(28));
        IlInstr itof = step(ds, kOpItof, e, 0x3, tempSrc(e, 0xE4), {}, {}, 1);
        IlInstr mul = step(ds, kOpMul, e, 0x3, tempSrc(e, 0xE4), immSrc(kSixteenth));
        if (!iltTranslateIshl(ctx, &shl, cursor) || !iltTranslateIshr(ctx, &shr, cursor) ||
            !iltTranslateItof(ctx, &itof, cursor) || !iltTranslateMul(ctx, &mul, cursor))
            return 0;
        ox = tempSrc(e, 0x00);
        oy = tempSrc(e, 0x55);
    } else {
        ox = oy = instr->ilSrc[1];
        for (uint32_t k = 0; k < 4; ++k) {
            ox.swizzle[k] = instr->ilSrc[1].swizzle[0];
            oy.swizzle[k] = instr->ilSrc[1].swizzle[1];
        }
        ox.srcMod = oy.srcMod = 0;
    }
    IlInstr cx = step(ds, 0, c, 0xF, tempSrc(a, 0xE4), ox);
    IlInstr dy = step(ds, 0, d, 0xF, tempSrc(b, 0xE4), oy);
    IlInstr sum = step(ds, 0, d, 0xF, tempSrc(c, 0xE4), tempSrc(d, 0xE4));
    if (!iltEmitOp2(ctx, &cx, EU_FMUL, cursor) || !iltEmitOp2(ctx, &dy, EU_FMUL, cursor) ||
        !iltEmitOp2(ctx, &sum, EU_FADD, cursor))
        return 0;
    // dest = attribute + offset gradients, in source 0's swizzle.
    const uint32_t sw = swizzleOf(instr->ilSrc[0].swizzle);
    IlInstr out = *instr;
    out.ilOperandMask = 0x19;
    out.ilSrc[0] = inputSrc(g0, sw);
    out.ilSrc[1] = tempSrc(d, sw);
    return iltEmitOp2(ctx, &out, EU_FADD, cursor);
}

int iltTranslateEvalSnapped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitEvalAttribute(ctx, instr, cursor, modeFlag(ctx, instr));
}

int iltTranslateEvalSampleIndex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    const bool gl = ctx->clientKind == SCM_CLIENT_GL;
    // GL evaluates at a sample without running the stage once per sample
    // (interpolateAtSample leaves the shading rate alone).
    if (!gl) ds->shaderProps[0] |= kPerSampleInput;
    ds->samplePositionWord = gl ? kSamplePositions : kSamplePositionsOtherClients;
    // The GL driver's positions are one row of five registers (the x
    // offsets, then the first y offset and the step): sized so, the buffer
    // stays in the constant file, where a run-time sample index reads it,
    // and leaves the rest of the budget to the program's own constants.
    if (gl && ds->constBuffers[kSamplePositions].size == 0) ds->constBuffers[kSamplePositions].size = kGlPositionWords;
    const uint32_t b = irNewTempReg(ds);
    IlSource index = instr->ilSrc[1];
    for (uint32_t k = 1; k < 4; ++k) index.swizzle[k] = index.swizzle[0];
    // Element [b.x] of the positions, component x.
    IlSource position{};
    position.type = ILT_CONST_BUFFER;
    position.relOffset = kSamplePositions;
    position.flags = 0x0A;
    auto readPosition = [&](uint32_t mask) {
        IlInstr k = step(ds, IL_MOV, b, mask, position, {}, {}, 1);
        k.ilSrc[6] = tempSrc(b, 0x00);
        return iltPrepareIndexedConstSrc(ctx, &k, 0, cursor) && iltTranslateMov(ctx, &k, cursor);
    };
    IlInstr moveIndex = step(ds, IL_MOV, b, 0x1, index, {}, {}, 1);
    if (gl) {
        IlSource fixed{};
        fixed.type = ILT_CONST_BUFFER;
        fixed.relOffset = kSamplePositions;
        fixed.reg = 4;
        IlSource fy = fixed, fx = fixed;
        for (uint32_t k = 0; k < 4; ++k) fy.swizzle[k] = 1, fx.swizzle[k] = 0;
        IlInstr itof = step(ds, kOpItof, b, 0x1, index, {}, {}, 1);
        IlInstr mad = step(ds, kOpMad, b, 0x2, fy, tempSrc(b, 0x00), fx, 3);
        if (!iltTranslateItof(ctx, &itof, cursor) || !iltTranslateMad(ctx, &mad, cursor) ||
            !iltTranslateMov(ctx, &moveIndex, cursor))
            return 0;
    } else {
        // The y offsets follow the 16 x offsets.
        IlInstr add = step(ds, kOpIadd, b, 0x1, index, immSrc(16));
        if (!iltTranslateIadd(ctx, &add, cursor) || !readPosition(0x2) || !iltTranslateMov(ctx, &moveIndex, cursor))
            return 0;
    }
    if (!readPosition(0x1)) return 0;
    IlInstr eval = *instr;
    eval.ilSrc[1] = tempSrc(b, 0xE4);
    return iltEmitEvalAttribute(ctx, &eval, cursor, gl ? modeFlag(ctx, instr) : 0);
}

int iltTranslateEvalCentroid(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    Input in;
    if (!findInput(instr, &in)) return 0;
    ScmSlotTable& t = ds->inputSlots;
    // An input that is not interpolated holds the provoking vertex's value
    // wherever it is read: the evaluation is a move of the input itself.
    bool interpolated = false;
    for (uint32_t c = 0; c < 4; ++c) interpolated |= (t.slots[in.slot][in.swizzle[c]].flags & kInterpolated) != 0;
    if (!interpolated) {
        IlInstr out = *instr;
        out.ilOperandMask = 0x9;
        return iltEmitOp1(ctx, &out, EU_FMOV, cursor);
    }
    uint32_t j = IR_NONE;
    for (uint32_t g = 0; g < SCM_SLOTS && g < t.slotCount && j == IR_NONE; ++g)
        if ((t.slots[g][0].flags2 & kCentroidCopy) && slotField(t.slots[g][0]) == in.slot) j = g;
    if (j == IR_NONE) {
        j = t.slotCount;
        if (j >= SCM_SLOTS) return 0;
        t.slotCount = uint16_t(j + 1);
        for (uint32_t c = 0; c < 4; ++c) {
            // Every component names its register; declared ones are copied,
            // each to its own component (every evaluation of the input
            // reads the one copy, in its own swizzle).
            t.slots[j][c].reg = iltInputReg(j, c);
            const ScmSlotEntry& from = t.slots[in.slot][c];
            if (!(from.flags & kDeclared)) continue;
            ScmSlotEntry& e = t.slots[j][c];
            e = from;
            e.reg = iltInputReg(j, c);
            e.semanticIndex = j;
            e.marks = withSlot(e.marks, in.slot);
            e.flags2 |= kCentroidCopy;
            if (!loadExtra(ds, j, c, *cursor)) return 0;
        }
    }
    IlInstr out = *instr;
    out.ilOperandMask = 0x9;
    out.ilSrc[0] = inputSrc(j, swizzleOf(in.swizzle));
    return iltEmitOp1(ctx, &out, EU_FMOV, cursor);
}
