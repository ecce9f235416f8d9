// The optimiser and lowering passes are not built yet: each leaves the
// program as it is and reports success, so the pipeline runs through them.
#include "bec/opt/opt_services.h"

#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

int32_t lowerAddCallRegisters(ScmDataStruct*) { return SCM_OK; }
