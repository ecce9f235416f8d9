// What the two generated scanners share: the per-scanner extra record and the
// calls they make into the rest of the compiler. Included only by the scanners.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdint>

#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_scanner.h"

struct ArbScanExtra {
    ArbParseContext* ctx;
    ArbLocation location;  // vertex scanner: its own record, copied out per token
    ArbLocation* out;      // the parser's record
    ArbTokenValue* value;
    std::jmp_buf fatal;  // where a fatal scanner error lands
    bool failed;         // reports end of input until the next restart
};

uint32_t arbReadInput(ArbParseContext* ctx, char* buffer, uint32_t max);

// INTEGER values: the low 32 bits, with bit 32 of the cell set when the digits
// do not fit 32 bits, so that range checks see the number as written.
uint64_t arbScanInteger(const char* text, int length);
float arbScanFloat(const char* text);
