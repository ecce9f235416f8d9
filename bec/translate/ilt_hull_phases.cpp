// Hull programs: the EU runs the whole hull shader as one program, so every
// phase becomes a stretch of the main function. The declarations choose how
// many lanes one patch takes; the control-point phase and each fork or join
// phase run as a loop over their instance id, or side by side in the lanes
// of a patch when the instances fit there; each phase ends by handing its
// outputs to the fixed-function stage with EMIT. A program that has no
// control-point phase copies its input control points through.
#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_translate.h"

namespace {

constexpr uint32_t kPhaseDecls = 1, kPhaseControlPoints = 2, kPhaseFork = 3, kPhaseJoin = 4;
constexpr uint32_t kOutputControlPointId = 69, kForkInstanceId = 70, kJoinInstanceId = 71;
constexpr uint32_t kInputControlPoint = 72;
// The condition-code predicate (the lanes that run) and the lane-mask
// predicate that narrows the writes of packed patches.
constexpr uint32_t kCcPredicate = 0x1A00, kLaneMaskPredicate = 0x1A06;
// Registers the patches of one thread share: the packing that fits them.
constexpr uint32_t kPatchRegisterFile = 288;
// The driver's buffer whose register 0 bounds the pass-through copy.
constexpr uint32_t kPassThroughBuffer = 24;
constexpr uint32_t kUnrolledPassesMax = 7;
// Patch-constant registers the output sets hold.
constexpr uint32_t kSetRegisters = 32;
constexpr uint32_t kOpMov = 182, kOpIadd = 158, kOpUge = 208, kOpLoop = 176, kOpEndloop = 150, kOpBreakc = 131,
                   kOpAnd = 129;
constexpr uint32_t kCmpGe = 3;
// The test of a conditional break (control bits 7-9): 1 leaves on a value
// that is not zero.
constexpr uint32_t kTestNonzero = 1u << 7;
constexpr uint8_t kPackedPatches = 0x10;      // shaderProps byte 1
constexpr uint8_t kPackingModes = 0x30;       // shaderProps byte 10, bits 4-5
constexpr uint8_t kPassThroughMark = 0x40;    // shaderProps byte 10
constexpr uint8_t kLaneMaskMark = 0x80;       // the flag byte after unitGroup
constexpr uint8_t kPassThroughEnd = 0x08;     // the third flag byte after unitGroup
constexpr uint8_t kLastPhaseWrites = 0x02;    // progFlags: the patch constants end the program
constexpr uint8_t kFlowInProgram = 0x01;      // progFlags
constexpr uint8_t kIndexedByRegister = 0x04;  // source flags: the register index is an operand

uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }
uint32_t controlPoints(const ScmDataStruct* ds) { return (ds->controlPointWord >> 6) & 0x3F; }
uint32_t packing(ScmDataStruct* ds) { return (propByte(ds, 10) & kPackingModes) >> 4; }

// Lanes of an EU thread: 2 to the power of the eighth configuration word.
uint32_t laneCount(const ScmContext* ctx) {
    const uint32_t log = ctx->configWords[7];
    return 1u << (log < 31 ? log : 31);
}

// A pattern of n bits repeated over the lanes of the thread; a predicate
// holds 32 lanes.
uint32_t replicate(uint32_t pattern, uint32_t n, uint32_t lanes) {
    if (n == 0 || n >= 32) return pattern;
    const uint32_t width = lanes < 32 ? lanes : 32;
    pattern &= (1u << n) - 1;
    uint32_t mask = 0;
    for (uint32_t at = 0; at < width; at += n) mask |= pattern << at;
    return width < 32 ? mask & ((1u << width) - 1) : mask;
}
// The low `count` lanes of each patch.
uint32_t lowLanes(uint32_t count, uint32_t phaseLanes, uint32_t lanes) {
    const uint32_t pattern = count >= 32 ? ~0u : (1u << count) - 1;
    return replicate(pattern, phaseLanes, lanes);
}

