// The EU code dump entry and the report of a failed rebuild; the recompile
// check (rcmp_need_recompile.cpp),
// the recompiler (rcmp_recompile.cpp), the numbering of the constant-patch
// table (rcmp_number_entries.cpp) and the EU listing (dis_eu_listing.cpp)
// live in their own units.
#include "bec/recompile/recompile_services.h"

#include <cstdarg>
#include <cstdio>

#include "bec/recompile/dis_eu_listing.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

const char* stageName(uint32_t versionToken) {
    switch (rcmpStageOf(versionToken)) {
    case RCMP_STAGE_VERTEX: return "vertex";
    case RCMP_STAGE_GEOMETRY: return "geometry";
    case RCMP_STAGE_PIXEL: return "pixel";
    case RCMP_STAGE_DOMAIN: return "domain";
    case RCMP_STAGE_HULL: return "hull";
    case RCMP_STAGE_COMPUTE: return "compute";
    default: return "unknown";
    }
}

}  // namespace

void rcmpReportRebuildFailure(const ScmDataStruct* ds, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    std::fprintf(stderr, "shader rebuild failed: %s shader: %s\n", ds ? stageName(ds->versionToken) : "unknown", text);
}

SCM_EXPORT void scmDebugEuCodeDump_v7q(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* tableA,
                                       void* tableB) {
    disDumpEuCode(ds, code, wordCount, tableA, tableB);
}
