// The optimiser, lowering and dataflow passes as the compile pipeline calls
// them.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;

void lowerPackSampleCoords(ScmDataStruct* ds);
void lowerResolveIndexedOperands(ScmDataStruct* ds);
int32_t lowerCombinePredicates(ScmDataStruct* ds, uint32_t func);
void lowerPackPsInputs(ScmDataStruct* ds);
void lowerPlaceSpecialPsInputs(ScmDataStruct* ds);
int32_t optFoldConstants(ScmDataStruct* ds);
void optHoistInputLoads(ScmDataStruct* ds);
void optRemoveSelfMoves(ScmDataStruct* ds);
int32_t optGlobalCopyPropagation(ScmDataStruct* ds, uint32_t zero);
int32_t optLocalCopyPropagation(ScmDataStruct* ds, uint32_t func);
int32_t optEliminateDeadCode(ScmDataStruct* ds);
void optCoalesceMoves(ScmDataStruct* ds);
void optRemoveDivideByW(ScmDataStruct* ds);
void optProbeSampleLoads(ScmDataStruct* ds);
void optCombineReciprocals(ScmDataStruct* ds);
int32_t optMergeAdjacentScalars(ScmDataStruct* ds, uint32_t func);
int32_t optRenameWebs(ScmDataStruct* ds);
int32_t optCoalesceCopiesLocal(ScmDataStruct* ds);
void optFuseVectorMulAdd(ScmDataStruct* ds);
void optPropagateScalarMoves(ScmDataStruct* ds);
void optFuseMulAdd(ScmDataStruct* ds);
void lowerCommitPredicates(ScmDataStruct* ds);
int32_t lowerAddCallRegisters(ScmDataStruct* ds);
void optFoldCompareOfCompare(ScmDataStruct* ds);
int32_t lowerLegalizeImmediates(ScmDataStruct* ds, ScmContext* ctx);
void lowerBindResourceSlots(ScmDataStruct* ds);
int32_t optSplitEmits(ScmDataStruct* ds);
int32_t dfAnalyzeAllClasses(ScmDataStruct* ds);
void lowerMarkLongLatencyOps(ScmDataStruct* ds);
void lowerRecordAllocatedDefs(ScmDataStruct* ds);
void lowerFinalizeForEncoding(ScmDataStruct* ds);
void dfSelectRegClass(ScmDataStruct* ds, uint32_t regClass);
