// Block forming over IR is not built yet: a program keeps its instruction
// lists as they are.
#include "bec/ir/prg_blocks.h"

#include "bec/scm_status.h"

int32_t prgFormBlocks(ScmDataStruct*, uint32_t, uint32_t) { return SCM_OK; }
int32_t prgLinkBlocks(ScmDataStruct*, uint32_t) { return SCM_OK; }
void prgResetCallLinks(ScmDataStruct*) {}