IlSource instanceId(uint32_t type) {
    IlSource s{};
    s.type = type;
    iltSetSwizzle(s, 0x00);
    return s;
}
IlDest instanceIdDst(uint32_t type) {
    IlDest d{};
    d.type = type;
    d.writeMask = 1;
    return d;
}
IlDest predicateDst(uint32_t reg) {
    IlDest d{};
    d.type = ILT_PREDICATE;
    d.reg = reg;
    d.writeMask = 1;
    return d;
}
IlSource predicateSrc(uint32_t reg) {
    IlSource s{};
    s.type = ILT_PREDICATE;
    s.reg = reg;
    iltSetSwizzle(s, 0x00);
    return s;
}
uint32_t irPredicate(uint32_t ilReg) { return 4 * (ilReg - 0x1200); }

// d.x = value.
int moveImmediate(ScmContext* ctx, ScmDataStruct* ds, const IlDest& d, uint32_t value, IrInstr** cursor) {
    IlInstr k = iltScratchOf(ds, kOpMov);
    k.ilOperandMask = 0x9;
    k.ilDst[0] = d;
    iltSetImmSrc(k.ilSrc[0], value, value, value, value);
    return iltEmitImmediateMove(ctx, &k, cursor);
}

// One IL instruction through every step of the walk.
int translate(ScmContext* ctx, ScmDataStruct* ds, IlInstr k, IrInstr** cursor) {
    return iltTranslateInstr(ctx, ds, &k, cursor);
}

IlInstr operation(ScmDataStruct* ds, uint32_t opcode, const IlDest& d, const IlSource& a, const IlSource& b) {
    IlInstr k = iltScratchOf(ds, opcode);
    k.ilOperandMask = 0x19;
    k.ilDst[0] = d;
    k.ilSrc[0] = a;
    k.ilSrc[1] = b;
    return k;
}

// The instruction the cursor stands on gets the lane-mask marks.
void markLaneMaskWrite(IrInstr* from, const IrInstr* end) {
    for (IrInstr* i = from; i && i != end; i = i->next) {
        i->branchMark |= 1;
        i->suffixFlags[0] |= kLaneMaskMark;
    }
}

// ---- Output writes.

// The components of a patch-constant register (b + i of each pattern) that
// the phase writes, as lanes of a patch replicated over the thread.
uint32_t phaseLaneMask(ScmDataStruct* ds, const uint32_t set[4], uint32_t base, uint32_t component, uint32_t lanes) {
    const uint32_t n = ds->program->phaseLanes;
    uint32_t pattern = 0;
    for (uint32_t i = 0; i < n && i < 32; ++i) {
        const uint32_t r = base + i;
        if (r < kSetRegisters && (set[r / 8] >> ((r % 8) * 4 + component)) & 1) pattern |= 1u << i;
    }
    return replicate(pattern, n, lanes);
}

const uint32_t* phaseSet(const IrProgram* p) { return p->hsPhase == kPhaseJoin ? p->joinOutputSet : p->forkOutputSet; }

uint32_t slotMask(ScmDataStruct* ds, uint32_t slot) {
    const IrProgram* p = ds->program;
    if (p->hsPhase == kPhaseControlPoints) {
        uint32_t m = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (ds->outputSlots.slots[slot][c].flags & 0x08) m |= 1u << c;
        return m;
    }
    if (p->hsPhase == kPhaseFork || p->hsPhase == kPhaseJoin)
        return slot < kSetRegisters ? (phaseSet(p)[slot / 8] >> ((slot % 8) * 4)) & 0xF : 0;
    return 0xF;
}

