// The readers are not built yet: every stream is refused as unreadable.
#include "bec/il/ilp_parse.h"

#include "bec/scm_status.h"

int32_t ilpParseSm3Program(ScmContext*, ScmDataStruct*, const uint32_t*) { return SCM_E_INVALIDARG; }
int32_t ilpParseSm4Program(ScmContext*, ScmDataStruct*, const uint32_t*) { return SCM_E_INVALIDARG; }
