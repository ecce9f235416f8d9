// The translation walk: every IL instruction of every function, in program
// order, through its check, the common source preparation, its prepare
// handler, the destination preparation, the predicate step, its translate
// handler and the destination finishing, on a scratch copy of the
// instruction. The IR list always ends in one open instruction that the
// next emitter fills.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_translate.h"

namespace {

constexpr uint32_t kChipWithClientConstants = 8;
constexpr uint32_t kFlowProgramEnd = 21;
constexpr uint32_t kSemFace = 23, kSemClip = 22;
constexpr uint32_t kSemNone = SCM_SEMANTIC_NONE;
constexpr uint32_t kControlPointType = 69, kForkInstanceType = 70, kJoinInstanceType = 71;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }

// Client constants (four words per register after its number) become
// defined values that later reads take as immediates.
void defineClientConstants(ScmDataStruct* ds, const void* constants) {
    const uint32_t* w = static_cast<const uint32_t*>(constants);
    const uint32_t count = w[0];
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t* e = w + 1 + k * 5;
        if (e[0] < ILT_CONST_GROUPS * ILT_CONSTS_PER_GROUP) iltDefineConstant(ds, e[0], e + 1, false);
    }
}

// Pixel shaders of model 4 and above: a position input whose slot also
// holds other declared components is moved to a slot of its own.
int32_t splitPositionSlot(ScmDataStruct* ds) {
    ScmSlotTable& in = ds->inputSlots;
    if (in.firstSlot >= SCM_SLOTS) return -1;
    const uint32_t last = in.lastSlot < SCM_SLOTS ? in.lastSlot : SCM_SLOTS - 1;
    for (uint32_t s = in.firstSlot; s <= last; ++s) {
        bool found = false;
        for (uint32_t c = 0; c < 4; ++c) {
            const ScmSlotEntry& e = in.slots[s][c];
            if ((e.flags & 8) && e.semantic == 0) found = true;
        }
        if (!found) continue;
        const uint32_t fresh = in.slotCount;
        if (fresh >= SCM_SLOTS) return -1;
        const uint32_t before = fresh > 0 ? fresh - 1 : 0;
        for (uint32_t c = 0; c < 4; ++c) {
            ScmSlotEntry& old = in.slots[s][c];
            if (!((old.flags & 8) && old.semantic == 0)) continue;
            ScmSlotEntry& moved = in.slots[fresh][c];
            moved.flags = uint8_t((moved.flags & ~0xB8) | (old.flags & 0xB8));
            moved.flags2 = uint8_t((moved.flags2 & ~1) | (old.flags2 & 1));
            moved.semantic = 0;
            moved.marks = uint16_t((moved.marks & ~0x1F8) | (s & 0x3F) << 3);
            const ScmSlotEntry& prev = in.slots[before][c];
            old.semantic = 27;
            old.marks = uint16_t((old.marks & ~0x1F8) | (fresh & 0x3F) << 3);
            old.flags = uint8_t((old.flags & ~0xB0) | (prev.flags & 0xB0));
            old.flags2 = uint8_t((old.flags2 & ~1) | (prev.flags2 & 1));
        }
        in.lastIndex = int32_t(s);
        ++in.slotCount;
        return int32_t(s);
    }
    return -1;
}

void clearGroupMarks(IrInstr* open) {
    open->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    open->groupFlags2 &= uint8_t(~0x03);
    open->partner = nullptr;
}

void makeClosingJump(IrInstr* i) {
    i->opcode = EU_JUMP;
    i->src[0].opType = IR_REG_IMMEDIATE;
    i->src[0].reg = 0;
    i->flowKind = kFlowProgramEnd;
    i->branchMark |= 1;
}

int32_t walkFailure(const ScmDataStruct* ds) {
    return ds->program->walkOutOfMemory ? SCM_E_OUTOFMEMORY : SCM_E_INVALIDARG;
}

}  // namespace

