#include "platform/glslfrontend/glsl_resources.h"

#include <glslang/Public/ResourceLimits.h>

#include <cstring>

namespace glslfe {

namespace {

// The words of the limits record that glslang has a limit for, by offset.
struct LimitField {
    uint32_t offset;
    int TBuiltInResource::*field;
};
constexpr LimitField kFields[] = {
    {offsetof(OglCompilerLimits, maxVertexAttribs), &TBuiltInResource::maxVertexAttribs},
    {offsetof(OglCompilerLimits, maxDrawBuffers), &TBuiltInResource::maxDrawBuffers},
    {offsetof(OglCompilerLimits, minProgramTexelOffset), &TBuiltInResource::minProgramTexelOffset},
    {offsetof(OglCompilerLimits, maxProgramTexelOffset), &TBuiltInResource::maxProgramTexelOffset},
    {offsetof(OglCompilerLimits, maxGeometryTotalOutputComponents),
     &TBuiltInResource::maxGeometryTotalOutputComponents},
    {offsetof(OglCompilerLimits, maxTransformFeedbackInterleavedComponents),
     &TBuiltInResource::maxTransformFeedbackInterleavedComponents},
    {offsetof(OglCompilerLimits, maxVertexTextureImageUnits), &TBuiltInResource::maxVertexTextureImageUnits},
    {offsetof(OglCompilerLimits, maxTextureImageUnits), &TBuiltInResource::maxTextureImageUnits},
    {offsetof(OglCompilerLimits, maxComputeTextureImageUnits), &TBuiltInResource::maxComputeTextureImageUnits},
    {offsetof(OglCompilerLimits, maxGeometryTextureImageUnits), &TBuiltInResource::maxGeometryTextureImageUnits},
    {offsetof(OglCompilerLimits, maxTessControlTextureImageUnits), &TBuiltInResource::maxTessControlTextureImageUnits},
    {offsetof(OglCompilerLimits, maxTessEvaluationTextureImageUnits),
     &TBuiltInResource::maxTessEvaluationTextureImageUnits},
    {offsetof(OglCompilerLimits, maxCombinedAtomicCounterBuffers), &TBuiltInResource::maxCombinedAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxAtomicCounterBufferBindings), &TBuiltInResource::maxAtomicCounterBindings},
    {offsetof(OglCompilerLimits, maxCombinedAtomicCounters), &TBuiltInResource::maxCombinedAtomicCounters},
    {offsetof(OglCompilerLimits, maxVertexOutputComponents), &TBuiltInResource::maxVertexOutputComponents},
    {offsetof(OglCompilerLimits, maxFragmentInputComponents), &TBuiltInResource::maxFragmentInputComponents},
    {offsetof(OglCompilerLimits, maxTessControlInputComponents), &TBuiltInResource::maxTessControlInputComponents},
    {offsetof(OglCompilerLimits, maxTessControlOutputComponents), &TBuiltInResource::maxTessControlOutputComponents},
    {offsetof(OglCompilerLimits, maxTessEvaluationInputComponents),
     &TBuiltInResource::maxTessEvaluationInputComponents},
    {offsetof(OglCompilerLimits, maxTessEvaluationOutputComponents),
     &TBuiltInResource::maxTessEvaluationOutputComponents},
    {offsetof(OglCompilerLimits, maxGeometryInputComponents), &TBuiltInResource::maxGeometryInputComponents},
    {offsetof(OglCompilerLimits, maxGeometryOutputComponents), &TBuiltInResource::maxGeometryOutputComponents},
    {offsetof(OglCompilerLimits, maxGeometryOutputVertices), &TBuiltInResource::maxGeometryOutputVertices},
    {offsetof(OglCompilerLimits, maxCombinedTextureImageUnits), &TBuiltInResource::maxCombinedTextureImageUnits},
    {offsetof(OglCompilerLimits, maxComputeWorkGroupSize[0]), &TBuiltInResource::maxComputeWorkGroupSizeX},
    {offsetof(OglCompilerLimits, maxComputeWorkGroupSize[1]), &TBuiltInResource::maxComputeWorkGroupSizeY},
    {offsetof(OglCompilerLimits, maxComputeWorkGroupSize[2]), &TBuiltInResource::maxComputeWorkGroupSizeZ},
    {offsetof(OglCompilerLimits, maxImageUnits), &TBuiltInResource::maxImageUnits},
    {offsetof(OglCompilerLimits, maxImageSamples), &TBuiltInResource::maxImageSamples},
    {offsetof(OglCompilerLimits, maxVertexImageUniforms), &TBuiltInResource::maxVertexImageUniforms},
    {offsetof(OglCompilerLimits, maxFragmentImageUniforms), &TBuiltInResource::maxFragmentImageUniforms},
    {offsetof(OglCompilerLimits, maxComputeImageUniforms), &TBuiltInResource::maxComputeImageUniforms},
    {offsetof(OglCompilerLimits, maxGeometryImageUniforms), &TBuiltInResource::maxGeometryImageUniforms},
    {offsetof(OglCompilerLimits, maxTessControlImageUniforms), &TBuiltInResource::maxTessControlImageUniforms},
    {offsetof(OglCompilerLimits, maxTessEvaluationImageUniforms), &TBuiltInResource::maxTessEvaluationImageUniforms},
    {offsetof(OglCompilerLimits, maxCombinedImageUniforms), &TBuiltInResource::maxCombinedImageUniforms},
    {offsetof(OglCompilerLimits, maxVertexAtomicCounterBuffers), &TBuiltInResource::maxVertexAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxFragmentAtomicCounterBuffers), &TBuiltInResource::maxFragmentAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxComputeAtomicCounterBuffers), &TBuiltInResource::maxComputeAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxGeometryAtomicCounterBuffers), &TBuiltInResource::maxGeometryAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxTessControlAtomicCounterBuffers),
     &TBuiltInResource::maxTessControlAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxTessEvaluationAtomicCounterBuffers),
     &TBuiltInResource::maxTessEvaluationAtomicCounterBuffers},
    {offsetof(OglCompilerLimits, maxVertexAtomicCounters), &TBuiltInResource::maxVertexAtomicCounters},
    {offsetof(OglCompilerLimits, maxFragmentAtomicCounters), &TBuiltInResource::maxFragmentAtomicCounters},
    {offsetof(OglCompilerLimits, maxComputeAtomicCounters), &TBuiltInResource::maxComputeAtomicCounters},
    {offsetof(OglCompilerLimits, maxGeometryAtomicCounters), &TBuiltInResource::maxGeometryAtomicCounters},
    {offsetof(OglCompilerLimits, maxTessControlAtomicCounters), &TBuiltInResource::maxTessControlAtomicCounters},
    {offsetof(OglCompilerLimits, maxTessEvaluationAtomicCounters), &TBuiltInResource::maxTessEvaluationAtomicCounters},
    {offsetof(OglCompilerLimits, maxVertexUniformComponents), &TBuiltInResource::maxVertexUniformComponents},
    {offsetof(OglCompilerLimits, maxFragmentUniformComponents), &TBuiltInResource::maxFragmentUniformComponents},
    {offsetof(OglCompilerLimits, maxComputeUniformComponents), &TBuiltInResource::maxComputeUniformComponents},
    {offsetof(OglCompilerLimits, maxGeometryUniformComponents), &TBuiltInResource::maxGeometryUniformComponents},
    {offsetof(OglCompilerLimits, maxTessControlUniformComponents), &TBuiltInResource::maxTessControlUniformComponents},
    {offsetof(OglCompilerLimits, maxTessEvaluationUniformComponents),
     &TBuiltInResource::maxTessEvaluationUniformComponents},
    {offsetof(OglCompilerLimits, maxVaryingComponents), &TBuiltInResource::maxVaryingComponents},
    {offsetof(OglCompilerLimits, maxCombinedImageUnitsAndFragmentOutputs),
     &TBuiltInResource::maxCombinedImageUnitsAndFragmentOutputs},
    {offsetof(OglCompilerLimits, maxSamples), &TBuiltInResource::maxSamples},
    {offsetof(OglCompilerLimits, maxPatchVertices), &TBuiltInResource::maxPatchVertices},
    {offsetof(OglCompilerLimits, maxCombinedClipAndCullDistances), &TBuiltInResource::maxCombinedClipAndCullDistances},
    {offsetof(OglCompilerLimits, maxClipDistances), &TBuiltInResource::maxClipDistances},
};

