// IL passes whose work comes later: nested-if folding leaves the program as
// it is and succeeds.
#include "bec/il/ilp_passes.h"
#include "bec/scm_status.h"

int32_t ilpFoldNestedIfs(ScmDataStruct*) { return SCM_OK; }
