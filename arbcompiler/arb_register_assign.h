// After the parse: registers for every symbol, the constant-binding and
// literal tables, input declarations, the fragment sampler table and texture
// pass, the vertex texture-coordinate output masks, and the register limits.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

// Limits the program must keep.
constexpr uint32_t kArbMaxConstRegisters = 320;
constexpr uint32_t kArbMaxTemporaries = 32;
constexpr uint32_t kArbMaxAddressRegisters = 1;
// Binding entries the GL driver has room for.
constexpr uint32_t kArbMaxBindingEntries = 256;

// Vertex-program literals compare as floats: -0.0 equals 0.0 and NaN equals
// nothing. arbOrderLiterals is the sort order that agrees with that (numbers
// by value, every NaN after them by its bits); arbLiteralsEqual the equality.
int arbOrderLiterals(const float* a, const float* b);
bool arbLiteralsEqual(const float* a, const float* b);

// 0 success, 1 failure, 4 texture target outside 1..8.
uint32_t arbFinishProgram(ArbParseContext* ctx);
bool arbAssignResources(ArbParseContext* ctx);
bool arbAssignVertexResources(ArbParseContext* ctx);
bool arbAssignFragmentResources(ArbParseContext* ctx);
bool arbAssignParamRegisters(ArbParseContext* ctx, ArbSymbol* symbol);
bool arbDeclareInput(ArbParseContext* ctx, uint32_t slot);
void arbCollectTexCoordOutMasks(ArbParseContext* ctx);
