// The scheduling dependence graph both scheduling passes reorder a block
// over: one node per issue group, edges for every ordering the dependence
// rules find, the ready list, the per-level pressure profile, and the facts
// computed over a finished graph (order list, reachability, priorities,
// path values) together with their incremental update when an edge is added
// later. The fixed-register pressure accounting of the memory-operation pass
// works on the same records.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;
struct IrFunction;
struct IrBlock;

// Growable list of fixed-size records: (pointer, count, capacity). The
// pointer comes first so the client's grow callback can move it.
template <typename T>
struct SchedList {
    T* items;
    uint32_t count;
    uint32_t capacity;
};

// Node state bits.
constexpr uint8_t SCHED_NODE_OPEN = 0x02;
constexpr uint8_t SCHED_NODE_VISITED = 0x04;
constexpr uint8_t SCHED_NODE_PLACED = 0x08;
// Node flags.
constexpr uint8_t SCHED_WAITING = 0x01;
constexpr uint8_t SCHED_HAS_LONG_LATENCY = 0x02;
constexpr uint8_t SCHED_HAS_BRANCH = 0x04;
constexpr uint8_t SCHED_HAS_SAMPLER = 0x08;
constexpr uint8_t SCHED_LONG_PATH_ENDS_LONG = 0x10;
constexpr uint8_t SCHED_FEEDS_LONG_LATENCY = 0x20;
constexpr uint8_t SCHED_HELD_PAIR = 0x40;
constexpr uint8_t SCHED_FMAD_CHAIN = 0x80;

// Edge kinds.
constexpr uint32_t SCHED_EDGE_ANTI = 0;
constexpr uint32_t SCHED_EDGE_OUTPUT = 1;
constexpr uint32_t SCHED_EDGE_TRUE = 2;
constexpr uint32_t SCHED_EDGE_RESOURCE = 3;
constexpr uint32_t SCHED_EDGE_ORDER = 4;
// Edge classes: register kind groups, then the other orderings.
constexpr uint32_t SCHED_CLASS_GENERAL = 0;
constexpr uint32_t SCHED_CLASS_PREDICATE = 1;
constexpr uint32_t SCHED_CLASS_LINK = 2;
constexpr uint32_t SCHED_CLASS_UNIT = 3;  // SFU and shared-operand resources
constexpr uint32_t SCHED_CLASS_ORDER = 4;
constexpr uint32_t SCHED_CLASS_MEMORY = 5;

constexpr uint32_t SCHED_NONE = 0xFFFFFFFFu;
constexpr uint32_t SCHED_CHAINS = 32;
constexpr uint32_t SCHED_TRUE_LATENCY = 7;
// Priority added above the successors of a long-latency node, and the one a
// SAMP_LD gets when only sampler latency counts after an edge insertion.
constexpr uint32_t SCHED_LONG_LATENCY_PRIORITY = 300;
constexpr uint32_t SCHED_SAMP_LD_PRIORITY = 11;

struct SchedEdge {
    uint32_t sourceNode;
    uint32_t sourceSlot;
    uint32_t targetNode;
    uint32_t targetSlot;
    int32_t latency;
    int32_t distance;
    uint32_t kind;
    uint32_t savedEarliest;
    uint32_t edgeClass;
    uint8_t mark;
    uint32_t logHead;  // SCHED_NONE: no log record merged
    SchedEdge* nextOut;
    SchedEdge* nextIn;
};

struct SchedPendingEdge {
    uint32_t sourceNode;
    uint32_t sourceSlot;
    uint32_t targetNode;
    uint32_t targetSlot;
    uint32_t kind;
    uint32_t latency;
    uint32_t edgeClass;
};

struct SchedEdgeLog {
    uint32_t sourceNode;
    uint32_t sourceSlot;
    uint32_t targetNode;
    uint32_t targetSlot;
    uint32_t latency;
    uint32_t kind;
    uint32_t edgeClass;
    uint32_t previous;
};

// A (node, slot) pair: an entry of a fixed-register run or a wait consumer.
struct SchedNodeSlot {
    uint32_t node;
    uint32_t slot;
};

// What the register query of a candidate answered when the candidates were
// collected: the change its placement makes to the counted values and
// whether it reads or writes a fixed register (known: it was asked).
struct SchedCandidateQuery {
    int32_t sum;
    uint8_t touchesFixed;
    uint8_t known;
};

struct SchedNode {
    uint8_t state;
    IrInstr* instrs[3];
    uint8_t instrCount;
    int32_t groupLink;
    uint8_t nodeFlags;
    int32_t changeSum;
    int32_t changeSumAtPlace;
    int32_t heldValueCount;
    uint32_t level;
    int32_t latestStart;
    uint32_t pathDepth;
    int32_t longPath;
    int32_t feedsLongLatencyNode;
    uint32_t order;
    int32_t placedCycle;
    uint32_t earliest;
    uint32_t priority;
    SchedEdge* outEdges;
    SchedEdge* inEdges;
    int32_t predCount;
    uint32_t chainNext;
    uint32_t growNext, shrinkNext, placedGrowNext, pendingShrinkNext;
    uint32_t orderEntry;
    uint32_t* reach;
    uint32_t* reach2;
    int32_t rollbackEdges;
};

