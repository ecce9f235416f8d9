// The optimiser, lowering and dataflow passes as the compile pipeline calls
// them.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_status.h"

struct IrInstr;
struct ScmContext;
struct ScmDataStruct;

// A pass that reports nothing marks the program when it could not finish:
// with what failed, the status the compile ends with (out of memory when an
// insertion failed).
inline void lowerMarkFailure(IrProgram* p, int32_t status) {
    p->lowerOutOfMemory = 1;
    p->lowerFailure = status;
}
inline int32_t lowerPassStatus(const IrProgram* p) {
    if (!p->lowerOutOfMemory) return SCM_OK;
    return scmFailed(p->lowerFailure) ? p->lowerFailure : SCM_E_OUTOFMEMORY;
}

void lowerPackSampleCoords(ScmDataStruct* ds);
void lowerResolveIndexedOperands(ScmDataStruct* ds);
// Inserts the address computation of an indexed operand before `instr`;
// gives the new temporary, or all ones (with the program's out-of-memory
// mark) when no instruction could be made.
// Computes a relatively addressed operand's address into a new temporary
// ahead of `instr`; the operand's index-instruction link is cleared, the
// address now being a register of its own.
uint32_t lowerEmitIndexAdd(ScmDataStruct* ds, IrInstr* instr, uint32_t base, uint32_t offset, IrInstr** link,
                           uint32_t indexReg);
// A new temporary of the lowering passes (component 0).
uint32_t lowerNewTemp(ScmDataStruct* ds);
int32_t lowerCombinePredicates(ScmDataStruct* ds, uint32_t func);
void lowerPackPsInputs(ScmDataStruct* ds);
void lowerPlaceSpecialPsInputs(ScmDataStruct* ds);
int32_t optFoldConstants(ScmDataStruct* ds);
int32_t optHoistInputLoads(ScmDataStruct* ds);
// Moves arithmetic whose sources a loop does not write into the loop's
// preheader; 0 or 0x8007000E.
int32_t optHoistLoopInvariants(ScmDataStruct* ds);
// The anticipated-loads transfer over a successor: what it loads, or what
// is anticipated at its end and it does not kill.
void optTransferAvailLoads(uint32_t* out, const DfBlockEntry& succ, uint32_t words);
void optRemoveSelfMoves(ScmDataStruct* ds);
// The local rewrites of one instruction against the rest of its block.
void optPeepholeInstr(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* instr);
// Gives a shift's source register a new register, by a move after its
// writer (viaMove, or when something between reads it) or by renaming the
// writer's destination, so the value outlives a later write of the source;
// the new register, or all ones when the writer is not in the block.
uint32_t optSplitShiftSource(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* shift, uint32_t viaMove);
int32_t optGlobalCopyPropagation(ScmDataStruct* ds, uint32_t* changed);
int32_t optLocalCopyPropagation(ScmDataStruct* ds, uint32_t func);
int32_t optEliminateDeadCode(ScmDataStruct* ds);
// Relabels the ifs of the main function whose conditions are the same in
// every lane as uniform branches (flow kind 2) that flattening keeps; 0 or
// 0x8007000E.
int32_t optRelabelUniformBranches(ScmDataStruct* ds);
// 1 for a MOV, or an unmodified FMOV, of a register onto itself.
uint32_t optIsSelfMove(ScmDataStruct* ds, const IrInstr* instr);
// Identities with an immediate operand (x + 0, x * 1, x AND ~0, ...): the
// instruction is rewritten in place; optIdentityOperand only says which
// source the result equals when source `index` has `value` (-1: none).
uint32_t optArithOpClass(uint32_t opcode);
void optSimplifyImmediateOperand(ScmDataStruct* ds, IrInstr* instr);
int32_t optIdentityOperand(ScmDataStruct* ds, const IrInstr* instr, uint32_t value, uint32_t index);
int32_t optCoalesceMoves(ScmDataStruct* ds);
// Move coalescing's helpers: the web `reader` reads of `reg` moves to a new
// temporary; the move's destination may be written by `definer`; renaming
// the web to the move's destination keeps the rest of the block right; a run
// of component copies read by one instruction takes earlier equal copies.
uint32_t optRenameSingleDefWeb(ScmDataStruct* ds, IrInstr* reader, uint32_t reg);
uint32_t optHoistTargetSafe(ScmDataStruct* ds, IrInstr* move, IrInstr* definer, uint32_t block, uint32_t func);
uint32_t optMoveRenameSafe(ScmDataStruct* ds, uint32_t web, uint32_t block, IrInstr* move);
uint32_t optRedirectCopyGroup(ScmDataStruct* ds, IrInstr* move);
void optRemoveDivideByW(ScmDataStruct* ds);
// Divide-by-w removal's tests: every reader of the multiply's result is
// blind to a common scale; the RSQ that ends a dot product of squares
// started at `instr`; the collected multiplies write components 0 to n - 1
// of reg's register in order; the reciprocal's readers are multiplies of
// values from reg's register.
uint32_t optDivUsesAreScaleFree(ScmDataStruct* ds, uint32_t reg, IrInstr* multiply, IrInstr* const* collected,
                                uint32_t count);
