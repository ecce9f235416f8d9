#include "platform/glslfrontend/glsl_resources.h"

#include <glslang/Public/ResourceLimits.h>

#include <cstring>

namespace glslfe {

namespace {

// Byte offsets of the limits record that glslang has a field for.
struct LimitField {
    uint32_t offset;
    int TBuiltInResource::*field;
};
constexpr LimitField kFields[] = {
    {4, &TBuiltInResource::maxVertexAttribs},
    {8, &TBuiltInResource::maxDrawBuffers},
    {16, &TBuiltInResource::minProgramTexelOffset},
    {20, &TBuiltInResource::maxProgramTexelOffset},
    {24, &TBuiltInResource::maxGeometryTotalOutputComponents},
    {28, &TBuiltInResource::maxTransformFeedbackInterleavedComponents},
    {68, &TBuiltInResource::maxVertexTextureImageUnits},
    {72, &TBuiltInResource::maxTextureImageUnits},
    {76, &TBuiltInResource::maxComputeTextureImageUnits},
    {80, &TBuiltInResource::maxGeometryTextureImageUnits},
    {84, &TBuiltInResource::maxTessControlTextureImageUnits},
    {88, &TBuiltInResource::maxTessEvaluationTextureImageUnits},
    {92, &TBuiltInResource::maxCombinedAtomicCounterBuffers},
    {96, &TBuiltInResource::maxAtomicCounterBindings},
    {100, &TBuiltInResource::maxCombinedAtomicCounters},
    {112, &TBuiltInResource::maxVertexOutputComponents},
    {116, &TBuiltInResource::maxFragmentInputComponents},
    {120, &TBuiltInResource::maxTessControlInputComponents},
    {124, &TBuiltInResource::maxTessControlOutputComponents},
    {128, &TBuiltInResource::maxTessEvaluationInputComponents},
    {132, &TBuiltInResource::maxTessEvaluationOutputComponents},
    {136, &TBuiltInResource::maxGeometryInputComponents},
    {140, &TBuiltInResource::maxGeometryOutputComponents},
    {144, &TBuiltInResource::maxGeometryOutputVertices},
    {152, &TBuiltInResource::maxCombinedTextureImageUnits},
    {156, &TBuiltInResource::maxComputeWorkGroupSizeX},
    {160, &TBuiltInResource::maxComputeWorkGroupSizeY},
    {164, &TBuiltInResource::maxComputeWorkGroupSizeZ},
    {180, &TBuiltInResource::maxImageUnits},
    {184, &TBuiltInResource::maxImageSamples},
    {188, &TBuiltInResource::maxVertexImageUniforms},
    {192, &TBuiltInResource::maxFragmentImageUniforms},
    {196, &TBuiltInResource::maxComputeImageUniforms},
    {200, &TBuiltInResource::maxGeometryImageUniforms},
    {204, &TBuiltInResource::maxTessControlImageUniforms},
    {208, &TBuiltInResource::maxTessEvaluationImageUniforms},
    {212, &TBuiltInResource::maxCombinedImageUniforms},
    {216, &TBuiltInResource::maxVertexAtomicCounterBuffers},
    {220, &TBuiltInResource::maxFragmentAtomicCounterBuffers},
    {224, &TBuiltInResource::maxComputeAtomicCounterBuffers},
    {228, &TBuiltInResource::maxGeometryAtomicCounterBuffers},
    {232, &TBuiltInResource::maxTessControlAtomicCounterBuffers},
    {236, &TBuiltInResource::maxTessEvaluationAtomicCounterBuffers},
    {240, &TBuiltInResource::maxVertexAtomicCounters},
    {244, &TBuiltInResource::maxFragmentAtomicCounters},
    {248, &TBuiltInResource::maxComputeAtomicCounters},
    {252, &TBuiltInResource::maxGeometryAtomicCounters},
    {256, &TBuiltInResource::maxTessControlAtomicCounters},
    {260, &TBuiltInResource::maxTessEvaluationAtomicCounters},
    {264, &TBuiltInResource::maxVertexUniformComponents},
    {268, &TBuiltInResource::maxFragmentUniformComponents},
    {272, &TBuiltInResource::maxComputeUniformComponents},
    {276, &TBuiltInResource::maxGeometryUniformComponents},
    {280, &TBuiltInResource::maxTessControlUniformComponents},
    {284, &TBuiltInResource::maxTessEvaluationUniformComponents},
    {288, &TBuiltInResource::maxVaryingComponents},
    {292, &TBuiltInResource::maxCombinedImageUnitsAndFragmentOutputs},
    {296, &TBuiltInResource::maxSamples},
    {300, &TBuiltInResource::maxPatchVertices},
    {304, &TBuiltInResource::maxCombinedClipAndCullDistances},
    {308, &TBuiltInResource::maxClipDistances},
};

int32_t wordAt(const uint8_t* record, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

}  // namespace

TBuiltInResource resourcesFromLimits(const void* record) {
    TBuiltInResource r = *GetDefaultResources();
    if (!record) return r;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    // A zero word is a limit the context left unset: glslang keeps its own.
    for (const LimitField& f : kFields) {
        const int32_t v = wordAt(bytes, f.offset);
        if (v != 0 || f.offset == 16 || f.offset == 20) r.*f.field = v;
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
    return r;
}

}  // namespace glslfe
