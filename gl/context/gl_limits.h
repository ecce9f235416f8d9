// Implementation limits of a GL context: the numbers glGet answers for the
// GL_MAX_... queries and that argument checks compare against. Context
// creation fills the defaults (with the GL ES 1 replacements for GL ES 1
// contexts); the device's limits callback then adjusts them to the chip.
#pragma once

#include <cstddef>
#include <cstdint>

// X(type, name, default, GL ES 1 default or DESKTOP_ONLY). Fields whose
// name is a GL query answer that query; the numbered ones serve the
// driver's own stacks, tables and allocation sizes. The first two fields
// (the GL_EXTENSIONS string and the number of enabled extensions) are
// written by the extension-string build and are not in the list.
#define GL_LIMIT_FIELDS(X)                                                       \
    X(uint32_t, limit3, 32, DESKTOP_ONLY)                                        \
    X(uint32_t, limit4, 8, DESKTOP_ONLY)                                         \
    X(uint32_t, limit5, 8, 6)                                                    \
    X(uint32_t, maxCullDistances, 8, DESKTOP_ONLY)                               \
    X(uint32_t, maxCombinedClipAndCullDistances, 8, DESKTOP_ONLY)                \
    X(float, viewportBoundsMax, 32767, DESKTOP_ONLY)                             \
    X(float, viewportBoundsMin, -32768, DESKTOP_ONLY)                            \
    X(uint32_t, maxViewportWidth, 1024, 2048)                                    \
    X(uint32_t, maxViewportHeight, 1024, 2048)                                   \
    X(uint32_t, maxViewports, 16, DESKTOP_ONLY)                                  \
    X(uint32_t, maxTextureLodBias, 2, 12)                                        \
    X(uint32_t, maxTextureMaxAnisotropy, 2, 16)                                  \
    X(uint32_t, maxTextureUnits, 2, 8)                                           \
    X(uint32_t, maxTextureCoords, 2, DESKTOP_ONLY)                               \
    X(uint32_t, maxTextureSize, 16384, 2048)                                     \
    X(uint32_t, maxCubeMapTextureSize, 16384, DESKTOP_ONLY)                      \
    X(uint32_t, max3DTextureSize, 2048, DESKTOP_ONLY)                            \
    X(uint32_t, maxRectangleTextureSize, 16384, DESKTOP_ONLY)                    \
    X(uint32_t, maxArrayTextureLayers, 2048, DESKTOP_ONLY)                       \
    X(uint32_t, maxTextureBufferSize, 134217728, DESKTOP_ONLY)                   \
    X(uint32_t, textureBufferOffsetAlignment, 256, DESKTOP_ONLY)                 \
    X(uint32_t, maxVertexTextureImageUnits, 16, DESKTOP_ONLY)                    \
    X(uint32_t, maxGeometryTextureImageUnits, 16, DESKTOP_ONLY)                  \
    X(uint32_t, maxTextureImageUnits, 16, DESKTOP_ONLY)                          \
    X(uint32_t, maxComputeTextureImageUnits, 16, DESKTOP_ONLY)                   \
    X(uint32_t, maxTessControlTextureImageUnits, 16, DESKTOP_ONLY)               \
    X(uint32_t, maxTessEvaluationTextureImageUnits, 16, DESKTOP_ONLY)            \
    X(uint32_t, maxCombinedTextureImageUnits, 80, DESKTOP_ONLY)                  \
    X(int32_t, minProgramTexelOffset, -8, DESKTOP_ONLY)                          \
    X(int32_t, maxProgramTexelOffset, 7, DESKTOP_ONLY)                           \
    X(int32_t, minProgramTextureGatherOffset, -8, DESKTOP_ONLY)                  \
    X(int32_t, maxProgramTextureGatherOffset, 7, DESKTOP_ONLY)                   \
    X(uint32_t, maxTextureLevels, 15, 13)                                        \
    X(uint32_t, maxCubeMapTextureLevels, 15, DESKTOP_ONLY)                       \
    X(uint32_t, max3DTextureLevels, 12, DESKTOP_ONLY)                            \
    X(uint32_t, limit38, 15, DESKTOP_ONLY)                                       \
    X(uint32_t, maxVertexOutputComponents, 64, DESKTOP_ONLY)                     \
    X(uint32_t, maxFragmentInputComponents, 128, DESKTOP_ONLY)                   \
    X(uint32_t, maxGeometryInputComponents, 64, DESKTOP_ONLY)                    \
    X(uint32_t, maxGeometryOutputComponents, 128, DESKTOP_ONLY)                  \
    X(uint32_t, limit43, 124, DESKTOP_ONLY)                                      \
    X(uint32_t, maxVaryingComponents, 60, DESKTOP_ONLY)                          \
    X(uint32_t, maxGeometryUniformComponents, 1024, DESKTOP_ONLY)                \
    X(uint32_t, maxGeometryOutputVertices, 256, DESKTOP_ONLY)                    \
    X(uint32_t, maxGeometryTotalOutputComponents, 1024, DESKTOP_ONLY)            \
    X(uint32_t, maxGeometryShaderInvocations, 32, DESKTOP_ONLY)                  \
    X(uint32_t, maxTessControlInputComponents, 64, DESKTOP_ONLY)                 \
    X(uint32_t, maxTessControlOutputComponents, 64, DESKTOP_ONLY)                \
    X(uint32_t, maxTessControlTotalOutputComponents, 4096, DESKTOP_ONLY)         \
    X(uint32_t, maxTessEvaluationInputComponents, 64, DESKTOP_ONLY)              \
    X(uint32_t, maxTessEvaluationOutputComponents, 64, DESKTOP_ONLY)             \
    X(uint32_t, maxTessEvaluationUniformBlocks, 14, DESKTOP_ONLY)                \
    X(uint32_t, maxTessPatchComponents, 120, DESKTOP_ONLY)                       \
    X(uint32_t, maxVertexUniformComponents, 1024, DESKTOP_ONLY)                  \
    X(uint32_t, maxFragmentUniformComponents, 1024, DESKTOP_ONLY)                \
    X(uint32_t, maxTessControlUniformComponents, 1024, DESKTOP_ONLY)             \
    X(uint32_t, maxTessEvaluationUniformComponents, 1024, DESKTOP_ONLY)          \
    X(uint32_t, limit60, 1024, DESKTOP_ONLY)                                     \
    X(uint32_t, maxVertexAttribs, 16, DESKTOP_ONLY)                              \
    X(uint32_t, maxVertexAttribRelativeOffset, 2047, DESKTOP_ONLY)               \
    X(uint32_t, maxVertexAttribBindings, 16, DESKTOP_ONLY)                       \
    X(uint32_t, maxVertexAttribStride, 2048, DESKTOP_ONLY)                       \
    X(uint32_t, maxUniformLocations, 1024, DESKTOP_ONLY)                         \
    X(uint32_t, limit66, 256, DESKTOP_ONLY)                                      \
    X(uint32_t, limit67, 256, DESKTOP_ONLY)                                      \
    X(uint32_t, numShaderBinaryFormats, 0, DESKTOP_ONLY)                         \
    X(uint32_t, numProgramBinaryFormats, 0, DESKTOP_ONLY)                        \
    X(uint32_t, maxPatchVertices, 32, DESKTOP_ONLY)                              \
    X(uint32_t, limit71, 64, DESKTOP_ONLY)                                       \
    X(uint32_t, maxSubroutines, 256, DESKTOP_ONLY)                               \
    X(uint32_t, maxSubroutineUniformLocations, 1024, DESKTOP_ONLY)               \
    X(uint32_t, limit74, 8, DESKTOP_ONLY)                                        \
    X(uint32_t, limit75, 8, DESKTOP_ONLY)                                        \
    X(uint32_t, limit76, 8, DESKTOP_ONLY)                                        \
    X(uint32_t, limit77, 16384, DESKTOP_ONLY)                                    \
    X(uint32_t, maxVertexUniformBlocks, 14, DESKTOP_ONLY)                        \
    X(uint32_t, maxTessControlUniformBlocks, 14, DESKTOP_ONLY)                   \
    X(uint32_t, limit80, 14, DESKTOP_ONLY)                                       \
    X(uint32_t, maxGeometryUniformBlocks, 14, DESKTOP_ONLY)                      \
    X(uint32_t, maxFragmentUniformBlocks, 14, DESKTOP_ONLY)                      \
    X(uint32_t, maxComputeUniformBlocks, 14, DESKTOP_ONLY)                       \
    X(uint32_t, maxCombinedUniformBlocks, 70, DESKTOP_ONLY)                      \
    X(uint32_t, maxUniformBufferBindings, 84, DESKTOP_ONLY)                      \
    X(uint32_t, maxUniformBlockSize, 16384, DESKTOP_ONLY)                        \
    X(uint32_t, maxCombinedVertexUniformComponents, 58368, DESKTOP_ONLY)         \
    X(uint32_t, maxCombinedTessControlUniformComponents, 58368, DESKTOP_ONLY)    \
    X(uint32_t, maxCombinedTessEvaluationUniformComponents, 58368, DESKTOP_ONLY) \
    X(uint32_t, maxCombinedGeometryUniformComponents, 58368, DESKTOP_ONLY)       \
    X(uint32_t, maxCombinedFragmentUniformComponents, 58368, DESKTOP_ONLY)       \
    X(uint32_t, maxCombinedComputeUniformComponents, 58368, DESKTOP_ONLY)        \
    X(uint32_t, uniformBufferOffsetAlignment, 1, DESKTOP_ONLY)                   \
    X(uint32_t, maxImageUnits, 8, DESKTOP_ONLY)                                  \
    X(uint32_t, maxImageSamples, 4, DESKTOP_ONLY)                                \
    X(uint32_t, maxVertexImageUniforms, 0, DESKTOP_ONLY)                         \
    X(uint32_t, maxTessControlImageUniforms, 0, DESKTOP_ONLY)                    \
    X(uint32_t, maxTessEvaluationImageUniforms, 0, DESKTOP_ONLY)                 \
    X(uint32_t, maxGeometryImageUniforms, 0, DESKTOP_ONLY)                       \
    X(uint32_t, maxFragmentImageUniforms, 8, DESKTOP_ONLY)                       \
    X(uint32_t, maxComputeImageUniforms, 8, DESKTOP_ONLY)                        \
    X(uint32_t, maxCombinedImageUniforms, 8, DESKTOP_ONLY)                       \
    X(uint32_t, maxVertexAtomicCounterBuffers, 0, DESKTOP_ONLY)                  \
    X(uint32_t, maxTessControlAtomicCounterBuffers, 0, DESKTOP_ONLY)             \
    X(uint32_t, maxTessEvaluationAtomicCounterBuffers, 0, DESKTOP_ONLY)          \
    X(uint32_t, maxGeometryAtomicCounterBuffers, 0, DESKTOP_ONLY)                \
    X(uint32_t, maxFragmentAtomicCounterBuffers, 1, DESKTOP_ONLY)                \
    X(uint32_t, maxComputeAtomicCounterBuffers, 8, DESKTOP_ONLY)                 \
    X(uint32_t, maxCombinedAtomicCounterBuffers, 1, DESKTOP_ONLY)                \
    X(uint32_t, maxAtomicCounterBufferBindings, 8, DESKTOP_ONLY)                 \
    X(uint32_t, maxVertexAtomicCounters, 0, DESKTOP_ONLY)                        \
    X(uint32_t, maxTessControlAtomicCounters, 0, DESKTOP_ONLY)                   \
    X(uint32_t, maxTessEvaluationAtomicCounters, 0, DESKTOP_ONLY)                \
    X(uint32_t, maxGeometryAtomicCounters, 0, DESKTOP_ONLY)                      \
    X(uint32_t, maxFragmentAtomicCounters, 8, DESKTOP_ONLY)                      \
    X(uint32_t, limit116, 8, DESKTOP_ONLY)                                       \
    X(uint32_t, maxCombinedAtomicCounters, 8, DESKTOP_ONLY)                      \
    X(uint32_t, maxAtomicCounterBufferSize, 32, DESKTOP_ONLY)                    \
    X(uint32_t, shaderStorageBufferOffsetAlignment, 64, DESKTOP_ONLY)            \
    X(uint32_t, maxShaderStorageBufferBindings, 8, DESKTOP_ONLY)                 \
    X(uint32_t, maxShaderStorageBlockSize, 134217728, DESKTOP_ONLY)              \
    X(uint32_t, maxVertexShaderStorageBlocks, 8, DESKTOP_ONLY)                   \
    X(uint32_t, maxTessControlShaderStorageBlocks, 2, DESKTOP_ONLY)              \
    X(uint32_t, maxTessEvaluationShaderStorageBlocks, 2, DESKTOP_ONLY)           \
    X(uint32_t, maxGeometryShaderStorageBlocks, 0, DESKTOP_ONLY)                 \
    X(uint32_t, maxFragmentShaderStorageBlocks, 8, DESKTOP_ONLY)                 \
    X(uint32_t, maxComputeShaderStorageBlocks, 8, DESKTOP_ONLY)                  \
    X(uint32_t, maxCombinedShaderStorageBlocks, 8, DESKTOP_ONLY)                 \
    X(uint32_t, maxCombinedShaderOutputResources, 8, DESKTOP_ONLY)               \
    X(uint32_t, limit130, 3, DESKTOP_ONLY)                                       \
    X(uint32_t, maxComputeWorkGroupCountX, 65535, DESKTOP_ONLY)                  \
    X(uint32_t, maxComputeWorkGroupCountY, 65535, DESKTOP_ONLY)                  \
    X(uint32_t, maxComputeWorkGroupCountZ, 65535, DESKTOP_ONLY)                  \
    X(uint32_t, limit134, 1024, DESKTOP_ONLY)                                    \
    X(uint32_t, limit135, 1024, DESKTOP_ONLY)                                    \
    X(uint32_t, limit136, 64, DESKTOP_ONLY)                                      \
    X(uint32_t, maxComputeWorkGroupInvocations, 1024, DESKTOP_ONLY)              \
    X(uint32_t, maxComputeSharedMemorySize, 32768, DESKTOP_ONLY)                 \
    X(uint32_t, limit139, 4, DESKTOP_ONLY)                                       \
    X(uint32_t, maxListNesting, 64, DESKTOP_ONLY)                                \
    X(uint32_t, limit141, 30, DESKTOP_ONLY)                                      \
    X(uint32_t, maxAttribStackDepth, 16, 0)                                      \
    X(uint32_t, maxClientAttribStackDepth, 16, 0)                                \
    X(uint32_t, maxNameStackDepth, 64, 0)                                        \
    X(uint32_t, maxModelviewStackDepth, 32, 16)                                  \
    X(uint32_t, maxProjectionStackDepth, 16, 16)                                 \
    X(uint32_t, maxTextureStackDepth, 2, 16)                                     \
    X(uint32_t, maxProgramMatrixStackDepth, 1, 16)                               \
    X(uint32_t, maxColorMatrixStackDepth, 2, 16)                                 \
    X(uint32_t, maxElementsVertices, 32, DESKTOP_ONLY)                           \
    X(uint32_t, maxElementsIndices, 65535, DESKTOP_ONLY)                         \
    X(uint32_t, limit152, 32, DESKTOP_ONLY)                                      \
    X(uint32_t, maxConvolution1DWidth, 3, DESKTOP_ONLY)                          \
    X(uint32_t, maxConvolution2DWidth, 3, DESKTOP_ONLY)                          \
    X(uint32_t, maxConvolution2DHeight, 3, DESKTOP_ONLY)                         \
    X(uint32_t, maxSeparable2DWidth, 65535, DESKTOP_ONLY)                        \
    X(uint32_t, maxSeparable2DHeight, 65535, DESKTOP_ONLY)                       \
    X(uint32_t, maxVertexStreams, 4, DESKTOP_ONLY)                               \
    X(uint32_t, limit159, 4096, DESKTOP_ONLY)                                    \
    X(uint32_t, limit160, 2048, 256)                                             \
    X(float, pointSizeMin, 1, 0.5)                                               \
    X(float, pointSizeMax, 1, 100)                                               \
    X(float, pointSizeGranularity, 0.125, DESKTOP_ONLY)                          \
    X(float, lineWidthMin, 1, 0.1)                                               \
    X(float, lineWidthMax, 1, 100)                                               \
    X(float, lineWidthGranularity, 0.125, DESKTOP_ONLY)                          \
    X(uint32_t, maxProgramNativeInstructionsVertex, 4096, DESKTOP_ONLY)          \
    X(uint32_t, maxProgramNativeInstructionsFragment, 4096, DESKTOP_ONLY)        \
    X(uint32_t, maxProgramTemporariesVertex, 12, DESKTOP_ONLY)                   \
    X(uint32_t, maxProgramTemporariesFragment, 16, DESKTOP_ONLY)                 \
    X(uint32_t, maxProgramEnvParametersVertex, 96, DESKTOP_ONLY)                 \
    X(uint32_t, maxProgramEnvParametersFragment, 24, DESKTOP_ONLY)               \
    X(uint32_t, maxProgramAttribs, 16, DESKTOP_ONLY)                             \
    X(uint32_t, limit174, 10, DESKTOP_ONLY)                                      \
    X(uint32_t, maxProgramAddressRegistersVertex, 1, DESKTOP_ONLY)               \
    X(uint32_t, maxProgramAddressRegistersFragment, 1, DESKTOP_ONLY)             \
    X(uint32_t, maxProgramLocalParametersVertex, 96, DESKTOP_ONLY)               \
    X(uint32_t, maxProgramLocalParametersFragment, 24, DESKTOP_ONLY)             \
    X(uint32_t, maxProgramParametersVertex, 96, DESKTOP_ONLY)                    \
    X(uint32_t, maxProgramParametersFragment, 24, DESKTOP_ONLY)                  \
    X(uint32_t, maxProgramAluInstructions, 72, DESKTOP_ONLY)                     \
    X(uint32_t, maxProgramTexInstructions, 24, DESKTOP_ONLY)                     \
    X(uint32_t, maxProgramTexIndirections, 4, DESKTOP_ONLY)                      \
    X(uint32_t, maxFramebufferWidth, 16384, DESKTOP_ONLY)                        \
    X(uint32_t, maxFramebufferHeight, 16384, DESKTOP_ONLY)                       \
    X(uint32_t, maxFramebufferLayers, 2048, DESKTOP_ONLY)                        \
    X(uint32_t, maxFramebufferSamples, 4, DESKTOP_ONLY)                          \
    X(uint32_t, maxDrawBuffers, 8, 1)                                            \
    X(uint32_t, maxDualSourceDrawBuffers, 1, DESKTOP_ONLY)                       \
    X(uint32_t, maxRenderbufferWidth, 1024, 2048)                                \
    X(uint32_t, maxRenderbufferHeight, 1024, 2048)                               \
    X(uint32_t, maxSamples, 1, 16)                                               \
    X(uint32_t, maxTransformFeedbackInterleavedComponents, 64, DESKTOP_ONLY)     \
    X(uint32_t, maxTransformFeedbackSeparateComponents, 16, DESKTOP_ONLY)        \
    X(uint32_t, maxTransformFeedbackSeparateAttribs, 4, DESKTOP_ONLY)            \
    X(uint32_t, maxTransformFeedbackBuffers, 4, DESKTOP_ONLY)                    \
    X(uint64_t, limit197, 0, DESKTOP_ONLY)                                       \
    X(uint8_t, limit198, 0, DESKTOP_ONLY)                                        \
    X(uint32_t, quadsFollowProvokingVertexConvention, 1, DESKTOP_ONLY)           \
    X(uint32_t, limit200, 0, DESKTOP_ONLY)                                       \
    X(uint32_t, maxSampleMaskWords, 1, DESKTOP_ONLY)                             \
    X(uint32_t, maxColorTextureSamples, 1, DESKTOP_ONLY)                         \
    X(uint32_t, maxDepthTextureSamples, 1, DESKTOP_ONLY)                         \
    X(uint32_t, maxIntegerSamples, 1, DESKTOP_ONLY)                              \
    X(uint32_t, layerProvokingVertex, 36430, DESKTOP_ONLY)                       \
    X(uint32_t, viewportIndexProvokingVertex, 36430, DESKTOP_ONLY)               \
    X(uint32_t, viewportSubpixelBits, 0, DESKTOP_ONLY)                           \
    X(uint32_t, minMapBufferAlignment, 1, DESKTOP_ONLY)                          \
    X(uint32_t, maxTessGenLevel, 64, DESKTOP_ONLY)                               \
    X(uint32_t, maxDebugMessageLength, 256, DESKTOP_ONLY)                        \
    X(uint32_t, maxDebugLoggedMessages, 256, DESKTOP_ONLY)                       \
    X(uint32_t, maxDebugGroupStackDepth, 64, DESKTOP_ONLY)                       \
    X(uint32_t, maxLabelLength, 256, DESKTOP_ONLY)                               \
    X(uint64_t, maxElementIndex, 0xFFFFFFFFull, DESKTOP_ONLY)                    \
    X(uint32_t, fragmentInterpolationOffsetBits, 4, DESKTOP_ONLY)                \
    X(float, minFragmentInterpolationOffset, -0.5, DESKTOP_ONLY)                 \
    X(float, maxFragmentInterpolationOffset, 0.5, DESKTOP_ONLY)                  \
    X(uint8_t, limit218, 0, DESKTOP_ONLY)                                        \
    X(uint32_t, limit219, 0, 9)                                                  \
    X(uint32_t, limit220, 0, 3)                                                  \
    X(uint8_t, metaDrawPixels, 0, DESKTOP_ONLY)                                  \
    X(uint8_t, metaCopyPixels, 0, DESKTOP_ONLY)

struct GLLimits {
    const char* extensions;  // the GL_EXTENSIONS string
    int32_t extensionCount;  // enabled extensions
#define GL_LIMIT_MEMBER(type, name, value, es1) type name;
    GL_LIMIT_FIELDS(GL_LIMIT_MEMBER)
#undef GL_LIMIT_MEMBER
};

// API codes of a GL context.
enum : int32_t {
    kApiCore = 0,
    kApiCompat = 1,
    kApiGles1 = 2,
    kApiGles2 = 3,
};

// One row of the defaults table, for code that walks the limits (tests,
// dumps): where the field is, its type, its defaults.
enum class LimitType : uint8_t { U8, I32, U32, U64, F32 };
struct LimitRow {
    const char* name;
    size_t offset;
    LimitType type;
    double value;
    bool hasEs1Value;
    double es1Value;
};
