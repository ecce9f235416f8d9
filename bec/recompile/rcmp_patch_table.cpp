// The handler lists of the recompiler: bit k of a patch mask runs entry k
// of the shader type's list.
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/scm_data_struct.h"

namespace {

struct PatchList {
    uint32_t shaderType;
    uint32_t first;
    uint32_t length;
    uint32_t heapEntry;  // the entry that selects the resource heaps
};

constexpr PatchList kLists[] = {
    {SCM_TYPE_PIXEL, 0, 24, 20},    // pixel
    {SCM_TYPE_VERTEX, 24, 14, 11},  // vertex
    {SCM_TYPE_COMPUTE, 38, 1, 0},   // compute
    {SCM_TYPE_GEOMETRY, 39, 9, 8},  // geometry
    {SCM_TYPE_DOMAIN, 48, 8, 7},    // domain
    {SCM_TYPE_HULL, 56, 6, 5},      // hull
};

}  // namespace

const RcmpPatchHandler rcmpPatchTable[RCMP_PATCH_ENTRIES] = {
    // pixel
    rcmpPatchFlatColorInputs,
    rcmpPatchAlphaTest,
    rcmpPatchYuvToRgb,
    rcmpPatchFog,
    rcmpPatchClipDistances,
    rcmpPatchSampleMaskSelect,
    rcmpPatchCubeCoordNormalize,
    rcmpPatchPolygonStipple,
    rcmpPatchPointCoordKill,
    rcmpPatchPolygonStippleFetch,
    rcmpPatchTwoSidedColor,
    rcmpPatchCubeLodSample,
    rcmpPatchThreeComponentFetch,
    rcmpPatchPointCoordReplace,
    rcmpPatchDerivativeYFlip,
    rcmpPatchColorTargetMask,
    rcmpPatchMultisampleFetch,
    rcmpPatchReleaseFetchSamplers,
    rcmpPatchLineStipple,
    rcmpPatchSrgbDecode,
    rcmpPatchResourceHeaps,
    rcmpPatchPlaneSamples,
    rcmpPatchShaderBlend,
    // Exports of targets that are clamped, or keep their alpha in their red
    // or green channel (after the shader's blend, which exports again).
    rcmpPatchTargetExports,
    // vertex
    rcmpPatchUserClipPlanes,
    rcmpPatchCubeCoordNormalize,
    rcmpPatchVertexIntegerInputs,
    rcmpPatchForwardSemantic15,
    rcmpPatchCubeLodSample,
    rcmpPatchThreeComponentFetch,
    rcmpPatchClampOutputs,
    rcmpPatchMultisampleFetch,
    rcmpPatchReleaseFetchSamplers,
    rcmpPatchForwardSemantic68,
    rcmpPatchSrgbDecode,
    rcmpPatchResourceHeaps,
    rcmpPatchClipDistanceMask,
    rcmpPatchVertexIdInput,
    // compute
    rcmpPatchResourceHeaps,
    // geometry
    rcmpPatchBuildPassThroughGs,
    rcmpPatchGeometryLineDistance,
    rcmpPatchCubeLodSample,
    rcmpPatchThreeComponentFetch,
    rcmpPatchClampOutputs,
    rcmpPatchMultisampleFetch,
    rcmpPatchReleaseFetchSamplers,
    rcmpPatchSrgbDecode,
    rcmpPatchResourceHeaps,
    // domain
    rcmpPatchDomainPointSize,
    rcmpPatchCubeLodSample,
    rcmpPatchThreeComponentFetch,
    rcmpPatchClampOutputs,
    rcmpPatchMultisampleFetch,
    rcmpPatchReleaseFetchSamplers,
    rcmpPatchSrgbDecode,
    rcmpPatchResourceHeaps,
    // hull
    rcmpPatchCubeLodSample,
    rcmpPatchThreeComponentFetch,
    rcmpPatchMultisampleFetch,
    rcmpPatchReleaseFetchSamplers,
    rcmpPatchSrgbDecode,
    rcmpPatchResourceHeaps,
};

bool rcmpPatchList(uint32_t shaderType, uint32_t* first, uint32_t* length, uint32_t* heapEntry) {
    for (const PatchList& l : kLists) {
        if (l.shaderType != shaderType) continue;
        *first = l.first;
        *length = l.length;
        *heapEntry = l.heapEntry;
        return true;
    }
    return false;
}
