// The sample-load probe: leaves the general registers' definition, use and
// web tables current for the passes after it, without touching the class
// number or the functions' live sets.
#include "bec/ir/ir_types.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

void optProbeSampleLoads(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (p) p->current = &p->classes[DF_CLASS_GENERAL];
}
