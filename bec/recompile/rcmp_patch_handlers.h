// The patch handlers of the recompiler, by what each rewrites in the
// unpacked words of a copy. Each follows the same contract: it rebuilds the
// word array from a copy in the scratch area, moves the fixups and constant
// patches of every word it moves, never lets a group span a word it inserts,
// and raises the counts of what it adds.
#pragma once

#include "bec/recompile/recompile_services.h"

#define RCMP_HANDLER(name) \
    int32_t name(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words, uint32_t index)

RCMP_HANDLER(rcmpPatchFlatColorInputs);
RCMP_HANDLER(rcmpPatchAlphaTest);
RCMP_HANDLER(rcmpPatchYuvToRgb);
RCMP_HANDLER(rcmpPatchFog);
RCMP_HANDLER(rcmpPatchClipDistances);
RCMP_HANDLER(rcmpPatchSampleMaskSelect);
RCMP_HANDLER(rcmpPatchCubeCoordNormalize);
RCMP_HANDLER(rcmpPatchPolygonStipple);
RCMP_HANDLER(rcmpPatchPointCoordKill);
RCMP_HANDLER(rcmpPatchPolygonStippleFetch);
RCMP_HANDLER(rcmpPatchTwoSidedColor);
RCMP_HANDLER(rcmpPatchCubeLodSample);
RCMP_HANDLER(rcmpPatchThreeComponentFetch);
RCMP_HANDLER(rcmpPatchPointCoordReplace);
RCMP_HANDLER(rcmpPatchDerivativeYFlip);
RCMP_HANDLER(rcmpPatchColorTargetMask);
RCMP_HANDLER(rcmpPatchMultisampleFetch);
RCMP_HANDLER(rcmpPatchReleaseFetchSamplers);
RCMP_HANDLER(rcmpPatchLineStipple);
RCMP_HANDLER(rcmpPatchSrgbDecode);
RCMP_HANDLER(rcmpPatchResourceHeaps);
RCMP_HANDLER(rcmpPatchPlaneSamples);
RCMP_HANDLER(rcmpPatchShaderBlend);
RCMP_HANDLER(rcmpPatchTargetExports);
RCMP_HANDLER(rcmpPatchUserClipPlanes);
RCMP_HANDLER(rcmpPatchVertexIntegerInputs);
RCMP_HANDLER(rcmpPatchForwardSemantic15);
RCMP_HANDLER(rcmpPatchClampOutputs);
RCMP_HANDLER(rcmpPatchForwardSemantic68);
RCMP_HANDLER(rcmpPatchClipDistanceMask);
RCMP_HANDLER(rcmpPatchVertexIdInput);
RCMP_HANDLER(rcmpPatchBuildPassThroughGs);
RCMP_HANDLER(rcmpPatchGeometryLineDistance);
RCMP_HANDLER(rcmpPatchDomainPointSize);

#undef RCMP_HANDLER
