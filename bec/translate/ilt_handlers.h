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

// ---- Dot products, matrices, cross product, bump and derivatives.
int iltCheckAcceptAll(ScmContext* ctx, IlInstr* instr);
int iltPrepareDp2add(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareDerivative(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDp2(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDp3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDp4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDp2add(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDph(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateM4x4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateM4x3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateM3x4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateM3x3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateM3x2(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCrs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBem(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDsxCoarse(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDsxFine(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDsyCoarse(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDsyFine(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// One DEALI of source 0 into temporary t (the first of a pair marked).
int iltEmitDeal(ScmContext* ctx, const IlInstr* instr, uint32_t t, uint32_t control, bool first, IrInstr** cursor);

// ---- The return at the top level of the main function (returns from
// subroutines and inside flow control come with their families).
int iltTranslateRet(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Integer arithmetic.
int iltTranslateIadd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareIntBinarySigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareIntBinaryUnsigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareIneg(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareImad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// IADD (IADDI for an immediate source 1) per written component, unsigned.
int iltEmitIadd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// dest = source 0 * source 1 + source 2 through the wide multiply.
int iltEmitIntMad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, bool isSigned);
// Destination 0 the high words, destination 1 the low words of the 64-bit
// products; either may be the null register.
int iltEmitMulWide(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, bool isSigned);
int iltTranslateIneg(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateImad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUmad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateImul(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUmul(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateImax(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateImin(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUmax(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUmin(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIclamp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUaddc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUsubb(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateMsad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Integer division (destination 0 the quotient, 1 the remainder).
int iltPrepareIntSrcsSigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUdiv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIdiv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Structured flow control. The checks refuse a construct the flow
// stacks cannot hold and a closing or leaving instruction without its
// construct; the translate handlers also refuse the latter, for callers
// that reach them without the check.
int iltPrepareAcceptFlow(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckIf(ScmContext* ctx, IlInstr* instr);
int iltCheckIfOpen(ScmContext* ctx, IlInstr* instr);
int iltCheckElse(ScmContext* ctx, IlInstr* instr);
int iltCheckEndif(ScmContext* ctx, IlInstr* instr);
int iltCheckLoopSm3(ScmContext* ctx, IlInstr* instr);
int iltCheckRep(ScmContext* ctx, IlInstr* instr);
int iltCheckLoopSm4(ScmContext* ctx, IlInstr* instr);
int iltCheckLoopOpen(ScmContext* ctx, IlInstr* instr);
int iltCheckBreak(ScmContext* ctx, IlInstr* instr);
int iltCheckBreakc(ScmContext* ctx, IlInstr* instr);
int iltCheckContinuec(ScmContext* ctx, IlInstr* instr);
int iltCheckSwitch(ScmContext* ctx, IlInstr* instr);
int iltCheckSwitchOpen(ScmContext* ctx, IlInstr* instr);
int iltTranslateIfSm3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// An if on the compare of sources 0 and 1 under ilControl (the ifc form).
int iltOpenIfCompare(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// An if on source 0 against zero (the model 4/5 form).
int iltOpenIfSm4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// An if that skips what follows unless the predicate in source 0 holds.
int iltOpenPredicateIf(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateElse(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEndif(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLoopSm3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEndloopSm3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRep(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEndrep(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLoopSm4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEndloopSm4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Closes the innermost model 4/5 loop; a step (an IADD instruction, may be
// null) runs before the back branch, where continues arrive.
int iltCloseLoopSm4(ScmContext* ctx, IlInstr* instr, const IlInstr* step, IrInstr** cursor);
int iltTranslateBreak(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBreakc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBreakp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateContinue(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateContinuec(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSwitch(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDefault(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEndswitch(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// IADD per written component, marked signed.
int iltEmitSignedIadd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Comparisons, selects and predicate setting.
int iltTranslateSetp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitCompareFloat(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t code);
int iltPrepareSgn(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSlt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSge(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSne(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSgt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSgn(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSign(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateStep(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSstep(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCmp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCnd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEqual(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGreaterEqual(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLess(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateNotEqual(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIsInf(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIsNan(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Logic operations.
int iltTranslateAnd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateOr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateXor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateNor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareNot(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateNot(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Shifts (an immediate count keeps its low five bits) and integer compares.
int iltPrepareShiftSigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareShiftUnsigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIshl(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIshr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUshr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIeq(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIne(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIge(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIlt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUge(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUlt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Texture reads: models 1-3 and models 4/5.
int iltCheckTexcoord(ScmContext* ctx, IlInstr* instr);
int iltCheckTex(ScmContext* ctx, IlInstr* instr);
int iltCheckTexLod(ScmContext* ctx, IlInstr* instr);
int iltCheckTexC(ScmContext* ctx, IlInstr* instr);
int iltTranslateTexcoord(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexldl(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexC(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckLdResource(ScmContext* ctx, IlInstr* instr);
int iltCheckSampleOperands(ScmContext* ctx, IlInstr* instr);
int iltTranslateLd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLdMs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSample(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleC(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleCLz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleL(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleB(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleCL(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleCB(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleD(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckTexldd(ScmContext* ctx, IlInstr* instr);
int iltTranslateTexldd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4C(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4Po(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4PoC(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4Spo(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateGather4SpoC(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLod(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Texture-register instructions of pixel 1.x: each check wraps the order
// check (pixel 1.low to 1.high, t# sources below the destination).
int iltCheckTexRegOrder(ScmContext* ctx, IlInstr* instr, uint32_t lowMinor, uint32_t highMinor);
int iltCheckTexRegs03(ScmContext* ctx, IlInstr* instr);
int iltCheckTexRegs13(ScmContext* ctx, IlInstr* instr);
int iltCheckTexRegs23(ScmContext* ctx, IlInstr* instr);
int iltCheckTexRegs33(ScmContext* ctx, IlInstr* instr);
int iltCheckTexm3x3spec(ScmContext* ctx, IlInstr* instr);
int iltCheckTexdepth(ScmContext* ctx, IlInstr* instr);
int iltTranslateTexbem(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexreg2ar(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexreg2gb(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexreg2rgb(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltRecordTexPad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x2tex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x2depth(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x3tex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x3spec(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexm3x3vspec(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexdp3tex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexdp3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateTexdepth(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Resource queries: sizes and level counts, sample counts and positions.
int iltCheckResinfo(ScmContext* ctx, IlInstr* instr);
int iltCheckBufinfo(ScmContext* ctx, IlInstr* instr);
int iltCheckSampleInfo(ScmContext* ctx, IlInstr* instr);
int iltCheckSamplePos(ScmContext* ctx, IlInstr* instr);
int iltTranslateResinfo(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBufinfo(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSampleInfo(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltSampleInfoRasterizer(ScmContext* ctx, IlInstr* instr, uint32_t swizzle, IrInstr** cursor);
int iltSampleInfoUav(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSamplePos(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltSamplePosRasterizer(ScmContext* ctx, IlInstr* instr, uint32_t base, IrInstr** cursor);

// ---- Transcendentals and normalisations.
int iltTranslateExp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLog(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateNrm(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateExpp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLogp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateExpe(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLoge(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslatePow(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckLit(ScmContext* ctx, IlInstr* instr);
int iltTranslateLighting(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLightingDriver(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Sine (or cosine) of each enabled component (only x unless allComponents)
// into the first destination; alsoCosine writes the cosine of the same
// reduction into the second.
int iltEmitSinCos(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, bool cosine, bool allComponents, bool alsoCosine);
int iltTranslateSinCos(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckSincos(ScmContext* ctx, IlInstr* instr);
int iltPrepareSincos(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSincosSm3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSincos(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Conversions, selection and votes.
int iltTranslateFtoi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFtou(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateItof(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUtof(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Integer sources read as unsigned: a negation or absolute value on source 0
// or 1 becomes an instruction of its own in front.
int iltPrepareIntSrcsUnsigned(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// The bit operations, from shifts, logic operations, additions and selects.
int iltCheckBitField(ScmContext* ctx, IlInstr* instr);
int iltTranslateCountbits(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFirstbitHi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFirstbitLo(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateFirstbitShi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateUbfe(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateIbfe(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBfi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateBfrev(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// Half floats: FNCVT per component (the GL client's pair through UNPACK).
int iltTranslateF32toF16(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateF16toF32(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// dest = source 0 ? source 1 : source 2 per component.
int iltTranslateMovc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSwapc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAny(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAll(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAllInvocations(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAnyInvocation(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAllInvocationsEqual(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Double precision: every double opcode's one translate handler; the
// compare of doubles (code 2-5) the model 4/5 compares call; the merge of
// the IL instruction's neighbouring per-component instructions into double
// ones (from the instruction's first IR instruction, irLink, to the cursor).
int iltTranslateDouble(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitCompareDouble(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t code);
int iltMergeDoublePairs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Input loads: one instruction writing the destination's enabled
// components of temporary from source 0. ILD_SGV reads a system value;
// the marked forms set the load mark; the first-component form maps no
// source. ENUM writes each lane's number per enabled component.
int iltEmitIldSgv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIldMarked(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIld(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIldFirst(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitEnum(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Pixel inputs evaluated at another position (eval_snapped,
// eval_sample_index, eval_centroid and their driver twins). The core adds
// the attribute's gradients weighted by source 1's offset; `mode` marks
// the gradient slots for snapping. 0 when source 0 reads no declared input
// slot or the input table has no room for the extra slots.
int iltEmitEvalAttribute(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t mode);
int iltTranslateEvalSnapped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEvalSampleIndex(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEvalCentroid(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Geometry-shader vertex emission: EMIT or EMITCUT runs over the
// declared outputs (the emit forms), a bare EMITCUT (the cut forms). A
// stream number past the four streams is refused.
int iltTranslateEmit(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEmitThenCut(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEmitStream(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateEmitThenCutStream(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCut(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCutStream(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Hull-shader phases. The instance loops run over the instance-id
// register of IL type `instanceType` up to `instances`, unless the
// instances fit side by side in the lanes of a patch; the end of a phase
// writes its outputs. 0 refuses a phase out of order or a loop the flow
// stacks cannot hold or close.
int iltTranslateHsDecls(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateHsControlPointPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateHsForkPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateHsJoinPhase(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateForkInstanceCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateJoinInstanceCount(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltBeginPhaseLoop(ScmContext* ctx, ScmDataStruct* ds, uint32_t instanceType, uint32_t instances, IrInstr** cursor);
int iltEndPhaseLoop(ScmContext* ctx, ScmDataStruct* ds, uint32_t instanceType, uint32_t instances, IrInstr** cursor);
int iltEndPhase(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);

// ---- Subroutines, calls and returns.
int iltCheckLabel(ScmContext* ctx, IlInstr* instr);
int iltCheckCall(ScmContext* ctx, IlInstr* instr);
int iltCheckCallnz(ScmContext* ctx, IlInstr* instr);
int iltCheckCallc(ScmContext* ctx, IlInstr* instr);
int iltTranslateLabel(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCallnz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateCallc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateRetc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// 0 refuses an interface or array element past the program's interfaces.
int iltTranslateInterfaceCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitSubroutineReturn(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// The call core: save of the return address, BL to interface entry
// `target` (conditional: on source 1, for `callnz`), restore; inside a
// model 1-3 `loop` the caller's aL goes to the callee's loop slot first.
// An interface call (opcode 248) branches through the function-pointer
// table with BLI.
int iltEmitCall(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t conditional, uint32_t target,
                uint32_t site);
// The register a non-recursive function saves its return address in.
void iltCallSaveReg(ScmDataStruct* ds, uint32_t func, uint32_t* type, uint32_t* reg);
// PM_WR / PM_RD per run of consecutive destination components: the write
// stores source 0 at the address in the destination, the read loads the
// destination from the address in source 0; source 1 is the offset.
int iltEmitPrivateRead(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitPrivateWrite(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitIaddi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitFmovCopy(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Pixel kills and barriers.
int iltCheckTexkill(ScmContext* ctx, IlInstr* instr);
int iltTranslateTexkill(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDiscard(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateSync(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
// One EMITMSK of the execution mask.
int iltEmitKillMask(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Handlers of families translated later, which the handlers above
// call. Until their families are built they refuse (answer 0), so that a
// program needing them is refused rather than mistranslated.
int iltAccessHullControlPoint(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Per-shader-type work before and after the walk, and the program end.
// The walk reaches them through these interfaces.
// The prologue and the fix-ups answer 0 when an instruction cannot be had
// or the program asks for what they cannot give (no slot left, a handler
// of a family still to come).
int iltEmitInputPrologue(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int32_t iltScanInputSlots(ScmDataStruct* ds, int32_t slot);
int iltEmitPsClipTest(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int iltReplicateViews(ScmContext* ctx, ScmDataStruct* ds, IrInstr** cursor);
int iltEmitProgramEnd(ScmContext* ctx, IlInstr* lastIl, IrInstr** cursor);
int iltEmitVsOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitPsOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitClipCullOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltEmitVertexOutputs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t stream, uint32_t opcode);
int iltPatchPsInputs(ScmContext* ctx, ScmDataStruct* ds);
int iltConvertPsInputs(ScmContext* ctx, ScmDataStruct* ds);
int iltForwardOutputMoves(ScmContext* ctx, ScmDataStruct* ds);
// A multiply of a prologue load by a factor register after `*position`.
int iltEmitInputScaleMul(ScmDataStruct* ds, IrInstr** position, const IrInstr* load, uint32_t factorReg);

// ---- Declarations. The register, resource, range and input/output
// routines are also called by the declaration pass before the walk; their
// third argument is not used. 0 refuses the declaration (a number past the
// table it indexes, an unknown system-value name, an array without a
// record); a failed table growth also marks the walk out of memory.
int iltDeclareSm3Register(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltDeclareResource(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltDeclareIndexRange(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltDeclareInputOutput(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclConstantBuffer(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclSampler(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclTypeField(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclIndexableTemp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Memory declarations: the view, resource and shared-memory tables.
int iltTranslateDclUavTyped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclUavRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclUavStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclResourceRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclResourceStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclTgsmRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateDclTgsmStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Raw, structured and typed loads and stores.
int iltPrepareMemSrcs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareStoreRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareStoreStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareLdUavTyped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareStoreUavTyped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckLdRaw(ScmContext* ctx, IlInstr* instr);
int iltCheckStoreRaw(ScmContext* ctx, IlInstr* instr);
int iltCheckLdStructured(ScmContext* ctx, IlInstr* instr);
int iltCheckStoreStructured(ScmContext* ctx, IlInstr* instr);
int iltCheckLdUavTyped(ScmContext* ctx, IlInstr* instr);
int iltCheckStoreUavTyped(ScmContext* ctx, IlInstr* instr);
int iltTranslateLdRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateStoreRaw(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLdStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateStoreStructured(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateLdUavTyped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateStoreUavTyped(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Atomic operations (with and without the previous value).
int iltPrepareAtomic(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareImmAtomic(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateAtomic(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltTranslateImmAtomic(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Constant definitions of models 1-3.
int iltCheckDef(ScmContext* ctx, IlInstr* instr);
int iltTranslateDef(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltCheckDefIntBool(ScmContext* ctx, IlInstr* instr);
int iltTranslateDefIntBool(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