// One EMIT of output register `slot` from component `first`, `count`
// components, guarded by IR predicate `guard`.
int emitOutput(ScmDataStruct* ds, uint32_t slot, uint32_t first, uint32_t count, uint32_t guard, IrInstr** cursor) {
    IlInstr k = iltScratchOf(ds, 0);
    k.ilOperandMask = 0x8;
    k.ilSrc[0].type = ILT_OUTPUT;
    k.ilSrc[0].reg = slot;
    iltSetSwizzle(k.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    if (!iltStartInstr(&k, EU_EMIT, cursor)) return 0;
    IrInstr* o = iltOpenEmit(cursor, EU_EMIT);
    if (!iltMapSrcOperand(&k, 0, first, cursor, ds)) return 0;
    o->subOp = slot | first << 16;
    o->repeat = count - 1;
    o->src[0].elemFlags = uint8_t((o->src[0].elemFlags & ~0x3C) | ((count - 1) & 0xF) << 2);
    o->pred[0] = IrPredSlot{guard, 1, 0, 0};
    iltSetEndFlag(o, false);
    return iltCompleteInstr(cursor, ds);
}

bool endsWithThisPhase(const IrProgram* p) {
    return p->hsPhase == kPhaseControlPoints || p->hsPhase == kPhaseJoin || (p->progFlags & kLastPhaseWrites);
}

// The end flag on the last instruction written, when it is an output write.
void markEnd(IrInstr* const* cursor) {
    IrInstr* last = (*cursor)->prev;
    if (last && last->opcode >= EU_EMIT && last->opcode <= EU_EMITSTL) iltSetEndFlag(last, true);
}

// EMIT of every output of the phase: one per run of consecutive components.
int emitPhaseOutputs(ScmDataStruct* ds, uint32_t predicate, IrInstr** cursor) {
    const IrProgram* p = ds->program;
    const ScmSlotTable& table = p->hsPhase == kPhaseControlPoints ? ds->outputSlots : ds->patchSlots;
    const uint32_t guard = irPredicate(predicate);
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        bool declared = false;
        for (const ScmSlotEntry& e : table.slots[s]) declared = declared || (e.flags & 0x08);
        if (!declared) continue;
        const uint32_t mask = slotMask(ds, s);
        if (!mask) continue;
        uint32_t first = 0;
        while (!(mask & (1u << first))) ++first;
        const uint32_t run = mask >> first;
        if ((run & (run + 1)) == 0) {
            uint32_t count = 0;
            while (run >> count) ++count;
            if (!emitOutput(ds, s, first, count, guard, cursor)) return 0;
            continue;
        }
        for (uint32_t c = 0; c < 4; ++c)
            if ((mask & (1u << c)) && !emitOutput(ds, s, c, 1, guard, cursor)) return 0;
    }
    if (endsWithThisPhase(p)) markEnd(cursor);
    return 1;
}

int setLaneMask(ScmContext* ctx, ScmDataStruct* ds, uint32_t mask, uint32_t predicate, IrInstr** cursor) {
    IrInstr* from = *cursor;
    if (!moveImmediate(ctx, ds, predicateDst(predicate), mask, cursor)) return 0;
    IlInstr k = operation(ds, kOpAnd, predicateDst(predicate), predicateSrc(predicate), predicateSrc(kCcPredicate));
    if (!iltPrepareSrcOperands(ctx, &k, cursor) || !iltTranslateAnd(ctx, &k, cursor)) return 0;
    markLaneMaskWrite(from, *cursor);
    return 1;
}

// e.c = patch-constant output (b + the fork instance id), component c: the
// sum goes into k, which indexes the output registers as an indexed output
// read of the phase does.
int readPatchOutput(ScmContext* ctx, ScmDataStruct* ds, uint32_t e, uint32_t b, uint32_t c, IrInstr** cursor) {
    const uint32_t k = irNewTempReg(ds);
    IlInstr add = operation(ds, kOpIadd, iltTempDest(k, 1), instanceId(kForkInstanceId), iltImmediateSource(b));
    if (!iltTranslateIadd(ctx, &add, cursor)) return 0;
    IlInstr mov = iltScratchOf(ds, kOpMov);
    mov.ilOperandMask = 0x9;
    mov.ilDst[0] = iltTempDest(e, 1u << c);
    mov.ilSrc[0].type = ILT_OUTPUT;
    mov.ilSrc[0].flags = kIndexedByRegister;
    iltSplatComponent(mov.ilSrc[0], c);
    mov.ilSrc[10] = iltTempSource(k, 0x00);
    if (!iltStartInstr(&mov, EU_FMOV, cursor)) return 0;
    if (!iltMapDstOperand(&mov, c, cursor, ds) || !iltMapSrcOperand(&mov, 0, c, cursor, ds)) return 0;
    return iltCompleteInstr(cursor, ds);
}

