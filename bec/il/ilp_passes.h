// The IL passes of the front end: the declaration pass with the thread
// layout and register budgets, the hull-phase split, the program facts, the
// control-flow and peephole rewrites, the predicated-if rewrite of models 2
// and 3, and the passes whose work is still to come.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;
struct IlInstr;

// ---- Operand helpers the passes share.
bool ilpSrcPresent(const IlInstr* i, uint32_t s);
// The component a single-component write mask names (1, 2, 4, 8), or 4.
uint32_t ilpMaskToComponent(uint32_t mask);
// sincos, imul, udiv, umul, swapc and the driver's asincos and idiv.
bool ilpIsTwoDestination(uint32_t opcode);

// ---- Declarations, budgets and program facts.
// 0, 0x8007000E when an inserted record cannot be had, 0x80070057 for a
// program the walks cannot take (a declaration refused by its handler, an
// else without its endif). *functionCount = 1 + the labels.
int32_t ilpProcessDeclarations(ScmContext* ctx, ScmDataStruct* ds, uint32_t* functionCount);
// Hull programs: the phases become subroutines called from the main program.
int32_t ilpSplitHullPhases(ScmContext* ctx, ScmDataStruct* ds, uint32_t* functionCount);
int32_t ilpCollectProgramFacts(ScmContext* ctx, ScmDataStruct* ds);
void ilpChooseThreadLayout(ScmContext* ctx, ScmDataStruct* ds);
void ilpComputeRegisterBudget(ScmDataStruct* ds);
void ilpCountInputWords(ScmContext* ctx, ScmDataStruct* ds);
void ilpMarkConstantUse(ScmDataStruct* ds, uint32_t reg, uint32_t opcode, uint32_t source);
void ilpMarkNormalisedInput(ScmDataStruct* ds, IlInstr* instr);

// ---- Control-flow rewrites.
int32_t ilpFoldNestedCompares(ScmDataStruct* ds, IlInstr* firstCompare);
int32_t ilpMergeReturnBlocks(ScmDataStruct* ds, IlInstr* ifInstr, IlInstr* firstLabel);
// The instruction after which the walk goes on.
IlInstr* ilpIfElseToMovc(ScmDataStruct* ds, IlInstr* ifInstr);
uint32_t ilpSameInstr(const IlInstr* a, const IlInstr* b);
// Whether an IL opcode is one of the ten comparisons the rewrites fold.
bool ilpIsCompareOpcode(uint32_t opcode);

// ---- Peephole rewrites.
int32_t ilpRewriteIlSequences(ScmDataStruct* ds);
int32_t ilpRewriteSequencesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, IlInstr* first, IlInstr* last);
int32_t ilpRewriteSqrtDiv(ScmDataStruct* ds);
void ilpRewriteSqrtDivInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block);
uint32_t ilpRegUsedAfter(ScmDataStruct* ds, IlInstr* instr, IlInstr* blockLast, uint32_t reg, uint32_t type,
                         uint32_t mask);
uint32_t ilpScanRegUse(ScmDataStruct* ds, IlInstr* first, IlInstr* last, uint32_t reg, uint32_t type, uint32_t mask);
constexpr uint32_t ILP_USE_UNKNOWN = 255;

// ---- Models 2 and 3: ifs on predicate registers become predicated code.
// 0, or 0x80070057 when they nest deeper than the four predicate registers.
int32_t ilpFixupSm3Flow(ScmContext* ctx, ScmDataStruct* ds);

// ---- Immediate propagation and folding inside blocks.
struct IlSource;
struct IlDest;
struct IlpKnownTable;
// 0 or 0x8007000E; stops at the first block that fails.
int32_t ilpPropagateImmediates(ScmDataStruct* ds);
// From `first` up to (not including) `end`; 0 or 0x8007000E.
int32_t ilpPropagateInRange(ScmDataStruct* ds, IlInstr* first, IlInstr* end);
int32_t ilpFoldIlInstr(ScmDataStruct* ds, IlInstr* instr, IlpKnownTable* temps, IlpKnownTable* arrays);
// Nonzero when the opcode was evaluated on the sources' immediates as they
// stand; r1 receives the second result of two-destination opcodes.
uint32_t ilpEvalIlInstr(ScmDataStruct* ds, IlInstr* instr, uint32_t r0[4], uint32_t r1[4]);
void ilpApplyIntModifier(IlSource* s);
void ilpApplyFloatModifier(IlSource* s);
void ilpApplySaturate(IlDest* d, uint32_t values[4]);
void ilpFlushSourceDenorms(IlSource* sources, uint32_t count);

// ---- Loop unrolling on the IL list, before functions and blocks exist.
// 0, or 0x8007000E when a stack or a copy cannot be had.
int32_t ilpUnrollLoops(ScmDataStruct* ds);
// 1 when a model 4/5 loop can be unrolled: the counter's initial value and
// step, the trip count, whether the counter is an integer and is compared
// through a conversion, and the copies per pass plus one (0: all). *budget
// grows by what the unrolling adds.
uint32_t ilpAnalyzeLoop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t* initial, uint32_t* step,
                        uint32_t* count, uint32_t* integer, uint32_t* conversion, uint32_t* factor, uint32_t* budget);
uint32_t ilpAnalyzeSm3Loop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t* count, uint32_t* initial,
                           uint32_t* step);
int32_t ilpUnrollLoop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t initial, uint32_t step,
                      uint32_t count, uint32_t integer, uint32_t conversion, uint32_t factor);
int32_t ilpUnrollSm3Loop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t initial, uint32_t step,
                         uint32_t count);
int32_t ilpEmitSm3Iteration(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t temp, uint32_t value);
// Every field but the list links, the pool number and the function and block
// indices; of the extension flags bits 4, 6 and 7.
void ilpCopyIlFields(const IlInstr* from, IlInstr* to);

// ---- Nested-if folding of model 4/5 programs, then the removal of loops
// that run once. 0, or 0x8007000E when a stack cannot be had.
struct IlpCondition;
struct IlpIfLevel;
int32_t ilpFoldNestedIfs(ScmDataStruct* ds);
int32_t ilpRemoveSingleBreakLoops(ScmDataStruct* ds);
// The state (0 never, 1 always, 2 unknown) of level i from the levels below.
void ilpDeriveIfState(IlpIfLevel* stack, uint32_t i);
uint32_t ilpSameCondition(const IlpCondition* c, const IlSource* s);
uint32_t ilpDstHitsCondition(const IlDest* d, const IlpCondition* c);
void ilpKillConditions(const IlDest* d, IlpIfLevel* stack, uint32_t depth);
