// Copy propagation: reads of a copy's destination become reads of its
// source, inside a block from the copies made there, and across blocks from
// the copies available on entry (a forward must-problem over the whole
// program). Value numbering runs the block routine and the operand rewrite
// while it walks a block.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;

constexpr uint32_t OPT_COPY_LOCAL = 1;
constexpr uint32_t OPT_COPY_GLOBAL = 0;

// An FMOV or MOV of the forms a copy can be: no link registers, no extra
// word, a predicate only from a plain predicate, no negation onto itself.
bool optIsMoveForm(const IrInstr* instr);
// The copy forms the tables record.
bool optIsLocalCopyCandidate(const IrInstr* instr);
bool optIsGlobalCopyCandidate(const IrInstr* instr);
// Component k of a copy's source as the tables record it.
uint32_t optCopySourceOf(const IrInstr* copy, uint32_t k);
// The last destination component an instruction writes (its repeat count or
// its write-mask code, the larger).
uint32_t optLastWrittenComponent(const IrInstr* instr);

int32_t optCopyTableReset(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t local, uint32_t seeded);
void optCopyTableFree(ScmDataStruct* ds, uint32_t local);
int32_t optCopyTableAddInstr(ScmDataStruct* ds, IrInstr* instr, uint32_t local, uint32_t numbered);
uint32_t optCopyLookup(ScmDataStruct* ds, uint32_t reg, uint32_t type);
uint32_t optCopyTableIndex(ScmDataStruct* ds, uint32_t dst, uint32_t type, uint32_t src, uint32_t srcType,
                           uint32_t local);
void optCopyKillReg(ScmDataStruct* ds, uint32_t reg, uint32_t type, uint32_t* kill, uint32_t mark, uint32_t local);
// Kills the local copies an instruction's write ends (every one for a
// write through an index).
void optCopyKillWrites(ScmDataStruct* ds, const IrInstr* instr);
uint32_t optPropagateCopiesIntoInstr(ScmDataStruct* ds, IrInstr* instr, uint32_t* remove);
int32_t optPropagateCopiesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t seeded, uint32_t* changed);
// The available-copies problem: accumulator &= (GEN | IN) & ~KILL of a
// predecessor, and the plain intersection.
void optTransferAvailCopies(uint32_t* out, const DfBlockEntry& pred, uint32_t words);
void optMeetIntersect(uint32_t* target, const uint32_t* source, uint32_t words);
void optMeetIntersectEntry(uint32_t* target, const uint32_t* source, uint32_t words);
int32_t optBuildAvailCopySets(ScmDataStruct* ds);
int32_t optSolveAvailCopies(ScmDataStruct* ds, uint32_t kind);
uint32_t optCopyCanPropagate(ScmDataStruct* ds, IrInstr* instr, uint32_t slot, uint32_t entry, uint32_t* stop,
                             uint32_t* broadcast);
uint32_t optCopyOperandComponents(ScmDataStruct* ds, const IrInstr* instr, const IrOperand& operand,
                                  const OptCopyEntry& entry, uint32_t* broadcast);
uint32_t optCopyRewriteOperand(ScmDataStruct* ds, IrInstr* instr, uint32_t slot, uint32_t* remove, uint32_t entry,
                               uint32_t broadcast);
