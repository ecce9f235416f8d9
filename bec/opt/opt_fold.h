// Constant folding over a private SSA view of the whole program: the
// records of the view (register table, definition sites, phis, definition
// stacks, the links of every read to its reaching definition), the lattice
// of the sparse conditional propagation (cells, use edges, the flow and SSA
// worklists, the executable-edge matrix), and the steps of the pass. The
// view is built and thrown away by every run of optFoldConstants; nothing in
// it survives the pass.
#pragma once

#include <cstdint>
#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"

struct ScmDataStruct;
struct FoldPhi;
struct FoldCell;

// Lattice states of a cell.
constexpr uint32_t FOLD_UNDEFINED = 0;
constexpr uint32_t FOLD_VARYING = 1;
constexpr uint32_t FOLD_CONST_REG = 2;  // value: component-addressed constant register; extra: its modifier
constexpr uint32_t FOLD_CONSTANT = 3;   // value: the bits

// Results of the steps besides 0 and the out-of-memory status.
constexpr int32_t FOLD_SKIP = 1;

// The most blocks of all functions together, and the deepest renaming walk.
constexpr uint32_t FOLD_MAX_BLOCKS = 2500;
constexpr uint32_t FOLD_MAX_DEPTH = 64;
constexpr uint32_t FOLD_REG_BUCKETS = 32;

// The reaching definition of one read component: a phi (byPhi 1) or an
// instruction.
struct FoldLink {
    uint32_t version;
    uint32_t byPhi;
    uint32_t hasDef;
    void* def;
};

struct FoldDefSite {
    uint32_t block;
    uint32_t func;
    FoldDefSite* next;
};

struct FoldDefStackEntry {
    uint32_t version;
    uint32_t func;
    uint32_t block;
    uint32_t byPhi;
    void* def;
    FoldDefStackEntry* next;
};

// One register component written somewhere in the program.
struct FoldRegEntry {
    uint32_t type;
    uint32_t reg;
    FoldDefSite* sites;
    uint32_t counter;
    FoldDefStackEntry* stack;
    uint32_t mask;
    FoldRegEntry* next;
    uint32_t ordinal;  // place over all buckets, for the function summaries
};

struct FoldPhiOperand {
    FoldLink link;
    uint32_t reg;
    uint32_t type;
    uint32_t source;  // (function << 16) | block of the reaching definition
    FoldPhiOperand* next;
};

struct FoldPhi {
    uint32_t func;
    uint32_t block;
    uint32_t reg;
    uint32_t version;
    uint32_t type;
    uint32_t mask;
    FoldPhiOperand* operands;
    FoldCell* cell;
    FoldPhi* next;
    FoldRegEntry* entry;
};

struct FoldUseEdge {
    FoldCell* cell;
    uint32_t kind;  // 1: the user is a phi, 0: an instruction
    void* user;
    FoldUseEdge* next;
};
constexpr uint32_t FOLD_USER_INSTR = 0;
constexpr uint32_t FOLD_USER_PHI = 1;

struct FoldCell {
    uint32_t visited;
    uint32_t comp;
    void* definer;  // FoldPhi, IrInstr, or null for an entry value
    uint32_t state;
    uint32_t value;
    uint32_t extra;
    FoldUseEdge* uses;
};

struct FoldFlowEdge {
    uint32_t fromFunc;
    uint32_t fromBlock;
    uint32_t toFunc;
    uint32_t toBlock;
};

// What the pass keeps on one instruction (through its pass pointer): the
// links of its source components, the entry-value cells of reads without a
// definition, the versions and cells of its written components.
struct FoldInstrLinks {
    FoldLink src[3][4];
    FoldCell* entryCell[3][4];
    uint32_t version[4];
    FoldCell* cell[4];
};

struct FoldBlockInfo {
    uint32_t idom;  // all ones: none
    uint32_t firstChild;
    uint32_t nextSibling;
    uint32_t* frontier;
    FoldPhi* phis;
    uint32_t mark;
    uint32_t executed;
};

struct FoldFunctionInfo {
    FoldBlockInfo* blocks;
    uint32_t records;  // block records: block count + 2
    uint32_t* written;
    uint32_t* read;
};

