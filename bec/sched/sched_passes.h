// The two scheduling passes over the dependence graph: the main pass that
// forms issue groups and list-schedules every block, the pairing sweeps and
// node merges it runs first, and the memory-operation pass that reorders a
// block for long-latency work while it watches register pressure.
#pragma once

#include <cstdint>

#include "bec/sched/sched_graph.h"
#include "bec/sched/sched_groups.h"

struct ScmDataStruct;
struct IrFunction;
struct IrBlock;

// ---- Main pass.
int32_t schedScheduleProgram(ScmDataStruct* ds, uint32_t pairing, uint32_t readyPairing);
int32_t schedAllocGroupPool(ScmDataStruct* ds);
void schedFreeGroupPool(ScmDataStruct* ds);
uint32_t schedPairClass(uint32_t opcode);
void schedAssignPairClasses(ScmDataStruct* ds, uint32_t function, uint32_t block);
int32_t schedListScheduleBlock(IrFunction* function, IrBlock* block, SchedState* state, uint32_t readyPairing,
                               uint32_t pairingMode, uint32_t lastCandidate);
int32_t schedSplitLoneFmad(IrFunction* function, IrBlock* block, SchedState* state, int32_t* outChanged);
void schedClearCondCodeFlags(ScmDataStruct* ds, uint32_t function, uint32_t block);

// ---- Pairing sweeps and node merging.
int32_t schedFormPairs(IrFunction* function, IrBlock* block, SchedState* state, uint32_t pairingMode,
                       int32_t* outChanged);
int32_t schedPairForwardSfwdd(IrFunction* function, IrBlock* block, SchedState* state, int32_t* outChanged);
int32_t schedPairForwardIfwd(IrFunction* function, IrBlock* block, SchedState* state, int32_t* outChanged);
// The consumer (node and slot, SCHED_NONE when none) a producer forwards to;
// the result says whether that consumer is the value's sole reader.
uint32_t schedFindPartner(SchedState* state, SchedPairCandidate* candidate, uint32_t producerNode, uint32_t* outNode,
                          uint32_t* outSlot);
uint32_t schedFindConsumer(SchedState* state, SchedPairCandidate* candidate, uint32_t producerNode, uint32_t* outNode,
                           uint32_t* outSlot);
uint32_t schedFindUniqueConsumer(ScmDataStruct* ds, IrInstr* producer, uint32_t kind, uint32_t reg,
                                 IrInstr** outConsumer, uint32_t* outUnique, uint32_t* outClass);
uint32_t schedConsumerReadsOnlyDef(ScmDataStruct* ds, IrInstr* producer, uint32_t kind, uint32_t reg,
                                   IrInstr* consumer);
void schedResetCandidate(SchedPairCandidate* candidate);
int32_t schedPairReadyNodes(IrFunction* function, IrBlock* block, SchedState* state, uint32_t pairingMode);
int32_t schedTryPairReady(SchedState* state, uint32_t node, uint32_t other, uint32_t pairingMode, uint32_t* outPaired);
int32_t schedMergeNodes(SchedState* state, uint32_t target, const uint32_t* list, uint32_t count,
                        SchedPairCandidate* candidate);
void schedRemoveCandidate(SchedState* state, uint32_t node);

// ---- Memory-operation pass and the block list scheduler's steps.
int32_t schedScheduleMemoryOps(ScmDataStruct* ds, uint32_t function);
int32_t schedPrepareBlock(IrFunction* function, IrBlock* block, SchedState* state);
int32_t schedListScheduleBlockByPressure(IrFunction* function, IrBlock* block, SchedState* state);
int32_t schedCollectCandidates(SchedState* state, uint32_t inOrder, uint32_t noWait);
uint32_t schedSelectCandidate(SchedState* state, IrBlock* block, uint32_t* outNode, uint32_t overPressure);
uint32_t schedWaitsForLongLatency(ScmDataStruct* ds, SchedState* state, uint32_t node);
int32_t schedInitLevelCounters(IrFunction* function, IrBlock* block, SchedState* state, uint32_t recount);
void schedCountLevelsFrom(SchedState* state, uint32_t node);
void schedAdjustLevelCounter(SchedState* state, uint32_t node, uint32_t add);
void schedEmitNode(IrBlock* block, SchedState* state, uint32_t node);
int32_t schedReleaseSuccessors(SchedState* state, uint32_t node);
void schedStallCycle(IrFunction* function, IrBlock* block, SchedState* state);
void schedTrackLongLatency(SchedState* state, uint32_t node, uint32_t undo);
int32_t schedResetReadyList(SchedState* state);
// A long-latency node: its first instruction is a long-latency read, or it
// holds one.
bool schedIsLongLatencyNode(const SchedState* state, uint32_t node);

// ---- Register-pressure relief.
int32_t schedRelievePressure(IrFunction* function, IrBlock* block, SchedState* state, uint32_t* outUndone,
                             uint32_t* outOver);
int32_t schedPressureCollect(SchedState* state, uint32_t registerMode);
int32_t schedPressureAddCandidate(SchedState* state, uint32_t unplaced, uint32_t placed);
uint32_t schedPressureChoose(SchedState* state, uint32_t mode, uint32_t repeatFlag, uint32_t* outUnplaced,
                             uint32_t* outPlaced);
int32_t schedUnplaceTail(IrFunction* function, IrBlock* block, SchedState* state, uint32_t node);
int32_t schedReopenNode(SchedState* state, uint32_t node);
void schedRestoreSuccessorEarliest(SchedState* state, uint32_t node);
