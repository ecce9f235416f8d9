// The recompiler and the disassemblers are not built yet: an instance never
// asks to be rebuilt, a rebuild fails, and the dump formats nothing. The
// numbering of the constant-patch table is built (rcmp_number_entries.cpp).
#include "bec/recompile/recompile_services.h"

#include "bec/scm_status.h"

void disDumpEuCode(ScmDataStruct*, const void*, uint32_t, void*, void*) {}

SCM_EXPORT uint32_t scmNeedRecompile_v7q(void*, ScmDataStruct*) { return 0; }
SCM_EXPORT int32_t scmRecompile_v7q(void*, ScmDataStruct*) { return SCM_E_INVALIDARG; }
SCM_EXPORT void scmDebugEuCodeDump_v7q(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* tableA,
                                       void* tableB) {
    disDumpEuCode(ds, code, wordCount, tableA, tableB);
}