// What the rules read of the program and its options, gathered when the
// state is created. The memory-operation pass and the output-slice marking
// set the corresponding facts where the compile asks for them.
struct SchedProgramFacts {
    uint8_t markOutputSlice;    // both the option and the program ask for it
    uint8_t serializeSamplers;  // samplers are kept in order
    uint8_t orderEmitClears;    // EMITCLR and EMITZ stay after other emits
    uint8_t hasSubroutines;
    uint8_t samplerLatencyOnly;  // only samplers add long-latency priority
    uint32_t controlPointMax;
    uint64_t cpMaskA, cpMaskB;  // hull output control-point components (4 x point + component)
};

struct SchedState {
    ScmDataStruct* owner;
    uint32_t nodeChains[SCHED_CHAINS];
    uint32_t growLists[SCHED_CHAINS];
    uint32_t shrinkLists[SCHED_CHAINS];
    uint32_t placedGrowLists[SCHED_CHAINS];
    uint32_t pendingShrinkLists[SCHED_CHAINS];
    uint32_t maxLevel;
    uint32_t profileLength;
    uint32_t* profile;
    int32_t groupOpen;
    IrInstr* groupPartner;
    SchedList<SchedNode> nodes;
    uint32_t orderCount;
    SchedList<uint32_t> ready;
    uint32_t* roots;
    uint32_t rootCount;
    uint32_t* rootSegments;
    IrPool edgePool;
    SchedList<SchedEdgeLog> edgeLog;
    SchedList<SchedPendingEdge> pending;
    SchedList<uint32_t> candidates;
    // The queries of the candidates by their places, grown with them; fresh
    // from a collection until the selection after it reads them (nothing
    // is placed in between, so the queries would answer the same).
    SchedList<SchedCandidateQuery> candidateQueries;
    bool candidateQueriesFresh;
    SchedList<uint32_t> spareList1, spareList2;
    uint32_t* levelCountA;
    uint32_t* levelCountB;
    uint32_t* levelCountC;
    uint32_t levelCountLength;  // entries of each level counter
    uint32_t* reachStorage;
    uint32_t reachWords;
    IrInstr* outstanding;
    IrInstr* waitListHead;
    SchedList<uint32_t> undoList1, undoList2;
    int32_t pressure, pressurePeak, touched, touchedPeak;
    uint32_t cycle;
    uint32_t placedCount;
    uint32_t limitBase;
    int32_t waitFloor;
    uint32_t limitHigh;
    uint32_t limitCount;
    uint8_t* liveRegs;  // 4 component bits per fixed register, one byte each
    SchedNodeSlot* regOwner;
    uint32_t* liveInSet;
    uint32_t fixedRegLimit;
    SchedList<SchedNodeSlot> writerRun, readerRun;
    int32_t lastRun;
    int32_t rebuildRequested;
    int32_t phase;
    int32_t stallRun;
    uint32_t blockNodeCount;
    uint32_t mode;
    // Not part of the graph: the facts the rules read, the ready level of
    // the open node, the block being built, and the count of values live at
    // block entry.
    SchedProgramFacts facts;
    uint32_t readyLevel;
    IrBlock* block;
    uint32_t liveInValues;
};

// List numbers of schedGrowList.
constexpr uint32_t SCHED_LIST_NODES = 0;
constexpr uint32_t SCHED_LIST_READY = 1;
constexpr uint32_t SCHED_LIST_PENDING = 3;
constexpr uint32_t SCHED_LIST_CANDIDATES = 4;

// ---- Opcode groups the scheduler shares.
bool schedIsLongLatencyRead(uint32_t opcode);
bool schedIsSampler(uint32_t opcode);
bool schedIsLoad(uint32_t opcode);  // LDU, LDT, GM_LD, PM_RD
bool schedIsStore(uint32_t opcode);
bool schedIsBranch(uint32_t opcode);
bool schedIsEmit(uint32_t opcode);
inline uint32_t schedMajor(uint32_t opcode) { return opcode >> 24; }

// ---- The graph.
SchedState* schedCreateState(ScmDataStruct* ds, uint32_t mode);
void schedFreeState(SchedState* state);
int32_t schedBuildBlockGraph(IrFunction* function, IrBlock* block, SchedState* state);
void schedReleaseBlock(IrFunction* function, IrBlock* block, SchedState* state, uint32_t full);
// outResult: 0 nothing changed, 1 a new edge, 2 an existing edge strengthened.
int32_t schedInsertEdge(SchedState* state, uint32_t from, uint32_t to, const SchedPendingEdge& record,
                        uint32_t readyLevel, uint32_t afterBuild, uint32_t* outResult);
