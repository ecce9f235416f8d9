// Local value numbering (see opt_value_numbering.cpp); the equivalence
// tests are shared with input-load hoisting.
#pragma once

#include <cstdint>

struct IrInstr;
struct ScmDataStruct;

// The same computation: opcode, modifiers, sources and result shape.
bool optSameComputation(const IrInstr* a, const IrInstr* b);
// The same shape, whatever registers the sources name.
bool optSameComputationLoose(const IrInstr* a, const IrInstr* b);
// One numbering walk over a block; *changed is 1 when a value was reused.
int32_t optNumberValuesInBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* changed);
