// The translation of a parsed program into IR: the last step of the front end.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmCompileJob;
struct ScmDataStruct;

// 0 on success; 0x8007000E when memory ran out, 0x80070057 when an
// instruction cannot be translated. The IR made so far stays with the
// compile, which frees it.
int32_t iltTranslateProgram(ScmContext* ctx, ScmCompileJob* job, ScmDataStruct* ds);

struct IlInstr;
struct IrInstr;
// One IL instruction (a scratch copy) through its check, the source
// preparation, its prepare handler, the destination preparation, the
// predicate step, its translate handler and the destination finishing.
// 1, or 0 when any of them fails.
int iltTranslateInstr(ScmContext* ctx, ScmDataStruct* ds, IlInstr* scratch, IrInstr** cursor);

// A half-precision web the allocator keeps at full precision: conversions at
// its uses become moves, its immediate definitions take the single-precision
// value and its moves of half-precision sources become conversions. The third
// argument is not read.
void iltPromoteHalfWeb(ScmDataStruct* ds, uint32_t web, uint32_t unused);
