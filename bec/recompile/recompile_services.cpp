// The EU code dump entry; the recompile check (rcmp_need_recompile.cpp),
// the recompiler (rcmp_recompile.cpp), the numbering of the constant-patch
// table (rcmp_number_entries.cpp) and the EU listing (dis_eu_listing.cpp)
// live in their own units.
#include "bec/recompile/recompile_services.h"

#include "bec/recompile/dis_eu_listing.h"
#include "bec/scm_status.h"

SCM_EXPORT void scmDebugEuCodeDump_v7q(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* tableA,
                                       void* tableB) {
    disDumpEuCode(ds, code, wordCount, tableA, tableB);
}
