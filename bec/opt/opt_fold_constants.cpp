// The constant-folding pass: the SSA view of the whole program, sparse
// conditional propagation to its fixed point (repeated while merge blocks
// are duplicated onto the paths that bring constants), the rewrite, and the
// blocks formed again when branches were folded. Everything the pass builds
// is released before it returns.
#include "bec/ir/prg_blocks.h"
#include "bec/opt/opt_fold.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kFlowChanged = 0x02;  // program structure flags
constexpr uint32_t kThreadOption = 32;

int32_t reformBlocks(ScmDataStruct* ds) {
    IrProgram& p = *ds->program;
    prgRelinkBranchTargets(ds);
    prgResetCallLinks(ds);
    int32_t s = SCM_OK;
    for (uint32_t f = 0; f < p.funcCount && !scmFailed(s); ++f) {
        s = prgFormBlocks(ds, f, 0);
        if (!scmFailed(s)) s = prgLinkBlocks(ds, f);
    }
    p.structFlags &= uint8_t(~kFlowChanged);
    return s;
}

}  // namespace

int32_t optFoldConstants(ScmDataStruct* ds) {
    if (!ds->program || !ds->program->functions) return SCM_OK;
    int32_t s = optSsaPrepare(ds);
    if (s != SCM_OK) {
        optSsaReleasePools(ds);
        return s;
    }
    s = optFoldBuildValueGraph(ds);
    if (!scmFailed(s)) {
        optFoldPropagate(ds);
        if ((ds->optionFlags >> kThreadOption) & 1) {
            while (!optFoldState(ds)->lost) {
                s = optThreadMergeBlocks(ds);
                if (s != SCM_OK) break;
                optFoldPropagate(ds);
            }
        }
        if (optFoldState(ds)->lost) s = SCM_E_OUTOFMEMORY;
        if (!scmFailed(s)) {
            optFoldRewrite(ds);
            if (ds->program->structFlags & kFlowChanged) {
                // The view is released first: re-forming drops the blocks
                // it was built over.
                optFoldReleaseValueGraph(ds);
                optSsaReleasePools(ds);
                const int32_t r = reformBlocks(ds);
                return scmFailed(r) ? r : s;
            }
        }
    }
    optFoldReleaseValueGraph(ds);
    optSsaReleasePools(ds);
    return s;
}
