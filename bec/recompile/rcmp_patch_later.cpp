// Patch handlers still to come: each refuses, so a render state that needs
// one gets no patched instance (the recompile fails) rather than code that
// ignores that state.
#include "bec/recompile/rcmp_patch_handlers.h"

namespace {

constexpr int32_t kNotBuilt = -1;

}  // namespace

#define RCMP_REFUSES(name) \
    int32_t name(ScmRecompileArgs*, ScmDataStruct*, ScmRecompileWork*, uint64_t*, uint32_t) { return kNotBuilt; }

RCMP_REFUSES(rcmpPatchFlatColorInputs)
RCMP_REFUSES(rcmpPatchAlphaTest)
RCMP_REFUSES(rcmpPatchYuvToRgb)
RCMP_REFUSES(rcmpPatchFog)
RCMP_REFUSES(rcmpPatchClipDistances)
RCMP_REFUSES(rcmpPatchSampleMaskSelect)
RCMP_REFUSES(rcmpPatchCubeCoordNormalize)
RCMP_REFUSES(rcmpPatchPolygonStipple)
RCMP_REFUSES(rcmpPatchPointCoordKill)
RCMP_REFUSES(rcmpPatchPolygonStippleFetch)
RCMP_REFUSES(rcmpPatchTwoSidedColor)
RCMP_REFUSES(rcmpPatchCubeLodSample)
RCMP_REFUSES(rcmpPatchThreeComponentFetch)
RCMP_REFUSES(rcmpPatchPointCoordReplace)
RCMP_REFUSES(rcmpPatchDerivativeYFlip)
RCMP_REFUSES(rcmpPatchColorTargetMask)
RCMP_REFUSES(rcmpPatchMultisampleFetch)
RCMP_REFUSES(rcmpPatchReleaseFetchSamplers)
RCMP_REFUSES(rcmpPatchLineStipple)
RCMP_REFUSES(rcmpPatchSrgbDecode)
RCMP_REFUSES(rcmpPatchResourceHeaps)
RCMP_REFUSES(rcmpPatchPlaneSamples)
RCMP_REFUSES(rcmpPatchShaderBlend)
RCMP_REFUSES(rcmpPatchUserClipPlanes)
RCMP_REFUSES(rcmpPatchVertexIntegerInputs)
RCMP_REFUSES(rcmpPatchForwardSemantic15)
RCMP_REFUSES(rcmpPatchClampOutputs)
RCMP_REFUSES(rcmpPatchForwardSemantic68)
RCMP_REFUSES(rcmpPatchClipDistanceMask)
RCMP_REFUSES(rcmpPatchBuildPassThroughGs)
RCMP_REFUSES(rcmpPatchDomainPointSize)

#undef RCMP_REFUSES
