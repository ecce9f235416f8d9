// Program structure: functions made from the IL, IL and IR blocks with their
// edges, the call links between functions, and the interface tables that
// interface calls go through.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"
#include "bec/ir/prg_graph_walks.h"

struct ScmContext;
struct ScmDataStruct;

// Functions.
int32_t prgCreateFunctions(ScmContext* ctx, ScmDataStruct* ds, uint32_t functionCount);
void prgSplitFunctions(ScmContext* ctx, ScmDataStruct* ds);
uint32_t prgFindFunctionById(ScmDataStruct* ds, uint32_t id);
uint32_t prgIlFlowKind(const IlInstr* instr);
// Inlines subroutines into their callers (programs with calls only).
int32_t prgInlineSubroutines(ScmContext* ctx, ScmDataStruct* ds);

// Blocks.
void prgInitBlock(IrBlock* block);
// Grows a function's block array through the client; new records are free.
int32_t prgGrowBlocks(ScmDataStruct* ds, IrFunction& f, uint32_t by);
int32_t prgBuildIlBlocks(ScmDataStruct* ds, uint32_t func);
int32_t prgFormBlocks(ScmDataStruct* ds, uint32_t func, uint32_t mode);
// Sets the uniform word of the function's blocks that end in a uniform
// branch (flow kind 2) and of the block whose jump over an else part such a
// branch's target follows.
void prgMarkUniformBlocks(ScmDataStruct* ds, uint32_t func);
int32_t prgLinkBlocks(ScmDataStruct* ds, uint32_t func);
void prgAddEdge(ScmDataStruct* ds, uint32_t from, uint32_t to, uint32_t slot, uint32_t func);
void prgRemoveEdge(ScmDataStruct* ds, uint32_t from, uint32_t to, uint32_t slot, uint32_t func);
void prgMarkReachableBlocks(ScmDataStruct* ds, uint32_t func, uint32_t block);
void prgRemoveUnreachableBlocks(ScmDataStruct* ds, uint32_t func);
void prgClearBlocks(ScmContext* ctx, ScmDataStruct* ds);
void prgRelinkBranchTargets(ScmDataStruct* ds);
uint32_t prgIsIndirectCallSequence(ScmDataStruct* ds, const IrInstr* instr);

// Call links and interfaces.
void prgResetCallLinks(ScmDataStruct* ds);
// Index of a new entry, or -1 when the array could not grow.
uint32_t prgNewCallLink(ScmDataStruct* ds);
uint32_t prgAddCallLink(ScmDataStruct* ds, uint32_t caller, uint32_t callee, uint32_t site);
uint32_t prgResolveInterfaceCall(ScmDataStruct* ds, uint32_t iface, uint32_t* cursor, uint32_t site,
                                 uint32_t* function);
uint32_t prgFindTableOfBody(ScmDataStruct* ds, uint32_t id);
uint32_t prgAddInterfaceEntry(ScmDataStruct* ds, uint32_t n);

// Call graph.
int32_t prgBuildCallGraph(ScmDataStruct* ds);
int32_t prgAnalyzeCallGraph(ScmDataStruct* ds);
int32_t prgDropUnreachableFunctions(ScmDataStruct* ds);
void prgCallOrder(ScmDataStruct* ds, uint32_t func, uint32_t* list, uint32_t* count);
void prgCallGraphPostorder(ScmDataStruct* ds, uint32_t func, uint32_t* list, uint32_t* count);

constexpr uint32_t PRG_BLOCK_GROWTH = 64;
// The most functions (labels and function bodies) a program may have.
constexpr uint32_t PRG_MAX_FUNCTIONS = 4096;
constexpr uint32_t PRG_SPLIT_LENGTH = 500;
constexpr uint32_t PRG_DEEP_CHAIN = 32;
