// Patch handlers still to come: each refuses, so a render state that needs
// one gets no patched instance (the recompile fails) rather than code that
// ignores that state.
#include "bec/recompile/rcmp_patch_handlers.h"

namespace {

constexpr int32_t kNotBuilt = -1;

}  // namespace

#define RCMP_REFUSES(name) \
    int32_t name(ScmRecompileArgs*, ScmDataStruct*, ScmRecompileWork*, uint64_t*, uint32_t) { return kNotBuilt; }

RCMP_REFUSES(rcmpPatchBuildPassThroughGs)

#undef RCMP_REFUSES
