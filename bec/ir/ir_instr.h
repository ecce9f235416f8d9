// Creating, linking, moving, copying and removing IR instructions while the
// block and function bounds, branch targets and issue groups stay right.
#pragma once

#include <cstdint>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"

struct ScmDataStruct;

IrInstr* irNewInstr(ScmDataStruct* ds);
void irResetInstr(IrInstr* instr);
// `position` names an instruction; on success it names the inserted one.
int32_t irInsertInstr(IrInstr** position, ScmDataStruct* ds, IrInstr* instr, uint32_t before);
int32_t irInsertInstrInBlock(IrInstr** position, ScmDataStruct* ds, IrInstr* instr, uint32_t before);
void irRemoveInstr(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* instr);
// Removals of many branch targets of one function at once (the
// unreachable blocks): each removal leaves the branches aimed at it to one
// walk of the function at the end instead of walking it itself; the
// targets come out as with irRemoveInstr. Without the batch's table (no
// memory for it) the removals walk as irRemoveInstr does.
struct IrRemovalBatch {
    IrInstr** heirOf = nullptr;  // by instruction number: the heir of a removed target
    uint32_t slots = 0;
};
int32_t irBeginRemovals(ScmDataStruct* ds, IrRemovalBatch* batch);
void irRemoveInstrBatched(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* instr, IrRemovalBatch* batch);
void irEndRemovals(ScmDataStruct* ds, uint32_t func, IrRemovalBatch* batch);
// irRemoveInstr from the function and block the instruction names.
void irRemoveInstrInPlace(ScmDataStruct* ds, IrInstr* instr);
void irRemoveInstrFixPairs(ScmDataStruct* ds, uint32_t func, IrBlock* block, IrInstr* instr);
void irMoveBranchTargetFlag(IrFunction* function, IrInstr* from, IrInstr* to);
void irMoveInstrBetweenBlocks(ScmDataStruct* ds, uint32_t func, IrBlock* from, IrInstr* instr, IrBlock* to,
                              IrInstr* after);
void irMoveInstrRange(ScmDataStruct* ds, uint32_t func, IrInstr* instr, IrInstr* anchor, uint32_t before);
void irCopyInstr(const IrInstr* from, IrInstr* to);
int32_t irInstrDistance(ScmDataStruct* ds, const IrInstr* a, const IrInstr* b);

// Number of source operands an EU opcode word names: bits 0-1, one more
// with bit 7 (the second source of the emits, DEALI and the immediate
// forms); never more than an instruction holds.
inline uint32_t irSourceCount(uint32_t opcode) {
    const uint32_t n = (opcode & 3) + ((opcode >> 7) & 1);
    return n < 3 ? n : 3;
}