// Packed patches: each lane of a patch writes the registers its instance
// id selects, a group of registers at a time, narrowed to the lanes whose
// register the phase writes.
int emitPatchConstantsLanewise(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    IrProgram* p = ds->program;
    const uint32_t lanes = laneCount(ctx), n = p->phaseLanes;
    IlInstr id = iltScratchOf(ds, 0);
    id.ilOperandMask = 0x1;
    id.ilDst[0] = instanceIdDst(kForkInstanceId);
    if (!iltEmitEnum(ctx, &id, cursor)) return 0;
    const uint32_t all = replicate(~0u, n, lanes);
    // Registers past the sets are written by no phase.
    const uint32_t top = p->hsMaxOutputPatch < kSetRegisters ? p->hsMaxOutputPatch : kSetRegisters - 1;
    for (uint32_t b = 0; b <= top; b += n) {
        const uint32_t group = top - b + 1 >= n ? all : lowLanes(top - b + 1, n, lanes);
        const uint32_t e = irNewTempReg(ds);
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t f = group & phaseLaneMask(ds, phaseSet(p), b, c, lanes);
            if (!f) continue;
            uint32_t guard = irPredicate(kCcPredicate);
            if (f != all) {
                if (!setLaneMask(ctx, ds, f, kLaneMaskPredicate, cursor)) return 0;
                guard = irPredicate(kLaneMaskPredicate);
            }
            if (!readPatchOutput(ctx, ds, e, b, c, cursor)) return 0;
            IlInstr k = iltScratchOf(ds, 0);
            k.ilOperandMask = 0x8;
            k.ilSrc[0] = iltTempSource(e);
            if (!iltStartInstr(&k, EU_EMIT, cursor)) return 0;
            IrInstr* o = iltOpenEmit(cursor, EU_EMIT);
            if (!iltMapSrcOperand(&k, 0, c, cursor, ds)) return 0;
            o->subOp = b | c << 16;
            o->repeat = 0;
            o->unitGroup = uint8_t((o->unitGroup & 0x3F) | 1 << 6);
            o->pred[0] = IrPredSlot{guard, 1, 0, 0};
            iltSetEndFlag(o, false);
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
    }
    if (p->hsPhase == kPhaseJoin || (p->progFlags & kLastPhaseWrites)) markEnd(cursor);
    return 1;
}

// ---- The pass-through phase.

