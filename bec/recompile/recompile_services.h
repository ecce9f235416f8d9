// The recompiler and the disassemblers as the rest of the back end calls
// them.
#pragma once

#include <cstdint>

struct ScmDataStruct;
struct ScmShaderInfo;

// Numbers the instance's constant-patch records by the code word and the
// place in its group of the move each names; 0 or 0x8007000E.
int32_t scmNumberTableEntriesByGroup(ScmDataStruct* ds, const void* code, uint32_t wordCount);
void disDumpEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* tableA, void* tableB);