int32_t wordAt(const uint8_t* record, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

}  // namespace

TBuiltInResource resourcesFromLimits(const OglCompilerLimits* record) {
    TBuiltInResource r = *GetDefaultResources();
    // The fixed-function state the driver keeps: eight lights and eight
    // texture units, which size the built-in state arrays.
    r.maxLights = 8;
    r.maxTextureUnits = 8;
    r.maxTextureCoords = 8;
    if (!record) return r;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
    // A zero word is a limit the context left unset: glslang keeps its own.
    // The texel offsets are limits where zero is a value.
    for (const LimitField& f : kFields) {
        const int32_t v = wordAt(bytes, f.offset);
        const bool offsetLimit = f.offset == offsetof(OglCompilerLimits, minProgramTexelOffset) ||
                                 f.offset == offsetof(OglCompilerLimits, maxProgramTexelOffset);
        if (v != 0 || offsetLimit) r.*f.field = v;
    }
    // The older limits glslang checks are derived from the component counts.
    if (r.maxVertexUniformComponents > 0) r.maxVertexUniformVectors = r.maxVertexUniformComponents / 4;
    if (r.maxFragmentUniformComponents > 0) r.maxFragmentUniformVectors = r.maxFragmentUniformComponents / 4;
    if (r.maxVaryingComponents > 0) {
        r.maxVaryingFloats = r.maxVaryingComponents;
        r.maxVaryingVectors = r.maxVaryingComponents / 4;
    }
    if (r.maxVertexOutputComponents > 0) r.maxVertexOutputVectors = r.maxVertexOutputComponents / 4;
    if (r.maxFragmentInputComponents > 0) r.maxFragmentInputVectors = r.maxFragmentInputComponents / 4;
    // GL_MAX_CLIP_PLANES and GL_MAX_CLIP_DISTANCES are one limit (one
    // enumerant): gl_ClipPlane has as many entries as gl_ClipDistance.
    if (r.maxClipDistances > 0) r.maxClipPlanes = r.maxClipDistances;
    return r;
}

}  // namespace glslfe
