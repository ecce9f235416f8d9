// The recompiler and the disassemblers as the rest of the back end calls
// them.
#pragma once

#include <cstdint>

struct ScmDataStruct;
struct ScmShaderInfo;

void scmNumberTableEntriesByGroup(ScmDataStruct* ds, const void* code, uint32_t wordCount);
void disDumpEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* tableA, void* tableB);
