// What the records of the extension table add to the shading language: for
// each extension with shader forms, the language it belongs to, the first
// GLSL version whose shaders may enable it, the version whose core holds
// its built-ins (where one does), and the stages its built-ins reach. The
// GLSL compiler defines the extension's name and takes its #extension
// directive only where the driver's table holds the record, so that a
// shader sees what glGetString(GL_EXTENSIONS) lists; the columns here are
// the language's rules, the same for every compiler.
#pragma once

#include <cstdint>

// Stage bits, by the GLSL library's stage codes (0 vertex, 1 geometry,
// 2 fragment, 3 compute, 4 tessellation control, 5 tessellation evaluation).
constexpr uint8_t kGlslStageVertex = 1u << 0, kGlslStageGeometry = 1u << 1, kGlslStageFragment = 1u << 2,
                  kGlslStageCompute = 1u << 3, kGlslStageTessControl = 1u << 4, kGlslStageTessEvaluation = 1u << 5,
                  kGlslAllStages = 0x3F;

struct GlslExtensionForm {
    const char* name;
    bool es;           // an extension of GLSL ES (desktop GLSL otherwise)
    uint16_t since;    // the first version whose shaders may enable it
    uint16_t builtIn;  // its built-ins need at least this version (0: none)
    uint16_t core;     // the version whose core holds them (0: none)
    uint8_t stages;    // the stages whose shaders its built-ins reach
};

// since: the directive is taken from GLSL 1.10 (ES 1.00) on, as GL drivers
// take it (the preprocessor tests of the extensions enable them in 1.10);
// builtIn: the first version with the types the built-ins use (uint for the
// packing functions, integer returns of textureQueryLevels, arrays sized by
// the shader for the cull distances, the fragment inputs of 1.30's interface).
constexpr GlslExtensionForm kGlslExtensionForms[] = {
    {"GL_ARB_shading_language_packing", false, 110, 130, 420, kGlslAllStages},
    {"GL_ARB_texture_query_levels", false, 110, 130, 430, kGlslAllStages},
    {"GL_ARB_cull_distance", false, 110, 130, 450,
     kGlslStageVertex | kGlslStageGeometry | kGlslStageFragment | kGlslStageTessControl | kGlslStageTessEvaluation},
    {"GL_ARB_fragment_layer_viewport", false, 110, 130, 430, kGlslStageFragment},
    {"GL_ARB_shader_draw_parameters", false, 110, 110, 450, kGlslStageVertex},
    {"GL_ARB_texture_query_lod", false, 110, 110, 400, kGlslStageFragment},
    {"GL_ARB_shader_image_size", false, 110, 130, 430, kGlslAllStages},
    // gl_ViewportIndex and gl_Layer as outputs of the vertex and evaluation
    // stages, which glslang declares under the extension from 4.10 on.
    {"GL_ARB_shader_viewport_layer_array", false, 110, 130, 410, kGlslStageVertex | kGlslStageTessEvaluation},
    // The depth layouts of gl_FragDepth, which glslang takes from 4.20 on.
    {"GL_ARB_conservative_depth", false, 110, 110, 420, kGlslStageFragment},
    {"GL_AMD_conservative_depth", false, 110, 110, 420, kGlslStageFragment},
    // The coarse and fine derivatives, which glslang declares from 4.50 on.
    {"GL_ARB_derivative_control", false, 110, 110, 450, kGlslStageFragment},
    // min3(), max3() and mid3(), which glslang declares from 4.30 on.
    {"GL_AMD_shader_trinary_minmax", false, 110, 110, 430, kGlslAllStages},
    // mix() chosen by booleans among integers and booleans, GLSL 4.50's.
    {"GL_EXT_shader_integer_mix", false, 130, 130, 450, kGlslAllStages},
    // GL ES 3.1's built-ins a desktop shader lacks before GLSL 4.50
    // (gl_HelperInvocation, gl_MaxSamples, mix() among integers and booleans).
    {"GL_ARB_ES3_1_compatibility", false, 110, 130, 450, kGlslAllStages},
    // Only the name and the directive: the built-ins are the language's own
    // in the versions that take them, or (arrays of arrays, the ARB names of
    // the counter operations) read by rules of the compiler's own.
    {"GL_ARB_draw_buffers", false, 110, 0, 0, kGlslStageFragment},
    {"GL_ARB_blend_func_extended", false, 110, 0, 0, kGlslStageFragment},
    {"GL_EXT_texture_array", false, 110, 0, 0, kGlslAllStages},
    {"GL_EXT_gpu_shader4", false, 110, 0, 0, kGlslAllStages},
    {"GL_EXT_draw_instanced", false, 110, 0, 0, kGlslStageVertex},
    {"GL_ARB_arrays_of_arrays", false, 110, 0, 0, kGlslAllStages},
    {"GL_ARB_shader_atomic_counter_ops", false, 140, 0, 0, kGlslAllStages},
    {"GL_ARB_shader_texture_lod", false, 110, 0, 0, kGlslAllStages},
    {"GL_ARB_shader_precision", false, 110, 0, 0, kGlslAllStages},
    // The images of GL_EXT_shader_image_load_store, read as those of
    // GL_ARB_shader_image_load_store with its texel sizes as formats.
    {"GL_EXT_shader_image_load_store", false, 110, 0, 0, kGlslAllStages},
    // The geometry shaders of GLSL 1.10 to 1.40, read by the compiler's own
    // rules into the later form.
    {"GL_ARB_geometry_shader4", false, 110, 0, 0, kGlslStageGeometry},
    {"GL_EXT_geometry_shader4", false, 110, 0, 0, kGlslStageGeometry},
    {"GL_EXT_draw_buffers", true, 100, 0, 0, kGlslStageFragment},
    {"GL_EXT_draw_instanced", true, 100, 0, 0, kGlslStageVertex},
    {"GL_EXT_blend_func_extended", true, 100, 0, 0, kGlslStageFragment},
    {"GL_OES_viewport_array", true, 310, 0, 0, kGlslStageGeometry | kGlslStageFragment},
    // The draw buffers' colours of a fragment shader, read by the compiler's
    // own rules (inout outputs, gl_LastFragData) in both languages.
    {"GL_EXT_shader_framebuffer_fetch", true, 100, 0, 0, kGlslStageFragment},
    {"GL_EXT_shader_framebuffer_fetch_non_coherent", true, 100, 0, 0, kGlslStageFragment},
    {"GL_EXT_shader_framebuffer_fetch", false, 110, 0, 0, kGlslStageFragment},
    {"GL_EXT_shader_framebuffer_fetch_non_coherent", false, 110, 0, 0, kGlslStageFragment},
};