IrInstr* optFindNormalizeRsq(ScmDataStruct* ds, uint32_t component, uint32_t reg, IrInstr* instr);
uint32_t optCollectedHasComponents(IrInstr* const* collected, uint32_t count, uint32_t n, uint32_t reg);
uint32_t optRcpFeedsOnlyMultiplies(ScmDataStruct* ds, IrInstr* rcp, uint32_t reg);
// Removes the reciprocal when every reader of its result was removed.
void optRemoveRcpIfUnused(ScmDataStruct* ds, IrInstr* rcp, IrInstr* const* removed, uint32_t count);
void optProbeSampleLoads(ScmDataStruct* ds);
void optCombineReciprocals(ScmDataStruct* ds);
// The reciprocal that a product reaches through its multiplies, or null.
IrInstr* optFindRcpInProduct(ScmDataStruct* ds, IrInstr* instr);
// 1 when the reciprocal's value reaches only the partners (through further
// single multiplies); *insertAt becomes the instruction to insert before.
uint32_t optRcpFlowsOnlyInto(ScmDataStruct* ds, IrInstr* rcp, IrInstr* const* partners, uint32_t count,
                             IrInstr** insertAt);
int32_t optMergeAdjacentScalars(ScmDataStruct* ds, uint32_t func);
// Merging tests: the candidate writes component e + 1 of the head's
// destination; the operand reads one of the head's components 0 to e; the
// candidate's source continues the head's (noRep: replicated).
uint32_t optIsNextDestComponent(const IrInstr* head, const IrInstr* candidate, uint32_t e, uint32_t noWrap);
uint32_t optReadsDestComponents(const IrInstr* head, const IrOperand* operand, uint32_t e);
uint32_t optMatchNextSourceComponent(const IrOperand* head, const IrOperand* candidate, uint32_t* noRep, uint32_t e,
                                     uint32_t noWrap);
int32_t optRenameWebs(ScmDataStruct* ds);
// A new register for a renamed web: the next predicate number for other
// than temporaries, else the next renamed temporary with `component`.
uint32_t optNewWebRegister(ScmDataStruct* ds, uint32_t component, uint32_t nonTemporary);
// Renames the web with the webs read or written together with it (the
// current class's tables); 1 when renamed.
uint32_t optRenameWebGroup(ScmDataStruct* ds, uint32_t web);
int32_t optCoalesceCopiesLocal(ScmDataStruct* ds);
// Local copy coalescing of one block; and the narrowing of a copy to the
// components still copied (bit k: component k), removed when none is left.
int32_t optRetargetProducers(ScmDataStruct* ds, uint32_t func, uint32_t block);
int32_t optNarrowCopy(ScmDataStruct* ds, uint32_t func, uint32_t block, IrInstr* copy, uint32_t remaining);
int32_t optRetargetRemoteProducers(ScmDataStruct* ds, uint32_t func, uint32_t block);
// 1 when exactly one definition record names the register.
uint32_t optIsOnlyDefOfReg(ScmDataStruct* ds, uint32_t reg);
void optFactorVectorProducts(ScmDataStruct* ds);
// Moves a vector product to just after the last of its readers when nothing
// between needs its result or changes what it reads; 1 when moved.
uint32_t optMoveProductAfterUses(ScmDataStruct* ds, IrInstr* product, IrInstr* const* users, uint32_t n, uint32_t func);
// Makes room for reassociation: the blocker goes before the product, or the
// product next to its user, whichever conflicts with nothing; 1 when moved.
uint32_t optMoveAsideForReassociation(ScmDataStruct* ds, IrInstr* product, IrInstr* blocker, IrInstr* user,
                                      uint32_t func, uint32_t block);
void optPropagateScalarMoves(ScmDataStruct* ds);
void optForwardScalarMoves(ScmDataStruct* ds, uint32_t func, uint32_t block);
// 1 when an instruction from `from` up to, not including, `to` writes `reg`
// as one of its components with a destination of `type` (also when `to` is
// not ahead of `from` in the list).
uint32_t optWritesComponentBetween(IrInstr* from, IrInstr* to, uint32_t reg, uint32_t type);
void optFuseMulAdd(ScmDataStruct* ds);
// 1 when an instruction from `first` up to, not including, `end` writes x's
// destination or one of its sources.
uint32_t optRangeConflicts(ScmDataStruct* ds, IrInstr* first, IrInstr* end, const IrInstr* x);
// 1 when an instruction from `first` up to `end` reads or writes a
// component of x's destination.
uint32_t optRangeReadsDest(ScmDataStruct* ds, IrInstr* first, IrInstr* end, const IrInstr* x);
// Fuses multiply `m` into add `a` (source `s` stays the addend), at the add
// (atAdd 1) or at the multiply; 1 when fused.
uint32_t optFuseIntoMad(ScmDataStruct* ds, IrInstr* m, IrInstr* a, uint32_t s, uint32_t func, uint32_t block,
                        uint32_t atAdd);
