// The parse context: everything of one ARB compile.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

// The longest program text a compile takes: the text, the line end and the
// terminator the scanner needs must fit one character-pool array.
constexpr uint32_t kArbMaxProgramLength = (1u << 30) - 3;

// Null without memory, or for a stated length above kArbMaxProgramLength
// (then nothing is allocated).
ArbParseContext* arbCreateParseContext(uint32_t target, const ArbProgramRecord* record);
uint32_t arbReadInput(ArbParseContext* ctx, char* buffer, uint32_t max);
void arbDestroyParseContext(ArbParseContext* ctx);

// Records an error index with the end of the offending symbol; the first one wins.
void arbRaiseError(ArbParseContext* ctx, int32_t index, int32_t line, int32_t column);
inline bool arbHasError(const ArbParseContext* ctx) { return ctx->parser->errorIndex != kArbErrNone; }

// The parsers and scanner resets of the two targets.
uint32_t arbParseVertexProgram(ArbParseContext* ctx);
uint32_t arbParseFragmentProgram(ArbParseContext* ctx);
