// Masks and swizzles, the components an IL instruction reads, opcode
// classes, the declaration and range tables, and the bit-vector operations
// of the dataflow problems.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct IlInstr;
struct ScmDataStruct;

// Masks are 4 bits with bit 0 = x; swizzles 2 bits per channel, x lowest.
uint32_t irMaskToSwizzle(uint32_t mask, uint32_t* count);
uint32_t irSwizzleToMask(uint32_t swizzle);
uint32_t irComponentsToMask(const uint32_t components[4]);
uint32_t irHighestMaskComponent(uint32_t mask);
uint32_t irCountToMask(uint32_t code);
uint32_t irMaskBitToComponent(uint32_t mask, uint32_t* component);
uint32_t irSrcReadMask(const IlInstr* instr, uint32_t source);
uint32_t ilpIsResourceRead(const IlInstr* instr);
uint32_t ilpIsSm4FlowOp(uint32_t opcode);
uint32_t irSwapCompareCode(uint32_t code);
uint32_t ilpSm3RegisterKey(const ScmDataStruct* ds, const IrOperand* operand);

int32_t irAddDeclEntry(ScmDataStruct* ds);
IrDeclEntry* irFindDeclEntry(ScmDataStruct* ds, uint32_t key);
int32_t irAddRangeEntry(ScmDataStruct* ds);
IrRangeEntry* irFindRangeEntry(ScmDataStruct* ds, uint32_t kind, uint32_t key, uint32_t value);

// Problem 0 of the dataflow framework.
void dfTransferSelect(uint32_t* out, const uint32_t* selector, const uint32_t* a, const uint32_t* b, uint32_t n);
void dfMeetUnion(uint32_t* out, const uint32_t* in, uint32_t n);
void dfInitEmpty(uint32_t* v, uint32_t n);
void dfInitFull(uint32_t* v, uint32_t n);
