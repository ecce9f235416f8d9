// Helpers the two grammars share: error reports, token copies and the
// syntax-error record.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"
#include "arbcompiler/arb_scanner.h"

// Stores a syntax error (index 0) at the lookahead with the offending token's
// text, cut to the 256-byte buffer and kept terminated.
void arbSyntaxError(ArbParseContext* ctx, const ArbLocation* lookahead, const char* text, int length);

// Maps the generated parser's result to the parse result: 0 accepted, 1 after
// a syntax error, 2 when the stacks ran out, 0xFFFFFFFF after a semantic error.
uint32_t arbParseResult(ArbParseContext* ctx, int parserResult);

// The number of an INTEGER token as written; above UINT32_MAX when it does not fit.
inline uint64_t arbIntegerAsRead(const ArbTokenValue& v) {
    return (v.cell >> 32) ? (uint64_t(1) << 32) : uint64_t(uint32_t(v.cell));
}
// The float of a FLOAT token, or of an INTEGER token as written.
inline float arbFloatOf(const ArbTokenValue& v, bool integer) { return integer ? float(uint32_t(v.cell)) : v.real; }