void optFuseAddOneMul(ScmDataStruct* ds, IrInstr* a, uint32_t func, uint32_t block);
void lowerCommitPredicates(ScmDataStruct* ds);
// Returns the function count.
uint32_t optFoldCompareOfCompare(ScmDataStruct* ds);
void optFoldCompareChainsInBlock(ScmDataStruct* ds, uint32_t func, IrBlock* block);
int32_t lowerLegalizeImmediates(ScmDataStruct* ds, ScmContext* ctx);
// Nonzero when an immediate does not fit the opcode's immediate field.
uint32_t lowerImmediateTooWide(uint32_t opcode, uint32_t value, bool isSigned);
// Nonzero when source `source` of the instruction keeps immediate `value`
// whatever its width (the instruction packs it into fields of its own).
uint32_t lowerImmediateKeptInPlace(const IrInstr* instr, uint32_t source, uint32_t value);
// The register form of an integer instruction's immediate form.
uint32_t lowerToRegisterForm(uint32_t opcode);
// A move whose only source value comes from the instruction right before
// it: the producer writes the move's destination and the move goes; 1 then.
uint32_t lowerFoldMoveIntoProducer(ScmDataStruct* ds, IrInstr* move);
// Places the immediate of source `source` in a constant slot; 0 when it
// cannot (the caller then loads it into a register).
uint32_t lowerPlaceImmediateInConstant(ScmDataStruct* ds, IrInstr* instr, uint32_t source);
void lowerBindResourceSlots(ScmDataStruct* ds);
// The operand forms of one instruction (relative operands, signed moves, unit
// sources, sign modifiers, trigonometric range reduction).
void lowerOperandForms(ScmDataStruct* ds, IrInstr* instr);
// A move of source k into a new register inserted before the instruction,
// which then reads that register; 0 when the move could not be made.
uint32_t lowerCopySourceToTemp(ScmDataStruct* ds, IrInstr* instr, uint32_t k);
// Packs a sampler's texel offsets into one run component (two for
// SAMP_GTH_SPO) with moves in front of it; 1 when done.
uint32_t lowerPackTexelOffsets(ScmDataStruct* ds, IrInstr* sampler);
// Turns a biased or clamped sample into an explicit-level one with the level
// computed in front of it; 1 when done.
uint32_t lowerComputeSampleLevel(ScmDataStruct* ds, IrInstr* sampler);
// The dimension code of a sampler: its own, or its resource's.
uint32_t lowerSampleDimension(ScmDataStruct* ds, const IrInstr* sampler);
int32_t optSplitEmits(ScmDataStruct* ds);
int32_t lowerMarkLongLatencyOps(ScmDataStruct* ds);
uint32_t lowerIsSampleOrLoadOpcode(uint32_t opcode);
int32_t lowerRecordAllocatedDefs(ScmDataStruct* ds);
void lowerFinalizeForEncoding(ScmDataStruct* ds);
int32_t optFillBranchDelaySlots(ScmDataStruct* ds);
// 1 when the delay table holds a valid entry for the bank and register that
// was written, or any such entry with anyEntry.
uint32_t optDelayTableHas(const void* table, uint32_t bank, uint32_t reg, uint32_t anyEntry);
// Pixel shaders: a branch to the first EMITMSK behind every write of the kill
// predicate that lies far enough from it; 0 or 0x8007000E.
int32_t lowerAddKillExitBranches(ScmDataStruct* ds);
// 1 when an instruction from `from` up to `to` reads or writes a physical
// register component that `instr` writes, or is guarded by the predicate it
// writes.
uint32_t lowerPhysConflict(ScmDataStruct* ds, const IrInstr* from, const IrInstr* to, const IrInstr* instr);
// A plain copy (1, with the copied source in *outSource).
uint32_t lowerIsRedundantCopy(ScmDataStruct* ds, const IrInstr* instr, uint32_t* outSource);
// Move pairing of one instruction with the MOV, MOVIMM or CLD after it.
int32_t lowerPairMoves(ScmDataStruct* ds, IrInstr* first);
uint32_t lowerPairConflict(ScmDataStruct* ds, const IrInstr* first, const IrInstr* partner);
uint32_t lowerIsPortOperandType(uint32_t type);
