// Classes of EU opcode words for the passes that walk operands, and the
// rebasing of the index adds the translation emits for relatively addressed
// registers.
#pragma once

#include <cstdint>

#include "bec/codegen/eu_isa_table.h"

struct ScmDataStruct;
struct IrInstr;

// The opcode-class tests the passes share, on whole opcode words in the
// order the opcode table gives them.
inline bool irOpInRange(uint32_t op, uint32_t first, uint32_t last) { return op >= first && op <= last; }
// The branches, calls and returns (B to IFALLI).
inline bool irIsBranchWord(uint32_t op) { return irOpInRange(op, EU_B, EU_IFALLI); }
// The stores, whose destination field names the register they store.
inline bool irIsStoreWord(uint32_t op) {
    return op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR;
}
// The exports whose destination is a register that indexes the outputs,
// not an output slot.
inline bool irIsIndexedEmitWord(uint32_t op) { return op == EU_EMIT_IO || op == EU_EMITCUT_IO || op == EU_EMIT_IDX; }
// The sample families without and with a compare value.
inline bool irIsSampleWord(uint32_t op) {
    return irOpInRange(op, EU_SAMP, EU_SAMP_LOD) || irOpInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L);
}

// The same tests by the major code (the word's high byte) alone, which
// takes in every form of an opcode family.
inline uint32_t irOpMajor(uint32_t op) { return op >> 24; }
inline bool irOpMajorInRange(uint32_t op, uint32_t first, uint32_t last) {
    return irOpMajor(op) >= irOpMajor(first) && irOpMajor(op) <= irOpMajor(last);
}
// Every form of the branch family.
inline bool irIsBranchMajor(uint32_t op) { return irOpMajor(op) == irOpMajor(EU_B); }
// The sample family without a compare value, every form (SAMP to SAMP_LOD).
inline bool irIsSampleMajor(uint32_t op) { return irOpMajorInRange(op, EU_SAMP, EU_SAMP_LOD); }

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
