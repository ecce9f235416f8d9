// The translation's handler protocol: the three handler slots an opcode
// record names (check, prepare, translate), the shared default handlers, and
// the handlers of the float family that other handlers reuse to emit.
// Handlers and emitters answer 1 on success and 0 on failure; only the walk
// turns a 0 into a status.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;
struct IlInstr;
struct IlOpcodeDesc;
struct IrInstr;

using IltCheckFn = int (*)(ScmContext* ctx, IlInstr* instr);
using IltHandlerFn = int (*)(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

struct IltHandlers {
    IltHandlerFn prepare;
    IltCheckFn check;
    IltHandlerFn translate;
};

// The slots of an opcode record; empty slots take the defaults of how the
// record is treated (accepted, refused, or not yet translated: refused).
IltHandlers iltHandlersOf(const IlOpcodeDesc* desc);

// ---- Defaults the tables share.
int iltPrepareDefault(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckDefault(ScmContext* ctx, IlInstr* instr);
int iltCheckUnsupported(ScmContext* ctx, IlInstr* instr);
int iltTranslateNothing(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUnsupported(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Operand checks of the per-opcode check handlers.
bool iltDstRegTypeOk(uint32_t ilType);
bool iltSrcRegTypeOk(uint32_t ilType);
int iltCheckDstSrc1(ScmContext* ctx, IlInstr* instr);
int iltCheckDstSrc2(ScmContext* ctx, IlInstr* instr);
int iltCheckDstSrc3(ScmContext* ctx, IlInstr* instr);
int iltCheckDst2Src1(ScmContext* ctx, IlInstr* instr);
int iltCheckDst2Src2(ScmContext* ctx, IlInstr* instr);

// ---- Float moves and arithmetic.
int iltTranslateMov(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMova(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateArl(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAbs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAdd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSub(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMul(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFma(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMin(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMax(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateClamp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFrc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFlr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRoundNe(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRoundNi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRoundPi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRoundZ(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRcp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRsq(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSqrt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDiv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareLrp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLrp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMix(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMod(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLdexp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFrexp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDst(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareSwz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSwz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitImmediateMove(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitSelect(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// One FMOV per written component.
int iltEmitScalarFmov(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- The return at the top level of the main function (returns from
// subroutines and inside flow control come with their families).
int iltTranslateRet(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Integer add (the source preparation adds index offsets with it).
int iltTranslateIadd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Handlers of families translated later, which the handlers above
// call. Until their families are built they refuse (answer 0), so that a
// program needing them is refused rather than mistranslated.
int iltTranslateSetp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAnd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateNor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateXor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIshl(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltMergeDoublePairs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitPrivateRead(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitPrivateWrite(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIldSgv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIld(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitEnum(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltAccessHullControlPoint(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Per-shader-type work before and after the walk, and the program end.
// The walk reaches them through these interfaces.
void iltEmitInputPrologue(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int32_t iltScanInputSlots(ScmDataStruct* ds, int32_t slot);
void iltEmitPsClipTest(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int iltReplicateViews(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int iltEmitProgramEnd(ScmContext* ctx, IlInstr* lastIl, IrInstr** cursor);
void iltPatchPsInputs(ScmDataStruct* ds);
void iltConvertPsInputs(ScmDataStruct* ds);
void iltForwardOutputMoves(ScmDataStruct* ds);
int iltEndPhaseLoop(ScmContext* ctx, ScmDataStruct* ds, uint32_t instanceType, uint32_t instances, IrInstr** cursor);
int iltEndPhase(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);

// ---- Constant definitions of models 1-3.
int iltCheckDef(ScmContext* ctx, IlInstr* instr);
int iltTranslateDef(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckDefIntBool(ScmContext* ctx, IlInstr* instr);
int iltTranslateDefIntBool(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
