// Register allocation, scheduling, encoding and the post-pass as the rest of
// the back end calls them.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmContext;
struct ScmDataStruct;

// Where an allocated operand lives.
struct EuPhysReg {
    uint32_t bank;  // 0 general, 1 relative and predefined, 2 constant, 3 constant through a general register
    uint32_t number;
    uint32_t aux;  // cleared, never set
    uint32_t half;
};

int32_t raAllocatePredicates(ScmDataStruct* ds);
int32_t raAllocateGeneral(ScmDataStruct* ds);
// Moves *position to the first or last member of its issue group; 1 when it
// is in a group.
uint32_t raGroupFirstMember(IrInstr** position);
uint32_t raGroupLastMember(IrInstr** position);
// The physical register an allocated operand (kind and number) names at an
// instruction, read (asUse 1) or written; 0 for kinds that have none.
uint32_t raPhysicalRegister(ScmDataStruct* ds, const IrOperand* operand, const IrInstr* instr, uint32_t asUse,
                            EuPhysReg* out);
int32_t schedScheduleProgram(ScmDataStruct* ds, uint32_t one, uint32_t flag);
int32_t schedScheduleMemoryOps(ScmDataStruct* ds, uint32_t func);
int32_t euEncodeProgram(ScmContext* ctx, ScmDataStruct* ds);