struct FoldState {
    IrPool phiOperands, phis, sites, entries, stack, cells, edges, links;
    FoldRegEntry* buckets[FOLD_REG_BUCKETS];
    // The entries by type and register in an open hash beside the buckets
    // (whose order the steps walk in, so they stay): a long program writes
    // thousands of registers.
    FoldRegEntry** index;
    uint32_t indexCapacity;
    uint32_t indexCount;
    // The phis of the construction by entry and block, for its searches.
    FoldPhi** phiIndex;
    uint32_t phiIndexCapacity;
    uint32_t phiIndexCount;
    FoldFunctionInfo* funcs;
    uint32_t funcCount;
    uint32_t entryCount;
    uint32_t summaryWords;
    IrQueue flow, ssa;
    uint32_t* matrix;
    uint32_t stride;      // the row length in block records: the largest block count + 2
    uint32_t rowWords;    // 32-bit words of one row
    uint32_t valueGraph;  // the pools of the value graph are set up
    // A worklist item could not be queued: the fixed point may be wrong, so
    // the pass ends with the memory shortage instead of rewriting.
    uint32_t lost;
};

// The pass.
int32_t optFoldConstants(ScmDataStruct* ds);

// SSA construction.
int32_t optSsaInitPools(ScmDataStruct* ds);
void optSsaReleasePools(ScmDataStruct* ds);
int32_t optSsaComputeDominators(ScmDataStruct* ds, uint32_t func);
int32_t optSsaCollectDefSites(ScmDataStruct* ds, uint32_t func);
int32_t optSsaComputeFrontiers(ScmDataStruct* ds, uint32_t func);
int32_t optSsaPlaceAllPhis(ScmDataStruct* ds);
FoldRegEntry* optSsaFindReg(ScmDataStruct* ds, uint32_t type, uint32_t reg);
int32_t optSsaAddDefSite(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t type, uint32_t reg, uint32_t mask);
int32_t optSsaPrepare(ScmDataStruct* ds);
int32_t optSsaBuild(ScmDataStruct* ds);
int32_t optSsaRename(ScmDataStruct* ds, uint32_t func);
int32_t optSsaRenameBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t depth);
void optSsaLinkPhiOperands(ScmDataStruct* ds, uint32_t func, uint32_t block);

// Propagation.
int32_t optFoldBuildValueGraph(ScmDataStruct* ds);
void optFoldPropagate(ScmDataStruct* ds);
void optFoldVisitPhi(ScmDataStruct* ds, FoldPhi* phi);
void optFoldVisitInstr(ScmDataStruct* ds, IrInstr* instr);
void optFoldEvaluateInto(ScmDataStruct* ds, IrInstr* instr, uint32_t comp, uint32_t out[3]);
uint32_t optFoldComposeModifiers(uint32_t a, uint32_t b);
uint32_t optFoldEdgeIsExecutable(ScmDataStruct* ds, const FoldFlowEdge& e);
void optFoldMarkEdgeExecutable(ScmDataStruct* ds, const FoldFlowEdge& e);
void optFoldReleaseValueGraph(ScmDataStruct* ds);

// Rewriting.
void optFoldRewrite(ScmDataStruct* ds);
void optFoldBranch(ScmDataStruct* ds, IrInstr* branch, uint32_t value);
void optFoldMoveCell(ScmDataStruct* ds, IrInstr* from, uint32_t k, IrInstr* to, uint32_t m);

// Merge-block duplication.
int32_t optThreadMergeBlocks(ScmDataStruct* ds);

// Shared helpers of the steps.
FoldState* optFoldState(ScmDataStruct* ds);
// The links record of an instruction, made (zeroed) when it has none of this
// run; null when it could not be allocated.
FoldInstrLinks* optFoldLinks(ScmDataStruct* ds, IrInstr* instr);
// Bit k set for every component k the instruction writes.
uint32_t optFoldWrittenMask(const IrInstr* instr);
// Register number of component k of a register numbered n.
inline uint32_t optFoldAdvance(uint32_t n, uint32_t k) { return (n & ~3u) + (k & ~3u) + ((n + k) & 3u); }
// The block records of a function, 0 when it has no blocks.
uint32_t optFoldBlockRecords(const IrFunction& f);
// 1 when the instruction reads no sources (a branch or comparison of the
// "always" code 7).
uint32_t optFoldReadsNothing(const IrInstr* instr);
// The cell of the definition a link names for register number `reg`.
FoldCell* optFoldDefCell(const FoldLink& link, uint32_t reg);

// A zeroed record of the folding pass's pools (null when the pool cannot
// grow).
template <typename T>
T* foldPoolNew(ScmDataStruct* ds, IrPool* pool) {
    void* e = irPoolAlloc(ds, pool);
    if (e) std::memset(e, 0, sizeof(T));
    return static_cast<T*>(e);
}