int iltTranslateInstr(ScmContext* ctx, ScmDataStruct* ds, IlInstr* scratch, IrInstr** cursor) {
    const IlOpcodeDesc* desc = nullptr;
    const int32_t found = scmMajorVersion(ds->versionToken) > 3 ? ilpLookupSm4Opcode(&desc, scratch->ilOpcode)
                                                                : ilpLookupSm3Opcode(&desc, scratch->ilOpcode);
    if (scmFailed(found)) return 0;
    const IltHandlers h = iltHandlersOf(desc);
    IltPendingDst pending{};
    uint32_t flag0 = 0, flag1 = 0;
    if (!h.check(ctx, scratch)) return 0;
    if (!iltPrepareSrcOperands(ctx, scratch, cursor)) return 0;
    if (!h.prepare(ctx, scratch, cursor)) return 0;
    if (!iltPrepareDstOperands(ctx, scratch, &pending, &flag0, &flag1, cursor)) return 0;
    if (!iltApplyInstrPredicate(ctx, scratch, cursor)) return 0;
    if (!h.translate(ctx, scratch, cursor)) return 0;
    return iltFinishDstOperands(ctx, ds, scratch, &pending, &flag0, &flag1, cursor);
}

namespace {

int32_t walk(ScmContext* ctx, ScmDataStruct* ds, IlInstr* scratch, IrInstr** cursor) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        p->curFunction = f;
        for (IlInstr* il = fn.firstIl; il; il = il == fn.lastIl ? nullptr : il->next) {
            il->irLink = *cursor;
            std::memcpy(static_cast<void*>(scratch), il, sizeof *scratch);
            if (!iltTranslateInstr(ctx, ds, scratch, cursor)) return walkFailure(ds);
            clearGroupMarks(*cursor);
        }
        if (f != 0) continue;
        if (shaderType(ds) == SCM_TYPE_HULL) {
            const bool fork = p->hsPhase == 3;
            // A program whose last phase is the control-point phase closes
            // that phase's loop after its writes, as a fork phase would.
            const bool points = p->hsPhase == 2;
            if (points ? !iltEndPhase(ctx, ds, cursor) ||
                             !iltEndPhaseLoop(ctx, ds, kControlPointType, (ds->controlPointWord >> 6) & 0x3F, cursor)
                       : !iltEndPhaseLoop(ctx, ds, fork ? kForkInstanceType : kJoinInstanceType,
                                          fork ? p->forkInstances : p->joinInstances, cursor) ||
                             !iltEndPhase(ctx, ds, cursor))
                return walkFailure(ds);
            if (p->funcCount > 1) {
                makeClosingJump(*cursor);
                fn.lastIr = *cursor;
                if (!iltCompleteInstr(cursor, ds)) return walkFailure(ds);
            }
        }
        if (shaderType(ds) == SCM_TYPE_VERTEX && ((ds->jobFlags >> 9) & 0xF) != 0 &&
            !iltReplicateViews(ctx, ds, cursor))
            return walkFailure(ds);
    }
    return SCM_OK;
}

// Pixel 1.x writes colour output 0 from r0 at the end.
int32_t finalColorMove(ScmContext* ctx, ScmDataStruct* ds, IlInstr* scratch, IrInstr** cursor) {
    IlInstr* last = ds->ilList;
    while (last && last->next) last = last->next;
    if (last) std::memcpy(static_cast<void*>(scratch), last, sizeof *scratch);
    scratch->ilOwner = ds;
    scratch->ilPredFlags = 0;
    scratch->ilOperandMask = 9;
    scratch->ilDst[0] = IlDest{};
    scratch->ilDst[0].type = ILT_COLOR_OUT;
    scratch->ilDst[0].writeMask = 0xF;
    scratch->ilSrc[0] = IlSource{};
    iltSetTempSrc(scratch->ilSrc[0], 0);
    return iltTranslateMov(ctx, scratch, cursor) ? SCM_OK : walkFailure(ds);
}

}  // namespace