// One copy of the input control point `index` (an immediate, or the output
// control point id when `byId`) into the output registers below the bound.
int passThroughOnce(ScmContext* ctx, ScmDataStruct* ds, uint32_t index, bool byId, IrInstr** cursor) {
    const uint32_t a = irNewTempReg(ds);
    if (!moveImmediate(ctx, ds, iltTempDest(a, 1), 0, cursor)) return 0;
    IlInstr loop = iltScratchOf(ds, kOpLoop);
    if (!translate(ctx, ds, loop, cursor)) return 0;
    // Leave once a is not below the bound.
    const uint32_t d = irNewTempReg(ds);
    IlSource bound{};
    bound.type = ILT_CONST_BUFFER;
    bound.relOffset = kPassThroughBuffer;
    iltSetSwizzle(bound, 0x00);
    if (!translate(ctx, ds, operation(ds, kOpUge, iltTempDest(d, 1), iltTempSource(a, 0x00), bound), cursor)) return 0;
    IlInstr leave = iltScratchOf(ds, kOpBreakc);
    leave.ilOperandMask = 0x8;
    leave.ilControl = kTestNonzero;
    leave.ilSrc[0] = iltTempSource(d, 0x00);
    if (!translate(ctx, ds, leave, cursor)) return 0;
    // t = the input control point's register a, all four components.
    const uint32_t t = irNewTempReg(ds);
    IlSource in{};
    in.type = kInputControlPoint;
    in.flags = 0x08;  // the register from a
    iltSetSwizzle(in, ILT_SWIZZLE_IDENTITY);
    IlInstr mov = operation(ds, kOpMov, iltTempDest(t, 0xF), in, IlSource{});
    mov.ilOperandMask = 0x9;
    mov.ilSrc[6] = iltTempSource(a, 0x00);
    if (byId) {
        mov.ilSrc[0].flags |= 0x04;
        mov.ilSrc[10] = instanceId(kOutputControlPointId);
    } else {
        mov.ilSrc[0].relOffset = index;
    }
    if (!translate(ctx, ds, mov, cursor)) return 0;
    // EMIT_IO of t into output register a.
    IlInstr k = iltScratchOf(ds, 0);
    k.ilOperandMask = 0x18;
    k.ilSrc[0] = iltTempSource(t);
    k.ilSrc[1] = iltTempSource(a, 0x00);
    if (!iltStartInstr(&k, EU_EMIT_IO, cursor)) return 0;
    IrInstr* o = iltOpenEmit(cursor, EU_EMIT_IO);
    if (!iltMapSrcOperand(&k, 0, 0, cursor, ds) || !iltMapSrcOperand(&k, 1, 0, cursor, ds)) return 0;
    o->repeat = 3;
    iltRawGuard(o);
    if (!iltCompleteInstr(cursor, ds)) return 0;
    IlInstr next = operation(ds, kOpIadd, iltTempDest(a, 1), iltTempSource(a, 0x00), iltImmediateSource(1));
    if (!iltTranslateIadd(ctx, &next, cursor)) return 0;
    if (!translate(ctx, ds, iltScratchOf(ds, kOpEndloop), cursor)) return 0;
    // The end of the control point.
    IrInstr* end = iltOpenEmit(cursor, EU_EMIT);
    iltRawSrc(end, 0, IR_REG_IMMEDIATE, 0);
    end->subOp = 0;
    end->repeat = 0;
    end->unitGroup &= 0x3F;
    iltSetEndFlag(end, true);
    end->suffixFlags[2] |= kPassThroughEnd;
    iltRawGuard(end);
    return iltCompleteInstr(cursor, ds);
}

int passThroughPhase(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    IrProgram* p = ds->program;
    propByte(ds, 10) = uint8_t((propByte(ds, 10) & ~kPackingModes) | kPassThroughMark);
    p->phaseLanes = 1;
    ++ds->passThroughCount;
    ds->passThroughFlags |= 1;
    ds->passThroughMask |= 1;
    const uint32_t n = controlPoints(ds);
    if (n > kUnrolledPassesMax || n <= 1) {
        return iltBeginPhaseLoop(ctx, ds, kOutputControlPointId, n, cursor) &&
               passThroughOnce(ctx, ds, 0, true, cursor) && iltEndPhaseLoop(ctx, ds, kOutputControlPointId, n, cursor);
    }
    for (uint32_t k = 0; k < n; ++k)
        if (!passThroughOnce(ctx, ds, k, false, cursor)) return 0;
    return 1;
}

bool hull(const IlInstr* instr) { return scmShaderType(iltOwner(instr)->versionToken) == SCM_TYPE_HULL; }

}  // namespace

