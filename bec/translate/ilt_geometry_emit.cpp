// Geometry-shader vertex emission: `emit` hands the declared outputs to the
// fixed-function stage as a run of EMIT (or EMITCUT) instructions, one per
// run of consecutive declared components of each declared output slot, the
// last one marked as the end of the vertex; `cut` closes a strip with a bare
// EMITCUT. The stream forms carry the stream number in the group field.
#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"

namespace {

constexpr uint8_t kDeclared = 0x08;
constexpr uint32_t kSemCullPacked = 23, kSemClipPacked = 22;
constexpr uint8_t kSpecialOutputsPacked = 0x20;  // stageFlags
constexpr uint8_t kCutMark = 0x08;               // third suffix-flag byte
constexpr uint32_t kStreams = 4;

void setGroup(IrInstr* o, uint32_t stream) { o->unitGroup = uint8_t((o->unitGroup & 0x3F) | (stream & 3) << 6); }

// The stream a stream form names (source 0's immediate), or all ones for a
// number past the four streams.
uint32_t streamOf(const IlInstr* instr) {
    if (!(instr->ilOperandMask & 0x8)) return 0;
    const uint32_t s = instr->ilSrc[0].imm[0];
    return s < kStreams ? s : IR_NONE;
}

int emitVertex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t stream, uint32_t opcode) {
    if (stream == IR_NONE) return 0;
    if (!iltEmitClipCullOutputs(ctx, instr, cursor)) return 0;
    return iltEmitVertexOutputs(ctx, instr, cursor, stream, opcode);
}

int cut(IlInstr* instr, IrInstr** cursor, uint32_t stream) {
    if (stream == IR_NONE) return 0;
    ScmDataStruct* ds = iltOwner(instr);
    IrInstr* o = iltOpenEmit(cursor, EU_EMITCUT);
    iltRawSrc(o, 0, IR_REG_IMMEDIATE, 0);
    iltRawGuard(o);
    o->suffixFlags[2] |= kCutMark;
    setGroup(o, stream);
    return iltCompleteInstr(cursor, ds);
}

}  // namespace

int iltEmitVertexOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t stream, uint32_t opcode) {
    ScmDataStruct* ds = iltOwner(instr);
    ScmSlotTable& out = ds->outputSlots;
    uint32_t lastSlot = 0, lastComp = 0;
    if (!irLastFlaggedInputComponent(&out, &lastSlot, &lastComp)) return 1;
    const bool packed = (ds->stageFlags & kSpecialOutputsPacked) != 0;
    IrInstr* run = nullptr;
    for (uint32_t b = 0; irNextFlaggedInputSlot(&out, &b) && b < SCM_SLOTS; ++b) {
        run = nullptr;
        for (uint32_t i = 0; i < 4; ++i) {
            const ScmSlotEntry& e = out.slots[b][i];
            if (!(e.flags & kDeclared)) {
                run = nullptr;
                continue;
            }
            const bool end = b == lastSlot && i == lastComp;
            if (packed && b != out.slotCount && (e.semantic == kSemCullPacked || e.semantic == kSemClipPacked)) {
                // The packed special outputs travel in the extra slot.
                IlInstr mov = iltScratchOf(ds, 182);
                mov.ilOperandMask = 0x9;
                mov.ilDst[0].type = ILT_OUTPUT;
                mov.ilDst[0].reg = out.slotCount;
                mov.ilDst[0].writeMask = e.semantic == kSemCullPacked ? 0x2 : 0x4;
                mov.ilSrc[0].type = ILT_OUTPUT;
                mov.ilSrc[0].reg = b;
                iltSetSwizzle(mov.ilSrc[0], i * 0x55);
                if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
                run = nullptr;
                continue;
            }
            if (run) {
                // The run goes on: one component more on the write before.
                ++run->repeat;
                const uint32_t element = ((run->src[0].elemFlags >> 2) & 0xF) + 1;
                run->src[0].elemFlags = uint8_t((run->src[0].elemFlags & ~0x3C) | (element & 0xF) << 2);
                if (end) iltSetEndFlag(run, true);
                continue;
            }
            IrInstr* o = iltOpenEmit(cursor, opcode);
            iltRawSrc(o, 0, IR_REG_GENERAL, iltOutputReg(b, i));
            o->subOp = b | i << 16;
            o->repeat = 0;
            o->src[0].elemFlags &= uint8_t(~0x3C);
            setGroup(o, stream);
            iltSetEndFlag(o, end);
            iltRawGuard(o);
            if (!iltCompleteInstr(cursor, ds)) return 0;
            run = o;
        }
    }
    (void)ctx;
    return 1;
}

int iltTranslateEmit(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitVertex(ctx, instr, cursor, 0, EU_EMIT);
}
int iltTranslateEmitThenCut(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitVertex(ctx, instr, cursor, 0, EU_EMITCUT);
}
int iltTranslateEmitStream(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitVertex(ctx, instr, cursor, streamOf(instr), EU_EMIT);
}
int iltTranslateEmitThenCutStream(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitVertex(ctx, instr, cursor, streamOf(instr), EU_EMITCUT);
}
int iltTranslateCut(ScmContext*, IlInstr* instr, IrInstr** cursor) { return cut(instr, cursor, 0); }
int iltTranslateCutStream(ScmContext*, IlInstr* instr, IrInstr** cursor) { return cut(instr, cursor, streamOf(instr)); }
