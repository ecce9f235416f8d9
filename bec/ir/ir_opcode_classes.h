// Classes of EU opcode words for the passes that walk operands, and the
// rebasing of the index adds the translation emits for relatively addressed
// registers.
#pragma once

#include <cstdint>

struct ScmDataStruct;
struct IrInstr;

// Loads, stores and reductions of unordered-access and private memory.
uint32_t irIsMemoryOpcode(uint32_t word);
// Operations whose second source is a register (the regular
// destination-and-sources form).
uint32_t irIsAluOpcode(uint32_t word);
// Opcodes whose first source is a register operand.
uint32_t irIsRegOperandOpcode(uint32_t word);
// Whether an opcode reads a register value at source position i.
bool irSourceReadsRegister(uint32_t word, uint32_t i);
// An ILD that loads an input where it is read (geometry, hull, domain and
// compute programs: its second source is the immediate that names the
// vertex and table). Unlike the loads of inputs that the hardware places in
// registers before the program starts, it stays in the program.
bool irIsPerUseInputLoad(const IrInstr* i);

// Adds to the immediate of an index add the base of the register range or
// output table that the using instruction reads or writes through `reg`.
void lowerAddIndexBase(ScmDataStruct* ds, IrInstr* add, const IrInstr* user, uint32_t reg);