int iltBeginPhaseLoop(ScmContext* ctx, ScmDataStruct* ds, uint32_t instanceType, uint32_t instances, IrInstr** cursor) {
    IrProgram* p = ds->program;
    (*cursor)->branchMark |= 1;
    if (packing(ds)) {
        IlInstr id = iltScratchOf(ds, 0);
        id.ilOperandMask = 0x1;
        id.ilDst[0] = instanceIdDst(instanceType);
        if (!iltEmitEnum(ctx, &id, cursor)) return 0;
        p->progFlags |= kFlowInProgram;
    } else if (!moveImmediate(ctx, ds, instanceIdDst(instanceType), 0, cursor)) {
        return 0;
    }
    // All instances side by side in the lanes of the patch.
    if (p->phaseLanes >= instances) return 1;
    // Otherwise a loop that leaves when the instance id reaches the count.
    if (p->loopDepth >= IR_FLOW_STACK_DEPTH || p->ifDepth >= IR_FLOW_STACK_DEPTH) return 0;
    const uint32_t c = irNewTempReg(ds), d = irNewTempReg(ds);
    if (!moveImmediate(ctx, ds, iltTempDest(c, 1), instances, cursor)) return 0;
    IlInstr head = iltScratchOf(ds, kOpLoop);
    if (!iltTranslateLoopSm4(ctx, &head, cursor)) return 0;
    IlInstr reached = operation(ds, 0, iltTempDest(d, 1), instanceId(instanceType), iltTempSource(c, 0x00));
    reached.ilControl = kCmpGe;
    if (!iltEmitOp2(ctx, &reached, EU_ICMP, cursor)) return 0;
    IlInstr leave = iltScratchOf(ds, kOpBreakc);
    leave.ilOperandMask = 0x8;
    leave.ilControl = kTestNonzero;
    leave.ilSrc[0] = iltTempSource(d, 0x00);
    return iltTranslateBreakc(ctx, &leave, cursor);
}

int iltEndPhaseLoop(ScmContext* ctx, ScmDataStruct* ds, uint32_t instanceType, uint32_t instances, IrInstr** cursor) {
    IrProgram* p = ds->program;
    if (p->phaseLanes >= instances) return 1;
    IlInstr step = operation(ds, kOpIadd, instanceIdDst(instanceType), instanceId(instanceType),
                             iltImmediateSource(p->phaseLanes));
    IlInstr close = iltScratchOf(ds, kOpEndloop);
    return iltCloseLoopSm4(ctx, &close, &step, cursor);
}

int iltEndPhase(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor) {
    IrProgram* p = ds->program;
    const uint32_t lanes = laneCount(ctx);
    if (p->hsPhase == kPhaseControlPoints) {
        uint32_t predicate = kCcPredicate;
        const uint32_t n = controlPoints(ds);
        if (packing(ds) && n < p->phaseLanes) {
            if (!setLaneMask(ctx, ds, lowLanes(n, p->phaseLanes, lanes), kLaneMaskPredicate, cursor)) return 0;
            predicate = kLaneMaskPredicate;
        }
        return emitPhaseOutputs(ds, predicate, cursor);
    }
    if (!packing(ds)) return emitPhaseOutputs(ds, kCcPredicate, cursor);
    if (p->hsPhase == kPhaseFork || p->hsPhase == kPhaseJoin) {
        const uint32_t* set = phaseSet(p);
        uint32_t& regs = p->hsPhase == kPhaseFork ? p->forkRegSet : p->joinRegSet;
        for (uint32_t r = 0; r < kSetRegisters; ++r)
            if ((set[r / 8] >> ((r % 8) * 4)) & 0xF) regs |= 1u << r;
    }
    return emitPatchConstantsLanewise(ctx, ds, cursor);
}

// ---- Translate handlers.

