// The compile's error report: the message table, the small formatter and the
// copy into the caller's record.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

constexpr int32_t kArbErrorCount = 21;
const char* arbErrorMessage(int32_t index);

// Formats "%s", "%d" (signed decimal) and "%x" (8 upper-case hex digits) into
// `buffer` of `size` bytes, cutting the text and always terminating it.
// Returns the length written.
uint32_t arbFormat(char* buffer, uint32_t size, const char* format, const uintptr_t* arguments);
char* arbFormatInt(char* out, int32_t value);

void arbReportError(ArbParseContext* ctx, ArbProgramRecord* record);