int32_t schedCloseNode(SchedState* state, uint32_t node);
int32_t schedGrowList(SchedState* state, uint32_t which);
uint32_t schedRemoveReady(SchedState* state, uint32_t node, uint32_t alsoRoots);
SchedEdge* schedUnlinkEdge(SchedState* state, uint32_t from, uint32_t to, SchedEdge* edge, uint32_t returnNextOut);
int32_t schedAddDependence(SchedState* state, const IrInstr* producer, uint32_t sourceNode, uint32_t sourceSlot,
                           uint32_t targetNode, uint32_t targetSlot, uint32_t kind, uint32_t edgeClass);
int32_t schedAddPendingEdge(SchedState* state, uint32_t source, uint32_t sourceSlot, uint32_t target,
                            uint32_t targetSlot, uint32_t kind, uint32_t edgeClass);
uint32_t schedEdgeLatency(const ScmDataStruct* ds, const IrInstr* from, const IrInstr* to, uint32_t kind);
uint8_t schedNodeLevel(SchedState* state, uint32_t node, uint32_t setLevels, uint32_t setWaitFlag, uint32_t* outLevel);
int32_t schedBuildPressureProfile(SchedState* state);
// The node of a producer instruction in the open graph, or SCHED_NONE.
uint32_t schedFindNode(const SchedState* state, const IrInstr* instr, uint32_t* outSlot);

// ---- Dependence rules.
int32_t schedAddInstrDeps(IrFunction* function, IrBlock* block, SchedState* state, IrInstr* instr, uint32_t writesFixed,
                          uint32_t readsFixed, uint32_t node, uint32_t slot);
int32_t schedAddSourceDeps(SchedState* state, IrInstr* instr, uint32_t node, uint32_t slot);
int32_t schedAddTrueDeps(SchedState* state, IrInstr* instr, uint32_t reg, uint32_t node, uint32_t slot,
                         uint32_t operandKind);
int32_t schedAddDestDeps(SchedState* state, IrInstr* instr, uint32_t node, uint32_t slot, uint32_t edgeClass,
                         uint32_t reg);
int32_t schedAddChainDeps(SchedState* state, IrInstr* instr, uint32_t writesFixed, uint32_t readsFixed, uint32_t node,
                          uint32_t slot);
void schedMarkOutputSlice(ScmDataStruct* ds, IrBlock* block);

// ---- Orders, reachability, levels and priorities.
void schedTopoOrder(SchedState* state);
uint32_t schedTopoVisit(SchedState* state, uint32_t node);
uint32_t schedTopoIndex(const SchedState* state, uint32_t node);
void schedTopoOrderAfterEdge(SchedState* state, uint32_t fromPosition, uint32_t toPosition);
int32_t schedComputeReachability(IrFunction* function, IrBlock* block, SchedState* state);
void schedMergeReachOnEdge(SchedState* state, uint32_t from, uint32_t to);
void schedMergeReach(SchedState* state, uint32_t into, uint32_t from);
void schedComputePriorities(IrFunction* function, IrBlock* block, SchedState* state);
void schedUpdatePriorities(SchedState* state, uint32_t from, uint32_t to);
int32_t schedComputePaths(IrFunction* function, IrBlock* block, SchedState* state);
void schedComputeLatestStart(SchedState* state, uint32_t from, uint32_t fromSlot, uint32_t to, uint32_t toSlot,
                             uint32_t force);
uint32_t schedPushLevels(SchedState* state, uint32_t node, uint32_t maxLevel);
uint32_t schedRelevelAfterEdge(SchedState* state, uint32_t from, uint32_t fromSlot, uint32_t to, uint32_t toSlot,
                               uint32_t* outChanged);
int32_t schedAfterEdgeInsert(SchedState* state, uint32_t from, uint32_t fromSlot, uint32_t to, uint32_t toSlot,
                             uint32_t* outChanged);
// Level of node `y` as seen through an edge whose target instruction is `t`.
uint32_t schedAdjustedLevel(const SchedState* state, uint32_t y, const IrInstr* t);
inline bool schedReaches(const SchedState* state, uint32_t from, uint32_t to) {
    const uint32_t* r = state->nodes.items[from].reach;
    return r && ((r[to >> 5] >> (to & 31)) & 1);
}

// ---- Fixed-register liveness and pressure.
int32_t schedRegisterChange(SchedState* state, uint32_t node, uint32_t slot, uint32_t undo, uint32_t query,
                            uint32_t noRegs, int32_t* outDst, int32_t outSrc[6]);
int32_t schedOrderFixedRegisterLiveOuts(IrFunction* function, IrBlock* block, SchedState* state);
uint32_t schedFindLatestUse(IrFunction* function, IrBlock* block, SchedState* state, uint32_t value,
                            uint32_t* outRecord, IrInstr** outInstr, uint32_t* outNode);
int32_t schedComputeChanges(IrFunction* function, IrBlock* block, SchedState* state, uint32_t buildChains);
int32_t schedInitLiveRegisters(SchedState* state);
void schedAccountPressure(SchedState* state, uint32_t node, uint32_t undo);
int32_t schedUpdateUseCounts(IrFunction* function, IrBlock* block, SchedState* state, uint32_t node, uint32_t undo);