int iltTranslateHsDecls(ScmContext* ctx, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    p->hsPhase = kPhaseDecls;
    p->forkInstances = p->joinInstances = 0;
    // Registers one patch needs: its control points' outputs, four to a
    // register, and its patch constants. Counted wide: the highest output
    // registers come from the program.
    const uint64_t r = (uint64_t(controlPoints(ds)) + 3) / 4 * (uint64_t(p->hsMaxOutputCp) + 1) +
                       (uint64_t(p->hsMaxOutputPatch) + 4) / 4;
    const uint64_t fit = r ? kPatchRegisterFile / r : 0;
    const uint32_t lanes = laneCount(ctx);
    uint32_t mode = 2, phaseLanes = 16;
    if (fit >= lanes) {
        mode = 0, phaseLanes = 1;
    } else if (fit >= lanes / 4) {
        mode = 1, phaseLanes = 4;
    }
    // A patch never takes more lanes than the thread has: its instances
    // would run in lanes that are not there.
    if (phaseLanes > lanes) mode = 0, phaseLanes = 1;
    p->phaseLanes = phaseLanes;
    propByte(ds, 10) = uint8_t((propByte(ds, 10) & ~kPackingModes) | mode << 4);
    if (mode) propByte(ds, 1) |= kPackedPatches;
    return 1;
}

int iltTranslateHsControlPointPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    // A control-point phase follows the declarations; anywhere else the
    // phase before it would stay open.
    if (!hull(instr) || ds->program->hsPhase != kPhaseDecls) return 0;
    if (!iltBeginPhaseLoop(ctx, ds, kOutputControlPointId, controlPoints(ds), cursor)) return 0;
    ds->program->hsPhase = kPhaseControlPoints;
    return 1;
}

int iltTranslateHsForkPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    if (!hull(instr)) return 0;
    int ok;
    switch (p->hsPhase) {
    case kPhaseControlPoints:
        ok = iltEndPhase(ctx, ds, cursor) && iltEndPhaseLoop(ctx, ds, kOutputControlPointId, controlPoints(ds), cursor);
        break;
    case kPhaseFork: ok = iltEndPhaseLoop(ctx, ds, kForkInstanceId, p->forkInstances, cursor); break;
    // Fork phases come before the join phases.
    case kPhaseJoin: ok = 0; break;
    default: ok = passThroughPhase(ctx, ds, cursor); break;
    }
    if (!ok) return 0;
    p->hsPhase = kPhaseFork;
    p->forkInstances = 0;
    return 1;
}

int iltTranslateHsJoinPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    if (!hull(instr)) return 0;
    int ok;
    switch (p->hsPhase) {
    case kPhaseFork:
        ok = iltEndPhaseLoop(ctx, ds, kForkInstanceId, p->forkInstances, cursor) && iltEndPhase(ctx, ds, cursor);
        break;
    case kPhaseControlPoints:
        ok = iltEndPhase(ctx, ds, cursor) && iltEndPhaseLoop(ctx, ds, kOutputControlPointId, controlPoints(ds), cursor);
        break;
    case kPhaseJoin: ok = iltEndPhaseLoop(ctx, ds, kJoinInstanceId, p->joinInstances, cursor); break;
    default: ok = passThroughPhase(ctx, ds, cursor); break;
    }
    if (!ok) return 0;
    p->hsPhase = kPhaseJoin;
    p->joinInstances = 0;
    return 1;
}

namespace {
int instanceCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, bool fork) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    if (!hull(instr)) return 0;
    const uint32_t count = instr->ilSrc[0].imm[0];
    (fork ? p->forkInstances : p->joinInstances) = count;
    if (!iltBeginPhaseLoop(ctx, ds, fork ? kForkInstanceId : kJoinInstanceId, count, cursor)) return 0;
    if (packing(ds) && count > 1 && count < p->phaseLanes)
        return setLaneMask(ctx, ds, lowLanes(count, p->phaseLanes, laneCount(ctx)), kLaneMaskPredicate, cursor);
    return 1;
}
}  // namespace

int iltTranslateForkInstanceCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return instanceCount(ctx, instr, cursor, true);
}
int iltTranslateJoinInstanceCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return instanceCount(ctx, instr, cursor, false);
}
