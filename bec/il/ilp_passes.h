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

// ---- Passes of later work: they change nothing and succeed.
int32_t ilpFoldNestedIfs(ScmDataStruct* ds);
int32_t ilpUnrollLoops(ScmDataStruct* ds);
