// Context capabilities: the workaround code, the driver option word, the
// extension switch and the limits callbacks.
#include "gl/dri/context_caps.h"

#include <algorithm>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/services/apm_appid.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/hw/hw_context.h"

namespace {

struct CodeRow {
    uint32_t key;
    int32_t code;
};

// Chips whose workaround code does not depend on the application.
constexpr CodeRow kChipCodes[] = {
    {31, 3},  {35, 19}, {38, 23}, {40, 4},  {43, 26}, {45, 20}, {46, 18}, {48, 30},
    {49, 6},  {50, 25}, {51, 28}, {52, 24}, {54, 21}, {56, 0},  {57, 0},  {58, 0},
    {59, 27}, {60, 2},  {61, 2},  {62, 1},  {63, 1},  {64, 1},  {65, 22},
};
// Applications the chips 36, 37 and 41 treat apart.
constexpr CodeRow kChip36AppCodes[] = {{67, 8}, {63, 7}, {95, 5}};
// Every other chip: by application.
constexpr CodeRow kAppCodes[] = {
    {73, 24}, {89, 29}, {92, 3},  {96, 22},  {101, 0},  {102, 1},
    {103, 2}, {104, 6}, {105, 4}, {106, 23}, {107, 18}, {108, 30},
};

template <size_t N>
const CodeRow* find(const CodeRow (&rows)[N], uint32_t key) {
    for (const CodeRow& row : rows)
        if (row.key == key) return &row;
    return nullptr;
}

bool isEs(const GLContext* c) { return c->api == kApiGles1 || c->api == kApiGles2; }

// Each step writes the set of the context being made, and only that.
void on(ExtensionSet* s, const char* name) { extSetEnabled(s, name, true); }
void off(ExtensionSet* s, const char* name) { extSetEnabled(s, name, false); }
void onRange(ExtensionSet* s, uint32_t first, uint32_t last) { extSetRange(s, first, last, true); }
void offRange(ExtensionSet* s, uint32_t first, uint32_t last) { extSetRange(s, first, last, false); }

// Every API: the desktop and shared extensions.
void switchCommon(ExtensionSet* s) {
    off(s, "WGL_ARB_extensions_string");
    off(s, "WGL_EXT_extensions_string");
    off(s, "WGL_EXT_swap_control");
    onRange(s, 3, 50);
    off(s, "GL_ARB_pipeline_statistics_query");
    off(s, "GL_ARB_shader_ballot");
    off(s, "GL_EXT_shader_group_vote");
    onRange(s, 52, 55);
    onRange(s, 57, 58);
    onRange(s, 60, 69);
    onRange(s, 70, 77);
    on(s, "GL_EXT_texture_swizzle");
    on(s, "GL_ARB_texture_swizzle");
    onRange(s, 79, 128);
    onRange(s, 130, 135);
    on(s, "GL_EXT_texture_compression_latc");
    on(s, "GL_EXT_texture_array");
    on(s, "GL_EXT_geometry_shader4");
}

void switchEs(ExtensionSet* s, const GLContext* c) {
    on(s, "GL_OES_vertex_half_float");
    on(s, "GL_OES_depth_texture");
    onRange(s, 140, 149);
    onRange(s, 151, 168);
    off(s, "GL_OES_stencil1");
    off(s, "GL_OES_stencil4");
    on(s, "GL_EXT_texture_format_BGRA8888");
    on(s, "GL_EXT_texture_type_2_10_10_10_REV");
    on(s, "GL_EXT_texture_compression_dxt1");
    onRange(s, 173, 177);
    onRange(s, 179, 187);
    offRange(s, 188, 204);
    on(s, "GL_OES_rgb8_rgba8");
    on(s, "GL_OES_fbo_render_mipmap");
    on(s, "GL_EXT_multisampled_render_to_texture");
    on(s, "GL_EXT_discard_framebuffer");
    onRange(s, 216, 225);

    on(s, "GL_OES_sample_shading");
    on(s, "GL_EXT_texture_cube_map_array");
    on(s, "GL_OES_texture_cube_map_array");
    on(s, "GL_OES_shader_image_atomic");
    on(s, "GL_EXT_geometry_point_size");
    on(s, "GL_OES_texture_stencil8");
    offRange(s, 205, 208);
    offRange(s, 212, 212);
    offRange(s, 215, 215);
    for (const char* name :
         {"GL_OES_tessellation_shader", "GL_EXT_tessellation_shader", "GL_OES_tessellation_point_size",
          "GL_EXT_tessellation_point_size", "GL_OES_matrix_palette", "GL_OES_point_size_array",
          "GL_EXT_geometry_shader4", "GL_KHR_blend_equation_advanced", "GL_KHR_blend_equation_advanced_coherent"})
        off(s, name);
    on(s, "GL_KHR_texture_compression_astc_ldr");

    const bool below32 = c->major < 3 || (c->major == 3 && c->minor < 2);
    if (!(below32 && c->workaroundCode == 7)) {
        off(s, "GL_OES_geometry_shader");
        off(s, "GL_OES_texture_cube_map_array");
        on(s, "GL_EXT_tessellation_shader");
        if (c->workaroundCode == 8) {
            off(s, "GL_EXT_geometry_shader");
            if (c->major == 3 && c->minor > 0) {
                on(s, "GL_EXT_geometry_shader");
                on(s, "GL_OES_geometry_shader");
            }
        }
    }
}

// The GL ES 1.x extensions whose commands only the GL ES 1.x set carries.
void switchEs1(ExtensionSet* s) {
    for (const char* name : {"GL_OES_draw_texture", "GL_OES_query_matrix", "GL_OES_point_sprite", "GL_OES_fixed_point"})
        on(s, name);
}

void switchAllApis(ExtensionSet* s, const GLContext* c) {
    off(s, "GL_ARB_fragment_program_shadow");
    off(s, "GL_ARB_shader_bit_encoding");
    offRange(s, 252, 258);
    off(s, "GL_EXT_draw_buffers2");
    onRange(s, 236, 239);
    onRange(s, 241, 244);
    onRange(s, 246, 249);
    onRange(s, 251, 251);
    onRange(s, 259, 261);
    onRange(s, 263, 264);
    onRange(s, 266, 271);
    on(s, "GL_OES_EGL_image");
    offRange(s, 272, 277);
    offRange(s, 279, 283);
    on(s, "GL_EXT_timer_query");
    off(s, "GL_EXT_transform_feedback");
    onRange(s, 286, 294);
    for (const char* name : {"GL_EXT_texture_sRGB_decode", "GL_EXT_texture_sRGB_R8", "GL_NV_vdpau_interop",
                             "GL_NV_texture_env_combine4", "GL_KHR_no_error"})
        on(s, name);
    if (c->workaroundCode == 22) on(s, "GL_NV_primitive_restart");
}

void switchLast(ExtensionSet* s, const GLContext* c) {
    if (isEs(c)) {
        const ExtensionRecord* records = extensionTable();
        for (uint32_t i = 0; i < kExtensionCount; ++i) {
            const char* name = records[i].name;
            if (strstr(name, "GL_ARB") || strstr(name, "GLX_ARB") || strstr(name, "WGL_ARB")) s->enabled[i] = 0;
        }
    }
    // glUniformBufferEXT and glGetUniformBufferSizeEXT do nothing and no
    // shader takes the bindable qualifier: listing the extension would
    // promise buffers bound to uniforms that nothing reads.
    off(s, "GL_EXT_bindable_uniform");
    // The bounds reach the chip, but no state word the driver writes turns
    // the bounds test on: listing the extension would promise fragments
    // discarded that are drawn.
    off(s, "GL_EXT_depth_bounds_test");
    if (c->workaroundCode == 7 || c->workaroundCode == 8) {
        off(s, "GL_EXT_tessellation_shader");
        off(s, "GL_EXT_texture_storage");
        off(s, "GL_EXT_draw_buffers_indexed");
    }
}

// The appended records: on in a desktop context whose device reports the
// version of GL that made the extension's functionality core, and in a GL ES
// 2.0-3.2 context of at least the record's GL ES version; off in every other.
void switchAppended(ExtensionSet* s, const GLContext* c) {
    const GLDevice* device = c->services.device;
    const uint32_t reported = device && !isEs(c) ? device->glMajor * 10u + device->glMinor : 0;
    const uint32_t es = c->api == kApiGles2 ? uint32_t(c->major) * 10u + uint32_t(c->minor) : 0;
    for (uint32_t i = kCoreExtensionFirst; i < kExtensionCount; ++i) {
        const uint32_t desktop = extCoreVersion(i), gles = extEsVersion(i);
        s->enabled[i] = (desktop && reported >= desktop) || (gles && es >= gles) ? 1 : 0;
    }
    // The direct-state-access commands of the selector-based state exist in
    // the compatibility set only.
    if (c->api != kApiCompat) off(s, "GL_EXT_direct_state_access");
}

// The sample-count limits; the depth-texture one only when asked.
void setSampleLimits(GLLimits* l, uint32_t samples, bool depthToo) {
    l->maxSamples = samples;
    l->maxFramebufferSamples = samples;
    l->maxColorTextureSamples = samples;
    l->maxIntegerSamples = samples;
    if (depthToo) l->maxDepthTextureSamples = samples;
}

}  // namespace

