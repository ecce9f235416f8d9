// Instruction and operand records of the ARB compiler, the list operations the
// grammars use, and the parsers of write masks, swizzles and scalar suffixes.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

ArbInstruction* arbNewInstruction(ArbParseContext* ctx, uint32_t opcode);
ArbInstruction* arbInsertInstructionBefore(ArbParseContext* ctx, uint32_t target, uint32_t opcode,
                                           ArbInstruction* instruction);
ArbInstruction* arbInsertInstructionAfter(ArbParseContext* ctx, uint32_t target, uint32_t opcode,
                                          ArbInstruction* instruction);
void arbSetInstructionField(ArbParseContext* ctx, ArbInstruction* instruction, uint32_t field, uintptr_t value);
uintptr_t arbGetInstructionField(ArbParseContext* ctx, const ArbInstruction* instruction, uint32_t field);

ArbSourceOperand* arbNewSourceOperand(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element);
ArbDestOperand* arbNewDestOperand(ArbParseContext* ctx, ArbSymbol* symbol, uint32_t element);
void arbSetOperandField(ArbParseContext* ctx, ArbSourceOperand* operand, uint32_t field, uintptr_t value);
uintptr_t arbGetOperandField(ArbParseContext* ctx, const ArbSourceOperand* operand, uint32_t field);
void arbSetOperandMask(ArbParseContext* ctx, ArbDestOperand* destination, uint32_t field, uint32_t mask);
ArbIndexRecord* arbNewIndexRecord(ArbParseContext* ctx);
void arbSetIndexField(ArbParseContext* ctx, ArbIndexRecord* index, uint32_t field, uintptr_t value);
uintptr_t arbGetIndexField(ArbParseContext* ctx, const ArbIndexRecord* index, uint32_t field);

uint32_t arbParseWriteMask(const char* text, uint32_t* out);
uint32_t arbParseSwizzle(const char* text, uint32_t* out);
uint32_t arbParseScalarSuffix(const char* text, uint32_t* out);

// Register number an operand reads, -1 when it has none.
int32_t arbOperandRegister(ArbParseContext* ctx, const ArbSourceOperand* operand);

// The writer: the stream stays in the token pool and is recorded in the list.
uint32_t arbGenerateTokens(ArbParseContext* ctx, uint32_t** code, uint32_t* size);
ArbInstruction* arbEncodeInstruction(ArbInstruction* instruction, uint32_t* tokenCount, ArbParseContext* ctx,
                                     bool followAliases);
// Appends one word to the token stream; false when it cannot grow.
bool arbEmitToken(ArbParseContext* ctx, uint32_t word);