int32_t iltTranslateProgram(ScmContext* ctx, ScmCompileJob* job, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    IrInstr* open = irNewInstr(ds);
    if (!open) return SCM_E_OUTOFMEMORY;
    irResetInstr(open);
    IlInstr* scratch = nullptr;
    if (scmFailed(irAlloc(ctx, sizeof(IlInstr), reinterpret_cast<void**>(&scratch)))) return SCM_E_OUTOFMEMORY;
    p->walkOutOfMemory = 0;
    IrInstr* cursor = open;
    const int32_t status = [&]() -> int32_t {
        if (job && job->clientConstants && ctx->chipCode == kChipWithClientConstants &&
            shaderType(ds) == SCM_TYPE_VERTEX)
            defineClientConstants(ds, job->clientConstants);
        if (p->funcCount == 0) return SCM_E_INVALIDARG;
        IrFunction& main = p->functions[0];
        main.firstIr = open;
        int32_t split = -1;
        if (shaderType(ds) == SCM_TYPE_PIXEL && scmMajorVersion(ds->versionToken) >= 4 && (propByte(ds, 1) & 4) &&
            ctx->clientKind != SCM_CLIENT_GL)
            split = splitPositionSlot(ds);
        if (!(ds->stageFlags & 4) && !iltEmitInputPrologue(ctx, ds, &cursor)) return walkFailure(ds);
        if (iltScanInputSlots(ds, split) == SCM_E_OUTOFMEMORY) return SCM_E_OUTOFMEMORY;
        if (shaderType(ds) == SCM_TYPE_PIXEL && !iltEmitPsClipTest(ctx, ds, &cursor)) return walkFailure(ds);
        int32_t s = walk(ctx, ds, scratch, &cursor);
        if (scmFailed(s)) return s;
        if (shaderType(ds) == SCM_TYPE_PIXEL && (ds->versionToken & 0xFFFF) <= 0x0104 &&
            scmFailed(s = finalColorMove(ctx, ds, scratch, &cursor)))
            return s;
        // Close the program.
        IrFunction& last = p->functions[p->funcCount - 1];
        IrInstr* closing;
        if (main.lastIr) {
            closing = main.lastIr;
            makeClosingJump(closing);
            if (last.lastIr) last.lastIr->next = nullptr;
        } else {
            IlInstr* lastIl = ds->ilList;
            while (lastIl && lastIl->next) lastIl = lastIl->next;
            if (shaderType(ds) != SCM_TYPE_HULL && shaderType(ds) != SCM_TYPE_DOMAIN &&
                !iltEmitProgramEnd(ctx, lastIl, &cursor))
                return walkFailure(ds);
            closing = cursor;
            makeClosingJump(closing);
            main.lastIr = closing;
        }
        for (uint32_t k = 0; k < p->pendingExitCount; ++k) p->pendingExits[k]->target = closing;
        if (p->pendingExitCount) closing->branchMark |= IR_BRANCH_TARGET;
        if (shaderType(ds) == SCM_TYPE_PIXEL) {
            if (!iltPatchPsInputs(ctx, ds) || !iltConvertPsInputs(ctx, ds) ||
                ((ctx->optionBitsB & 2) && !iltForwardOutputMoves(ctx, ds)))
                return walkFailure(ds);
        }
        if ((propByte(ds, 4) & 0x20) || (p->structFlags & 1)) {
            IrInstr* first = main.firstIr;
            if (scmFailed(irInsertInstr(&first, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
            first->opcode = EU_MOVIMM;
            first->dstType = IR_REG_GENERAL;
            first->dstReg = p->stackReg * 4;
            first->src[0].opType = IR_REG_IMMEDIATE;
            first->src[0].reg = 0;
            main.firstIr = first;
            if (main.firstIl) main.firstIl->irLink = first;
        }
        if (scmMajorVersion(ds->versionToken) == 3 && (propByte(ds, 1) & 0x0C)) {
            ds->inputSlots.firstSlot = 0;
            ds->inputSlots.lastSlot = ds->inputSlots.slotCount;
            ds->outputSlots.firstSlot = 0;
            ds->outputSlots.lastSlot = ds->outputSlots.slotCount;
        }
        if (shaderType(ds) == SCM_TYPE_PIXEL) {
            uint32_t slot = 0;
            if (irNextUsedInputSlot(&ds->outputSlots, &slot)) {
                ++slot;
                if (irNextUsedInputSlot(&ds->outputSlots, &slot)) propByte(ds, 3) |= 2;
            }
        }
        if (ds->stageFlags & 0x20) {
            const uint32_t codes[2] = {kSemFace, kSemClip};
            for (uint32_t k = 0; k < 2; ++k) {
                ScmSemanticRecord& r = ds->outputSemanticMap[codes[k]];
                if (!r.present || r.slot >= SCM_SLOTS) continue;
                // A recorded slot without a used component of the code is left alone.
                bool moved = false;
                for (ScmSlotEntry& e : ds->outputSlots.slots[r.slot])
                    if ((e.flags & SCM_SLOT_USED) && e.semantic == codes[k]) {
                        e.semantic = kSemNone;
                        moved = true;
                        break;
                    }
                if (!moved) continue;
                r.slot = ds->outputSlots.slotCount;
                r.component = codes[k] == kSemFace ? 1 : 2;
            }
        }
        return SCM_OK;
    }();
    irFree(ctx, scratch);
    return status;
}