int32_t workaroundCodeFor(uint32_t chipCode, uint32_t appId) {
    if (const CodeRow* row = find(kChipCodes, chipCode)) return row->code;
    if (chipCode == 36 || chipCode == 37 || chipCode == 41)
        if (const CodeRow* row = find(kChip36AppCodes, appId)) return row->code;
    const CodeRow* row = find(kAppCodes, appId);
    return row ? row->code : kWorkaroundNone;
}

void hwctxAppSettings(GLContext* context, HwContext* hw) {
    const CIL2_HWM_INFO_V7Q* info = hw->part.server.pHWMInfo;
    context->workaroundCode = workaroundCodeFor(info ? info->chipId : 0, svcGetAppId());
    context->driverOptions = hw->part.chipCaps ? hw->part.chipCaps->featureWord : 0;
}

void hwctxSwitchExtensions(GLContext* context) {
    ExtensionSet* s = &context->extensions;
    *s = ExtensionSet{};
    switchCommon(s);
    if (isEs(context)) switchEs(s, context);
    if (context->api == kApiGles1) switchEs1(s);
    // The implementation's colour-read format and type: GL ES 2.0 made the
    // two queries core, the other sets answer them (desktop through
    // GL_ARB_ES2_compatibility).
    if (context->api != kApiGles2) on(s, "GL_OES_read_format");
    switchAllApis(s, context);
    switchLast(s, context);
    switchAppended(s, context);
}

