// Predicated flattening of programs with subroutines and its steps: the
// link-record lists of a function, the structured-edge repair, control
// dependence, predicate numbering, the predicates read before they are set,
// the flattening of one function and the jumps over idle runs.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;

// The step: 0, 0x8007000E, or the first error of a sub-step.
int32_t lowerFlattenProgram(ScmDataStruct* ds);

int32_t lowerFixStructuredEdges(ScmDataStruct* ds);
// Needs the function's block sets (prgComputeBlockSets into its links).
int32_t lowerControlDependence(ScmDataStruct* ds, uint32_t func);
// `running` carries the next predicate number from function to function.
int32_t lowerNumberPredicates(ScmDataStruct* ds, uint32_t func, uint32_t* running);
int32_t lowerEntryLivePredicates(ScmDataStruct* ds, uint32_t func);
void lowerShareChainPredicates(ScmDataStruct* ds, uint32_t func);
// Predicate number n is register base + n.
int32_t lowerFlattenFunction(ScmDataStruct* ds, uint32_t func, uint32_t base);
int32_t lowerJumpOverIdleRuns(ScmDataStruct* ds, uint32_t func, uint32_t base, const uint64_t* setInFunction,
                              uint32_t setWords);

// Lists over one function's link records.
void lowerLinkListRemove(IrLinkArray* links, IrLinkList* list, int32_t value);
uint32_t lowerLinkListHas(const IrLinkArray* links, const IrLinkList* list, int32_t value);
uint32_t lowerLinkListSubset(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b);
void lowerLinkListIntersect(IrLinkArray* links, IrLinkList* a, const IrLinkList* b);
int32_t lowerLinkListCopy(ScmDataStruct* ds, IrLinkArray* links, IrLinkList* a, const IrLinkList* b);
uint32_t lowerLinkListEqual(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b);
uint32_t lowerLinkListCovered(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b);
uint32_t lowerLinkListCoveredNegated(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b);
// 0 absent, 2 its negation comes first, 4 present with the extra mark, 1
// present without.
uint32_t lowerLinkListLookup(const IrLinkArray* links, const IrLinkList* list, int32_t value);
int32_t lowerLinkRecordValue(const IrLinkArray* links, uint32_t index);
uint32_t lowerLinkRecordNext(const IrLinkArray* links, uint32_t index);
