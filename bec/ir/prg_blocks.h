// Program structure: functions, IL and IR blocks, their edges and the call
// links between functions.
#pragma once

#include <cstdint>

struct ScmDataStruct;

int32_t prgFormBlocks(ScmDataStruct* ds, uint32_t func, uint32_t mode);
int32_t prgLinkBlocks(ScmDataStruct* ds, uint32_t func);
void prgResetCallLinks(ScmDataStruct* ds);