bool hwctxSwitchAndBuildExtensions(GLContext* context) {
    hwctxSwitchExtensions(context);
    return extBuildString(context);
}

void devFillLimits(GLDevice*, GLContext* context, GLLimits* l) {
    const bool es = isEs(context);
    const int32_t api = context->api;
    l->maxViewportWidth = l->maxViewportHeight = 16384;
    l->maxTextureSize = es && svcGetAppId() == 67 ? 8192 : 16384;
    // Colour rectangles of glDrawPixels and glCopyPixels are drawn by the
    // chip as a textured quad (the software path takes what the quad
    // declines).
    l->metaDrawPixels = l->metaCopyPixels = es ? 0 : 1;
    l->maxCubeMapTextureSize = 16384;
    // A renderbuffer may be as large as a texture.
    l->maxRenderbufferWidth = l->maxRenderbufferHeight = l->maxTextureSize;
    l->maxTextureLodBias = 14;
    l->maxTextureMaxAnisotropy = 16;
    l->maxTextureUnits = 8;
    l->maxTextureCoords = 8;
    const uint32_t components = api == kApiGles2 ? 64 : 128;
    l->maxVertexOutputComponents = components;
    l->maxTessControlInputComponents = components;
    l->maxTessControlOutputComponents = components;
    l->maxTessEvaluationInputComponents = components;
    l->maxTessEvaluationOutputComponents = components;
    l->maxTransformFeedbackInterleavedComponents = components;
    // GL 3.0 and 3.1 promise 64 varying components (GLSL 1.30's
    // gl_MaxVaryingComponents); 3.2 lowered the floor to 60 for the clip
    // distances. A desktop context answers every earlier version too, and
    // the outputs above hold far more.
    if (!es) l->maxVaryingComponents = std::max(l->maxVaryingComponents, 64u);
    l->maxUniformBlockSize = 32768;
    if (es) {
        l->maxCombinedVertexUniformComponents = 212992;
        l->maxCombinedFragmentUniformComponents = 212992;
        l->maxCombinedComputeUniformComponents = 212992;
    }
    // A stage's combined components are at least its uniform blocks' and
    // its default block's together (the count GL guarantees and
    // applications size their uniforms by).
    const uint32_t perBlock = l->maxUniformBlockSize / 4;
    auto atLeast = [](uint32_t* combined, uint32_t blocks, uint32_t perBlock, uint32_t components) {
        *combined = std::max(*combined, blocks * perBlock + components);
    };
    atLeast(&l->maxCombinedVertexUniformComponents, l->maxVertexUniformBlocks, perBlock, l->maxVertexUniformComponents);
    atLeast(&l->maxCombinedTessControlUniformComponents, l->maxTessControlUniformBlocks, perBlock,
            l->maxTessControlUniformComponents);
    atLeast(&l->maxCombinedTessEvaluationUniformComponents, l->maxTessEvaluationUniformBlocks, perBlock,
            l->maxTessEvaluationUniformComponents);
    atLeast(&l->maxCombinedFragmentUniformComponents, l->maxFragmentUniformBlocks, perBlock,
            l->maxFragmentUniformComponents);
    atLeast(&l->maxCombinedComputeUniformComponents, l->maxComputeUniformBlocks, perBlock, l->limit60);
    l->maxCombinedGeometryUniformComponents = 115712;
    l->uniformBufferOffsetAlignment = 256;
    l->maxImageUnits = 16;
    l->maxImageSamples = 16;
    const uint32_t stageImages = es ? 0 : 8;
    l->maxVertexImageUniforms = stageImages;
    l->maxTessControlImageUniforms = stageImages;
    l->maxTessEvaluationImageUniforms = stageImages;
    l->maxGeometryImageUniforms = stageImages;
    l->maxFragmentImageUniforms = stageImages;
    l->maxComputeImageUniforms = es ? 4 : 8;
    l->maxCombinedImageUniforms = es ? 4 : 8;
    l->maxVertexAtomicCounterBuffers = 4;
    l->maxTessControlAtomicCounterBuffers = 4;
    l->maxTessEvaluationAtomicCounterBuffers = 4;
    l->maxGeometryAtomicCounterBuffers = 4;
    l->maxFragmentAtomicCounterBuffers = 8;
    l->maxComputeAtomicCounterBuffers = 8;
    l->maxCombinedAtomicCounterBuffers = 8;
    l->maxVertexAtomicCounters = 4;
    l->maxTessControlAtomicCounters = 4;
    l->maxTessEvaluationAtomicCounters = 4;
    l->maxGeometryAtomicCounters = 4;
    l->maxFragmentAtomicCounters = 8;
    l->maxCombinedAtomicCounters = 8;
    l->maxAtomicCounterBufferSize = 32;
    l->maxGeometryShaderStorageBlocks = 2;
    l->maxVertexStreams = 4;
    l->pointSizeMax = es ? 64.0f : 524287.0f;
    l->lineWidthMax = 128.0f;
    setSampleLimits(l, 4, true);
    l->maxSampleMaskWords = 1;
    // The setup stage takes a primitive's layer and viewport index from its
    // provoking vertex, the one glProvokingVertex names; GL ES has no such
    // command and keeps the last vertex.
    l->layerProvokingVertex = es ? GL_LAST_VERTEX_CONVENTION : GL_PROVOKING_VERTEX;
    l->viewportIndexProvokingVertex = l->layerProvokingVertex;
    l->viewportSubpixelBits = 0;
    l->minMapBufferAlignment = 64;
    l->fragmentInterpolationOffsetBits = 4;
    l->minFragmentInterpolationOffset = -0.5f;
    l->maxFragmentInterpolationOffset = 0.5f;
    l->maxDrawBuffers = api == kApiGles1 ? 1 : 8;
    l->numProgramBinaryFormats = 1;
    if (api == kApiCompat) {
        l->maxNameStackDepth = 128;
        l->maxAttribStackDepth = 16;
        l->maxClientAttribStackDepth = 16;
        l->maxTextureStackDepth = 16;
        l->maxColorMatrixStackDepth = 16;
        l->maxProgramMatrixStackDepth = 16;
    }
}

void devSampleCaps(GLDevice*, GLContext* context, GLLimits* l) {
    const HwContext* hw = hwctxOf(context);
    const int32_t code = context->workaroundCode;
    if (code == 29 || (hw && hw->sampleSwitch)) setSampleLimits(l, 16, false);
    if (code == 0 || code == 1 || code == 22) setSampleLimits(l, 8, true);
    // No image can have more samples than a multisample texture can.
    l->maxImageSamples = std::min(l->maxImageSamples, l->maxColorTextureSamples);
}
