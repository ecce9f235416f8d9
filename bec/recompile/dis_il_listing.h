// The IL listing: one parsed input instruction written back as assembly-like
// text in the syntax of its shader model, for debugging. Lines go to the
// sink the caller passes (none: they are dropped), as in the EU listing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bec/recompile/dis_eu_listing.h"

struct IlInstr;
struct ScmDataStruct;

// The line buffer of one IL instruction; an immediate constant buffer longer
// than fits is cut there.
constexpr size_t DIS_IL_LINE_BYTES = 1024;

// Lists every input instruction of the data struct with its number.
void disDumpIlProgram(ScmDataStruct* ds, const DisLineSink* sink = nullptr);
// The instruction operations append to `line` of `size` bytes; the operand
// operations overwrite `text` (DIS_IL_LINE_BYTES long).
void disFormatIlInstr(const IlInstr* in, char* line, uint32_t versionToken, size_t size = DIS_IL_LINE_BYTES);
void disFormatIlInstrSm4(const IlInstr* in, char* line, uint32_t versionToken, size_t size = DIS_IL_LINE_BYTES);
void disFormatIlInstrSm3(const IlInstr* in, char* line, uint32_t versionToken, size_t size = DIS_IL_LINE_BYTES);
// Operand index -1 the destination, -2 the second destination, 0 and up the
// source records.
void disFormatIlOperandSm4(char* text, const IlInstr* in, int32_t operand, uint32_t versionToken);
void disFormatIlOperandSm3(char* text, const IlInstr* in, int32_t operand, uint32_t versionToken);
