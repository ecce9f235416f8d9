// IL passes whose work comes later: nested-if folding and loop unrolling
// leave the program as it is and succeed.
#include "bec/il/ilp_passes.h"
#include "bec/scm_status.h"

int32_t ilpFoldNestedIfs(ScmDataStruct*) { return SCM_OK; }
int32_t ilpUnrollLoops(ScmDataStruct*) { return SCM_OK; }
